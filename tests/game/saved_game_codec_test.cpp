// The saved game's codecs: the stored form of a board and of a saved move, byte for byte as
// older builds wrote it, and every damaged record the store can hold.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/log.hpp"
#include "engine/core/random.hpp"
#include "engine/core/value.hpp"
#include "engine/storage/value_codec.hpp"
#include "libs/save/BoardRecord.hpp"
#include "libs/save/SavedMove.hpp"

using eng::Table;
using eng::TablePtr;
using eng::Value;
using zen::BoardRecord;
using zen::SavedMove;

namespace {

// A place on the board. The defaulted comparison lets std::find look cells up in a list.
struct Cell {
    int col, row;
    bool operator==(const Cell&) const = default;
};

/// A board of random types; from type 0 it has empty cells, from type 1 it is full.
BoardRecord randomBoard(uint64_t seed, int lowestType = 0) {
    eng::Random rng(seed);
    BoardRecord b;
    for (int col = 1; col <= 10; ++col)
        for (int row = 11; row <= 20; ++row) b.setType(col, row, rng.range(lowestType, 5));
    return b;
}

/// The stored form of a board as every earlier build writes it, built by hand.
TablePtr handWrittenBoard(const BoardRecord& b) {
    // The outer table is keyed by column 1 to 10 and each inner one by row 11 to 20. Nothing here
    // calls encodeBoard, so a change of the stored form shows up as a difference instead of
    // changing both sides.
    auto record = Table::make();
    for (int col = 1; col <= 10; ++col) {
        auto column = Table::make();
        for (int row = 11; row <= 20; ++row) {
            const int t = b.typeAt(col, row);
            // Type 0 means no block and is stored as an empty table, not left out. A left-out cell
            // would read back as damage.
            column->set(row, t ? Table::record({{"row", row}, {"col", col}, {"type", t}}) : Table::make());
        }
        record->set(col, column);
    }
    return record;
}

// Collects the warnings written during a test, so that the tests can compare the log with the
// problems a decoder returns. Messages of other levels are dropped.
class WarningsTest : public ::testing::Test {
protected:
    void SetUp() override {
        eng::log::setSink([this](eng::log::Level l, std::string_view msg) {
            if (l == eng::log::Level::Warn) warnings.emplace_back(msg);
        });
    }
    // The sink holds a pointer to this fixture, so it must be taken out before the fixture is
    // destroyed, or a later warning would write into freed memory.
    void TearDown() override { eng::log::resetSink(); }

    std::vector<std::string> warnings;
};

}  // namespace

// ---- The board -------------------------------------------------------------------------

TEST(BoardRecordCells, OnlyTheVisibleBoardAndTheBlockTypesFit) {
    struct Case {
        int col, row, type;
        bool fits;
    };
    // The two opposite corners fit, and so does type 0, which stands for an empty cell. The
    // refused cases each leave the range on one side only: column, row or type.
    const Case cases[] = {
        {1, 11, 1, true},   {10, 20, 5, true},  {4, 15, 0, true},  {0, 15, 1, false}, {11, 15, 1, false},
        {4, 10, 1, false},  {4, 21, 1, false},  {4, 15, 6, false}, {4, 15, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.col << "," << c.row << " type " << c.type);
        BoardRecord b;
        if (c.fits) {
            b.setType(c.col, c.row, c.type);
            EXPECT_EQ(b.typeAt(c.col, c.row), c.type);
            EXPECT_EQ(b.blockCount(), c.type ? 1 : 0);
        } else {
            // A refused call must change nothing, so the board is compared with a new one after
            // the exception.
            EXPECT_THROW(b.setType(c.col, c.row, c.type), std::out_of_range);
            EXPECT_EQ(b, BoardRecord());
        }
    }
    // Reading outside the board gives 0, unlike writing, which throws.
    EXPECT_EQ(BoardRecord().typeAt(0, 0), 0);
}

TEST(BoardRecordCodec, TheStoredFormIsTheOneEarlierBuildsWrite) {
    for (const uint64_t seed : {1u, 2u, 3u}) {
        const BoardRecord b = randomBoard(seed);
        const TablePtr stored = zen::encodeBoard(b);
        // The encoded texts are compared rather than the tables, because the text is what has to
        // match saves already on disk.
        EXPECT_EQ(eng::encodeStoredValue(Value(stored)), eng::encodeStoredValue(Value(handWrittenBoard(b))));
        // Every cell is written, an empty one as an empty record.
        ASSERT_EQ(stored->length(), 10);
        for (int col = 1; col <= 10; ++col) {
            // The keys of a column start at 11, so its entries are counted with size(). The
            // record's own keys run from 1 to 10, and length() is enough there.
            const TablePtr column = stored->get(col).asTable();
            ASSERT_TRUE(column);
            EXPECT_EQ(column->size(), 10u);
            for (int row = 11; row <= 20; ++row)
                EXPECT_EQ(column->get(row).asTable()->empty(), b.typeAt(col, row) == 0) << col << "," << row;
        }
    }
}

TEST(BoardRecordCodec, ABoardRoundTripsThroughTheStoresText) {
    for (const uint64_t seed : {4u, 5u}) {
        const BoardRecord b = randomBoard(seed);
        // The board passes through text and back, so this also covers what the value codec does to
        // keys and numbers on the way.
        const Value back = eng::decodeStoredValue(eng::encodeStoredValue(Value(zen::encodeBoard(b))));
        const zen::BoardRead read = zen::decodeBoard(back);
        EXPECT_TRUE(read.clean());
        EXPECT_EQ(read.board, b);
    }
    // A board without blocks is sound at this level. It is decodeSavedMove that turns one down,
    // with its complaint about 0 blocks.
    const zen::BoardRead empty = zen::decodeBoard(Value(zen::encodeBoard(BoardRecord())));
    EXPECT_TRUE(empty.clean());
    EXPECT_EQ(empty.board.blockCount(), 0);
}

TEST(BoardRecordCodec, CellFieldsAreNotConsultedThePlaceComesFromTheKeys) {
    TablePtr record = zen::encodeBoard(BoardRecord());
    // The cell stands under column 1, row 20, but its fields say column 9, row 11. The block must
    // appear at 1,20 and nowhere else, so the keys decide.
    record->get(1).asTable()->set(20, Table::record({{"row", 11}, {"col", 9}, {"type", 3}}));
    const zen::BoardRead read = zen::decodeBoard(Value(record));
    EXPECT_TRUE(read.clean());
    EXPECT_EQ(read.board.typeAt(1, 20), 3);
    EXPECT_EQ(read.board.blockCount(), 1);
}

class BoardRecordDamage : public WarningsTest {
protected:
    // The lowest type is 1, so all 100 cells hold a block. Every cell lost to damage then shows as
    // a 0 and lowers the block count by one.
    const BoardRecord original = randomBoard(5, 1);
};

TEST_F(BoardRecordDamage, BadPartsAreReportedAndTheRestIsKept) {
    using Damage = std::function<void(const TablePtr&)>;
    // The table returned is the one inside the record, not a copy, so edits made through it damage
    // the record itself.
    auto column = [](const TablePtr& r, int col) { return r->get(col).asTable(); };
    // The returned function runs long after this call has ended. It therefore captures the type by
    // value; a reference to the parameter would dangle.
    auto cellType = [&](Value type) -> Damage {
        return [=](const TablePtr& r) {
            column(r, 2)->set(12, Table::record({{"row", 12}, {"col", 2}, {"type", type}}));
        };
    };
    // A lost column empties all ten of its visible cells.
    std::vector<Cell> wholeColumn4;
    for (int row = 11; row <= 20; ++row) wholeColumn4.push_back({4, row});
    struct Case {
        const char* name;
        Damage damage;
        const char* problem;
        std::vector<Cell> emptied;
    };
    // Two kinds of damage are told apart. A bad or missing part empties its own cells: type 2.5 at
    // column 2, row 12 leaves 99 blocks. A key that does not belong is reported and ignored, and
    // empties nothing. The text "3" counts as an invalid type, so text is not converted to a
    // number.
    const Case cases[] = {
        {"missing column", [](const TablePtr& r) { r->erase(4); }, "column 4: missing", wholeColumn4},
        {"column not a table", [](const TablePtr& r) { r->set(4, 7); }, "column 4: not a table", wholeColumn4},
        {"missing cell", [&](const TablePtr& r) { column(r, 2)->erase(12); }, "column 2, row 12: missing", {{2, 12}}},
        {"cell not a record", [&](const TablePtr& r) { column(r, 2)->set(12, "x"); },
         "column 2, row 12: not a record", {{2, 12}}},
        {"typeless cell", [&](const TablePtr& r) { column(r, 2)->set(12, Table::record({{"row", 12}})); },
         "column 2, row 12: no type", {{2, 12}}},
        {"type 0", cellType(0), "column 2, row 12: invalid type 0", {{2, 12}}},
        {"type 6", cellType(6), "invalid type 6", {{2, 12}}},
        {"type -1", cellType(-1), "invalid type -1", {{2, 12}}},
        {"fractional type", cellType(2.5), "invalid type 2.5", {{2, 12}}},
        {"not-a-number type", cellType(std::nan("")), "invalid type", {{2, 12}}},
        {"text type", cellType("3"), "invalid type \"3\"", {{2, 12}}},
        {"boolean type", cellType(true), "invalid type true", {{2, 12}}},
        {"table type", cellType(Table::list({1})), "invalid type", {{2, 12}}},
        {"hidden row key", [&](const TablePtr& r) {
             // The cell itself is well formed, but row 5 is not one of the stored rows 11 to 20.
             column(r, 1)->set(5, Table::record({{"row", 5}, {"col", 1}, {"type", 1}}));
         }, "column 1: key 5 ignored", {}},
        {"text row key", [&](const TablePtr& r) { column(r, 1)->set("11", Table::make()); },
         "column 1: key \"11\" ignored", {}},
        {"extra column", [&](const TablePtr& r) { r->set(11, column(r, 1)); }, "key 11 ignored", {}},
        {"text column key", [](const TablePtr& r) { r->set("cols", 10); }, "key \"cols\" ignored", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The sink adds to one list for the whole test, so the warnings of the case before must go
        // first.
        warnings.clear();
        // The damage is done in place, so every case needs a newly encoded record.
        const TablePtr record = zen::encodeBoard(original);
        c.damage(record);
        const zen::BoardRead r = zen::decodeBoard(Value(record));
        // Stops the case when nothing was reported, as the next line takes the first problem from
        // the list.
        ASSERT_FALSE(r.clean());
        EXPECT_NE(r.problems.front().find(c.problem), std::string::npos) << r.problems.front();
        ASSERT_FALSE(warnings.empty());
        // The log follows the order of the report, and its line may hold more text around the
        // problem.
        EXPECT_NE(warnings.front().find(r.problems.front()), std::string::npos);
        for (int col = 1; col <= 10; ++col) {
            for (int row = 11; row <= 20; ++row) {
                // Listed cells must read 0 and all others must keep their type, so damage may not
                // spread to its neighbours.
                const bool emptied = std::find(c.emptied.begin(), c.emptied.end(), Cell{col, row}) !=
                                     c.emptied.end();
                EXPECT_EQ(r.board.typeAt(col, row), emptied ? 0 : original.typeAt(col, row)) << col << "," << row;
            }
        }
        EXPECT_EQ(r.board.blockCount(), 100 - static_cast<int>(c.emptied.size()));
    }
}

TEST_F(BoardRecordDamage, WhatIsNoBoardRecordGivesAnEmptyBoard) {
    struct Case {
        const char* name;
        Value stored;
        const char* problem;
    };
    // A value that is absent gets its own message, since a game never saved differs from one saved
    // wrongly. The text of a million characters checks that the report quotes only a short part.
    const Case cases[] = {
        {"absent", Value(), "no saved board record"},
        {"a number", Value(42), "not a board record (42)"},
        {"a text", Value("board"), "not a board record"},
        {"a boolean", Value(true), "not a board record"},
        {"a huge text", Value(std::string(1'000'000, 'x')), "not a board record"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        warnings.clear();
        const zen::BoardRead r = zen::decodeBoard(c.stored);
        ASSERT_EQ(r.problems.size(), 1u);
        EXPECT_NE(r.problems[0].find(c.problem), std::string::npos) << r.problems[0];
        EXPECT_LT(r.problems[0].size(), 120u) << "a damaged value is quoted short";
        EXPECT_EQ(r.board.blockCount(), 0);
        EXPECT_EQ(warnings.size(), 1u);
    }
}

TEST_F(BoardRecordDamage, ManyProblemsAreReportedWithinABoundAndTheLogIsShorter) {
    // A missing column is one problem and not ten, so an empty table gives 10 problems rather than
    // 100.
    const zen::BoardRead missing = zen::decodeBoard(Value(Table::make()));
    EXPECT_EQ(missing.problems.size(), 10u);  // one per missing column

    TablePtr typeless = zen::encodeBoard(BoardRecord());
    // The value true is not a cell record, so each of the 100 cells adds its own problem.
    for (int col = 1; col <= 10; ++col)
        for (int row = 11; row <= 20; ++row) typeless->get(col).asTable()->set(row, true);
    warnings.clear();
    EXPECT_EQ(zen::decodeBoard(Value(typeless)).problems.size(), 100u);
    // Of 100 problems the log shows the first 10, and one closing line counts the other 90, which
    // makes 11 lines at most. The returned list still holds them all.
    EXPECT_LE(warnings.size(), 11u);
    EXPECT_NE(warnings.back().find("90 more"), std::string::npos);

    // A huge list where a column belongs: the report stays bounded and the board is still read.
    TablePtr huge = zen::encodeBoard(original);
    // This adds 99,980 foreign keys to column 3 and leaves its rows 11 to 20 as they were, so the
    // board itself is still whole.
    for (int64_t i = 21; i <= 100'000; ++i) huge->get(3).asTable()->set(i, i);
    const zen::BoardRead r = zen::decodeBoard(Value(huge));
    // The bound leaves room for 200 problems and a last entry saying that there are more.
    EXPECT_LE(r.problems.size(), 201u);
    EXPECT_NE(r.problems.back().find("more problems"), std::string::npos);
    EXPECT_EQ(r.board, original);
}

// ---- A saved move ------------------------------------------------------------------------

TEST(SavedMoveCodec, TheStoredFormIsTheOneEarlierBuildsWriteAndItRoundTrips) {
    const SavedMove move{randomBoard(7), 4200, 3};
    const TablePtr stored = zen::encodeSavedMove(move);
    // The stage is stored under the key "level", and the board's table under "data". Renaming
    // either would make existing saves unreadable.
    const TablePtr byHand =
        Table::record({{"data", Value(handWrittenBoard(move.board))}, {"score", 4200}, {"level", 3}});
    EXPECT_EQ(eng::encodeStoredValue(Value(stored)), eng::encodeStoredValue(Value(byHand)));

    const Value back = eng::decodeStoredValue(eng::encodeStoredValue(Value(stored)));
    const zen::SavedMoveRead read = zen::decodeSavedMove(back);
    EXPECT_TRUE(read.problems.empty());
    ASSERT_TRUE(read.move());
    EXPECT_EQ(*read.move(), move);

    // The largest numbers a game holds come back whole.
    const SavedMove last{move.board, SavedMove::kMaxScore, SavedMove::kMaxLevel};
    EXPECT_EQ(zen::decodeSavedMove(eng::decodeStoredValue(eng::encodeStoredValue(Value(zen::encodeSavedMove(last)))))
                  .move(),
              last);
}

TEST_F(WarningsTest, ADamagedSavedMoveKeepsItsSoundParts) {
    const BoardRecord board = randomBoard(8, 1);
    // The cases share this one table, so decoding must not change what it reads.
    const Value goodBoard(zen::encodeBoard(board));
    auto damagedBoard = zen::encodeBoard(board);
    // One bad cell is enough to lose the board here. decodeBoard alone would keep the other 99
    // blocks, but a move restored with a hole in it would be a different position.
    damagedBoard->get(3).asTable()->set(15, Table::record({{"type", "blue"}}));
    auto moveOf = [](Value data, Value score, Value level) {
        return Value(Table::record({{"data", data}, {"score", score}, {"level", level}}));
    };
    struct Case {
        const char* name;
        Value stored;
        bool isRecord, hasBoard;
        int64_t score, level;
        const char* problem;  // nullptr: none
    };
    // Each part falls back on its own: a bad score becomes 0, a bad stage becomes 1, and a bad
    // board is left out. A stage that is absent counts as 1 without a problem, while an absent
    // score is reported. The limits are tried one above, at 1e15 + 1 for the score and 1e6 + 1 for
    // the stage.
    const Case cases[] = {
        {"sound", moveOf(goodBoard, 300, 2), true, true, 300, 2, nullptr},
        {"no stage", moveOf(goodBoard, 300, Value()), true, true, 300, 1, nullptr},
        {"not a record", Value(5), false, false, 0, 1, "not a record"},
        {"a huge text", Value(std::string(100'000, 'x')), false, false, 0, 1, "not a record"},
        {"an empty record", Value(Table::make()), true, false, 0, 1, "no usable score"},
        {"no board", moveOf(Value(), 300, 2), true, false, 300, 2, "no board record"},
        {"a board that is a text", moveOf(Value("board"), 300, 2), true, false, 300, 2, "no board record"},
        {"a damaged board", moveOf(Value(damagedBoard), 300, 2), true, false, 300, 2, "saved board is damaged"},
        {"a board without a block", moveOf(Value(zen::encodeBoard(BoardRecord())), 300, 2), true, false, 300, 2,
         "0 blocks"},
        {"a board of the wrong size", moveOf(Value(Table::list({Table::make()})), 300, 2), true, false, 300, 2,
         "saved board is damaged"},
        {"a negative score", moveOf(goodBoard, -50, 2), true, true, 0, 2, "no usable score (-50)"},
        {"a fractional score", moveOf(goodBoard, 12.5, 2), true, true, 0, 2, "no usable score"},
        {"a score of 1e300", moveOf(goodBoard, 1e300, 2), true, true, 0, 2, "no usable score"},
        {"a score past the counters' limit", moveOf(goodBoard, 1e15 + 1, 2), true, true, 0, 2, "no usable score"},
        {"a not-a-number score", moveOf(goodBoard, std::nan(""), 2), true, true, 0, 2, "no usable score"},
        {"a text score", moveOf(goodBoard, "300", 2), true, true, 0, 2, "no usable score"},
        {"stage 0", moveOf(goodBoard, 300, 0), true, true, 300, 1, "no usable stage"},
        {"a stage past the last", moveOf(goodBoard, 300, 1e6 + 1), true, true, 300, 1, "no usable stage"},
        {"a table stage", moveOf(goodBoard, 300, Value(Table::list({2}))), true, true, 300, 1, "no usable stage"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const zen::SavedMoveRead r = zen::decodeSavedMove(c.stored);
        EXPECT_EQ(r.isRecord, c.isRecord);
        EXPECT_EQ(r.score, c.score);
        EXPECT_EQ(r.level, c.level);
        EXPECT_EQ(r.board.has_value(), c.hasBoard);
        if (c.hasBoard) {
            EXPECT_EQ(*r.board, board);
        }
        if (!c.problem) {
            EXPECT_TRUE(r.problems.empty());
            EXPECT_EQ(r.move(), (SavedMove{board, c.score, c.level}));
            continue;
        }
        // One problem is enough to withhold the whole move, even where board, score and stage all
        // have usable values. The caller can still take the single parts.
        EXPECT_FALSE(r.move());
        // One record can have several faults, so the expected text may stand anywhere in the list.
        const bool named = std::any_of(r.problems.begin(), r.problems.end(), [&](const std::string& p) {
            return p.find(c.problem) != std::string::npos;
        });
        EXPECT_TRUE(named) << (r.problems.empty() ? "no problem" : r.problems.front());
        for (const std::string& p : r.problems) EXPECT_LT(p.size(), 160u) << "a damaged value is quoted short";
    }
}
