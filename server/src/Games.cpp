/*
 * Stores verified games and serves the leaderboards built from them. A game is inserted under the
 * hash of its canonical record; only a fresh one goes on to raise the player's bests, and each
 * raise yields count deltas that are merged and written in the same transaction. Reads page
 * through scores in board order and take ranks from score_counts, so the two tables must change
 * together. Board keys carry the period's date, so a new day or week starts an empty board with
 * nothing to reset. migrate must run first: it creates the tables and loads the secret behind the
 * daily seeds.
 */
#include "Games.hpp"

#include <algorithm>
#include <chrono>
#include <random>
#include <tuple>

#include "Crypto.hpp"

namespace zen::server {
namespace {

// Versioned migrations, the same SQL for both engines. A migration is never edited once
// released; a change of schema is a new entry.
struct Migration {
    int version;
    const char* sql;
};
// Applied in array order, so versions must ascend. migrate skips versions up to the highest one
// recorded, so a lower number added later would not run on an existing database.
constexpr Migration kMigrations[] = {
    {1, R"sql(
CREATE TABLE players (
  id TEXT PRIMARY KEY,
  token_hash TEXT NOT NULL UNIQUE,
  name TEXT NOT NULL,
  created BIGINT NOT NULL);
CREATE TABLE games (
  player TEXT NOT NULL REFERENCES players(id),
  hash TEXT NOT NULL,
  seed TEXT NOT NULL,
  score BIGINT NOT NULL,
  stage BIGINT NOT NULL,
  moves BIGINT NOT NULL,
  daily TEXT,
  at BIGINT NOT NULL,
  record TEXT NOT NULL,
  PRIMARY KEY (hash));
CREATE INDEX games_player ON games (player);
CREATE TABLE daily_played (
  player TEXT NOT NULL REFERENCES players(id),
  day TEXT NOT NULL,
  hash TEXT NOT NULL,
  PRIMARY KEY (player, day));
CREATE TABLE scores (
  board TEXT NOT NULL,
  player TEXT NOT NULL REFERENCES players(id),
  name TEXT NOT NULL,
  value BIGINT NOT NULL,
  at BIGINT NOT NULL,
  PRIMARY KEY (board, player));
CREATE INDEX scores_order ON scores (board, value DESC, at, player);
CREATE TABLE score_counts (
  board TEXT NOT NULL,
  tier INTEGER NOT NULL,
  bin BIGINT NOT NULL,
  shard INTEGER NOT NULL,
  n BIGINT NOT NULL,
  PRIMARY KEY (board, tier, bin, shard));
CREATE TABLE secrets (
  name TEXT PRIMARY KEY,
  value TEXT NOT NULL);
)sql"},
};

// Indexed by the enumerators of BoardKind, and kScopeNames by those of Scope, so the order must
// match the enums. The names are also part of the stored board keys: after a change the existing
// rows would no longer be found.
constexpr const char* kBoardNames[] = {"Sunwhirl", "level"};
constexpr const char* kScopeNames[] = {"alltime", "today", "week", "daily"};

}  // namespace

std::optional<BoardKind> parseBoard(std::string_view name) {
    if (name == kBoardNames[0])
        return BoardKind::score;
    if (name == kBoardNames[1])
        return BoardKind::stage;
    return std::nullopt;
}

std::optional<Scope> parseScope(std::string_view name) {
    for (int i = 0; i < 4; ++i)
        if (name == kScopeNames[i])
            return static_cast<Scope>(i);
    return std::nullopt;
}

const char* boardName(BoardKind b) { return kBoardNames[static_cast<int>(b)]; }
const char* scopeName(Scope s) { return kScopeNames[static_cast<int>(s)]; }

std::string utcDate(int64_t ms) {
    using namespace std::chrono;
    // floor, not a truncating cast, so a moment before 1970 falls on its own day: -1 ms is
    // 1969-12-31.
    auto days = floor<std::chrono::days>(sys_time<milliseconds>(milliseconds(ms)));
    year_month_day ymd(days);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                  static_cast<unsigned>(ymd.day()));
    return buf;
}

std::string utcWeekStart(int64_t ms) {
    using namespace std::chrono;
    auto days = floor<std::chrono::days>(sys_time<milliseconds>(milliseconds(ms)));
    weekday wd(days);
    // c_encoding counts from Sunday = 0, so this subtracts the days since Monday: 0 for Monday, 6
    // for Sunday. For ms 0, a Thursday, it is (4 + 6) % 7 = 3, and the week starts on 1969-12-29.
    auto monday = days - std::chrono::days((wd.c_encoding() + 6) % 7);
    return utcDate(duration_cast<milliseconds>(monday.time_since_epoch()).count());
}

int64_t Games::systemNow() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

Games::Games(Database& db, Clock now) : db_(db), now_(std::move(now)) {}

void Games::migrate() {
    db_.transact(true, [&](Connection& c) {
        // Held until the transaction ends, so a second server starting at the same time waits here
        // and then finds the versions recorded. It comes before CREATE TABLE IF NOT EXISTS because
        // two PostgreSQL sessions running that at once can still collide.
        if (c.kind() == DbKind::postgresql)
            c.query("SELECT pg_advisory_xact_lock(7171201)");
        c.script("CREATE TABLE IF NOT EXISTS schema_migrations (version INTEGER PRIMARY KEY, applied BIGINT NOT NULL)");
        Rows r = c.query("SELECT COALESCE(MAX(version), 0) FROM schema_migrations");
        int64_t have = r.at(0).integer(0);
        for (const Migration& m : kMigrations) {
            if (m.version <= have)
                continue;
            // The script holds several statements, which a prepared query cannot carry. Its
            // version is recorded in the same transaction, so a failure leaves neither behind.
            c.script(m.sql);
            c.query("INSERT INTO schema_migrations (version, applied) VALUES ($1, $2)",
                    {int64_t{m.version}, now_()});
        }
        // An existing row wins over the new random value. The secret is then read back, so servers
        // sharing a database derive the same daily seeds.
        c.query("INSERT INTO secrets (name, value) VALUES ('daily', $1) ON CONFLICT (name) DO NOTHING",
                {randomHex(32)});
        dailySecret_ = c.query("SELECT value FROM secrets WHERE name = 'daily'").at(0).text(0);
        return 0;
    });
}

// The token leaves only through the return value; the table keeps its hash. Id and token are drawn
// outside the transaction, so the values returned are those stored even if the body runs more than
// once.
Games::Created Games::createPlayer(const std::string& name) {
    Created out{randomHex(16), randomHex(32), name};
    std::string hash = sha256Hex(out.token);
    db_.transact(true, [&](Connection& c) {
        c.query("INSERT INTO players (id, token_hash, name, created) VALUES ($1, $2, $3, $4)",
                {out.id, hash, name, now_()});
        return 0;
    });
    return out;
}

std::optional<Player> Games::authenticate(std::string_view token) {
    // Tokens are 64 hex digits; anything else cannot match and is not looked up.
    if (token.size() != 64 || token.find_first_not_of("0123456789abcdef") != std::string_view::npos)
        return std::nullopt;
    std::string hash = sha256Hex(token);
    auto lease = db_.acquire();
    Rows r = lease->query("SELECT id, name FROM players WHERE token_hash = $1", {hash});
    if (r.empty())
        return std::nullopt;
    return Player{r[0].text(0), r[0].text(1)};
}

void Games::rename(const std::string& player, const std::string& name) {
    db_.transact(true, [&](Connection& c) {
        c.query("UPDATE players SET name = $1 WHERE id = $2", {name, player});
        // Board rows carry the name, so that a page is read without a join.
        c.query("UPDATE scores SET name = $1 WHERE player = $2", {name, player});
        return 0;
    });
}

void Games::ping() { db_.acquire()->query("SELECT 1"); }

// Depends only on the secret and the date, so no seed is stored. The date must be spelled as
// utcDate writes it, since another spelling gives another seed.
uint64_t Games::dailySeed(const std::string& date) const { return hmac64(dailySecret_, "daily " + date); }

Games::DailyProblem Games::checkDaily(const VerifiedGame& game, const std::string& date) const {
    // A game begun before midnight UTC and checked after it is notToday, even with the right seed.
    if (date != today())
        return DailyProblem::notToday;
    if (game.seed != dailySeed(date))
        return DailyProblem::wrongSeed;
    return DailyProblem::none;
}

// For ms 0 this gives keys such as "Sunwhirl:alltime", "level:today:1970-01-01" and
// "level:week:1969-12-29". The scopes today and daily share the date but not the scope name, so
// they are separate boards.
std::string Games::boardKey(BoardKind kind, Scope scope, int64_t ms) const {
    std::string key = std::string(boardName(kind)) + ":" + scopeName(scope);
    switch (scope) {
    case Scope::alltime:
        return key;
    case Scope::today:
    case Scope::daily:
        return key + ":" + utcDate(ms);
    case Scope::week:
        return key + ":" + utcWeekStart(ms);
    }
    return key;
}

// n takes no part: two deltas are equivalent when they concern the same score_counts row, which
// submit relies on to merge them.
bool Games::CountDelta::operator<(const CountDelta& o) const {
    return std::tie(board, tier, bin, shard) < std::tie(o.board, o.tier, o.bin, o.shard);
}

// Records n players at `value` in one bin per tier. The value 5000 goes to bins 5000, 5000 >> 6 =
// 78 and 5000 >> 12 = 1.
void Games::count(std::vector<CountDelta>& deltas, const std::string& key, int64_t value, int64_t n, int shard) {
    for (int tier = 0; tier < kTiers; ++tier)
        deltas.push_back({key, tier, value >> (tier * kTierBits), shard, n});
}

namespace {

// "$first, ..., $(first + n - 1)".
std::string placeholders(int first, int n) {
    std::string out;
    for (int i = 0; i < n; ++i)
        out += (i ? ", $" : "$") + std::to_string(first + i);
    return out;
}

// `rows` tuples of placeholders from $first, one per column, each column written through
// its pattern ("?" stands for the placeholder): "($3, CAST($4 AS BIGINT)), ($5, ...)".
std::string tuples(int first, int rows, std::initializer_list<std::string_view> columns) {
    std::string out;
    int next = first;
    for (int r = 0; r < rows; ++r) {
        out += r ? ", (" : "(";
        bool firstColumn = true;
        for (std::string_view pattern : columns) {
            if (!firstColumn)
                out += ", ";
            firstColumn = false;
            // Each pattern must hold one '?'. Without it q is npos, q + 1 wraps to 0 and the
            // pattern would be written twice.
            size_t q = pattern.find('?');
            out += pattern.substr(0, q);
            out += "$" + std::to_string(next++);
            out += pattern.substr(q + 1);
        }
        out += ')';
    }
    return out;
}

}  // namespace

// Sets old and best in the entries of bests and appends the count changes to deltas, which the
// caller must write in the same transaction. bests must not be empty, as the IN list would then be
// invalid SQL.
void Games::raiseBests(Connection& c, const std::string& player, std::vector<Best>& bests, int64_t at, int shard,
                       std::vector<CountDelta>& deltas) {
    bool pg = c.kind() == DbKind::postgresql;
    const int n = static_cast<int>(bests.size());
    // The player's rows on these boards, locked until the end of the transaction.
    auto select = [&] {
        Params params{player};
        for (const Best& b : bests)
            params.push_back(b.key);
        Rows rows = c.query("SELECT board, value FROM scores WHERE player = $1 AND board IN (" + placeholders(2, n) +
                                ")" + (pg ? " FOR UPDATE" : ""),
                            params);
        for (const Row& r : rows)
            for (Best& b : bests)
                if (b.key == r.text(0))
                    b.old = r.integer(1);
    };
    // FOR UPDATE locks only rows that exist, so a board the player is not on yet stays open to a
    // concurrent insert.
    select();
    // Boards the player is not on yet, in one statement.
    Params params{player, at};
    int missing = 0;
    for (const Best& b : bests) {
        if (!b.old) {
            params.emplace_back(b.key);
            params.emplace_back(b.value);
            ++missing;
        }
    }
    if (missing) {
        // Inside a subquery the VALUES parameters have no target column to take a type from, and
        // PostgreSQL would treat them as text; hence the cast. If another transaction has inserted
        // the same row but not ended, PostgreSQL waits for it here. RETURNING names only the
        // boards really inserted.
        Rows inserted = c.query(
            "INSERT INTO scores (board, player, name, value, at) SELECT v.column1, $1, p.name, v.column2, $2 "
            "FROM players p, (VALUES " +
                tuples(3, missing, {"?", "CAST(? AS BIGINT)"}) +
                ") AS v WHERE p.id = $1 ON CONFLICT (board, player) DO NOTHING RETURNING board",
            params);
        for (const Row& r : inserted) {
            for (Best& b : bests) {
                if (b.key == r.text(0)) {
                    b.best = b.value;
                    count(deltas, b.key, b.value, 1, shard);
                }
            }
        }
        // A row another transaction of this player inserted first is committed by now.
        bool raced = std::any_of(bests.begin(), bests.end(), [](const Best& b) { return !b.old && !b.best; });
        // The second read picks up the row that won the race, and its value then goes through the
        // comparison below like any earlier best.
        if (raced)
            select();
        for (const Best& b : bests)
            if (!b.old && !b.best)  // that transaction rolled back: run this one again
                throw DbError(DbError::Kind::conflict, "a concurrent first game of this player was rolled back");
    }
    // A board inserted just now already has its best and is skipped, even if the second select
    // also gave it an old value.
    for (Best& b : bests) {
        if (b.best)
            continue;
        // An equal value leaves the row alone, so it keeps its earlier time and with it its place
        // among ties.
        if (b.value <= *b.old) {
            b.best = b.old;
            continue;
        }
        c.query("UPDATE scores SET value = $3, at = $4 WHERE board = $1 AND player = $2", {b.key, player, b.value, at});
        // The -1 goes to this game's shard, not to the one that took the earlier +1, so a single
        // shard's n may be negative; only the sum over the shards has a meaning. When 5000 is
        // raised to 5010, the bins 78 and 1 of the upper tiers stay the same and cancel out,
        // leaving two rows in tier 0.
        count(deltas, b.key, *b.old, -1, shard);
        count(deltas, b.key, b.value, 1, shard);
        b.best = b.value;
    }
}

Submitted Games::submit(const Player& player, const VerifiedGame& game, const std::optional<std::string>& daily) {
    std::string hash = sha256Hex(game.canonical);
    return db_.transact(true, [&](Connection& c) {
        Submitted out;
        // Read once, so that the keys and times of this game belong to one moment even when
        // midnight passes during the transaction.
        int64_t at = now_();
        // The hash is the primary key, so of two submissions of one record only one gets a row
        // back and counts. The seed is stored as text because a uint64_t may exceed BIGINT.
        Rows fresh = c.query(
            "INSERT INTO games (player, hash, seed, score, stage, moves, daily, at, record) "
            "VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9) ON CONFLICT (hash) DO NOTHING RETURNING player",
            {player.id, hash, std::to_string(game.seed), game.score, game.stage, game.moves,
             daily ? Param(*daily) : Param(nullptr), at, game.canonical});
        if (fresh.empty()) {
            // The record is known: this player's again, or a copy of another player's game.
            if (c.query("SELECT player FROM games WHERE hash = $1", {hash}).at(0).text(0) != player.id) {
                out.claimed = true;
                return out;
            }
            Rows best = c.query("SELECT board, value FROM scores WHERE player = $1 AND board IN ($2, $3)",
                                {player.id, boardKey(BoardKind::score, Scope::alltime, at),
                                 boardKey(BoardKind::stage, Scope::alltime, at)});
            for (const Row& row : best)
                (row.text(0).rfind(kBoardNames[0], 0) == 0 ? out.bestScore : out.bestStage) = row.integer(1);
            return out;
        }
        out.fresh = true;
        if (daily) {
            // The primary key (player, day) lets one game a day through. A later daily game gets
            // no row back: it skips the daily boards but still counts on the other three scopes.
            out.dailyCounted = !c.query("INSERT INTO daily_played (player, day, hash) VALUES ($1, $2, $3) "
                                        "ON CONFLICT (player, day) DO NOTHING RETURNING player",
                                        {player.id, *daily, hash})
                                    .empty();
        }
        // One shard for the whole game, so that a raised best's -1 and +1 in a common
        // coarse bin cancel out and write nothing.
        thread_local std::minstd_rand pick(std::random_device{}());
        int shard = static_cast<int>(pick() % kShards);
        std::vector<Best> bests;
        for (BoardKind kind : {BoardKind::score, BoardKind::stage}) {
            int64_t value = kind == BoardKind::score ? game.score : game.stage;
            for (Scope scope : {Scope::alltime, Scope::today, Scope::week, Scope::daily})
                if (scope != Scope::daily || out.dailyCounted)
                    bests.push_back({boardKey(kind, scope, at), value, kind, scope, std::nullopt, std::nullopt});
        }
        std::vector<CountDelta> deltas;
        raiseBests(c, player.id, bests, at, shard, deltas);
        // raiseBests has given each entry a best, so it is read here without a check.
        for (const Best& b : bests)
            if (b.scope == Scope::alltime)
                (b.kind == BoardKind::score ? out.bestScore : out.bestStage) = *b.best;
        // One order for every writer, so two transactions never wait on each other's rows;
        // deltas on the same row are summed, and those summing to nothing write nothing.
        std::sort(deltas.begin(), deltas.end());
        std::vector<CountDelta> merged;
        for (const CountDelta& d : deltas) {
            if (!merged.empty() && !(merged.back() < d))
                merged.back().n += d.n;
            else
                merged.push_back(d);
        }
        std::erase_if(merged, [](const CountDelta& d) { return d.n == 0; });
        // With no best raised there is nothing to write, and VALUES without tuples would be
        // invalid SQL. The most is 48 rows: eight boards, three tiers, a -1 and a +1 each.
        if (!merged.empty()) {
            Params params;
            for (const CountDelta& d : merged) {
                params.push_back(d.board);
                params.push_back(int64_t{d.tier});
                params.push_back(d.bin);
                params.push_back(int64_t{d.shard});
                params.push_back(d.n);
            }
            c.query("INSERT INTO score_counts (board, tier, bin, shard, n) VALUES " +
                        tuples(1, static_cast<int>(merged.size()), {"?", "?", "?", "?", "?"}) +
                        " ON CONFLICT (board, tier, bin, shard) DO UPDATE SET n = score_counts.n + excluded.n",
                    params);
        }
        return out;
    });
}

// For 5000, tier 0 counts the values 5001 to 5055, tier 1 its bins 79 to 127, which are 5056 to
// 8191, and tier 2 the bins from 2 on, 8192 and more. The ranges neither overlap nor leave a gap,
// so each player above counts once. The sums run over all shards; COALESCE covers ranges without
// rows, where SUM is NULL.
int64_t Games::rank(Connection& c, const std::string& key, int64_t value) {
    // Above `value`: in each tier, the bins after the value's own bin up to the end of the
    // next tier's bin holding it; in the top tier, every bin after the value's.
    int64_t above = 0;
    for (int tier = 0; tier < kTiers; ++tier) {
        int64_t bin = value >> (tier * kTierBits);
        Rows r = tier + 1 < kTiers
                     ? c.query("SELECT COALESCE(SUM(n), 0) FROM score_counts "
                               "WHERE board = $1 AND tier = $2 AND bin > $3 AND bin < $4",
                               {key, int64_t{tier}, bin, ((bin >> kTierBits) + 1) << kTierBits})
                     : c.query("SELECT COALESCE(SUM(n), 0) FROM score_counts WHERE board = $1 AND tier = $2 AND bin > $3",
                               {key, int64_t{tier}, bin});
        above += r.at(0).integer(0);
    }
    return 1 + above;
}

// Counts strictly greater values, as rank does, so equal values share a rank.
int64_t Games::exactRank(const std::string& key, int64_t value) {
    auto lease = db_.acquire();
    return 1 + lease->query("SELECT COUNT(*) FROM scores WHERE board = $1 AND value > $2", {key, value}).at(0).integer(0);
}

// Expects the columns value, name and optionally player, in that order. With fromTop the rows must
// start at the head of the board: values 90, 90, 80 get ranks 1, 1, 3. Otherwise rank is queried
// once per run of equal values.
std::vector<BoardRow> Games::ranked(Connection& c, const std::string& key, const Rows& rows, bool fromTop) {
    std::vector<BoardRow> out;
    for (const Row& r : rows) {
        BoardRow row{0, r.text(1), r.integer(0), r.cols.size() > 2 ? r.text(2) : std::string()};
        // Rows come in board order: a tie shares the rank of the first of its value. From the
        // top of the board, a new value's rank is its position.
        if (!out.empty() && out.back().value == row.value)
            row.rank = out.back().rank;
        else
            row.rank = fromTop ? static_cast<int64_t>(out.size()) + 1 : rank(c, key, row.value);
        out.push_back(std::move(row));
    }
    return out;
}

// Returns up to `count` rows next to the player, who is not among them, in board order: higher
// value first, then earlier time, then lower player id.
Rows Games::neighbours(Connection& c, const std::string& key, int64_t value, int64_t at, const std::string& player,
                       int count, bool above) {
    // Two index ranges: the player's own tie group past the player, then the values past it.
    const char* ties = above ? "SELECT s.value, s.name, s.player FROM scores s "
                               "WHERE s.board = $1 AND s.value = $2 AND (s.at, s.player) < ($3, $4) "
                               "ORDER BY s.at DESC, s.player DESC LIMIT $5"
                             : "SELECT s.value, s.name, s.player FROM scores s "
                               "WHERE s.board = $1 AND s.value = $2 AND (s.at, s.player) > ($3, $4) "
                               "ORDER BY s.at, s.player LIMIT $5";
    // Upwards, the sort is the reverse of the board's, so LIMIT keeps the nearest rows and not the
    // top of the board.
    const char* rest = above ? "SELECT s.value, s.name, s.player FROM scores s "
                               "WHERE s.board = $1 AND s.value > $2 ORDER BY s.value, s.at DESC, s.player DESC LIMIT $3"
                             : "SELECT s.value, s.name, s.player FROM scores s "
                               "WHERE s.board = $1 AND s.value < $2 ORDER BY s.value DESC, s.at, s.player LIMIT $3";
    Rows rows = c.query(ties, {key, value, at, player, int64_t{count}});
    // Ties are nearer than other values, so the second query only fills the room they leave.
    if (static_cast<int>(rows.size()) < count) {
        Rows more = c.query(rest, {key, value, int64_t{count - static_cast<int>(rows.size())}});
        rows.insert(rows.end(), more.begin(), more.end());
    }
    // Nearest first: rows above come back in board order.
    if (above)
        std::reverse(rows.begin(), rows.end());
    return rows;
}

BoardPage Games::board(BoardKind kind, Scope scope, int limit, const std::string* player, int aroundEach) {
    std::string key = boardKey(kind, scope, now_());
    auto lease = db_.acquire();
    Connection& c = *lease;
    BoardPage page;
    page.rows = ranked(c, key,
                       // The top rows do not need the players' ids (long strings to copy).
                       c.query("SELECT s.value, s.name FROM scores s "
                               "WHERE s.board = $1 ORDER BY s.value DESC, s.at, s.player LIMIT $2",
                               {key, int64_t{limit}}),
                       true);
    if (!player)
        return page;
    Rows mine = c.query("SELECT s.value, s.name, s.player, s.at FROM scores s "
                        "WHERE s.board = $1 AND s.player = $2",
                        {key, *player});
    // A player with no row on this board gets the top rows only; me and around stay empty.
    if (mine.empty())
        return page;
    int64_t value = mine[0].integer(0), at = mine[0].integer(3);
    page.me = BoardRow{rank(c, key, value), mine[0].text(1), value, *player};
    // around is filled in board order: rows above, the player, rows below. With aroundEach 2 it
    // has at most five rows, fewer near either end of the board.
    page.around = ranked(c, key, neighbours(c, key, value, at, *player, aroundEach, true), false);
    page.around.push_back(*page.me);
    for (BoardRow& row : ranked(c, key, neighbours(c, key, value, at, *player, aroundEach, false), false))
        page.around.push_back(std::move(row));
    return page;
}

}  // namespace zen::server
