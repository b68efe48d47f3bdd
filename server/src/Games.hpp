// The games service's rules over its database: players and their tokens, verified games,
// the best score (`Sunwhirl`) and best stage (`level`) on every board a game counts for,
// the daily seed, and board reads with ranks.
//
// Ranks come from per-board value counts kept in the same transaction as the scores: tier
// t counts the players per bin of 64^t values (tier 0 per exact value), each bin split in a
// few shards so that concurrent writers seldom wait on the same row. A rank is one plus the
// players strictly above: in each tier the bins above the value's own inside the next
// tier's bin, and in the top tier every bin above. Its cost depends on the spread of the
// values, not on the number of players.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Db.hpp"

namespace zen::server {

// A game that has been replayed and verified: its canonical record bytes and its result.
struct VerifiedGame {
    std::string canonical;
    uint64_t seed = 0;
    int64_t score = 0;
    int64_t stage = 0;
    int64_t moves = 0;
};

struct Player {
    std::string id;
    std::string name;
};

enum class BoardKind { score, stage };
enum class Scope { alltime, today, week, daily };
std::optional<BoardKind> parseBoard(std::string_view name);
std::optional<Scope> parseScope(std::string_view name);
const char* boardName(BoardKind b);
const char* scopeName(Scope s);

// UTC calendar helpers on milliseconds since the epoch.
std::string utcDate(int64_t ms);
std::string utcWeekStart(int64_t ms);  // the Monday of the day's ISO week

struct BoardRow {
    int64_t rank = 0;
    std::string name;
    int64_t value = 0;
    std::string player;  // the player's id, in `me` and `around` only
};

struct BoardPage {
    std::vector<BoardRow> rows;
    std::optional<BoardRow> me;
    std::vector<BoardRow> around;
};

struct Submitted {
    bool fresh = false;        // false: this player had already submitted this record
    bool claimed = false;      // another player submitted this record first; nothing counted
    bool dailyCounted = false;  // the game entered today's daily board
    int64_t bestScore = 0;
    int64_t bestStage = 0;
};

class Games {
public:
    using Clock = std::function<int64_t()>;  // milliseconds since the epoch, UTC
    static int64_t systemNow();

    Games(Database& db, Clock now = systemNow);

    // Brings the schema to the newest version (once, even with several servers starting
    // together) and loads or creates the daily secret.
    void migrate();

    struct Created {
        std::string id, token, name;
    };
    Created createPlayer(const std::string& name);
    std::optional<Player> authenticate(std::string_view token);
    void rename(const std::string& player, const std::string& name);

    // Runs a trivial query: throws when the database cannot be reached.
    void ping();

    std::string today() const { return utcDate(now_()); }
    uint64_t dailySeed(const std::string& date) const;

    enum class DailyProblem { none, notToday, wrongSeed };
    DailyProblem checkDaily(const VerifiedGame& game, const std::string& date) const;
    // `daily`: the date of the daily board the game was played for, already checked.
    Submitted submit(const Player& player, const VerifiedGame& game, const std::optional<std::string>& daily);

    BoardPage board(BoardKind kind, Scope scope, int limit, const std::string* player, int aroundEach = 2);

    // The key of a board in the tables, for the given moment.
    std::string boardKey(BoardKind kind, Scope scope, int64_t ms) const;
    int64_t rank(Connection& c, const std::string& key, int64_t value);
    // The same rank by counting the scores themselves (for checks; slow on big boards).
    int64_t exactRank(const std::string& key, int64_t value);

    static constexpr int kShards = 8;
    static constexpr int kTiers = 3;
    static constexpr int kTierBits = 6;

private:
    struct CountDelta {
        std::string board;
        int tier;
        int64_t bin;
        int shard;
        int64_t n;
        bool operator<(const CountDelta& o) const;
    };
    // A game's value for one board, and what the player's best there was and is.
    struct Best {
        std::string key;
        int64_t value;
        BoardKind kind;
        Scope scope;
        std::optional<int64_t> old, best;
    };
    void raiseBests(Connection& c, const std::string& player, std::vector<Best>& bests, int64_t at, int shard,
                    std::vector<CountDelta>& deltas);
    static void count(std::vector<CountDelta>& deltas, const std::string& key, int64_t value, int64_t n, int shard);
    std::vector<BoardRow> ranked(Connection& c, const std::string& key, const Rows& rows, bool fromTop);
    Rows neighbours(Connection& c, const std::string& key, int64_t value, int64_t at, const std::string& player,
                    int count, bool above);

    Database& db_;
    Clock now_;
    std::string dailySecret_;
};

}  // namespace zen::server
