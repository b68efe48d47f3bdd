#include "Db.hpp"

#include <charconv>
#include <chrono>
#include <filesystem>
#include <random>
#include <thread>

namespace zen::server {

const std::string& Row::text(size_t i) const {
    const auto& c = cols.at(i);
    if (!c)
        throw DbError(DbError::Kind::other, "unexpected NULL column");
    return *c;
}

int64_t Row::integer(size_t i) const {
    const std::string& s = text(i);
    int64_t v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size())
        throw DbError(DbError::Kind::other, "column is not an integer");
    return v;
}

const char* dbKindName(DbKind kind) { return kind == DbKind::sqlite ? "sqlite" : "postgresql"; }

Database::Database(std::string url, const std::string& dataDir)
    : kind_(url.empty() ? DbKind::sqlite : DbKind::postgresql), url_(std::move(url)) {
    if (kind_ == DbKind::sqlite) {
        std::filesystem::create_directories(dataDir);
        file_ = (std::filesystem::path(dataDir) / "zenbloc-server.sqlite").string();
    }
    // Open one connection at once, so a wrong address or folder fails at start-up.
    release(open());
    if (kind_ == DbKind::sqlite)
        checkpointer_ = std::thread([this] { checkpoints(); });
}

Database::~Database() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    stopCheckpoints_.notify_all();
    if (checkpointer_.joinable())
        checkpointer_.join();
}

void Database::checkpoints() {
    std::unique_ptr<Connection> c;
    std::unique_lock lock(mutex_);
    while (!stopCheckpoints_.wait_for(lock, std::chrono::milliseconds(250), [this] { return stopping_; })) {
        lock.unlock();
        try {
            if (!c)
                c = open();
            // PASSIVE copies what no reader still needs and never waits for a writer; it
            // does the long part. The log starts over only once a checkpoint finds no
            // writer, so when it has grown long, writers of this process wait for a
            // checkpoint that has little left to copy.
            Rows r = c->query("PRAGMA wal_checkpoint(PASSIVE)");
            if (!r.empty() && r[0].integer(1) > 4096) {
                std::lock_guard writer(sqliteWriter_);
                c->query("PRAGMA wal_checkpoint(RESTART)");
            }
        } catch (const DbError&) {
            c.reset();  // tried again next time
        }
        lock.lock();
    }
}

std::unique_ptr<Connection> Database::open() const {
    return kind_ == DbKind::sqlite ? openSqlite(file_) : openPostgres(url_);
}

Database::Lease Database::acquire() {
    {
        std::lock_guard lock(mutex_);
        if (!idle_.empty()) {
            auto c = std::move(idle_.back());
            idle_.pop_back();
            return Lease(*this, std::move(c));
        }
    }
    return Lease(*this, open());
}

void Database::release(std::unique_ptr<Connection> c) {
    std::lock_guard lock(mutex_);
    idle_.push_back(std::move(c));
}

Database::Lease::~Lease() {
    if (conn_)
        db_->release(std::move(conn_));
}

void Database::backoff(int attempt) {
    thread_local std::minstd_rand jitter(std::random_device{}());
    int ms = 1 + static_cast<int>(jitter() % static_cast<unsigned>(2 << std::min(attempt, 6)));
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace zen::server
