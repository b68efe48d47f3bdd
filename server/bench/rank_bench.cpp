// Board reads on a board of many players, straight on the database: a player's rank from
// the value counts, the same rank by COUNT(*), the top 100, and a whole page with the
// player's own row and the rows around it. Prints the median and 99th percentile of each.
//
//   zenbloc-server-rank-bench [--db URL | --data-dir DIR] [--players N] [--samples K]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "Games.hpp"

using namespace zen::server;

namespace {

constexpr int64_t kRange = 200000;  // scores uniform in [0, kRange)

// Both values are in milliseconds.
struct Figures {
    double p50, p99;
};

// Calls `body` with 0 to samples - 1, timing each call on its own, and reads both figures by index
// from the sorted times. `samples` must be at least 1, since an empty list has no element to read.
template <class F>
Figures time(int samples, F&& body) {
    std::vector<double> ms;
    for (int i = 0; i < samples; ++i) {
        auto t0 = std::chrono::steady_clock::now();
        body(i);
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    std::sort(ms.begin(), ms.end());
    // With 2000 samples these are the sorted entries 1000 and 1980. With 50 they are 25 and 49, so
    // the p99 of a run that short is its slowest call.
    return {ms[ms.size() / 2], ms[std::min(ms.size() - 1, ms.size() * 99 / 100)]};
}

// Fills the all-time score board with `n` players in one statement each, and its counts
// spread over the shards as live writes spread them.
void fill(Database& db, Games& games, int64_t n) {
    std::string key = games.boardKey(BoardKind::score, Scope::alltime, 0);
    db.transact(true, [&](Connection& c) {
        bool pg = c.kind() == DbKind::postgresql;
        // Either form yields the rows x = 1 to n under the alias g and takes n as $1, so the
        // inserts below work with both and pass n first.
        std::string series = pg ? "generate_series(1, $1) AS g(x)"
                                : "(WITH RECURSIVE s(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM s WHERE x < $1) "
                                  "SELECT x FROM s) AS g";
        // The bound 200000 repeats kRange inside the SQL text. The two must change together, or
        // main would look up values from another range than the stored scores.
        std::string value = pg ? "floor(random() * 200000)::bigint" : "abs(random()) % 200000";
        c.query("INSERT INTO players (id, token_hash, name, created) SELECT 'b' || x, 'h' || x, 'Player ' || x, 0 FROM " +
                    series,
                {n});
        // Setting `at` to x gives the rows consecutive numbers, which the shard expression below
        // relies on to deal them out evenly.
        c.query("INSERT INTO scores (board, player, name, value, at) SELECT $2, 'b' || x, 'Player ' || x, " + value +
                    ", x FROM " + series,
                {n, key});
        // Each tier counts all the board's scores again in bins 2^(tier * kTierBits) wide. Tier 0
        // divides by 1, so each value is its own bin; were kTierBits 4, tier 2 would divide by 256
        // and put the value 1000 in bin 3.
        for (int tier = 0; tier < Games::kTiers; ++tier) {
            std::string bin = "(value / " + std::to_string(int64_t{1} << (tier * Games::kTierBits)) + ")";
            std::string shard = "(at % " + std::to_string(Games::kShards) + ")";
            // The grouping repeats the selected bin and shard expressions, so a bin's total is the
            // sum of its shard rows, and a combination without scores gets no row.
            std::string sql = "INSERT INTO score_counts (board, tier, bin, shard, n) SELECT board, ";
            sql += std::to_string(tier);
            sql.append(", ").append(bin).append(", ").append(shard);
            sql.append(", COUNT(*) FROM scores WHERE board = $1 GROUP BY board, ").append(bin).append(", ").append(shard);
            c.query(sql,
                    {key});
        }
        return 0;
    });
    // Runs after the transaction because PostgreSQL refuses VACUUM inside one. ANALYZE refreshes
    // the planner's statistics, which would otherwise not reflect the bulk load when the timings
    // start.
    if (db.kind() == DbKind::postgresql)
        db.acquire()->script("VACUUM ANALYZE");
    else
        db.acquire()->script("ANALYZE");
}

}  // namespace

int main(int argc, char** argv) {
    std::string url, dir = "zenbloc-rank-bench-data";
    int64_t players = 1000000;
    int samples = 2000;
    // Options are read as name and value pairs: an unknown name is skipped with its value, and a
    // last name without a value is ignored.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--db"))
            url = argv[i + 1];
        else if (!std::strcmp(argv[i], "--data-dir"))
            dir = argv[i + 1];
        else if (!std::strcmp(argv[i], "--players"))
            players = std::stoll(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--samples"))
            samples = std::stoi(argv[i + 1]);
    }
    try {
        Database db(url, dir);
        Games games(db);
        games.migrate();
        std::string key = games.boardKey(BoardKind::score, Scope::alltime, 0);
        int64_t have = db.acquire()->query("SELECT COUNT(*) FROM scores WHERE board = $1", {key}).at(0).integer(0);
        // A board that already has exactly `players` rows is reused, so a repeated run skips the
        // fill. Another size is refused, because adding b1, b2 and so on to it would not give the
        // requested board.
        if (have != players) {
            if (have != 0) {
                std::fprintf(stderr, "the database holds another board (%lld players); use an empty one\n",
                             static_cast<long long>(have));
                return 1;
            }
            auto t0 = std::chrono::steady_clock::now();
            fill(db, games, players);
            std::fprintf(stderr, "filled %lld players in %.1f s\n", static_cast<long long>(players),
                         std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        }
        // The fixed seed makes each run draw the same sequence of scores and players.
        std::mt19937_64 rng(7);
        // Drawn before the timing starts, and shared by the two rank measurements.
        std::vector<int64_t> values(static_cast<size_t>(samples));
        for (auto& v : values)
            v = static_cast<int64_t>(rng() % kRange);
        auto lease = db.acquire();
        int mismatches = 0;
        Figures counted = time(samples, [&](int i) { games.rank(*lease, key, values[static_cast<size_t>(i)]); });
        // Each sample ranks one value both ways and counts a mismatch when the results differ. It
        // covers at most the first 50 values.
        Figures exact = time(std::min(samples, 50), [&](int i) {
            auto v = values[static_cast<size_t>(i)];
            if (games.exactRank(key, v) != games.rank(*lease, key, v))
                ++mismatches;
        });
        Figures top = time(samples, [&](int) { games.board(BoardKind::score, Scope::alltime, 100, nullptr); });
        Figures page = time(samples, [&](int i) {
            // The remainder plus 1 lies in 1 to players, matching the ids `fill` wrote: with
            // 1000000 players, remainder 0 gives b1 and 999999 gives b1000000.
            std::string id = "b" + std::to_string(1 + static_cast<int64_t>(rng() % static_cast<uint64_t>(players)));
            (void)i;
            games.board(BoardKind::score, Scope::alltime, 10, &id);
        });
        std::printf("%s, %lld players, %d samples (ms)\n", dbKindName(db.kind()), static_cast<long long>(players),
                    samples);
        std::printf("  rank from counts      p50 %8.3f  p99 %8.3f\n", counted.p50, counted.p99);
        std::printf("  rank by COUNT(*)      p50 %8.3f  p99 %8.3f  (50 samples, %d disagreements)\n", exact.p50,
                    exact.p99, mismatches);
        std::printf("  top 100               p50 %8.3f  p99 %8.3f\n", top.p50, top.p99);
        std::printf("  top 10 + me + around  p50 %8.3f  p99 %8.3f\n", page.p50, page.p99);
        // A disagreement between the two ranks fails the run, however good the timings are.
        return mismatches == 0 ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "rank bench: %s\n", e.what());
        return 1;
    }
}
