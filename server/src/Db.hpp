// The storage seam of the games service: one connection type per database engine
// (SQLite, PostgreSQL) behind the same small interface, a pool of them shared by the
// request threads, and the transaction helper that retries conflicts.
#pragma once

#include <cstdint>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

namespace zen::server {

// Query parameters are bound, never spliced into the SQL text. Both engines take `$1`,
// `$2`, ... as placeholders.
using Param = std::variant<std::nullptr_t, int64_t, std::string>;
using Params = std::vector<Param>;

struct Row {
    std::vector<std::optional<std::string>> cols;
    bool isNull(size_t i) const { return !cols.at(i).has_value(); }
    const std::string& text(size_t i) const;
    int64_t integer(size_t i) const;
};
using Rows = std::vector<Row>;

enum class DbKind { sqlite, postgresql };
const char* dbKindName(DbKind kind);

class DbError : public std::runtime_error {
public:
    enum class Kind { other, conflict, unique };
    DbError(Kind kind, const std::string& what) : std::runtime_error(what), kind_(kind) {}
    // A serialization failure, deadlock or busy database: the transaction may be run again.
    bool retryable() const { return kind_ == Kind::conflict; }
    bool uniqueViolation() const { return kind_ == Kind::unique; }

private:
    Kind kind_;
};

class Connection {
public:
    virtual ~Connection() = default;
    virtual DbKind kind() const = 0;
    virtual Rows query(std::string_view sql, const Params& params = {}) = 0;
    // A write transaction takes the write lock at once (SQLite's BEGIN IMMEDIATE), so two
    // writers never deadlock upgrading a read lock.
    virtual void begin(bool write) = 0;
    virtual void commit() = 0;
    virtual void rollback() = 0;
    // Several statements without parameters, for migrations.
    virtual void script(std::string_view sql) = 0;
};

std::unique_ptr<Connection> openSqlite(const std::string& file);
std::unique_ptr<Connection> openPostgres(const std::string& url);

// Connections are opened on demand and kept for reuse; a connection that failed outside a
// transaction's own errors is dropped instead of returned.
class Database {
public:
    // `url` empty: SQLite in `dataDir`; otherwise a PostgreSQL connection string.
    Database(std::string url, const std::string& dataDir);
    ~Database();
    DbKind kind() const { return kind_; }

    class Lease {
    public:
        Lease(Database& db, std::unique_ptr<Connection> c) : db_(&db), conn_(std::move(c)) {}
        Lease(Lease&&) = default;
        ~Lease();
        Connection& operator*() { return *conn_; }
        Connection* operator->() { return conn_.get(); }
        void discard() { conn_.reset(); }

    private:
        Database* db_;
        std::unique_ptr<Connection> conn_;
    };
    Lease acquire();

    // Runs `body` in a transaction, committing when it returns and running it again (a few
    // times, with a short pause) when the database reports a conflict.
    template <class F>
    auto transact(bool write, F&& body) {
        for (int attempt = 0;; ++attempt) {
            try {
                // SQLite allows one writer at a time: writers queue here for one connection
                // of their own, whose page cache stays warm, and its busy handler's sleeps
                // stay out of the latency. Other processes still meet its busy timeout.
                if (write && kind_ == DbKind::sqlite) {
                    std::lock_guard lock(sqliteWriter_);
                    if (!writer_)
                        writer_ = open();
                    return run(*writer_, true, body, [this] { writer_.reset(); });
                }
                Lease lease = acquire();
                return run(*lease, write, body, [&lease] { lease.discard(); });
            } catch (const DbError& e) {
                if (!e.retryable() || attempt >= 8)
                    throw;
            }
            backoff(attempt);
        }
    }

private:
    void release(std::unique_ptr<Connection> c);
    std::unique_ptr<Connection> open() const;
    // One attempt of a transaction; `drop` forgets a connection that cannot even roll back.
    template <class F, class Drop>
    static auto run(Connection& c, bool write, F& body, Drop&& drop) {
        try {
            c.begin(write);
            auto result = body(c);
            c.commit();
            return result;
        } catch (...) {
            try {
                c.rollback();
            } catch (...) {
                drop();
            }
            throw;
        }
    }
    static void backoff(int attempt);

    DbKind kind_;
    std::string url_;
    std::string file_;
    std::mutex mutex_;
    std::mutex sqliteWriter_;
    std::unique_ptr<Connection> writer_;
    // SQLite's checkpoints (copying the write-ahead log into the database, with its
    // fsyncs) run on a thread of their own instead of inside a writer's commit.
    void checkpoints();
    std::thread checkpointer_;
    std::condition_variable stopCheckpoints_;
    bool stopping_ = false;
    std::vector<std::unique_ptr<Connection>> idle_;
};

}  // namespace zen::server
