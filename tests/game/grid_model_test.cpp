// The board rules: group search, removal, falling, closing columns, the move check,
// rebuilding a saved board and dealing.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "board_pictures.hpp"
#include "engine/core/log.hpp"
#include "engine/core/random.hpp"
#include "engine/core/value.hpp"
#include "model/GridModel.hpp"
#include "zgame/component/BoardPreview.hpp"

using eng::Table;
using eng::TablePtr;
using eng::Value;
using zen::BlockId;
using zen::BlockMove;
using zen::Cell;
using zen::GridModel;
using zen::TapOutcome;
using zen::TapResult;

namespace {

using board_pictures::boardOf;
using board_pictures::normalized;
using board_pictures::Picture;
using board_pictures::pictureOf;
using board_pictures::recordOf;
using board_pictures::show;

// Keeps the order of the group's blocks, so comparing the result with a list checks the order of
// the search as well as which cells it found.
std::vector<Cell> cellsOf(const zen::Group& g) {
    std::vector<Cell> cells;
    for (const auto& b : g.blocks) cells.push_back({b.col, b.row});
    return cells;
}

// A move as from/to cells; the block id is checked against the board before the pass.
using Step = std::array<int, 4>;

// `before` must be the board as it stood right before the pass, because each id is looked up at
// the move's starting cell there. The count is asserted first, since the loop indexes `expected`
// by the moves' index. A failed assertion leaves this helper but not the test that called it.
void expectMoves(const GridModel& before, const std::vector<BlockMove>& moves,
                 const std::vector<Step>& expected) {
    ASSERT_EQ(moves.size(), expected.size());
    for (size_t i = 0; i < moves.size(); ++i) {
        const BlockMove& m = moves[i];
        EXPECT_EQ((Step{m.fromCol, m.fromRow, m.toCol, m.toRow}), expected[i]) << "move " << i;
        EXPECT_EQ(m.id, before.blockAt(m.fromCol, m.fromRow)) << "move " << i;
    }
}

// Side neighbours differ by one in r + c, so they always get different digits and the full board
// of 100 blocks has no group of two. The top line is 4242424242 and the next one 2424242424.
Picture checkerboard() {
    Picture p;
    for (int r = 0; r < 10; ++r) {
        std::string line;
        for (int c = 0; c < 10; ++c) line += (r + c) % 2 ? '2' : '4';
        p.push_back(line);
    }
    return p;
}

}  // namespace

// The expected order is the tapped cell, then its neighbours left, right, above and below, then
// theirs in turn. In the square tapped at (1, 19), both (2, 19) and (1, 20) touch the start and
// come before (2, 20); a depth-first walk would go from (2, 19) down to (2, 20) first.
TEST(GridModelSearch, FindsTheGroupInBreadthFirstOrder) {
    struct Case {
        const char* name;
        Picture board;
        Cell tap;
        std::vector<Cell> order;  // empty: no block at the tapped cell
    };
    // A picture stands on the floor at the left edge: its last line is row 20 and its first
    // character column 1. The three lines of the plus are therefore rows 18 to 20, and its centre
    // is (2, 19). A picture needs ten lines to reach row 11, the top visible row, which is why the
    // top-left corner case is padded with empty ones.
    const Case cases[] = {
        {"plus from the centre: left, right, above, below",
         {".1.", "111", ".1."}, {2, 19}, {{2, 19}, {1, 19}, {3, 19}, {2, 18}, {2, 20}}},
        {"square: breadth-first, not depth-first",
         {"11", "11"}, {1, 19}, {{1, 19}, {2, 19}, {1, 20}, {2, 20}}},
        {"L shape from its top", {"1.", "11"}, {1, 19}, {{1, 19}, {1, 20}, {2, 20}}},
        {"L shape from its foot", {"1.", "11"}, {2, 20}, {{2, 20}, {1, 20}, {1, 19}}},
        {"top-left corner",
         {"11........", "1.........", "", "", "", "", "", "", "", "2"}, {1, 11},
         {{1, 11}, {2, 11}, {1, 12}}},
        {"bottom-right corner", {".........3", "........33"}, {10, 20},
         {{10, 20}, {9, 20}, {10, 19}}},
        {"lone block", {"12", "21"}, {1, 20}, {{1, 20}}},
        {"diagonal neighbours are separate groups", {"1.", ".1"}, {1, 19}, {{1, 19}}},
        {"empty cell", {"1."}, {2, 20}, {}},
        {"hidden row", {"1"}, {1, 5}, {}},
        {"off the matrix", {"1"}, {0, 20}, {}},
    };
    for (const Case& c : cases) {
        const GridModel m = boardOf(c.board);
        const zen::Group g = m.findGroup(c.tap.col, c.tap.row);
        EXPECT_EQ(cellsOf(g), c.order) << c.name;
        // An empty group has no front block to look at, so the type and the first id are compared
        // just for the cases that expect a group.
        if (!c.order.empty()) {
            EXPECT_EQ(g.type, m.typeAt(c.tap.col, c.tap.row)) << c.name;
            EXPECT_EQ(g.blocks.front().id, m.blockAt(c.tap.col, c.tap.row)) << c.name;
        }
    }
}

TEST(GridModelSearch, GroupsThatWindAroundOtherColoursAreFoundWhole) {
    struct Case {
        const char* name;
        Picture board;
        Cell tap;
        size_t size;
    };
    // The sizes count every 1 in the picture, so a search that stops at a bend comes out short.
    // The ring is nine cells less its centre; the spiral has 5 + 1 + 4 + 2 + 5 = 17, reached from
    // (3, 18), the end of its innermost arm.
    const Case cases[] = {
        {"ring", {"111", "121", "111"}, {2, 18}, 8},
        {"U", {"1.1", "121", "111"}, {3, 18}, 7},
        {"spiral from its inner end", {"11111", "12222", "12111", "12221", "11111"}, {3, 18}, 17},
    };
    for (const Case& c : cases) {
        GridModel m = boardOf(c.board);
        const TapResult r = m.tap(c.tap.col, c.tap.row);
        EXPECT_EQ(r.outcome, TapOutcome::Removed) << c.name;
        EXPECT_EQ(r.group.size(), c.size) << c.name;
        // The tap has already settled the board, so a 1 that was left behind may have moved. The
        // scan therefore covers the whole visible area and not just the cells the group had.
        for (int col = 1; col <= 10; ++col)
            for (int row = 11; row <= 20; ++row)
                EXPECT_NE(m.typeAt(col, row), 1) << c.name << " left a block at " << col << "," << row;
    }
}

// Falls: columns 1..10, in a column the lowest falling block first. Column moves: columns
// left to right, in a column rows top to bottom, each block keeping its row.
TEST(GridModelRules, FallsAndColumnMovesAreReportedInOrder) {
    using Pass = std::vector<BlockMove> (GridModel::*)();
    // Both passes take no arguments and return their moves, so a pointer to the member function
    // lets one table drive either of them.
    const Pass fall = &GridModel::fall, close = &GridModel::closeColumns;
    struct Case {
        const char* name;
        Pass pass;
        Picture before;
        std::vector<Step> moves;
        Picture after;
    };
    // Each block is reported once, from its old cell straight to its final one. In the first case
    // the 3 rests on row 20, so the 2 goes from row 17 to 19 and the 1 from row 15 to 18. In the
    // first closing case columns 1, 4, 6 and 7 hold blocks and become 1, 2, 3 and 4, so column 6
    // moves to 3 in one step.
    const Case cases[] = {
        {"fall: gaps in one column", fall, {"1", ".", "2", ".", ".", "3"},
         {{1, 17, 1, 19}, {1, 15, 1, 18}}, {"1", "2", "3"}},
        {"fall: columns in order; a full column stays", fall, {"1.2", ".34", "3.5", "445"},
         {{1, 17, 1, 18}, {2, 18, 2, 19}}, {"..2", "1.4", "335", "445"}},
        {"fall: from the top row to the bottom row", fall, {"1", "", "", "", "", "", "", "", "", ""},
         {{1, 11, 1, 20}}, {"1"}},
        {"fall: settled board", fall, {"12", "34"}, {}, {"12", "34"}},
        {"close: several empty columns", close, {"1..2.3", "1..2.34"},
         {{4, 19, 2, 19}, {4, 20, 2, 20}, {6, 19, 3, 19}, {6, 20, 3, 20}, {7, 20, 4, 20}},
         {"123", "1234"}},
        {"close: empty first column", close, {".12"}, {{2, 20, 1, 20}, {3, 20, 2, 20}}, {"12"}},
        {"close: packed columns", close, {"1", "12"}, {}, {"1", "12"}},
        {"close: empty board", close, {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GridModel m = boardOf(c.before);
        // The pass changes `m` in place. The copy holds the same ids at the old cells, which
        // expectMoves needs for its lookup.
        const GridModel before = m;
        expectMoves(before, (m.*c.pass)(), c.moves);
        EXPECT_EQ(pictureOf(m), normalized(c.after)) << show(pictureOf(m));
    }
}

TEST(GridModelRules, EndOfBoardIsDetectedWithTheBlocksLeft) {
    Picture topPair = checkerboard();
    // Turns the 2 at (2, 11) into a 4 beside the 4 at (1, 11). The new 4 also touches those at (3,
    // 11) and (2, 12), so the board has exactly one removable group, and it reaches the top
    // visible row.
    topPair[0][1] = topPair[0][0];
    struct Case {
        const char* name;
        Picture board;
        bool hasMove;
        int blocksLeft;
    };
    const Case cases[] = {
        {"empty board", {}, false, 0},
        {"one block", {"3"}, false, 1},
        {"ten blocks, the most that still earn a bonus", {"1212121212"}, false, 10},
        {"eleven blocks, no bonus", {"1", "2121212121"}, false, 11},
        {"checkerboard of two colours", checkerboard(), false, 100},
        {"vertical pair on the right edge", {".........5", "1212121215"}, true, 11},
        {"horizontal pair in the top row", topPair, true, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GridModel m = boardOf(c.board);
        // hasMove, checkMoves and settle each report whether a move is left, and all three must
        // agree. The first two are asked before settle runs.
        EXPECT_EQ(m.hasMove(), c.hasMove);
        EXPECT_EQ(m.checkMoves().available, c.hasMove);
        const zen::SettleResult s = m.settle();
        // These boards have no gaps and no empty column to close, so settle must report no
        // movement and still fill in the move flag and the count.
        EXPECT_TRUE(s.falls.empty() && s.shifts.empty());
        EXPECT_EQ(s.hasMove, c.hasMove);
        EXPECT_EQ(s.blocksLeft, c.blocksLeft);
    }
}

TEST(GridModelRules, MoveCheckWalksColumnsThenRowsUntilAPathGrows) {
    // The walk visits (1, 19), (1, 20), (2, 19) and (2, 20), which hold 1, 4, 2 and 5 and have no
    // equal neighbour, so their ids are collected as lone. At (3, 19) it meets the 3 above another
    // 3 and stops with that pair; the two 3s do not appear among the lone blocks.
    const GridModel m = boardOf({"123", "453"});
    const zen::MoveCheck check = m.checkMoves();
    EXPECT_TRUE(check.available);
    EXPECT_EQ(check.lone, (std::vector<BlockId>{m.blockAt(1, 19), m.blockAt(1, 20),
                                                 m.blockAt(2, 19), m.blockAt(2, 20)}));
    EXPECT_EQ(check.pair, std::make_pair(m.blockAt(3, 19), m.blockAt(3, 20)));
    EXPECT_EQ(GridModel().checkMoves().lone.size(), 0u);
}

TEST(GridModelTap, ALoneBlockIsMissedAndNothingChanges) {
    GridModel m = boardOf({"12", "21"});
    const GridModel before = m;
    const TapResult r = m.tap(1, 20);
    EXPECT_EQ(r.outcome, TapOutcome::Missed);
    // A miss still returns the group of one, so the caller can tell which block was tapped. That
    // sets it apart from an ignored tap, whose group is empty.
    ASSERT_EQ(r.group.size(), 1u);
    EXPECT_EQ(r.group.blocks[0].id, before.blockAt(1, 20));
    EXPECT_TRUE(r.settle.falls.empty() && r.settle.shifts.empty());
    EXPECT_EQ(m.blocks(), before.blocks());
}

TEST(GridModelTap, NoBlockUnderTheTapIsIgnored) {
    // The cells are an empty one, two in the hidden rows and five beyond an edge of the 10 by 20
    // matrix. Column 1 holds a removable pair, so a coordinate pulled back onto the board, such as
    // (0, 20) read as (1, 20), would remove it and fail the test.
    const Cell cells[] = {{2, 20}, {1, 5}, {1, 10}, {0, 20}, {11, 20}, {1, 21}, {1, 0}, {-1, -1}};
    for (const Cell& c : cells) {
        GridModel m = boardOf({"1", "1"});
        const GridModel before = m;
        const TapResult r = m.tap(c.col, c.row);
        EXPECT_EQ(r.outcome, TapOutcome::Ignored) << c.col << "," << c.row;
        EXPECT_TRUE(r.group.empty());
        EXPECT_EQ(m.blocks(), before.blocks());
    }
}

TEST(GridModelTap, RemovesTheGroupAndSettlesTheBoard) {
    struct Case {
        const char* name;
        Picture before;
        Cell tap;
        size_t removed;
        std::vector<Step> falls;
        std::vector<Step> shifts;
        Picture after;
        bool hasMove;
        int blocksLeft;
    };
    // In the second case the 1s at rows 18 and 19 go, so the 3 drops from row 17 to 19 and the 2
    // from 16 to 18, where it meets the 2 of column 2 and gives a new move. In the last case the 2
    // falls to row 20 and keeps column 1 occupied, so column 3 moves to 2 and not to 1.
    const Case cases[] = {
        {"L shape of three, nothing left", {"1.", "11"}, {2, 20}, 3, {}, {}, {}, false, 0},
        {"middle of a column: the blocks above fall two cells; the next column stays",
         {"25", "34", "12", "13", "42"}, {1, 18}, 2,
         {{1, 17, 1, 19}, {1, 16, 1, 18}}, {},
         {".5", ".4", "22", "33", "42"}, true, 8},
        {"only blocks of column 1: every column moves one left",
         {"1234", "1345"}, {1, 20}, 2, {},
         {{2, 19, 1, 19}, {2, 20, 1, 20}, {3, 19, 2, 19}, {3, 20, 2, 20}, {4, 19, 3, 19}, {4, 20, 3, 20}},
         {"234", "345"}, false, 6},
        {"a fall, then an empty column closes",
         {"2.3", "1.3", "1.4"}, {1, 19}, 2, {{1, 18, 1, 20}}, {{3, 18, 2, 18}, {3, 19, 2, 19}, {3, 20, 2, 20}},
         {".3", ".3", "24"}, true, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GridModel m = boardOf(c.before);
        const GridModel before = m;
        const TapResult r = m.tap(c.tap.col, c.tap.row);
        ASSERT_EQ(r.outcome, TapOutcome::Removed);
        EXPECT_EQ(r.group.size(), c.removed);
        EXPECT_EQ(r.group.blocks.front().id, before.blockAt(c.tap.col, c.tap.row));
        // Falls are computed on the board after the removal, shifts after the falls.
        GridModel afterRemoval = before;
        // Repeats the tap step by step on copies. Copies keep the block ids, so the group found on
        // `m` can be removed from them, and each list of moves is checked against the board its
        // pass started from.
        afterRemoval.removeGroup(r.group);
        expectMoves(afterRemoval, r.settle.falls, c.falls);
        GridModel afterFalls = afterRemoval;
        afterFalls.fall();
        expectMoves(afterFalls, r.settle.shifts, c.shifts);
        EXPECT_EQ(pictureOf(m), normalized(c.after)) << show(pictureOf(m));
        EXPECT_EQ(r.settle.hasMove, c.hasMove);
        EXPECT_EQ(r.settle.blocksLeft, c.blocksLeft);
        EXPECT_EQ(m.blockCount(), c.blocksLeft);
    }
}

// The group still names the two 1s after they have left the board. Removing it again must return
// no blocks and leave the 2s alone, so holding on to a group after its removal does no damage to
// the board.
TEST(GridModelTap, RemovingAStaleGroupChangesNothing) {
    GridModel m = boardOf({"11", "22"});
    const zen::Group g = m.findGroup(1, 19);
    ASSERT_EQ(m.removeGroup(g).size(), 2u);
    m.fall();  // the 2s stay; nothing above them
    const GridModel before = m;
    EXPECT_TRUE(m.removeGroup(g).empty());
    EXPECT_EQ(m.blocks(), before.blocks());
}

// Plays whole boards with random taps and replays every reported move on a shadow board:
// the moves must take the board exactly to the model's state, each onto an empty cell.
TEST(GridModelTap, ReportedMovesReplayToTheModelsBoard) {
    for (uint64_t seed = 1; seed <= 25; ++seed) {
        SCOPED_TRACE(seed);
        // Taps come from their own generator, so choosing them takes no numbers from the deal's
        // sequence and a seed's starting board depends on that seed alone.
        eng::Random dealRng(seed), pickRng(seed + 1000);
        GridModel m;
        m.deal(dealRng);
        // Filled from the model once, after the deal. From then on it changes just through the
        // reported groups and moves, so a move that is missing or wrong shows up as a difference
        // from the model.
        std::map<BlockId, Cell> shadow;
        for (const auto& b : m.blocks()) shadow[b.id] = {b.col, b.row};
        int taps = 0;
        // Each successful tap takes at least two blocks, so a board of 100 is played out in 50
        // turns at most.
        while (m.hasMove()) {
            std::vector<Cell> choices;
            // Every block of a removable group is a choice, so a group of six is six times as
            // likely to be tapped as any one block. The list must not be empty, or the range of
            // the draw below would end at -1.
            for (const auto& b : m.blocks())
                if (m.findGroup(b.col, b.row).removable()) choices.push_back({b.col, b.row});
            ASSERT_FALSE(choices.empty());
            const Cell c = choices[pickRng.range(0, static_cast<int>(choices.size()) - 1)];
            const int count = m.blockCount();
            const TapResult r = m.tap(c.col, c.row);
            ASSERT_EQ(r.outcome, TapOutcome::Removed);
            ++taps;
            for (const auto& b : r.group.blocks) {
                EXPECT_EQ(b.type, r.group.type);
                // Erasing by id gives 1 just when the block was still on the shadow board, so an
                // unknown id, or one reported twice, stops the test here.
                ASSERT_EQ(shadow.erase(b.id), 1u);
            }
            // Built after the removed blocks have left the shadow board and before any move, so
            // their cells count as free. Looking up a cell that is not in the map adds it with a
            // zero id, which is why the free-cell check can compare with kNoBlock.
            std::map<std::pair<int, int>, BlockId> occupied;
            for (const auto& [id, cell] : shadow) occupied[{cell.col, cell.row}] = id;
            auto replay = [&](const std::vector<BlockMove>& moves, bool isFall) {
                for (const BlockMove& mv : moves) {
                    const std::pair<int, int> from{mv.fromCol, mv.fromRow}, to{mv.toCol, mv.toRow};
                    ASSERT_EQ(occupied[from], mv.id);
                    // This makes the order of the moves matter. With blocks at rows 17 and 18 over
                    // one hole at 19, the block at 18 must be replayed first; otherwise the one at
                    // 17 would land on a cell that is still taken.
                    ASSERT_EQ(occupied[to], zen::kNoBlock);
                    const bool straight = isFall ? mv.toCol == mv.fromCol && mv.toRow > mv.fromRow
                                                 : mv.toRow == mv.fromRow && mv.toCol < mv.fromCol;
                    EXPECT_TRUE(straight);
                    occupied[from] = zen::kNoBlock;
                    occupied[to] = mv.id;
                    shadow[mv.id] = {mv.toCol, mv.toRow};
                }
            };
            // Falls come first because a shift starts from the row a block has after falling. In
            // the other order the starting cells would not match.
            replay(r.settle.falls, true);
            replay(r.settle.shifts, false);
            std::map<BlockId, Cell> actual;
            for (const auto& b : m.blocks()) actual[b.id] = {b.col, b.row};
            ASSERT_EQ(actual, shadow);
            // Settled: no hole under a block, no empty column left of a full one.
            for (int col = 1; col <= 10; ++col) {
                // Stops at row 19, since row 20 rests on the floor. A block at any row above must
                // have one right below it.
                for (int row = 11; row < 20; ++row)
                    EXPECT_TRUE(!m.blockAt(col, row) || m.blockAt(col, row + 1)) << col << "," << row;
                // Column 1 has no column to its left and passes at once. For the others, a column
                // with blocks may not follow an empty one, so empty columns can stand just at the
                // right end.
                EXPECT_TRUE(col == 1 || m.isEmptyColumn(col) || !m.isEmptyColumn(col - 1)) << col;
            }
            EXPECT_EQ(r.settle.blocksLeft, count - static_cast<int>(r.group.size()));
            EXPECT_EQ(r.settle.hasMove, m.checkMoves().available);
            // Each position reached in play goes through the saved record and back, which covers
            // uneven columns and closed-up boards that a fresh deal does not have.
            GridModel copy;
            copy.rebuild(m.toSavedRecord());
            EXPECT_TRUE(copy.sameLayout(m));
        }
        // Makes sure the loop really played; a board that ended after a few taps would leave most
        // of the checks above untested.
        EXPECT_GT(taps, 5);
        EXPECT_FALSE(m.checkMoves().available);
    }
}

TEST(GridModelRecord, AFullBoardRoundTrips) {
    eng::Random rng(11);
    GridModel m;
    m.deal(rng);
    const zen::BoardRecord record = m.toSavedRecord();
    EXPECT_EQ(record.blockCount(), 100);
    for (int col = 1; col <= 10; ++col)
        for (int row = 11; row <= 20; ++row) EXPECT_EQ(record.typeAt(col, row), m.typeAt(col, row));
    GridModel rebuilt;
    EXPECT_EQ(rebuilt.rebuild(record).size(), 100u);
    EXPECT_TRUE(rebuilt.sameLayout(m));
    EXPECT_EQ(rebuilt.toSavedRecord(), record);
}

TEST(GridModelRecord, EmptyCellsRoundTrip) {
    // The picture fills rows 18 to 20 of column 1, so (1, 17) is the cell right above its top
    // block, and column 10 is empty throughout. Both must be recorded as type 0, with 1 + 2 + 3 =
    // 6 blocks counted.
    const GridModel m = boardOf({"1", "23", "245"});
    const zen::BoardRecord record = m.toSavedRecord();
    EXPECT_EQ(record.typeAt(1, 17), 0);
    EXPECT_EQ(record.typeAt(10, 20), 0);
    EXPECT_EQ(record.blockCount(), 6);
    GridModel rebuilt;
    rebuilt.rebuild(record);
    EXPECT_EQ(pictureOf(rebuilt), pictureOf(m));
}

TEST(GridModelRecord, EmptyTopCellsStayEmptyAndNothingFalls) {
    eng::Random rng(3);
    GridModel full;
    full.deal(rng);
    zen::BoardRecord record = full.toSavedRecord();
    // Clears the top four cells of column 3, leaving 96 blocks. The gap has nothing above it and
    // the column still holds six blocks, so there is nothing to drop and no column to close.
    for (int row = 11; row <= 14; ++row) record.setType(3, row, 0);
    GridModel m;
    m.rebuild(record);
    for (int row = 11; row <= 14; ++row) EXPECT_EQ(m.blockAt(3, row), zen::kNoBlock);
    EXPECT_EQ(m.blockCount(), 96);
    const zen::SettleResult s = m.settle();
    EXPECT_TRUE(s.falls.empty());
    EXPECT_TRUE(s.shifts.empty());
}

TEST(GridModelRecord, RebuildCreatesInVisitingOrderAndReplacesTheBoard) {
    eng::Random rng(8);
    GridModel m;
    // The model starts with a full board, so a count of 3 after the rebuild shows that the old
    // blocks were replaced and not added to.
    const auto dealt = m.deal(rng);
    const std::vector<zen::BlockInfo> created = m.rebuild(recordOf({"1", "21"}));
    ASSERT_EQ(created.size(), 3u);
    // Blocks are created from the right column to the left and upwards within a column: (2, 20),
    // then (1, 20), then (1, 19).
    EXPECT_EQ((std::vector<Cell>{{created[0].col, created[0].row}, {created[1].col, created[1].row},
                                 {created[2].col, created[2].row}}),
              (std::vector<Cell>{{2, 20}, {1, 20}, {1, 19}}));
    EXPECT_EQ(m.blockCount(), 3);
    for (const auto& b : created) EXPECT_GT(b.id, dealt.back().id) << "ids are never reused";
}

TEST(GridModelDeal, FillsEveryVisibleCellWithTypesOneToFive) {
    std::set<int> typesSeen;
    std::set<BlockId> ids;
    for (uint64_t seed = 1; seed <= 20; ++seed) {
        eng::Random rng(seed);
        GridModel m;
        const auto created = m.deal(rng);
        EXPECT_EQ(created.size(), 100u);
        EXPECT_EQ(m.blockCount(), 100);
        for (int col = 1; col <= 10; ++col) {
            for (int row = 1; row <= 10; ++row) EXPECT_EQ(m.blockAt(col, row), zen::kNoBlock);
            for (int row = 11; row <= 20; ++row) {
                EXPECT_GE(m.typeAt(col, row), 1);
                EXPECT_LE(m.typeAt(col, row), 5);
                typesSeen.insert(m.typeAt(col, row));
            }
        }
        // Ids have to be unique within one board, so the set starts afresh for each seed, while
        // typesSeen grows over all twenty to show that each of the five types turns up. A repeated
        // id would leave the set smaller than 100.
        ids.clear();
        for (const auto& b : created) ids.insert(b.id);
        EXPECT_EQ(ids.size(), 100u);
        EXPECT_EQ(ids.count(zen::kNoBlock), 0u);
    }
    EXPECT_EQ(typesSeen, (std::set<int>{1, 2, 3, 4, 5}));
}

TEST(GridModelDeal, TheSameSeedDealsTheSameBoard) {
    auto dealt = [](uint64_t seed) {
        eng::Random rng(seed);
        GridModel m;
        m.deal(rng);
        return m;
    };
    EXPECT_TRUE(dealt(42).sameLayout(dealt(42)));
    // Without this, a deal that ignored its seed would pass the check above.
    EXPECT_FALSE(dealt(42).sameLayout(dealt(43)));
}

// The style is drawn first, then one type per cell from column 10, bottom row first:
// a board restored on another run draws the same numbers in the same order.
TEST(GridModelDeal, DrawsTheStyleThenColumnTenBottomRowFirst) {
    std::set<int> styles;
    for (uint64_t seed = 1; seed <= 10; ++seed) {
        // Two generators with the same seed give the same numbers. `reference` makes the expected
        // draws by hand, in step with the style and the deal, so an extra, missing or reordered
        // draw puts the two out of step.
        eng::Random rng(seed), reference(seed);
        GridModel m;
        const int style = GridModel::drawStartStyle(rng);
        styles.insert(style);
        const auto created = m.deal(rng);
        EXPECT_EQ(style, reference.range(1, 2));
        size_t i = 0;
        // Follows the creation order too: created[0] is (10, 20), created[10] is (9, 20) and
        // created[99] is (1, 11).
        for (int col = 10; col >= 1; --col)
            for (int row = 20; row >= 11; --row, ++i) {
                EXPECT_EQ(m.typeAt(col, row), reference.range(1, 5)) << col << "," << row;
                EXPECT_EQ(created[i], *m.infoAt(col, row));
            }
        EXPECT_EQ(rng.nextU64(), reference.nextU64()) << "a deal draws exactly 100 numbers";
    }
    EXPECT_EQ(styles, (std::set<int>{1, 2}));
}

TEST(GridModelDeal, ANewDealNeverReusesIds) {
    eng::Random rng(4);
    GridModel m;
    const auto first = m.deal(rng);
    const auto cleared = m.clear();
    EXPECT_EQ(cleared.size(), 100u);
    EXPECT_EQ(m.blockCount(), 0);
    const auto second = m.deal(rng);
    // The highest first id is searched for instead of taken from the last block, so the check does
    // not depend on ids rising in creation order. Clearing the board must not restart the
    // numbering.
    BlockId maxFirst = 0;
    for (const auto& b : first) maxFirst = std::max(maxFirst, b.id);
    for (const auto& b : second) EXPECT_GT(b.id, maxFirst);
}

TEST(GridModelCells, PointsMapToCellsIncludingTheirRightAndBottomEdges) {
    struct Case {
        double x, y;
        std::optional<Cell> cell;
    };
    // A cell is 68 units wide and high and owns its right and bottom edges: x = 68 is still column
    // 1, while 68.5 is column 2. So 0 lies outside, and 680 and 1360 are the last points inside.
    // For (34, 714), 714 / 68 = 10.5 gives row 11.
    const Case cases[] = {
        {1, 1, Cell{1, 1}},         {68, 68, Cell{1, 1}},      {68.5, 68, Cell{2, 1}},
        {680, 1360, Cell{10, 20}},  {34, 714, Cell{1, 11}},    {0, 10, std::nullopt},
        {10, 0, std::nullopt},      {680.1, 5, std::nullopt},  {5, 1360.5, std::nullopt},
        {-3, 5, std::nullopt},      {std::nan(""), 5, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(GridModel::cellForPosition(c.x, c.y), c.cell) << c.x << "," << c.y;
    // The origin is the cell's top-left corner, (col - 1) * 68 and (row - 1) * 68. By the edge
    // rule above that corner belongs to the cell diagonally before it: (612, 1292) maps to (9,
    // 19), not (10, 20).
    EXPECT_EQ(GridModel::positionForCell(1, 11), (zen::CellOrigin{0, 680}));
    EXPECT_EQ(GridModel::positionForCell(10, 20), (zen::CellOrigin{612, 1292}));
}

// The preview of a tap and where the keyboard cursor settles, on the rules model alone.
TEST(BoardPreviewRules, APreviewIsTheGroupATapWouldPopWithItsPoints) {
    const GridModel m = boardOf({
        "3.....",
        "1132..",
        "112244",
    });
    struct Case {
        Cell at;
        size_t cells;  // 0: no preview
        int64_t points;
    };
    // The points in these rows are five times the square of the group's size: 4 blocks give 80, 3
    // give 45 and 2 give 20. A lone block has no preview, just as a tap on it removes nothing.
    const Case cases[] = {
        {{1, 20}, 4, 80},   // the four 1s
        {{2, 19}, 4, 80},   // from another of them
        {{3, 20}, 3, 45},   // the 2s: two at the bottom, one above the right one
        {{3, 19}, 0, 0},    // a lone 3
        {{1, 18}, 0, 0},    // a lone 3 on top
        {{5, 20}, 2, 20},   // the 4s
        {{8, 15}, 0, 0},    // an empty cell
        {{1, 5}, 0, 0},     // a hidden row
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.at.col) + "," + std::to_string(c.at.row));
        const auto h = zen::BoardPreview::previewOf(m, c.at);
        ASSERT_EQ(h.has_value(), c.cells > 0);
        if (!h) continue;
        EXPECT_EQ(h->cells.size(), c.cells);
        EXPECT_EQ(h->points, c.points);
        EXPECT_EQ(h->cells.front(), c.at) << "the cell asked for comes first, as a tap's search";
    }
}

TEST(BoardPreviewRules, TheCursorSettlesOnTheNearestBlock) {
    const GridModel m = boardOf({
        "....1",
        "2...1",
        "2..33",
    });
    struct Case {
        Cell from;
        std::optional<Cell> nearest;
    };
    // The results fit straight-line distance. From (3, 19), (4, 20) is at 1 + 1 = 2 squared and
    // beats (1, 19) and (5, 19) at 4. From (10, 20), (5, 20) at 25 beats (5, 19) at 26; counting
    // just the larger of the two offsets would make them tie.
    const Case cases[] = {
        {{1, 20}, Cell{1, 20}},  // on a block: itself
        {{2, 20}, Cell{1, 20}},  // one left beats two right (the 3 at column 4)
        {{3, 20}, Cell{4, 20}},
        {{3, 19}, Cell{4, 20}},  // diagonal beats two away
        {{4, 19}, Cell{5, 19}},  // a tie of (4, 20) and (5, 19) goes to the upper row
        {{3, 11}, Cell{5, 18}},
        {{10, 20}, Cell{5, 20}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(zen::BoardPreview::nearestBlock(m, c.from), c.nearest) << c.from.col << "," << c.from.row;
    EXPECT_EQ(zen::BoardPreview::nearestBlock(GridModel(), {1, 20}), std::nullopt) << "an empty board";
}
