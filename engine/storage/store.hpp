// The persistent key-value store as the game sees it, whatever keeps its durable copy (an
// SQLite file on the desktop, the browser's local storage on the web). Values are held in
// memory for the run and written through at once in the exact text form of
// value_codec.hpp, so every platform stores the same keys with the same encoding.
//
// Within a run `get` gives the very value last set or first read, shared tables included:
// a holder that changes a table it read changes what later reads give, while the durable
// copy changes only with the next `set` of that key. `persisted` reads the durable copy.
//
// Bad input loses nothing and stops nothing: a value that cannot be decoded reads as
// absent (the backend may set it aside), and a failed write keeps the value in memory for
// the run while `set` returns false; each writes a log line. A malformed key is a
// programming or input error and throws StoreKeyError.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "engine/core/value_fwd.hpp"

namespace eng {

/// A key that is not 1 to 64 ASCII letters, digits or underscores.
class StoreKeyError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

class Store {
public:
    static constexpr size_t kMaxKeyLength = 64;

    virtual ~Store();
    Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    static bool isValidKey(std::string_view key);
    /// A key as it may safely appear in a message: printable ASCII, the rest as \xNN.
    static std::string quotedKey(std::string_view key);

    /// The value of the key in this run: read from the durable copy the first time, then
    /// the very value held in memory. Absent for a key never stored.
    Value get(const std::string& key);
    /// Stores the value (absent deletes the key) in memory and durably. False when the
    /// durable copy could not be written; the value is kept in memory for the run.
    bool set(const std::string& key, const Value& value);
    /// The value as the durable copy holds it now: what a restart would read.
    Value persisted(const std::string& key) const;

    /// Called after every `set` with the key and whether the durable copy was written.
    using WriteObserver = std::function<void(const std::string& key, bool persisted)>;
    void setWriteObserver(WriteObserver observer) { observer_ = std::move(observer); }

    /// False when the store runs in memory only.
    virtual bool isPersistent() const = 0;

    /// Groups the writes made while it lives into one durable write, made when the
    /// outermost batch ends (a backend without transactions writes each at once). Meant
    /// for values that can be written again as they are, such as start-up's defaults:
    /// within a batch `set` returns true once the write is in the batch, and a batch that
    /// cannot be written writes a log line and keeps its values for the run.
    class Batch {
    public:
        explicit Batch(Store& store);
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

    private:
        Store& store_;
    };

protected:
    /// Opens and ends the backend's transaction of a batch. endWrites returns false, after
    /// a log line, when the batch's writes did not reach the durable copy.
    virtual void beginWrites() {}
    virtual bool endWrites() { return true; }

    enum class ReadResult { Found, Missing, Failed };
    /// The stored text of a key; Failed (after a log line) when the copy cannot be read.
    virtual ReadResult readText(const std::string& key, std::string& text) const = 0;
    /// Writes the text of a key (null: deletes it). False, after a log line, on failure.
    virtual bool writeText(const std::string& key, const std::string* text) = 0;
    /// A stored text that does not decode; the backend may move it out of the way.
    virtual void undecodable(const std::string& key, const std::string& text) const;

private:
    bool readValue(const std::string& key, Value& out) const;

    struct Memory;  // the values of this run, by key
    std::unique_ptr<Memory> memory_;
    WriteObserver observer_;
    int batchDepth_ = 0;
};

/// The user's data folder by desktop conventions: $XDG_DATA_HOME (when absolute) or
/// ~/.local/share, followed by "zenbloc". Throws std::runtime_error when no home folder
/// can be found.
std::filesystem::path userDataDir();

/// The platform's store for the data folder `dir` (the SQLite file on the desktop, the
/// browser's local storage on the web).
std::shared_ptr<Store> openStore(const std::filesystem::path& dir);

}  // namespace eng
