// The persistent key-value store: one SQLite database file in a data folder, one table of
// keys and exactly encoded values (value_codec.hpp). Every `set` is a committed, durable
// transaction (rollback journal, synchronous=FULL) before it returns.
//
// Within a run `get` gives the very value last set or first read, shared tables included:
// a holder that changes a table it read changes what later reads give, while the file
// changes only with the next `set` of that key. `persisted` reads the file.
//
// Bad input loses nothing and stops nothing:
// - a file that is not a database, or a damaged one, is renamed with the suffix
//   ".corrupt-<n>" (its journal too) and a fresh store starts in its place;
// - a value that cannot be decoded reads as absent;
// - a failed write keeps the value in memory for the run and `set` returns false;
// - when no file can be opened at all the store runs in memory only.
// Each of these writes a log line. A malformed key is a programming or input error and
// throws StoreKeyError.
#pragma once

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>

#include "engine/core/value.hpp"

struct sqlite3;
struct sqlite3_stmt;

namespace eng {

/// A key that is not 1 to 64 ASCII letters, digits or underscores.
class StoreKeyError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

/// The user's data folder by desktop conventions: $XDG_DATA_HOME (when absolute) or
/// ~/.local/share, followed by "zenbloc". Throws std::runtime_error when no home folder
/// can be found.
std::filesystem::path userDataDir();

class KvStore {
public:
    static constexpr const char* kFileName = "zenbloc.db";
    static constexpr size_t kMaxKeyLength = 64;

    /// Opens, creating the folder and file when missing, `dir / kFileName`.
    explicit KvStore(const std::filesystem::path& dir);
    ~KvStore();
    KvStore(const KvStore&) = delete;
    KvStore& operator=(const KvStore&) = delete;

    static bool isValidKey(std::string_view key);

    /// The value of the key in this run: read from the file the first time, then the very
    /// value held in memory. Absent for a key never stored.
    Value get(const std::string& key);
    /// Stores the value (absent deletes the key) in memory and in the file. False when the
    /// file could not be written; the value is kept in memory for the run all the same.
    bool set(const std::string& key, Value value);
    /// The value as the file holds it now: what a restart would read.
    Value persisted(const std::string& key) const;

    /// Called after every `set` with the key and whether the file was written.
    using WriteObserver = std::function<void(const std::string& key, bool persisted)>;
    void setWriteObserver(WriteObserver observer) { observer_ = std::move(observer); }

    /// False when the store runs in memory only.
    bool isPersistent() const { return db_ != nullptr; }
    const std::filesystem::path& path() const { return path_; }

private:
    enum class OpenResult { Ok, Damaged, Failed };
    struct Outcome {
        OpenResult result = OpenResult::Failed;
        std::string problem;
    };
    bool open();
    Outcome prepare();
    void close();
    bool moveAside();
    bool readRow(const std::string& key, Value& out) const;

    std::filesystem::path path_;
    sqlite3* db_ = nullptr;
    sqlite3_stmt* select_ = nullptr;
    sqlite3_stmt* upsert_ = nullptr;
    sqlite3_stmt* erase_ = nullptr;
    std::unordered_map<std::string, Value> memory_;
    WriteObserver observer_;
};

}  // namespace eng
