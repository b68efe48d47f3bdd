// Score counters: the shared record, the best check, announcing a new best once, and the
// application events.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "flow_fixtures.hpp"
#include "libs/HighScore.hpp"

using zen::HighScore;

namespace {

// Checks that counters built with the same id work on one record in the store, and that this
// record reaches the device at defined moments. A counter's constructor takes up the stored record
// or writes a fresh one, setScore and addScore change it in memory, and saveScore, a newly
// announced best, or the suspend and exit events write it out. The tests therefore compare two
// views: the getters show the live record, while persistedField shows what was written. Raising
// the value also raises the best, and getScoreInfo sets that best against the last one announced.
class HighScoreTest : public zen::testing::StoreTest {
protected:
    // The -1 fallback keeps a field that is absent or holds no number apart from a stored 0.
    double persistedField(const char* id, const char* field) {
        return persisted(std::string("HighScoreSetting_") + id)[field].asNumber(-1);
    }
};

}  // namespace

TEST_F(HighScoreTest, ANewCounterStoresAFreshRecordAtOnce) {
    HighScore score("score");
    EXPECT_EQ(score.DATA_KEY, "HighScoreSetting_score");
    for (const char* field : {HighScore::KEY_SESSION, HighScore::KEY_TOTAL, HighScore::KEY_BEST, HighScore::KEY_LAST_BEST})
        EXPECT_EQ(persistedField("score", field), 0) << field;
    EXPECT_EQ(persisted("HighScoreSetting_score")["id"].asString(), "score");
    EXPECT_THROW(HighScore(""), std::invalid_argument);
}

TEST_F(HighScoreTest, ADamagedStoredValueIsReplacedAndMissingNumbersBecomeZero) {
    store().set("HighScoreSetting_score", "garbage");
    HighScore score("score");
    EXPECT_EQ(score.getScore(), 0);
    EXPECT_TRUE(persisted("HighScoreSetting_score").isTable());

    // This record holds a best and nothing else. The absent session must not only read as 0 but
    // also work as the start of a sum, so adding 2 gives 2.
    store().set("HighScoreSetting_level", eng::Table::record({{"KEY_BEST", 7}}));
    HighScore level("level");
    EXPECT_EQ(level.getBestScore(), 7);
    EXPECT_EQ(level.getScore(), 0);
    level.addScore(2);
    EXPECT_EQ(level.getScore(), 2);
}

TEST_F(HighScoreTest, StoredNumbersNoGameReachesReadAsZero) {
    // The limit itself, 1e15, is accepted and one more is refused; 1e15 + 1 is still exact in a
    // double, so the two cases really differ. Refused numbers become 0 and are not clamped to the
    // limit, unlike a sum that grows too large in addScore.
    const struct {
        const char* what;
        eng::Value stored;
        int64_t read;
    } cases[] = {
        {"the largest score", 1e15, 1'000'000'000'000'000},
        {"past the largest", 1e15 + 1, 0},
        {"2^63 - 1", eng::Value(INT64_MAX), 0},
        {"1e300", 1e300, 0},
        {"negative", -3, 0},
        {"not whole", 2.5, 0},
        {"not a number", std::numeric_limits<double>::quiet_NaN(), 0},
        {"infinite", std::numeric_limits<double>::infinity(), 0},
    };
    for (const auto& c : cases) {
        store().set("HighScoreSetting_score",
                    eng::Table::record({{"KEY_SESSION", c.stored}, {"KEY_BEST", c.stored}, {"id", "score"}}));
        HighScore score("score");
        EXPECT_EQ(score.getScore(), c.read) << c.what;
        EXPECT_EQ(score.getBestScore(), c.read) << c.what;
    }
}

TEST_F(HighScoreTest, AddingPointsSaturatesAtTheLargestScore) {
    store().set("HighScoreSetting_score",
                eng::Table::record({{"KEY_SESSION", 1e15 - 10}, {"KEY_BEST", 1e15 - 10}, {"id", "score"}}));
    HighScore score("score");
    ASSERT_EQ(score.getScore(), HighScore::kMaxValue - 10);
    // The exact sum would be 1e15 + 490; session and best both stop at 1e15.
    score.addScore(500);  // a 10-block group
    EXPECT_EQ(score.getScore(), HighScore::kMaxValue);
    EXPECT_EQ(score.getBestScore(), HighScore::kMaxValue);
    // 1e15 + INT64_MAX does not fit in int64_t, so the limit has to be applied without first
    // forming that sum.
    score.addScore(INT64_MAX);
    EXPECT_EQ(score.getScore(), HighScore::kMaxValue);
    score.setScore(INT64_MIN);
    EXPECT_EQ(score.getScore(), 0);
    EXPECT_EQ(score.getBestScore(), HighScore::kMaxValue);
}

TEST_F(HighScoreTest, TheBestFollowsTheValueUpButNeverDown) {
    HighScore score("score");
    struct Step { bool add; int64_t value; int64_t session; int64_t best; };
    // Each step starts from the session the one before left: 500 + 300 gives 800, the reset to 0
    // leaves the best at 800, 0 + 800 only equals it, and the last 5 points lift both to 805.
    const Step steps[] = {
        {false, 500, 500, 500},  // restoring points above the best raises it at once
        {true, 300, 800, 800},
        {false, 0, 0, 800},      // a new game keeps the best
        {true, 800, 800, 800},   // equal leaves it
        {true, 5, 805, 805},
    };
    for (const Step& s : steps) {
        s.add ? score.addScore(s.value) : score.setScore(s.value);
        EXPECT_EQ(score.getScore(), s.session);
        EXPECT_EQ(score.getBestScore(), s.best);
    }
}

TEST_F(HighScoreTest, CountersOfOneIdShareTheStoredRecord) {
    HighScore first("score");
    first.setScore(120);
    HighScore later("score");  // sees the unsaved change
    EXPECT_EQ(later.getScore(), 120);
    later.addScore(30);
    EXPECT_EQ(first.getScore(), 150);
    // Loading again cannot bring back an older copy.
    first.loadScore();
    EXPECT_EQ(first.getScore(), 150);
    // The device still holds the 0 from the first construction: setting, adding and loading leave
    // the change in memory.
    EXPECT_EQ(persistedField("score", HighScore::KEY_SESSION), 0);
    later.saveScore();
    EXPECT_EQ(persistedField("score", HighScore::KEY_SESSION), 150);
    // Other ids are separate records.
    HighScore level("level");
    EXPECT_EQ(level.getScore(), 0);
}

TEST_F(HighScoreTest, ANewBestIsAnnouncedOnce) {
    // Each game ends with these points; the game-over screen reads a fresh counter.
    struct Game { int64_t points; int64_t best; bool announced; };
    const Game games[] = {
        {800, 800, true},    // the first game ever
        {800, 800, false},   // equal to the best
        {0, 800, false},     // no points
        {650, 800, false},
        {900, 900, true},    // beaten
    };
    {
        // Each saveScore here writes the shared record, including the last best that a shown
        // counter has updated. With a copy of its own, flow would write the old last best back,
        // and the second game's 800 would be announced again.
        HighScore flow("score");  // the game flow's counter lives across games
        for (const Game& g : games) {
            flow.setScore(g.points);
            flow.saveScore();
            HighScore shown("score");
            const HighScore::ScoreInfo info = shown.getScoreInfo();
            EXPECT_EQ(info.score, g.points);
            EXPECT_EQ(info.best, g.best);
            EXPECT_EQ(info.is_new_best, g.announced) << g.points;
            // An announcement is stored at once.
            EXPECT_EQ(persistedField("score", HighScore::KEY_LAST_BEST), g.best);
            // Asking again does not announce it a second time.
            EXPECT_FALSE(shown.getScoreInfo().is_new_best);
        }
    }
    // A 0 best is never announced, even on a fresh record.
    HighScore level("level");
    EXPECT_FALSE(level.getScoreInfo().is_new_best);
    level.setScore(1);
    const HighScore::ScoreInfo info = level.getScoreInfo();
    EXPECT_TRUE(info.is_new_best);
    EXPECT_EQ(info.score, 1);
    EXPECT_EQ(persistedField("level", HighScore::KEY_LAST_BEST), 1);
}

TEST_F(HighScoreTest, SuspendAndExitStoreTheRecordResumeChangesNothing) {
    HighScore score("score");
    // The lower second value leaves session 120 and best 300, so the checks below can tell the two
    // fields apart.
    score.setScore(300);
    score.setScore(120);
    EXPECT_EQ(persistedField("score", HighScore::KEY_SESSION), 0);
    appEvent("applicationSuspend");
    EXPECT_EQ(persistedField("score", HighScore::KEY_SESSION), 120);
    EXPECT_EQ(persistedField("score", HighScore::KEY_BEST), 300);
    appEvent("applicationResume");
    EXPECT_EQ(score.getScore(), 120);
    EXPECT_EQ(score.getBestScore(), 300);
    score.addScore(40);
    appEvent("applicationExit");
    EXPECT_EQ(persistedField("score", HighScore::KEY_SESSION), 160);

    // The new counter must find 120 + 40 = 160 from what the exit event wrote; this test never
    // calls saveScore.
    restart();
    HighScore after("score");
    EXPECT_EQ(after.getScore(), 160);
    EXPECT_EQ(after.getBestScore(), 300);
}

TEST_F(HighScoreTest, ADiscardedCounterNoLongerListens) {
    { HighScore gone("score"); gone.setScore(50); }
    int writes = 0;
    // The observer goes in after the counter is gone, so writes made at its construction are not
    // counted; a write now would point to a handler that outlived it.
    store().store().setWriteObserver([&](const std::string&, bool) { ++writes; });
    appEvent("applicationSuspend");
    EXPECT_EQ(writes, 0);
}
