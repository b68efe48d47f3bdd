// PostgreSQL through libpq: statements are prepared once per connection and run with
// text parameters; SQLSTATE tells conflicts (serialization failure, deadlock) from the rest.
#include <libpq-fe.h>

#include <cstring>
#include <unordered_map>

#include "Db.hpp"

namespace zen::server {
namespace {

// Frees the result on every way out, also when check throws; PQclear accepts null.
struct ResultGuard {
    PGresult* r;
    ~ResultGuard() { PQclear(r); }
};

class PgConnection final : public Connection {
public:
    explicit PgConnection(const std::string& url) {
        conn_ = PQconnectdb(url.c_str());
        // PQconnectdb normally returns an object even on failure. Its message is copied before
        // PQfinish frees it, and the closing is done here because a destructor does not run when
        // its constructor throws.
        if (PQstatus(conn_) != CONNECTION_OK) {
            std::string msg = PQerrorMessage(conn_);
            PQfinish(conn_);
            conn_ = nullptr;
            throw DbError(DbError::Kind::other, "cannot connect to PostgreSQL: " + msg);
        }
        // Silences notices such as the one CREATE TABLE IF NOT EXISTS gives for an existing table.
        script("SET client_min_messages = warning");
    }
    ~PgConnection() override { PQfinish(conn_); }

    DbKind kind() const override { return DbKind::postgresql; }

    Rows query(std::string_view sql, const Params& params) override {
        const std::string& name = prepare(sql);
        // Owns the characters that `values` points to. It is sized up front and never resized, so
        // the pointers stay valid until the statement has run.
        std::vector<std::string> texts(params.size());
        std::vector<const char*> values(params.size());
        for (size_t i = 0; i < params.size(); ++i) {
            if (std::holds_alternative<std::nullptr_t>(params[i])) {
                values[i] = nullptr;
                continue;
            }
            texts[i] = std::holds_alternative<int64_t>(params[i]) ? std::to_string(std::get<int64_t>(params[i]))
                                                                  : std::get<std::string>(params[i]);
            values[i] = texts[i].c_str();
        }
        ResultGuard res{PQexecPrepared(conn_, name.c_str(), static_cast<int>(params.size()), values.data(), nullptr,
                                       nullptr, 0)};
        check(res.r);
        Rows rows;
        int n = PQntuples(res.r), columns = PQnfields(res.r);
        rows.reserve(static_cast<size_t>(n));
        for (int r = 0; r < n; ++r) {
            Row row;
            for (int c = 0; c < columns; ++c) {
                // PQgetvalue gives an empty string for NULL, so this test is what keeps the two
                // apart.
                if (PQgetisnull(res.r, r, c))
                    row.cols.emplace_back();
                else
                    row.cols.emplace_back(std::string(PQgetvalue(res.r, r, c),
                                                      static_cast<size_t>(PQgetlength(res.r, r, c))));
            }
            rows.push_back(std::move(row));
        }
        return rows;
    }

    // The argument is ignored: transactions start at the session's default isolation level.
    void begin(bool) override { script("BEGIN"); }
    void commit() override { script("COMMIT"); }
    void rollback() override {
        // Nothing is sent when no transaction is open. On a lost connection the status is unknown,
        // not idle, so ROLLBACK is tried and check throws.
        if (PQtransactionStatus(conn_) != PQTRANS_IDLE)
            script("ROLLBACK");
    }
    void script(std::string_view sql) override {
        std::string text(sql);
        // PQexec accepts several statements and stops at the first that fails, so one check covers
        // them all.
        ResultGuard res{PQexec(conn_, text.c_str())};
        check(res.r);
    }

private:
    // Keyed by the SQL text, so values belong in parameters: each distinct text adds a statement
    // kept until the connection closes. An entry is added only after PQprepare succeeds, and the
    // returned reference survives later insertions, since rehashing does not move the elements.
    const std::string& prepare(std::string_view sql) {
        std::string key(sql);
        auto it = prepared_.find(key);
        if (it != prepared_.end())
            return it->second;
        std::string name = "s" + std::to_string(prepared_.size());
        ResultGuard res{PQprepare(conn_, name.c_str(), key.c_str(), 0, nullptr)};
        check(res.r);
        return prepared_.emplace(std::move(key), std::move(name)).first->second;
    }

    void check(PGresult* r) {
        ExecStatusType st = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
        if (st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK)
            return;
        const char* state = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
        DbError::Kind kind = DbError::Kind::other;
        // 23505 is a unique violation. An error without a SQLSTATE, such as a null result, stays
        // `other`.
        if (state && (!std::strcmp(state, "40001") || !std::strcmp(state, "40P01")))
            kind = DbError::Kind::conflict;
        else if (state && !std::strcmp(state, "23505"))
            kind = DbError::Kind::unique;
        throw DbError(kind, std::string("postgresql: ") + PQerrorMessage(conn_));
    }

    PGconn* conn_ = nullptr;
    std::unordered_map<std::string, std::string> prepared_;
};

}  // namespace

std::unique_ptr<Connection> openPostgres(const std::string& url) { return std::make_unique<PgConnection>(url); }

}  // namespace zen::server
