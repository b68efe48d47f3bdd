// Persistent key-value store on SQLite.
#include "engine/storage/kv_store.hpp"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <system_error>
#include <thread>
#include <utility>

#include <sqlite3.h>

#include "engine/core/log.hpp"

namespace fs = std::filesystem;

namespace eng {

namespace {

/// True for a failure that lies with the file rather than with its surroundings. Opening
/// runs fixed, valid SQL, so an error there (an unsupported file format, a schema that is
/// not ours) says the file is not a store of ours. Busy, locked, out of memory, I/O, no
/// permission, read-only, full: the file may be fine, and it is left alone.
bool isDamageCode(int rc) {
    switch (rc & 0xff) {
        case SQLITE_OK:
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
        case SQLITE_NOMEM:
        case SQLITE_IOERR:
        case SQLITE_CANTOPEN:
        case SQLITE_PERM:
        case SQLITE_READONLY:
        case SQLITE_FULL:
        case SQLITE_INTERRUPT:
        case SQLITE_AUTH:
        case SQLITE_NOLFS: return false;
        default: return true;
    }
}

/// What stands at `path` when it is something other than a regular file (a link is not
/// followed): "a directory", "a named pipe", "a symbolic link" ...; empty for a regular
/// file or nothing.
std::string nonRegularKind(const fs::path& path) {
    std::error_code ec;
    const fs::file_status st = fs::symlink_status(path, ec);
    switch (st.type()) {
        case fs::file_type::symlink: return "a symbolic link";
        case fs::file_type::not_found:
        case fs::file_type::none:
        case fs::file_type::regular: return {};
        case fs::file_type::directory: return "a directory";
        case fs::file_type::fifo: return "a named pipe";
        case fs::file_type::socket: return "a socket";
        case fs::file_type::block: return "a block device";
        case fs::file_type::character: return "a character device";
        default: return ec ? "unreadable (" + ec.message() + ")" : "not a regular file";
    }
}

const char* const kSideFiles[] = {"-journal", "-wal", "-shm"};

/// The store's one table, as the schema records it.
constexpr const char* kTableSql =
    "CREATE TABLE kv (key TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL) WITHOUT ROWID";

/// False for a file that has bytes but not the database header. Such a file is moved aside
/// before the library opens it, so that a journal beside it stays as it was.
bool mayBeDatabase(const fs::path& path) {
    static const char kHeader[16] = {'S', 'Q', 'L', 'i', 't', 'e', ' ', 'f', 'o', 'r', 'm', 'a', 't', ' ', '3', '\0'};
    std::ifstream in(path, std::ios::binary);
    if (!in) return true;  // missing, or unreadable: the library reports that
    char head[sizeof kHeader] = {};
    in.read(head, sizeof head);
    const auto got = in.gcount();
    return got == 0 || (got == sizeof head && std::memcmp(head, kHeader, sizeof head) == 0);
}

// The file readable and writable by its owner only: made so when missing (an empty file is a
// new database, and its journal takes the file's mode), narrowed when ours and wider.
void keepPrivate(const std::string& where) {
    const int fd = ::open(where.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0) return;  // read-only or missing folder: opening the database reports it
    struct stat st {};
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) != 0)
        if (fchmod(fd, st.st_mode & 0700) != 0) log::warn("store: cannot make " + where + " private to its owner");
    ::close(fd);
}

/// What the file and its journal look like from outside: the size and change time of
/// each (-1 for a missing one). Every commit changes it. Only stat() is used: closing a
/// descriptor of the database file would drop this process's locks on it.
struct FileMark {
    long long dbSize = -1, dbTime = -1, journalSize = -1, journalTime = -1;
    bool operator==(const FileMark&) const = default;
};

FileMark fileMark(const std::string& db, const std::string& journal) {
    FileMark m;
    struct stat st {};
    auto time = [](const struct stat& s) {
        return static_cast<long long>(s.st_mtim.tv_sec) * 1000000000LL + s.st_mtim.tv_nsec;
    };
    if (::stat(db.c_str(), &st) == 0) {
        m.dbSize = st.st_size;
        m.dbTime = time(st);
    }
    if (::stat(journal.c_str(), &st) == 0) {
        m.journalSize = st.st_size;
        m.journalTime = time(st);
    }
    return m;
}

}  // namespace

// Another connection holds the lock. Several games or tools writing at once each hold it
// for a commit and its syncs of the disk, so a writer at the back of the queue may wait for
// all of theirs. It polls every few milliseconds (so a newcomer does not keep taking its
// turn) and waits as long as the lock passes on: it gives up only once the file and its
// journal have not changed for kBusyStallMs (a holder that is stuck), or after kBusyMostMs
// in all. The times count the pauses slept, not a clock.
struct KvStore::BusyWait {
    BusyWait(std::string dbPath, std::string journalPath) : db(std::move(dbPath)), journal(std::move(journalPath)) {}

    std::string db, journal;
    FileMark mark;
    double sinceChange = 0, waited = 0;

    static int retry(void* self, int calls) { return static_cast<BusyWait*>(self)->again(calls) ? 1 : 0; }

    bool again(int calls) {
        if (calls == 0) {
            mark = fileMark(db, journal);
            sinceChange = waited = 0;
        }
        if (sinceChange >= kBusyStallMs || waited >= kBusyMostMs) return false;
        const double pauseMs = std::min(kBusyPollMostMs, 1.0 + calls);
        std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(pauseMs));
        waited += pauseMs;
        if (FileMark now = fileMark(db, journal); now == mark) {
            sinceChange += pauseMs;
        } else {
            mark = now;
            sinceChange = 0;
        }
        return true;
    }
};

fs::path userDataDir() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    // Relative values are invalid by the desktop conventions and ignored.
    if (xdg && *xdg && fs::path(xdg).is_absolute()) return fs::path(xdg) / "zenbloc";
    std::string home;
    if (const char* h = std::getenv("HOME"); h && *h) {
        home = h;
    } else if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && *pw->pw_dir) {
        home = pw->pw_dir;
    }
    if (home.empty())
        throw std::runtime_error("cannot find the user's data folder: neither XDG_DATA_HOME nor HOME is set");
    return fs::path(home) / ".local" / "share" / "zenbloc";
}

KvStore::KvStore(const fs::path& dir)
    : path_(dir / kFileName), busy_(std::make_unique<BusyWait>(path_.string(), path_.string() + "-journal")) {
    std::error_code ec;
    // The store holds the player's secrets (the leaderboard token): a folder it makes is
    // the user's alone.
    if (!fs::exists(dir, ec) && fs::create_directories(dir, ec))
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::replace, ec);
    if (ec)
        log::error("store: cannot create the folder " + dir.string() + " (" + ec.message() + ")");
    else if (open())
        return;
    log::error("store: values last only for this run");
}

KvStore::~KvStore() { close(); }

void KvStore::close() {
    for (sqlite3_stmt** s : {&select_, &upsert_, &erase_}) {
        sqlite3_finalize(*s);
        *s = nullptr;
    }
    if (db_) sqlite3_close(db_);
    db_ = nullptr;
}

// Opens the file; a damaged one is moved aside once and a fresh file opened instead.
bool KvStore::open() {
    const std::string where = path_.string();
    // A link may lead out of the data folder or into another program's file: the store
    // never writes through one, and leaves it where it is.
    std::error_code ec;
    if (fs::is_symlink(fs::symlink_status(path_, ec))) {
        log::error("store: " + where + " is a symbolic link, which the store does not follow");
        return false;
    }
    // Looked at before anything opens it: opening a named pipe would block start-up, and
    // a directory in the place of the file or its journal fails every write.
    std::string odd = nonRegularKind(path_);
    for (const char* suffix : kSideFiles) {
        if (!odd.empty()) break;
        if (std::string kind = nonRegularKind(where + suffix); !kind.empty())
            odd = "unusable: its " + std::string(suffix + 1) + " is " + kind;
    }
    if (!odd.empty()) {
        log::error("store: " + where + " is " + odd + ", not a regular file");
        if (!moveAside()) return false;
    } else if (!mayBeDatabase(path_)) {
        log::error("store: " + where + " is not a database");
        if (!moveAside()) return false;
    }
    keepPrivate(where);
    for (int attempt = 0; attempt < 2; ++attempt) {
        Outcome outcome;
        int rc = sqlite3_open_v2(where.c_str(), &db_,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW, nullptr);
        if (rc == SQLITE_OK) {
            sqlite3_extended_result_codes(db_, 1);
            sqlite3_busy_handler(db_, &BusyWait::retry, busy_.get());
            outcome = prepare();
        } else {
            outcome = {isDamageCode(rc) ? OpenResult::Damaged : OpenResult::Failed,
                       db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc)};
        }
        if (outcome.result == OpenResult::Ok && sqlite3_db_readonly(db_, "main") == 1) {
            // A file and folder we may write, opened read-only: its header forbids writing
            // (a newer write version), which no later run would change.
            if (access(where.c_str(), W_OK) == 0 && access(path_.parent_path().c_str(), W_OK) == 0)
                outcome = {OpenResult::Damaged, "its header allows no writing"};
            else
                log::warn("store: " + where + " is read-only; changes last only for this run");
        }
        if (outcome.result == OpenResult::Ok) return true;
        close();
        if (outcome.result == OpenResult::Failed || attempt == 1) {
            log::error("store: cannot open " + where + ": " + outcome.problem);
            return false;
        }
        log::error("store: " + where + " is not a usable database: " + outcome.problem);
        if (!moveAside()) return false;  // left untouched rather than overwritten
    }
    return false;
}

bool KvStore::emptyFile() const {
    sqlite3_stmt* count = nullptr;
    bool empty = false;
    if (sqlite3_prepare_v2(db_, "PRAGMA page_count", -1, &count, nullptr) == SQLITE_OK && sqlite3_step(count) == SQLITE_ROW)
        empty = sqlite3_column_int64(count, 0) == 0;
    sqlite3_finalize(count);
    return empty;
}

// Checks the file and readies the table and statements.
KvStore::Outcome KvStore::prepare() {
    auto failure = [this]() -> Outcome {
        int rc = sqlite3_extended_errcode(db_);
        return {isDamageCode(rc) ? OpenResult::Damaged : OpenResult::Failed, sqlite3_errmsg(db_)};
    };
    auto exec = [this](const char* sql) {
        return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    };
    // The check reads the header first: a file that is not a database fails here.
    sqlite3_stmt* check = nullptr;
    if (sqlite3_prepare_v2(db_, "PRAGMA quick_check", -1, &check, nullptr) != SQLITE_OK) return failure();
    int rc = sqlite3_step(check);
    std::string verdict;
    if (rc == SQLITE_ROW) {
        const unsigned char* text = sqlite3_column_text(check, 0);
        verdict = text ? reinterpret_cast<const char*>(text) : "";
    }
    sqlite3_finalize(check);
    if (rc != SQLITE_ROW) return failure();
    if (verdict != "ok") {
        for (char& c : verdict)
            if (c == '\n') c = ' ';
        if (verdict.size() > 200) verdict = verdict.substr(0, 200) + "...";
        return {OpenResult::Damaged, "integrity check: " + verdict};
    }

    // The rollback journal with full sync (set below) makes each set durable once it
    // returns.
    if (!exec("PRAGMA journal_mode=DELETE"))
        log::warn(std::string("store: cannot set the journal mode: ") + sqlite3_errmsg(db_));

    // The schema is read on its own, so a start that finds the table takes no write lock
    // and waits behind no other writer. An empty one is made in one write transaction that
    // reads it again first: a game starting at the same moment waits for it (the busy wait)
    // and then finds the table, never half a schema. Anything else in the schema (another
    // program's tables, a trigger that undoes writes) says the file is not a store of
    // ours. A file open read-only is only looked at: its values are still read for the run.
    const bool readOnly = sqlite3_db_readonly(db_, "main") == 1;
    // The table of an empty file is made without syncing the disk: were it lost, the next
    // start would make it again (or set a torn file aside), with no value lost, and the
    // first durable write syncs it with that write's own syncs. Every other transaction
    // syncs in full.
    const bool unsynced = emptyFile();
    if (!exec(unsynced ? "PRAGMA synchronous=OFF" : "PRAGMA synchronous=FULL")) return failure();
    auto abandon = [&](Outcome why) {
        if (!sqlite3_get_autocommit(db_)) exec("ROLLBACK");
        exec("PRAGMA synchronous=FULL");
        return why;
    };
    int entries = 0;
    std::string strange;
    auto readSchema = [&] {
        entries = 0;
        strange.clear();
        sqlite3_stmt* schema = nullptr;
        if (sqlite3_prepare_v2(db_, "SELECT type, name, sql FROM sqlite_master", -1, &schema, nullptr) != SQLITE_OK)
            return false;
        int step = SQLITE_OK;
        while ((step = sqlite3_step(schema)) == SQLITE_ROW) {
            ++entries;
            auto column = [schema](int i) {
                const unsigned char* t = sqlite3_column_text(schema, i);
                return t ? std::string(reinterpret_cast<const char*>(t)) : std::string();
            };
            if (strange.empty() && !(column(0) == "table" && column(1) == "kv" && column(2) == kTableSql))
                strange = column(0) + " " + Store::quotedKey(column(1));
        }
        sqlite3_finalize(schema);
        return step == SQLITE_DONE;
    };
    if (!readSchema()) return abandon(failure());
    bool madeTable = false;
    if (entries == 0 && !readOnly) {
        if (!exec("BEGIN IMMEDIATE") || !readSchema()) return abandon(failure());
        madeTable = entries == 0;
        if (madeTable && !exec(kTableSql)) return abandon(failure());
        if (strange.empty() && !exec("COMMIT")) return abandon(failure());
    }
    if (!strange.empty())
        return abandon({OpenResult::Damaged, "its schema is not the store's (it holds the " + strange + ")"});
    if (madeTable && !unsynced) ++writeTransactions_;
    if (!exec("PRAGMA synchronous=FULL")) return failure();

    const bool ready =
        sqlite3_prepare_v2(db_, "SELECT value FROM kv WHERE key = ?1", -1, &select_, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(db_, "INSERT OR REPLACE INTO kv (key, value) VALUES (?1, ?2)", -1, &upsert_,
                           nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(db_, "DELETE FROM kv WHERE key = ?1", -1, &erase_, nullptr) == SQLITE_OK;
    if (ready) return {OpenResult::Ok, {}};
    // A table of that name but another shape is not ours to use: isDamageCode says so.
    return failure();
}

bool KvStore::moveAside() {
    std::error_code ec;
    const std::string base = path_.string();
    auto present = [&ec](const std::string& p) { return fs::symlink_status(p, ec).type() != fs::file_type::not_found; };
    int n = 1;
    while (present(base + ".corrupt-" + std::to_string(n))) ++n;
    const std::string target = base + ".corrupt-" + std::to_string(n);
    if (present(base)) {
        fs::rename(path_, target, ec);
        if (ec) {
            log::error("store: cannot move " + base + " aside: " + ec.message());
            return false;
        }
        log::error("store: moved the damaged file to " + target + "; starting a fresh store");
    }
    // Its journal goes with it: a leftover journal would otherwise be played into the new
    // file. Named so that the moved file and its journal still pair up.
    for (const char* suffix : kSideFiles) {
        if (!present(base + suffix)) continue;
        fs::rename(base + suffix, target + suffix, ec);
        if (ec) {
            log::error("store: cannot move " + base + suffix + " aside: " + ec.message());
            // A journal that is no file would break the fresh store as it broke this one.
            if (!nonRegularKind(base + suffix).empty()) return false;
        } else {
            // NOLINTNEXTLINE(performance-inefficient-string-concatenation): once per damaged file
            log::error("store: moved " + base + suffix + " to " + target + suffix);
        }
    }
    return true;
}

Store::ReadResult KvStore::readText(const std::string& key, std::string& text) const {
    sqlite3_bind_text(select_, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    const int rc = sqlite3_step(select_);
    ReadResult result = ReadResult::Missing;
    if (rc == SQLITE_ROW) {
        const void* data = sqlite3_column_blob(select_, 0);
        const int size = sqlite3_column_bytes(select_, 0);
        text.assign(static_cast<const char*>(data), data ? static_cast<size_t>(size) : 0);
        result = ReadResult::Found;
    } else if (rc != SQLITE_DONE) {
        log::error("store: cannot read key " + key + ": " + sqlite3_errmsg(db_));
        result = ReadResult::Failed;
    }
    sqlite3_reset(select_);
    sqlite3_clear_bindings(select_);
    return result;
}

bool KvStore::writeText(const std::string& key, const std::string* text) {
    sqlite3_stmt* stmt = text ? upsert_ : erase_;
    sqlite3_bind_text(stmt, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    if (text) sqlite3_bind_text(stmt, 2, text->data(), static_cast<int>(text->size()), SQLITE_STATIC);
    const bool written = sqlite3_step(stmt) == SQLITE_DONE;
    if (!written)
        log::error("store: cannot write key " + key + " (kept for this run only): " + sqlite3_errmsg(db_));
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    if (inBatch_ && !written && sqlite3_get_autocommit(db_)) {
        // The failure took the batch's transaction with it (a full disk, an I/O error): its
        // earlier values last for this run, and the writes after it are each durable again.
        inBatch_ = false;
        if (batchWrites_ > 0)
            log::error("store: " + std::to_string(batchWrites_) +
                       " earlier values of the batch are kept for this run only");
    } else if (!inBatch_ && !sqlite3_get_autocommit(db_)) {
        // A failed write in autocommit mode normally rolls back by itself; make sure.
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    if (!written) return false;
    if (inBatch_) ++batchWrites_;
    else ++writeTransactions_;
    // Read back: the file is acknowledged as holding exactly what was written, or not at all.
    std::string back;
    const ReadResult r = readText(key, back);
    const bool holds = text ? r == ReadResult::Found && back == *text : r == ReadResult::Missing;
    if (!holds && r != ReadResult::Failed)
        log::error("store: key " + key + " (kept for this run only) reads back " +
                   (r == ReadResult::Found ? "another value" : "as missing") + " after it was written");
    return holds;
}

void KvStore::beginWrites() {
    if (sqlite3_db_readonly(db_, "main") == 1) return;
    inBatch_ = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
    batchWrites_ = 0;
    if (!inBatch_) log::warn(std::string("store: cannot open a batch, writing each value at once: ") + sqlite3_errmsg(db_));
}

bool KvStore::endWrites() {
    if (!inBatch_) return true;
    inBatch_ = false;
    if (sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
        log::error("store: cannot write a batch of " + std::to_string(batchWrites_) +
                   " values (kept for this run only): " + sqlite3_errmsg(db_));
        if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        return false;
    }
    if (batchWrites_ > 0) ++writeTransactions_;
    return true;
}

std::shared_ptr<Store> openStore(const fs::path& dir) { return std::make_shared<KvStore>(dir); }

}  // namespace eng
