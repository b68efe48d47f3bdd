// The whole rule state of one game and its one move: a tap on a cell.
//
// A game deals stage 1 from its seed. Each tap that removes a group scores its points and
// settles the board; when the board has no move left the stage ends: the blocks left give
// the bonus, and a stage whose score reached its target (by a group's points or by the
// bonus) goes on to the next stage with the points carried over, on a board dealt from
// that stage's own stream; otherwise the game is over. Nothing here draws, times or
// stores anything: the screens animate the outcomes in the order they are given.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/GridModel.hpp"
#include "model/Record.hpp"
#include "model/Rules.hpp"

namespace zen::model {

/// How a stage ended, reported by the move that emptied its board of moves.
struct StageEnd {
    int64_t stage = 0;     ///< the stage that ended
    int blocksLeft = 0;
    int64_t bonus = 0;     ///< boardBonus(blocksLeft), already in the score
    bool bonusReachesTarget = false;  ///< the bonus took the score to the target
    bool targetMet = false;
    /// Target met: the next stage and its target (the game's stage and target already);
    /// its board is dealt by `startNextStage`. Not met: the game is over and these are 0.
    int64_t nextStage = 0;
    int64_t nextTarget = 0;
};

enum class MoveResult {
    Removed,    ///< a group was removed and the board settled
    EmptyCell,  ///< no block under the cell (or a cell off the board): nothing changes
    LoneBlock,  ///< a block without a same-type neighbour: nothing changes
    GameOver,   ///< the game has ended: nothing changes
};

const char* toText(MoveResult result);

struct Outcome {
    MoveResult result = MoveResult::EmptyCell;
    /// Removed: the group in search order, no longer on the board. LoneBlock: that block.
    Group group;
    /// Removed only: groupPoints(group size), the falls and then the column shifts.
    int64_t points = 0;
    std::vector<BlockMove> falls;
    std::vector<BlockMove> shifts;
    /// The group's points took the score to the stage's target.
    bool reachesTarget = false;
    /// The score after the move, its stage's bonus included.
    int64_t score = 0;
    /// The move left no move on the board.
    std::optional<StageEnd> stageEnd;

    bool removed() const { return result == MoveResult::Removed; }
};

class GameModel {
public:
    /// A new game: stage 1, no points, its board dealt from the seed. Kept in its record.
    explicit GameModel(uint64_t seed);

    /// A game that goes on from a saved board, score and stage without its moves (a save
    /// from before games were recorded): it plays, but has no record to replay. Without a
    /// board the stage's board is dealt from `seed`, as are its next stages.
    static GameModel resumed(uint64_t seed, const std::optional<BoardRecord>& board, int64_t score, int64_t stage);

    /// Replays a record's moves from its seed. None when a move is not legal (`error` and
    /// `failedMove` say which); the claimed score and stage are not compared.
    static std::optional<GameModel> replayed(const GameRecord& record, std::string& error,
                                             std::optional<size_t>& failedMove);

    /// A resumed board is taken as saved; this settles it once (a damaged save may hold
    /// blocks above holes) and returns the falls and shifts for the screens, then ends the
    /// stage at once when no move is left. Nothing after the first call, and nothing for
    /// other games.
    SettleResult settleResumedBoard();

    /// Plays one tap. A resumed board is settled and a next stage not yet dealt is dealt
    /// first.
    Outcome apply(Cell cell);

    /// A stage ended with its target met and the next one's board is not dealt yet.
    bool nextStagePending() const { return nextStagePending_; }
    /// Deals the pending next stage's board; returns its blocks in creation order (none
    /// when no stage is pending). A board without a move ends that stage at once
    /// (`lastStageEnd`).
    std::vector<BlockInfo> startNextStage();
    /// The most recent end of a stage, by a move or by a board dealt without a move.
    const std::optional<StageEnd>& lastStageEnd() const { return lastStageEnd_; }

    const GridModel& board() const { return board_; }
    int64_t score() const { return score_; }
    int64_t stage() const { return stage_; }
    int64_t target() const { return stageTarget(stage_); }
    /// The score the current stage began with.
    int64_t carried() const { return carried_; }
    /// A group's points or a bonus have taken this stage's score to its target.
    bool targetMet() const { return targetMet_; }
    bool over() const { return over_; }
    uint64_t seed() const { return record_.seed; }
    /// False for a resumed game without its moves.
    bool recorded() const { return recorded_; }
    /// The seed, every removing tap so far and the score and stage now.
    const GameRecord& record() const { return record_; }

private:
    GameModel() = default;
    /// Deals the current stage's board.
    std::vector<BlockInfo> dealStage();
    /// Ends the stage at once when the board has no move.
    void endStageWithoutMove();
    void addPoints(int64_t points);
    StageEnd endStage();

    GridModel board_;
    GameRecord record_;
    int64_t score_ = 0;
    int64_t stage_ = 1;
    int64_t carried_ = 0;
    bool targetMet_ = false;
    bool over_ = false;
    bool recorded_ = true;
    bool nextStagePending_ = false;
    bool unsettled_ = false;
    std::optional<StageEnd> lastStageEnd_;
};

}  // namespace zen::model
