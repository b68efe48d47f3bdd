// The high-score records' codecs: a counter's record and the best-games table, their stored
// form byte for byte, round trips and the damaged records a store can hold.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "engine/core/value.hpp"
#include "engine/storage/value_codec.hpp"
#include "libs/save/HighScoreRecords.hpp"

using eng::Table;
using eng::TablePtr;
using eng::Value;
using zen::ScoreRecord;
using zen::ScoreTableEntry;

namespace {

// Takes the value through its stored form and back, so the decoders under test get what a store
// would hand them and not the table that was just built in memory.
Value throughTheStore(const Value& v) {
    return eng::decodeStoredValue(eng::encodeStoredValue(v));
}

// The four numbers share one type, so swapped arguments would compile without a word: the order is
// session, total, best, last best.
ScoreRecord recordOf(int64_t session, int64_t total, int64_t best, int64_t lastBest,
                     std::string id) {
    ScoreRecord r;
    r.session = session;
    r.total = total;
    r.best = best;
    r.lastBest = lastBest;
    r.id = std::move(id);
    return r;
}

}  // namespace

TEST(ScoreRecordCodec, TheStoredFormIsTheOneEarlierBuildsWriteAndItRoundTrips) {
    const ScoreRecord r = recordOf(800, 0, 1200, 900, "score");
    const TablePtr byHand = Table::record({{"KEY_SESSION", 800},
                                           {"KEY_TOTAL", 0},
                                           {"KEY_BEST", 1200},
                                           {"KEY_LAST_BEST", 900},
                                           {"id", "score"}});
    // Both sides use the same encoder, so this pins the record's field names and values and not
    // the byte format itself. Renaming a key would make records that are already stored read as
    // zeros.
    EXPECT_EQ(eng::encodeStoredValue(Value(zen::encodeScoreRecord(r))),
              eng::encodeStoredValue(Value(byHand)));
    for (const ScoreRecord& one :
         {r, recordOf(ScoreRecord::kMaxValue, 0, ScoreRecord::kMaxValue, 0, "level")}) {
        // The fallback id "x" differs from both stored ids, so equality with the original also
        // shows that a stored id wins over the fallback.
        const zen::ScoreRecordRead read =
            zen::decodeScoreRecord(throughTheStore(Value(zen::encodeScoreRecord(one))), "x");
        EXPECT_TRUE(read.problems.empty());
        EXPECT_EQ(read.record, one);
    }
}

TEST(ScoreRecordCodec, DamagedRecordsReadAsZeroWhereDamaged) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        Value stored;
        bool isRecord;
        int64_t session, best;
        std::string id;
        size_t problems;
    };
    // Three outcomes are kept apart. An absent value is no record and no problem, while a value of
    // another kind is no record and one problem. In a record, a missing field or one of the wrong
    // type reads as zero without a report; a number that is negative, fractional, too large or not
    // a number reads as zero and is reported, once per field.
    const Case cases[] = {
        {"absent", Value(), false, 0, 0, "", 0},
        {"a text", Value("garbage"), false, 0, 0, "", 1},
        {"a number", Value(7), false, 0, 0, "", 1},
        {"a huge text", Value(std::string(100'000, 'x')), false, 0, 0, "", 1},
        {"an empty record", Value(Table::make()), true, 0, 0, "score", 0},
        {"numbers missing", Value(Table::record({{"KEY_BEST", 7}})), true, 0, 7, "score", 0},
        {"texts for numbers", Value(Table::record({{"KEY_SESSION", "12"}, {"KEY_BEST", true}})),
         true, 0, 0, "score", 0},
        {"negative", Value(Table::record({{"KEY_SESSION", -3}, {"KEY_BEST", 5}})), true, 0, 5,
         "score", 1},
        {"not whole", Value(Table::record({{"KEY_SESSION", 2.5}, {"KEY_BEST", 2.5}})), true, 0, 0,
         "score", 2},
        {"past the largest", Value(Table::record({{"KEY_SESSION", 1e15 + 1}})), true, 0, 0, "score",
         1},
        {"1e300", Value(Table::record({{"KEY_BEST", 1e300}})), true, 0, 0, "score", 1},
        {"not a number", Value(Table::record({{"KEY_LAST_BEST", nan}})), true, 0, 0, "score", 1},
        {"its own id kept", Value(Table::record({{"KEY_SESSION", 4}, {"id", "old"}})), true, 4, 0,
         "old", 0},
        {"an id that is no text", Value(Table::record({{"id", 5}})), true, 0, 0, "score", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const zen::ScoreRecordRead read = zen::decodeScoreRecord(c.stored, "score");
        EXPECT_EQ(read.problems.size(), c.problems);
        // The case with a text of 100,000 characters is the one that tests this: the message may
        // not carry the whole value along.
        for (const std::string& p : read.problems)
            EXPECT_LT(p.size(), 120u) << "a damaged value is quoted short";
        ASSERT_EQ(read.record.has_value(), c.isRecord);
        if (!c.isRecord) continue;
        EXPECT_EQ(read.record->session, c.session);
        EXPECT_EQ(read.record->best, c.best);
        EXPECT_EQ(read.record->id, c.id);
    }
}

TEST(ScoreRecordCodec, WritingRepairsTheSharedRecordInPlace) {
    // Damaged fields are replaced where they stand, missing ones added in the stored order,
    // sound ones and unknown fields left as they are.
    auto stored = Table::record({{"extra", "kept"}, {"KEY_BEST", 2.5}, {"id", "score"}});
    // Decoding finishes before the write begins, so the table can be both the source and the
    // target. The 2.5 has been read as 0 by then, and it is that 0 which is written back.
    zen::writeScoreRecord(*zen::decodeScoreRecord(Value(stored), "score").record, *stored);
    // The first three fields keep their places, with just KEY_BEST changed. The three missing ones
    // follow behind them.
    const TablePtr expected = Table::record({{"extra", "kept"},
                                             {"KEY_BEST", 0},
                                             {"id", "score"},
                                             {"KEY_SESSION", 0},
                                             {"KEY_TOTAL", 0},
                                             {"KEY_LAST_BEST", 0}});
    EXPECT_EQ(eng::encodeStoredValue(Value(stored)), eng::encodeStoredValue(Value(expected)));

    zen::writeScoreRecord(recordOf(30, 0, 40, 0, "score"), *stored);
    EXPECT_EQ(stored->get("KEY_SESSION").asNumber(), 30);
    EXPECT_EQ(stored->get("KEY_BEST").asNumber(), 40);
    // All fields exist by now, so the second write changes values and adds nothing: five fields of
    // the record and the one extra.
    EXPECT_EQ(stored->size(), 6u);
}

TEST(ScoreTableCodec, TheStoredFormIsTheOneEarlierBuildsWriteAndItRoundTrips) {
    const std::vector<ScoreTableEntry> entries = {{900, 7, 1766620800}, {500, 4, 1766534400}};
    auto byHand = Table::make();
    byHand->push(Table::record({{"score", 900}, {"level", 7}, {"date", 1766620800}}));
    byHand->push(Table::record({{"score", 500}, {"level", 4}, {"date", 1766534400}}));
    EXPECT_EQ(eng::encodeStoredValue(Value(zen::encodeScoreTable(entries))),
              eng::encodeStoredValue(Value(byHand)));
    // Comparing whole lists also checks that the rows come back in the order they were written.
    const zen::ScoreTableRead read =
        zen::decodeScoreTable(throughTheStore(Value(zen::encodeScoreTable(entries))));
    EXPECT_TRUE(read.problems.empty());
    EXPECT_EQ(read.entries, entries);
    EXPECT_TRUE(zen::decodeScoreTable(Value(zen::encodeScoreTable({}))).entries.empty());
}

TEST(ScoreTableCodec, DamagedRowsAreDroppedAndNamed) {
    auto row = [](Value score, Value level, Value date) {
        return Value(Table::record({{"score", score}, {"level", level}, {"date", date}}));
    };
    struct Case {
        const char* name;
        Value row;
        bool kept;
    };
    // The limits are tested from both sides: a score must be a whole number from 1 to 9e15, a
    // stage at least 1 and a date at least 0. Whole numbers of this size are still exact in a
    // double, so 9e15 + 2 really is a different value from 9e15.
    const Case cases[] = {
        {"sound", row(100, 1, 5), true},
        {"the date 0", row(100, 1, 0), true},
        {"the largest score", row(9e15, 1, 5), true},
        {"not a record", Value("not a row"), false},
        {"a negative score", row(-4, 1, 5), false},
        {"a score of 0", row(0, 1, 5), false},
        {"a fractional score", row(2.5, 1, 5), false},
        {"a score past the largest", row(9e15 + 2, 1, 5), false},
        {"stage 0", row(300, 0, 5), false},
        {"a negative date", row(300, 1, -1), false},
        {"a text score", row("300", 1, 5), false},
        {"no date", row(300, 1, Value()), false},
        {"a not-a-number stage", row(300, std::nan(""), 5), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto rows = Table::make();
        // The sound row in front shows that a damaged one does not take its neighbours with it,
        // and it makes the tested row number 2, since the report counts from 1.
        rows->push(row(700, 2, 9));
        rows->push(c.row);
        const zen::ScoreTableRead read = zen::decodeScoreTable(Value(rows));
        ASSERT_EQ(read.entries.size(), c.kept ? 2u : 1u);
        EXPECT_EQ(read.entries[0], (ScoreTableEntry{700, 2, 9}));
        EXPECT_EQ(read.problems.size(), c.kept ? 0u : 1u);
        if (!c.kept) {
            EXPECT_NE(read.problems[0].find("row 2 is damaged"), std::string::npos)
                << read.problems[0];
        }
    }
}

TEST(ScoreTableCodec, WhatIsNoListAndHugeListsStayBounded) {
    // A missing table is the normal state before any game is stored, so it gives no problem,
    // unlike a text in its place.
    EXPECT_TRUE(zen::decodeScoreTable(Value()).problems.empty());
    const zen::ScoreTableRead text = zen::decodeScoreTable(Value("garbage"));
    EXPECT_TRUE(text.entries.empty());
    ASSERT_EQ(text.problems.size(), 1u);
    EXPECT_NE(text.problems[0].find("not a record"), std::string::npos);

    // A hundred thousand damaged rows around one sound one: the sound row is read and the
    // report stays short.
    auto rows = Table::make();
    // The sound row sits in the middle, at index 50,000, so a reader that gave up after too many
    // damaged rows would miss it.
    for (int i = 0; i < 100'000; ++i)
        rows->push(i == 50'000 ? Value(Table::record({{"score", 5}, {"level", 1}, {"date", 1}}))
                               : Value(true));
    const zen::ScoreTableRead huge = zen::decodeScoreTable(Value(rows));
    EXPECT_EQ(huge.entries, (std::vector<ScoreTableEntry>{{5, 1, 1}}));
    // The limit covers the whole report, including the last entry, which stands for the problems
    // that are not listed one by one. Without a limit there would be 99,999 entries.
    EXPECT_LE(huge.problems.size(), 201u);
    EXPECT_NE(huge.problems.back().find("more problems"), std::string::npos);
}
