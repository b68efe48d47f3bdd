// The game model: stage formulas, the deal's own generator, one tap's outcome, the end of a
// stage (bonus, target, next deal or game over) and the record a game keeps.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "board_pictures.hpp"
#include "model/DealStream.hpp"
#include "model/GameModel.hpp"
#include "model/Rules.hpp"
#include "model_play.hpp"

using board_pictures::pictureOf;
using board_pictures::recordOf;
using zen::Cell;
using zen::model::DealStream;
using zen::model::GameModel;
using zen::model::MoveResult;
using zen::model::Outcome;

namespace {

TEST(StageFormulas, TargetsBonusesAndPoints) {
    struct TargetCase {
        int64_t stage, target;
    };
    // Stages below 1 are treated as stage 1, so 0 and -5 both give 1000.
    for (const TargetCase c : std::vector<TargetCase>{
             {1, 1000}, {2, 3000}, {3, 6000}, {4, 8000}, {6, 13000}, {0, 1000}, {-5, 1000}})
        EXPECT_EQ(zen::model::stageTarget(c.stage), c.target) << "stage " << c.stage;
    // Beyond the highest stage the target stays at that stage's value.
    EXPECT_EQ(zen::model::stageTarget(zen::model::kMaxStage + 1), zen::model::stageTarget(zen::model::kMaxStage));

    struct BonusCase {
        int64_t left, bonus;
    };
    // The listed bonuses fit 2000 - 20 * left * left: 5 blocks give 2000 - 500 = 1500 and 9 give
    // 380. At 11 the formula would go below zero, so the result is held at 0, and a negative count
    // gives 0 too.
    for (const BonusCase c : std::vector<BonusCase>{{0, 2000}, {1, 1980}, {5, 1500}, {9, 380}, {10, 0}, {11, 0}, {-1, 0}})
        EXPECT_EQ(zen::model::boardBonus(c.left), c.bonus) << c.left << " blocks left";

    // Points grow with the square of the group: 5 * 2 * 2 = 20 and 5 * 10 * 10 = 500. Per block
    // that is 5 times the size, so a group of three gives 3 * 15 = 45.
    EXPECT_EQ(zen::model::groupPoints(2), 20);
    EXPECT_EQ(zen::model::groupPoints(10), 500);
    EXPECT_EQ(zen::model::pointsPerBlock(3), 15);
    EXPECT_EQ(zen::model::kMaxMovesPerStage, 50);
}

TEST(DealStream, IsSplitMix64FromTheDocumentedStart) {
    // SplitMix64 started at 0 gives 0xE220A8397B1DCDAF first; stage 0 of seed 0 starts there.
    DealStream zero(0, 0);
    EXPECT_EQ(zero.next(), 0xE220A8397B1DCDAFULL);
    EXPECT_EQ(zero.next(), 0x6E789E6AA1B965F4ULL);
    // Another start: seed ^ mix(stage * gamma).
    DealStream s(20261231, 2);
    // Stage 0 adds no offset, so the first argument is the start itself. Folding the offset of
    // stage 2 into the seed by hand must then give the same draws as asking for stage 2.
    DealStream same(20261231 ^ DealStream::mix(2 * DealStream::kGamma), 0);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(s.next(), same.next());
}

TEST(DealStream, TypesAreUniformAndStagesUnrelated) {
    DealStream s(7, 1);
    // Six slots let the types 1 to 5 index directly; slot 0 stays unused.
    std::array<int, 6> counts{};
    for (int i = 0; i < 50000; ++i) {
        const int t = s.range(1, 5);
        ASSERT_GE(t, 1);
        ASSERT_LE(t, 5);
        ++counts[t];
    }
    // 50000 draws over five types give 10000 each. The standard deviation is about 89, so a margin
    // of 400 allows for chance but catches a real bias. The seed is fixed, so the result does not
    // vary between runs.
    for (int t = 1; t <= 5; ++t) EXPECT_NEAR(counts[t], 10000, 400) << "type " << t;

    // The next stage's stream is not this one shifted by a draw or a few.
    std::vector<int> one, two;
    DealStream a(7, 1), b(7, 2);
    for (int i = 0; i < 200; ++i) {
        one.push_back(a.range(1, 5));
        two.push_back(b.range(1, 5));
    }
    for (size_t shift = 0; shift < 8; ++shift) {
        int same = 0;
        for (size_t i = 0; i + shift < one.size(); ++i) same += one[i + shift] == two[i];
        // Unrelated draws from five types agree about one time in five, some 40 of 200. A stream
        // that was the other one shifted would agree nearly everywhere, far above the limit of 80.
        EXPECT_LT(same, 80) << "stage 2 matches stage 1 shifted by " << shift;
    }
}

TEST(GameModelDeal, ASeedDealsTheSameBoardsEveryTime) {
    GameModel a(20261231), b(20261231), c(20261232);
    EXPECT_TRUE(a.board().sameLayout(b.board()));
    EXPECT_FALSE(a.board().sameLayout(c.board()));
    EXPECT_EQ(a.board().blockCount(), 100);
    EXPECT_EQ(a.stage(), 1);
    EXPECT_EQ(a.score(), 0);
    EXPECT_EQ(a.target(), 1000);
    // The deal is pinned: the bottom row of stage 1 for this seed, column 1 first.
    std::string bottom;
    // Types are the digits 1 to 5, so adding one to '0' gives its character. A changed generator
    // or a changed order of dealing shows up here even if equal seeds still agree with each other.
    for (int col = 1; col <= 10; ++col) bottom += char('0' + a.board().typeAt(col, 20));
    EXPECT_EQ(bottom, "3544241531");
}

// A game on a drawn board at a given stage and score.
GameModel gameOn(const board_pictures::Picture& picture, int64_t score = 0, int64_t stage = 1) {
    // The seed 99 plays no part in the drawn board, but it decides the deals of later stages. A
    // test below compares the next board with GameModel(99), so the two must stay the same.
    return GameModel::resumed(99, recordOf(picture), score, stage);
}

TEST(GameModelMove, TapsThatRemoveNothingChangeNothing) {
    struct Case {
        const char* name;
        Cell cell;
        MoveResult result;
    };
    const std::vector<Case> cases = {
        {"empty visible cell", {5, 20}, MoveResult::EmptyCell},
        {"hidden row", {1, 5}, MoveResult::EmptyCell},
        {"off the board", {0, 0}, MoveResult::EmptyCell},
        {"column 11", {11, 20}, MoveResult::EmptyCell},
        {"lone block", {3, 20}, MoveResult::LoneBlock},
    };
    for (const Case& c : cases) {
        // Each case gets its own game, so a tap that wrongly changed something cannot affect the
        // next case. The drawn row is the bottom one, row 20, with the lone 2 in column 3.
        GameModel game = gameOn({"1123"});
        const auto before = pictureOf(game.board());
        const Outcome out = game.apply(c.cell);
        EXPECT_EQ(out.result, c.result) << c.name;
        EXPECT_EQ(out.points, 0) << c.name;
        EXPECT_FALSE(out.stageEnd) << c.name;
        EXPECT_EQ(pictureOf(game.board()), before) << c.name;
        EXPECT_EQ(game.score(), 0) << c.name;
        if (c.result == MoveResult::LoneBlock) {
            // A lone block is still reported as a group of one, although nothing is removed.
            EXPECT_EQ(out.group.size(), 1u);
        }
    }
}

TEST(GameModelMove, ARemovedGroupScoresAndSettlesInBoardOrder) {
    // Column 1 holds 3 over 1 1; the 1s (and the 1 of column 2) go, the 3 falls, and
    // column 3's blocks close up to column 2.
    GameModel game = gameOn({"3.4", "114", "1.5"}, 0, 1);
    const Outcome out = game.apply({1, 20});
    ASSERT_EQ(out.result, MoveResult::Removed);
    EXPECT_EQ(out.group.size(), 3u);
    // Three blocks at 15 points each.
    EXPECT_EQ(out.points, 45);
    EXPECT_EQ(out.score, 45);
    EXPECT_EQ(game.score(), 45);
    ASSERT_EQ(out.falls.size(), 1u);
    // The 3 drops from row 18 to row 20 in one move, past both cells emptied below it.
    EXPECT_EQ((std::array{out.falls[0].fromCol, out.falls[0].fromRow, out.falls[0].toCol, out.falls[0].toRow}),
              (std::array{1, 18, 1, 20}));
    // Column 2 is left empty, so the three blocks of column 3 each move one column to the left.
    ASSERT_EQ(out.shifts.size(), 3u);
    for (const auto& m : out.shifts) {
        EXPECT_EQ(m.fromCol, 3);
        EXPECT_EQ(m.toCol, 2);
    }
    EXPECT_FALSE(out.stageEnd) << "the two 4s of column 2 are still a move";
}

TEST(GameModelStage, EndOfStageBonusTargetNextDealOrGameOver) {
    struct Case {
        const char* name;
        board_pictures::Picture board;
        int64_t score;
        Cell tap;
        bool reachesTarget;  // by the group's points
        int blocksLeft;
        int64_t bonus;
        bool bonusReachesTarget;
        bool goesOn;
    };
    // Bottom rows that keep no move after the 1 1 at columns 1-2 go: 14 lone blocks left.
    const board_pictures::Picture fourteen = {"..3452345", "112345234"};
    const std::vector<Case> cases = {
        {"cleared board, the points reach the target", {"11"}, 990, {1, 20}, true, 0, 2000, false, true},
        {"one block left, the bonus reaches it", {"112"}, 0, {1, 20}, false, 1, 1980, true, true},
        {"already past the target", {"112"}, 1500, {1, 20}, true, 1, 1980, false, true},
        {"fourteen left, no bonus, target missed", fourteen, 0, {1, 20}, false, 14, 0, false, false},
        {"fourteen left, the points are enough", fourteen, 985, {1, 20}, true, 14, 0, false, true},
    };
    for (const Case& c : cases) {
        GameModel game = gameOn(c.board, c.score, 1);
        const Outcome out = game.apply(c.tap);
        ASSERT_EQ(out.result, MoveResult::Removed) << c.name;
        EXPECT_EQ(out.reachesTarget, c.reachesTarget) << c.name;
        ASSERT_TRUE(out.stageEnd) << c.name;
        const auto& end = *out.stageEnd;
        EXPECT_EQ(end.stage, 1) << c.name;
        EXPECT_EQ(end.blocksLeft, c.blocksLeft) << c.name;
        EXPECT_EQ(end.bonus, c.bonus) << c.name;
        EXPECT_EQ(end.bonusReachesTarget, c.bonusReachesTarget) << c.name;
        EXPECT_EQ(end.targetMet, c.goesOn) << c.name;
        // Each case taps one pair, which is worth 20.
        const int64_t final = c.score + 20 + c.bonus;
        EXPECT_EQ(out.score, final) << c.name;
        EXPECT_EQ(game.score(), final) << c.name;
        EXPECT_EQ(game.over(), !c.goesOn) << c.name;
        if (c.goesOn) {
            // The model moves on to the next stage's number and target at once, while the old
            // board stays until startNextStage deals. The blocks left can therefore still be shown
            // with the bonus.
            EXPECT_EQ(game.stage(), 2) << c.name;
            EXPECT_EQ(end.nextStage, 2) << c.name;
            EXPECT_EQ(end.nextTarget, 3000) << c.name;
            EXPECT_EQ(game.target(), 3000) << c.name;
            EXPECT_EQ(game.carried(), final) << c.name;
            // Holds even where the score is already above the new target: the first case ends at
            // 990 + 20 + 2000 = 3010 against 3000. It is a mark set by a removal in the stage, not
            // a plain comparison of score and target.
            EXPECT_FALSE(game.targetMet()) << c.name;
            ASSERT_TRUE(game.nextStagePending()) << c.name;
            EXPECT_EQ(game.board().blockCount(), c.blocksLeft) << c.name << ": the old board until the deal";
            EXPECT_EQ(game.startNextStage().size(), 100u) << c.name;
            EXPECT_FALSE(game.nextStagePending()) << c.name;
            EXPECT_EQ(game.board().blockCount(), 100) << c.name;
            EXPECT_FALSE(game.board().sameLayout(GameModel(99).board())) << c.name << ": stage 2 has its own deal";
        } else {
            EXPECT_EQ(game.stage(), 1) << c.name;
            EXPECT_FALSE(game.nextStagePending()) << c.name;
            // Once the game is over there is no stage to deal, so the call returns nothing.
            EXPECT_TRUE(game.startNextStage().empty()) << c.name;
            // The cell still holds a block; the end of the game decides the answer before the
            // board does.
            const Outcome after = game.apply({3, 20});
            EXPECT_EQ(after.result, MoveResult::GameOver) << c.name;
            EXPECT_EQ(after.score, final) << c.name;
        }
    }
}

TEST(GameModelStage, TheTargetIsReachedOncePerStage) {
    // 20 points a pair from 970 towards 1000: the second pair reaches the target.
    GameModel game = gameOn({"1122", "3344"}, 970, 1);
    struct Step {
        Cell tap;
        bool reaches;
        int64_t score;
    };
    // The taps rely on the board settling. After the 1s and then the 3s go, columns 3 and 4 close
    // up to 1 and 2, so the same two cells next hit the 2s over the 4s.
    for (const Step s : std::vector<Step>{{{1, 19}, false, 990}, {{1, 20}, true, 1010}, {{1, 19}, false, 1030}}) {
        const Outcome out = game.apply(s.tap);
        ASSERT_EQ(out.result, MoveResult::Removed);
        EXPECT_EQ(out.reachesTarget, s.reaches) << "at score " << s.score;
        EXPECT_EQ(out.score, s.score);
        EXPECT_FALSE(out.stageEnd);
    }
    const Outcome last = game.apply({1, 20});
    ASSERT_TRUE(last.stageEnd);
    // The target was met two taps earlier, so neither the last pair nor the bonus reports it
    // again, while targetMet still tells that the stage was passed.
    EXPECT_FALSE(last.reachesTarget);
    EXPECT_FALSE(last.stageEnd->bonusReachesTarget);
    EXPECT_TRUE(last.stageEnd->targetMet);
    // Four pairs bring 970 to 1050, and the cleared board adds the full 2000.
    EXPECT_EQ(last.score, 1050 + 2000);
}

TEST(GameModelRecord, ABoardDependsOnlyOnTheSeedAndTheMoves) {
    // One game taps lone blocks and empty cells between its moves; the other does not.
    GameModel plain(424242), missing(424242);
    size_t misses = 0;
    while (!plain.over()) {
        // Deals the stage left pending when the last tap ended one. Both games do so here, so the
        // cell is chosen on a board they share.
        plain.startNextStage();
        missing.startNextStage();
        const auto cell = model_play::largestGroupCell(plain.board());
        ASSERT_TRUE(cell);
        for (const auto& b : missing.board().blocks())
            if (zen::GridModel::isVisible(b.col, b.row) && missing.board().findGroup(b.col, b.row).size() == 1) {
                // Hidden cells are filtered out above because they answer EmptyCell, which would
                // fail this check.
                ASSERT_EQ(missing.apply({b.col, b.row}).result, MoveResult::LoneBlock);
                ++misses;
                break;
            }
        missing.apply({10, 11});
        const Outcome a = plain.apply(*cell);
        const Outcome b = missing.apply(*cell);
        ASSERT_EQ(a.result, MoveResult::Removed);
        ASSERT_EQ(b.result, MoveResult::Removed);
        ASSERT_TRUE(plain.board().sameLayout(missing.board()));
    }
    // Guards the comparison: without a single tap on a lone block the two games would have been
    // played alike and equal records would prove nothing.
    EXPECT_GT(misses, 0u);
    EXPECT_TRUE(missing.over());
    // Equal records mean the missed taps left no trace in the moves, the score or the stage.
    EXPECT_EQ(plain.record(), missing.record());
}

TEST(GameModelRecord, KeepsTheSeedEveryRemovingTapAndTheResult) {
    GameModel game(77);
    size_t removing = 0;
    int64_t highest = 1;
    while (!game.over()) {
        game.startNextStage();
        const auto cell = model_play::largestGroupCell(game.board());
        ASSERT_TRUE(cell);
        game.apply({1, 1});  // a hidden cell: not a move
        ASSERT_EQ(game.apply(*cell).result, MoveResult::Removed);
        ++removing;
        highest = std::max(highest, game.stage());
        // The record is kept up with every tap, not filled in at the end, so it matches the game
        // at whatever point it is read.
        EXPECT_EQ(game.record().score, game.score());
        EXPECT_EQ(game.record().stage, game.stage());
    }
    // Makes sure the record is checked across at least one change of stage.
    EXPECT_GT(highest, 1) << "the largest-group policy gets past stage 1 with this seed";
    EXPECT_EQ(game.record().seed, 77u);
    EXPECT_EQ(game.record().version, 1);
    // One entry per removing tap: the hidden-cell taps made before each move are not among them.
    EXPECT_EQ(game.record().moves.size(), removing);
    EXPECT_TRUE(game.recorded());
}

TEST(GameModelStage, ATapDealsAPendingStageFirst) {
    GameModel game = gameOn({"11"}, 990, 1);
    ASSERT_TRUE(game.apply({1, 20}).stageEnd);
    ASSERT_TRUE(game.nextStagePending());
    // A copy is a game of its own. This one deals by an explicit call, while the original is left
    // pending for the tap to deal.
    GameModel dealt = game;
    dealt.startNextStage();
    // The cell comes from the copy's board, since the original still shows the old, cleared one.
    const auto cell = model_play::largestGroupCell(dealt.board());
    ASSERT_TRUE(cell);
    const Outcome a = game.apply(*cell);
    const Outcome b = dealt.apply(*cell);
    EXPECT_EQ(a.result, MoveResult::Removed);
    EXPECT_EQ(a.points, b.points);
    EXPECT_TRUE(game.board().sameLayout(dealt.board()));
    // The end of stage 1 can still be read after the first move of stage 2.
    EXPECT_EQ(game.lastStageEnd()->stage, 1);
}

TEST(GameModelRecord, AResumedGameWithoutMovesPlaysButKeepsNoMoves) {
    GameModel game = gameOn({"113", "224"}, 500, 3);
    EXPECT_FALSE(game.recorded());
    EXPECT_EQ(game.target(), zen::model::stageTarget(3));
    EXPECT_EQ(game.apply({1, 20}).result, MoveResult::Removed);
    // The game was resumed without its earlier moves, so a list begun now could not replay it from
    // the seed. The list stays empty, while the stage and score are still kept up to date.
    EXPECT_TRUE(game.record().moves.empty());
    EXPECT_EQ(game.record().stage, game.stage());
    EXPECT_EQ(game.record().score, game.score());
}

}  // namespace
