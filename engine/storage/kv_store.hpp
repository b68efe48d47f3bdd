// The persistent key-value store: one SQLite database file in a data folder, one table of
// keys and exactly encoded values (value_codec.hpp). Every `set` is a committed, durable
// transaction (rollback journal, synchronous=FULL) before it returns, but within a
// Store::Batch, whose writes are one such transaction when it ends.
//
// The memory of the run, encoding and key checks are Store's (store.hpp). Bad input loses
// nothing and stops nothing:
// - a file that is not a database, or a damaged one, is renamed with the suffix
//   ".corrupt-<n>" (its journal too) and a fresh store starts in its place;
// - a value that cannot be decoded reads as absent;
// - a failed write keeps the value in memory for the run and `set` returns false;
// - when no file can be opened at all the store runs in memory only.
// Each of these writes a log line. A malformed key is a programming or input error and
// throws StoreKeyError.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "engine/storage/store.hpp"

struct sqlite3;
struct sqlite3_stmt;

namespace eng {

class KvStore : public Store {
public:
    static constexpr const char* kFileName = "zenbloc.db";
    /// While another connection holds the lock, a statement waits as long as the file or
    /// its journal changes (other writers committing in turn), polling every 1 to
    /// kBusyPollMostMs; it gives up after kBusyStallMs without a change or kBusyMostMs in all.
    static constexpr double kBusyPollMostMs = 8;
    static constexpr double kBusyStallMs = 2000;
    static constexpr double kBusyMostMs = 20000;

    /// Opens, creating the folder and file when missing, `dir / kFileName`.
    explicit KvStore(const std::filesystem::path& dir);
    ~KvStore() override;

    bool isPersistent() const override { return db_ != nullptr; }
    const std::filesystem::path& path() const { return path_; }
    /// Durable write transactions committed since the store opened: each costs its syncs
    /// of the disk. Making the table of an empty file syncs nothing and does not count.
    int writeTransactions() const { return writeTransactions_; }

protected:
    ReadResult readText(const std::string& key, std::string& text) const override;
    bool writeText(const std::string& key, const std::string* text) override;
    void beginWrites() override;
    bool endWrites() override;

private:
    enum class OpenResult { Ok, Damaged, Failed };
    struct Outcome {
        OpenResult result = OpenResult::Failed;
        std::string problem;
    };
    bool open();
    Outcome prepare();
    bool emptyFile() const;
    void close();
    bool moveAside();

    std::filesystem::path path_;
    struct BusyWait;
    std::unique_ptr<BusyWait> busy_;
    sqlite3* db_ = nullptr;
    sqlite3_stmt* select_ = nullptr;
    sqlite3_stmt* upsert_ = nullptr;
    sqlite3_stmt* erase_ = nullptr;
    int writeTransactions_ = 0;
    bool inBatch_ = false;
    int batchWrites_ = 0;
};

}  // namespace eng
