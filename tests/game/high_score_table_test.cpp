// The local table of the ten best games: where a game enters, what a full table drops,
// what is kept across a restart, damaged stored rows, and the dates it shows.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "flow_fixtures.hpp"
#include "libs/HighScoreTable.hpp"

using zen::HighScoreTable;
using Entry = zen::HighScoreTable::Entry;

namespace {

// Tests compare whole score lists: scores() copies the scores in entry order, so one vector
// comparison checks order, length and values together. Stage and date are not part of it and have
// tests of their own.
class HighScoreTableTest : public zen::testing::StoreTest {
protected:
    static std::vector<int64_t> scores(const HighScoreTable& t) {
        std::vector<int64_t> out;
        for (const Entry& e : t.entries()) out.push_back(e.score);
        return out;
    }
};

TEST_F(HighScoreTableTest, AGameEntersAtItsPlaceBestFirst) {
    struct Case {
        const char* name;
        std::vector<int64_t> before;
        int64_t score;
        int place;  // 0: does not enter
        std::vector<int64_t> after;
    };
    const std::vector<int64_t> ten = {900, 800, 700, 600, 500, 400, 300, 200, 100, 50};
    // With the full table, 450 is below the five entries 900 to 500, so it takes place 6 and the
    // 50 at the end falls out. A second 50 would go below the first by the tie rule, which is
    // place 11 of ten, so add() answers 0.
    const Case cases[] = {
        {"the first game", {}, 120, 1, {120}},
        {"a new best", {300, 200}, 301, 1, {301, 300, 200}},
        {"in the middle", {300, 200}, 250, 2, {300, 250, 200}},
        {"a tie goes below", {300, 200}, 200, 3, {300, 200, 200}},
        {"no points never enter", {300}, 0, 0, {300}},
        {"a full table drops its last", ten, 450, 6, {900, 800, 700, 600, 500, 450, 400, 300, 200, 100}},
        {"below a full table", ten, 50, 0, ten},
        {"above the last of a full table", ten, 51, 10, {900, 800, 700, 600, 500, 400, 300, 200, 100, 51}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A nil value wipes the rows of the previous case, which the tables below would otherwise
        // load.
        store().set(HighScoreTable::kKey, eng::Value());
        {
            // This table is gone before the checked one is built, so the earlier games can reach
            // the second table only through the store. No save call is made: add() has to store by
            // itself.
            HighScoreTable t;
            for (int64_t s : c.before) t.add({s, 2, 100});
        }
        HighScoreTable t;
        EXPECT_EQ(t.add({c.score, 3, 200}), c.place);
        EXPECT_EQ(scores(t), c.after);
        restart();
        EXPECT_EQ(scores(HighScoreTable()), c.after) << "as a restart reads it";
    }
}

TEST_F(HighScoreTableTest, EachEntryKeepsItsStageAndDate) {
    HighScoreTable t;
    // The lower score goes in first, so the order read back comes from the scores and not from the
    // order of the calls.
    t.add({500, 4, 1766534400});
    t.add({900, 7, 1766620800});
    restart();
    const HighScoreTable again;
    ASSERT_EQ(again.entries().size(), 2u);
    EXPECT_EQ(again.entries()[0], (Entry{900, 7, 1766620800}));
    EXPECT_EQ(again.entries()[1], (Entry{500, 4, 1766534400}));
}

TEST_F(HighScoreTableTest, DamagedStoredRowsAreDroppedAndTheRestSorted) {
    auto rows = eng::Table::make();
    rows->push(eng::Table::record({{"score", 100}, {"level", 1}, {"date", 5}}));
    rows->push("not a row");
    rows->push(eng::Table::record({{"score", -4}, {"level", 1}, {"date", 5}}));
    rows->push(eng::Table::record({{"score", 2.5}, {"level", 1}, {"date", 5}}));
    rows->push(eng::Table::record({{"score", 300}, {"level", 0}, {"date", 5}}));
    rows->push(eng::Table::record({{"score", 700}, {"level", 2}, {"date", 9}}));
    // Any of these rows would lead the list with 800 if it were kept. The last date is one second
    // past the year 9999. 9223372036854775808.0 is 2^63, one more than int64_t can hold, and
    // converting such a double is undefined in C++, so the range has to be checked before the
    // conversion.
    for (double date : {-86400.0, 9.1e18, -9223372036854775808.0, 9223372036854775808.0, 253402300800.0})
        rows->push(eng::Table::record({{"score", 800}, {"level", 2}, {"date", date}}));
    // The last second of the year 9999 is still a good date, so the upper bound is inclusive.
    rows->push(eng::Table::record({{"score", 200}, {"level", 2}, {"date", 253402300799.0}}));
    store().set(HighScoreTable::kKey, rows);
    EXPECT_EQ(scores(HighScoreTable()), (std::vector<int64_t>{700, 200, 100}));
    store().set(HighScoreTable::kKey, "garbage");
    EXPECT_TRUE(HighScoreTable().entries().empty());
}

// A wall clock outside what a date can be at game over: the game's row is kept with its
// date clamped into 1970..9999, and every other row stays.
TEST_F(HighScoreTableTest, DatesOutsideTheCalendarAreClampedWhenWritten) {
    struct Case {
        int64_t clock;
        int64_t date;
        const char* shown;
    };
    const Case cases[] = {{-86400, 0, "1970-01-01"},
                          {INT64_MIN, 0, "1970-01-01"},
                          {9'100'000'000'000'000'000, Entry::kMaxDate, "9999-12-31"},
                          {INT64_MAX, Entry::kMaxDate, "9999-12-31"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clock);
        store().set(HighScoreTable::kKey, eng::Value());
        {
            HighScoreTable t;
            t.add({300, 2, 1766534400});
            EXPECT_EQ(t.add({500, 3, c.clock}), 1);
        }
        // Loading drops a row whose date is out of range, so a date stored without clamping would
        // cost the game its row here and leave one entry instead of two.
        restart();
        const HighScoreTable again;
        ASSERT_EQ(again.entries().size(), 2u);
        EXPECT_EQ(again.entries()[0], (Entry{500, 3, c.date}));
        EXPECT_EQ(again.entries()[1], (Entry{300, 2, 1766534400}));
        EXPECT_EQ(HighScoreTable::formatDate(again.entries()[0].date), c.shown);
    }
}

TEST(HighScoreTableDate, FormatsDaysInUtc) {
    struct Case {
        int64_t seconds;
        const char* date;
    };
    // 86399 is the last second of day 0, and 1766534399 and 1766534400 sit on either side of a
    // midnight. For -1 the division into days must round down to day -1; truncating toward zero
    // would show 1970-01-01.
    for (const Case c : {Case{0, "1970-01-01"}, Case{86399, "1970-01-01"}, Case{951782400, "2000-02-29"},
                         Case{1766534399, "2025-12-23"}, Case{1766534400, "2025-12-24"}, Case{-1, "1969-12-31"},
                         Case{4102444800, "2100-01-01"}}) {
        EXPECT_EQ(HighScoreTable::formatDate(c.seconds), c.date) << c.seconds;
    }
}

}  // namespace
