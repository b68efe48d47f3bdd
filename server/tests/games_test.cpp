// The service's rules over each database: players and tokens, counting a game once, best
// values per board and scope, the daily seed, and ranks from the value counts.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <random>

#include "Crypto.hpp"
#include "Games.hpp"
#include "support.hpp"

namespace zen::server {
namespace {

// 2026-12-31 (a Thursday) at noon, UTC.
constexpr int64_t kNoon = 1798718400000;
constexpr int64_t kDay = 86400000;

// Each test runs once per database kind, on a database of its own. now_ is the clock that games_
// reads through a lambda, so a test moves time by adding milliseconds to it and does not sleep.
class GamesTest : public ::testing::TestWithParam<DbKind> {
protected:
    void SetUp() override {
        std::string url;
        if (GetParam() == DbKind::postgresql) {
            std::string why;
            // Without a PostgreSQL to use, the test is skipped with the reason instead of failing,
            // so the SQLite half still runs on such a machine.
            test::Postgres* pg = test::Postgres::shared(why);
            if (!pg)
                GTEST_SKIP() << why;
            url = pg->createDatabase();
        }
        db_ = std::make_unique<Database>(url, (dir_.path() / "data").string());
        games_ = makeGames();
    }
    // Builds a service on db_ with the test's clock. A test may call it again to stand for a
    // second server on the same database, so migrate() has to accept a schema that is already in
    // place.
    std::unique_ptr<Games> makeGames() {
        auto g = std::make_unique<Games>(*db_, [this] { return now_.load(); });
        g->migrate();
        return g;
    }
    // Equal arguments give an equal record text, which is how a test sends the same game twice:
    // game(500, 3) is "record 1 500 3" each time. Changing the seed, the score or the stage makes
    // it another game.
    static VerifiedGame game(int64_t score, int64_t stage, uint64_t seed = 1) {
        // Distinct records for distinct results, as real records would be.
        return {"record " + std::to_string(seed) + " " + std::to_string(score) + " " + std::to_string(stage), seed,
                score, stage, 10};
    }
    Player player(const std::string& name) {
        auto c = games_->createPlayer(name);
        return {c.id, c.name};
    }
    // Adds up the players counted on a board in tier 0. COALESCE turns the NULL that SUM gives
    // over no rows into 0, so an empty board reads as zero.
    int64_t countsTotal(const std::string& board) {
        auto lease = db_->acquire();
        return lease->query("SELECT COALESCE(SUM(n), 0) FROM score_counts WHERE board = $1 AND tier = 0", {board})
            .at(0)
            .integer(0);
    }

    test::TempDir dir_;
    std::atomic<int64_t> now_{kNoon};
    // Declared before games_, which is built on it, and after dir_, which holds the SQLite files.
    // Members are destroyed in reverse, so the service goes first, then the database, then the
    // folder.
    std::unique_ptr<Database> db_;
    std::unique_ptr<Games> games_;
};

TEST_P(GamesTest, PlayersAreFoundByTheirTokenWhichIsKeptOnlyAsAHash) {
    auto a = games_->createPlayer("Ada");
    auto b = games_->createPlayer("Bo");
    EXPECT_EQ(a.id.size(), 32u);
    EXPECT_EQ(a.token.size(), 64u);
    EXPECT_NE(a.token, b.token);
    auto found = games_->authenticate(a.token);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->id, a.id);
    EXPECT_EQ(found->name, "Ada");
    // One changed character keeps the length right, so the refusal has to come from the token's
    // value and not from its shape.
    std::string wrong = a.token;
    wrong[10] = wrong[10] == 'a' ? 'b' : 'a';
    EXPECT_FALSE(games_->authenticate(wrong));
    EXPECT_FALSE(games_->authenticate(""));
    // The id is not a credential: knowing a player's id must not be enough to act as that player.
    EXPECT_FALSE(games_->authenticate(a.id));

    auto lease = db_->acquire();
    Rows rows = lease->query("SELECT token_hash FROM players WHERE id = $1", {a.id});
    EXPECT_EQ(rows.at(0).text(0), sha256Hex(a.token));
    // Looks for the plain token in the hash column and in the name; a zero count shows it was
    // stored in neither.
    EXPECT_EQ(lease->query("SELECT COUNT(*) FROM players WHERE token_hash = $1 OR name = $1", {a.token})
                  .at(0)
                  .integer(0),
              0);

    games_->rename(a.id, "Ada L");
    EXPECT_EQ(games_->authenticate(a.token)->name, "Ada L");
}

TEST_P(GamesTest, AGameCountsOnceAndOnlyABetterValueReplacesTheBest) {
    Player ada = player("Ada");
    Submitted first = games_->submit(ada, game(500, 3), std::nullopt);
    EXPECT_TRUE(first.fresh);
    EXPECT_EQ(first.bestScore, 500);
    EXPECT_EQ(first.bestStage, 3);

    // The same record again is answered with the bests as they stand, but is not fresh and adds no
    // row to games.
    Submitted again = games_->submit(ada, game(500, 3), std::nullopt);
    EXPECT_FALSE(again.fresh);
    EXPECT_EQ(again.bestScore, 500);
    EXPECT_EQ(again.bestStage, 3);

    // A lower score with a higher stage raises only the stage.
    Submitted mixed = games_->submit(ada, game(200, 4), std::nullopt);
    EXPECT_TRUE(mixed.fresh);
    EXPECT_EQ(mixed.bestScore, 500);
    EXPECT_EQ(mixed.bestStage, 4);

    // After (500, 3), its repeat and (200, 4), the score boards must show 500 and the stage boards
    // 4. The three scopes agree because the clock has not moved.
    for (Scope scope : {Scope::alltime, Scope::today, Scope::week}) {
        for (BoardKind kind : {BoardKind::score, BoardKind::stage}) {
            std::string key = games_->boardKey(kind, scope, now_);
            // One player holds one count per board. When the stage rises from 3 to 4 the count has
            // to move from 3 to 4; if the old one stayed behind, the total would be 2 and ranks
            // below would be too low.
            EXPECT_EQ(countsTotal(key), 1) << key;
            BoardPage page = games_->board(kind, scope, 10, &ada.id);
            ASSERT_EQ(page.rows.size(), 1u) << key;
            EXPECT_EQ(page.rows[0].value, kind == BoardKind::score ? 500 : 4) << key;
        }
    }
    auto lease = db_->acquire();
    // Three submissions but two distinct records, so two rows.
    EXPECT_EQ(lease->query("SELECT COUNT(*) FROM games").at(0).integer(0), 2);

    // A new name shows on every board the player is on.
    games_->rename(ada.id, "Ada L.");
    for (Scope scope : {Scope::alltime, Scope::today, Scope::week})
        EXPECT_EQ(games_->board(BoardKind::stage, scope, 10, &ada.id).rows.at(0).name, "Ada L.");
}

TEST_P(GamesTest, BoardsRankTiesTogetherAndShowTheRowsAroundThePlayer) {
    // Values 900, 800, 800, 700, ... : the two 800s share rank 2, the next is rank 4.
    const int64_t values[] = {900, 800, 800, 700, 600, 500, 400};
    std::vector<Player> players;
    for (int64_t v : values) {
        players.push_back(player("P" + std::to_string(v) + "-" + std::to_string(players.size())));
        games_->submit(players.back(), game(v, 1, static_cast<uint64_t>(players.size())), std::nullopt);
        // A second between games gives each its own time, which decides the order inside a tie:
        // the first 800 comes one second before the other.
        now_ += 1000;
    }
    // A limit of 3 cuts the list right after the tie. No player is passed, so the page has no row
    // of its own to show.
    BoardPage top = games_->board(BoardKind::score, Scope::alltime, 3, nullptr);
    ASSERT_EQ(top.rows.size(), 3u);
    EXPECT_EQ(top.rows[0].rank, 1);
    EXPECT_EQ(top.rows[1].rank, 2);
    EXPECT_EQ(top.rows[2].rank, 2);
    EXPECT_EQ(top.rows[1].name, players[1].name);  // the earlier of a tie comes first
    EXPECT_FALSE(top.me);

    const Player& mid = players[4];  // 600, rank 5
    BoardPage page = games_->board(BoardKind::score, Scope::alltime, 10, &mid.id);
    ASSERT_TRUE(page.me);
    EXPECT_EQ(page.me->rank, 5);
    EXPECT_EQ(page.me->value, 600);
    // Up to two rows on each side of the player plus the player's own: 800 and 700 above 600, 500
    // and 400 below. The 800 shown is the second of the tie and still carries rank 2.
    ASSERT_EQ(page.around.size(), 5u);
    std::vector<int64_t> aroundValues, aroundRanks;
    for (const auto& r : page.around) {
        aroundValues.push_back(r.value);
        aroundRanks.push_back(r.rank);
    }
    EXPECT_EQ(aroundValues, (std::vector<int64_t>{800, 700, 600, 500, 400}));
    EXPECT_EQ(aroundRanks, (std::vector<int64_t>{2, 4, 5, 6, 7}));
    // At the top there is nothing above.
    page = games_->board(BoardKind::score, Scope::alltime, 10, &players[0].id);
    // The window is not shifted to fill up: the first player gets the own row and the two below
    // it, three in total.
    EXPECT_EQ(page.around.front().player, players[0].id);
    EXPECT_EQ(page.around.size(), 3u);
    // A player with no game on the board has no row.
    Player idle = player("Idle");
    EXPECT_FALSE(games_->board(BoardKind::score, Scope::alltime, 10, &idle.id).me);
}

TEST_P(GamesTest, RankFromTheCountsAgreesWithAnExactCount) {
    // Values spread over many blocks of the coarse tier, with ties and block edges, and
    // players improving (which moves their count from one value to another).
    std::mt19937_64 rng(42);
    std::vector<Player> players;
    players.reserve(120);
    for (int i = 0; i < 120; ++i)
        players.push_back(player("R" + std::to_string(i)));
    // Values at, just below and just above 64, 4096 and 262144, where an error at a block edge
    // would show, and 1 << 30, which is above any score submitted here.
    std::vector<int64_t> probes = {0, 1, 63, 64, 65, 4095, 4096, 4097, 8191, 99999, 262143, 262144, 1 << 30};
    for (int round = 0; round < 3; ++round) {
        for (size_t i = 0; i < players.size(); ++i) {
            // A quarter of the values are multiples of 4096 up to 28672, another quarter multiples
            // of 64 up to 6336, and the rest lie anywhere below 300000. The small sets of
            // multiples produce the ties and the exact block edges.
            int64_t v = rng() % 4 == 0   ? int64_t{4096} * static_cast<int64_t>(rng() % 8)
                        : rng() % 3 == 0 ? int64_t{64} * static_cast<int64_t>(rng() % 100)
                                         : static_cast<int64_t>(rng() % 300000);
            // Stages run from 1 to 7, so 120 players share seven values and the stage board is
            // nearly all ties. The random seed keeps the records distinct, so an equal result in a
            // later round is still a new game.
            games_->submit(players[i], game(v, 1 + v % 7, rng()), std::nullopt);
            probes.push_back(v);
            // Asking for v + 1 as well shows whether the players at v itself are wrongly counted
            // as above it.
            probes.push_back(v + 1);
        }
    }
    for (BoardKind kind : {BoardKind::score, BoardKind::stage}) {
        std::string key = games_->boardKey(kind, Scope::alltime, now_);
        // After three rounds there is still one count per player: a better value moves the count
        // and a lower one leaves it alone.
        EXPECT_EQ(countsTotal(key), static_cast<int64_t>(players.size()));
        auto lease = db_->acquire();
        for (int64_t v : probes)
            ASSERT_EQ(games_->rank(*lease, key, v), games_->exactRank(key, v)) << key << " value " << v;
    }
}

TEST_P(GamesTest, TodayAndWeekBoardsStartAfreshWhileAllTimeKeepsTheBest) {
    Player ada = player("Ada");
    games_->submit(ada, game(900, 5), std::nullopt);
    // The new day is 2027-01-01. The year changes but the week, which began on 2026-12-28, goes
    // on, so the week board keeps 900 while today's shows 300.
    now_ += kDay;  // Friday: same ISO week, a new day
    games_->submit(ada, game(300, 2), std::nullopt);
    EXPECT_EQ(games_->board(BoardKind::score, Scope::today, 10, nullptr).rows.at(0).value, 300);
    EXPECT_EQ(games_->board(BoardKind::score, Scope::week, 10, nullptr).rows.at(0).value, 900);
    EXPECT_EQ(games_->board(BoardKind::score, Scope::alltime, 10, nullptr).rows.at(0).value, 900);
    now_ += 4 * kDay;  // Tuesday of the next week
    // With no game since the new week began, both boards are empty rather than showing old values;
    // the all-time board still has stage 5 from the first game.
    EXPECT_TRUE(games_->board(BoardKind::score, Scope::week, 10, nullptr).rows.empty());
    EXPECT_TRUE(games_->board(BoardKind::score, Scope::today, 10, nullptr).rows.empty());
    EXPECT_EQ(games_->board(BoardKind::stage, Scope::alltime, 10, nullptr).rows.at(0).value, 5);
}

TEST_P(GamesTest, TheDailySeedIsSharedThroughTheDatabaseAndOneGameADayCounts) {
    std::string date = games_->today();
    EXPECT_EQ(date, "2026-12-31");
    uint64_t seed = games_->dailySeed(date);
    // A second server on the same database announces the same seed; another day another.
    EXPECT_EQ(makeGames()->dailySeed(date), seed);
    EXPECT_NE(games_->dailySeed("2027-01-01"), seed);

    VerifiedGame daily = game(700, 3, seed);
    // A daily game has to match both the current date and that date's seed. The two refusals below
    // break one condition each, so each problem is seen alone.
    EXPECT_EQ(games_->checkDaily(daily, date), Games::DailyProblem::none);
    EXPECT_EQ(games_->checkDaily(daily, "2026-12-30"), Games::DailyProblem::notToday);
    EXPECT_EQ(games_->checkDaily(game(700, 3, seed + 1), date), Games::DailyProblem::wrongSeed);

    Player ada = player("Ada");
    // Passing the date to submit() is what enters the game for the daily board; the other tests
    // pass nullopt and stay off it.
    EXPECT_TRUE(games_->submit(ada, daily, date).dailyCounted);
    // A second, better daily game counts on the other boards but not on the daily one.
    Submitted second = games_->submit(ada, game(800, 4, seed), date);
    EXPECT_TRUE(second.fresh);
    EXPECT_FALSE(second.dailyCounted);
    EXPECT_EQ(second.bestScore, 800);
    BoardPage board = games_->board(BoardKind::score, Scope::daily, 10, &ada.id);
    ASSERT_EQ(board.rows.size(), 1u);
    EXPECT_EQ(board.rows[0].value, 700);
}

// The last millisecond of a day still belongs to it and the next one starts the new date. A week
// starts on Monday, so Sunday 2027-01-03 belongs to the week of 2026-12-28 and the day after
// begins its own.
TEST(UtcCalendar, DaysAndIsoWeeks) {
    EXPECT_EQ(utcDate(kNoon), "2026-12-31");
    EXPECT_EQ(utcDate(0), "1970-01-01");
    EXPECT_EQ(utcDate(kNoon + 12 * 3600000 - 1), "2026-12-31");
    EXPECT_EQ(utcDate(kNoon + 12 * 3600000), "2027-01-01");
    EXPECT_EQ(utcWeekStart(kNoon), "2026-12-28");            // Thursday -> Monday
    EXPECT_EQ(utcWeekStart(kNoon + 3 * kDay), "2026-12-28");  // Sunday
    EXPECT_EQ(utcWeekStart(kNoon + 4 * kDay), "2027-01-04");  // Monday
}

INSTANTIATE_TEST_SUITE_P(Db, GamesTest, ::testing::Values(DbKind::sqlite, DbKind::postgresql),
                         [](const auto& p) { return std::string(dbKindName(p.param)); });

}  // namespace
}  // namespace zen::server
