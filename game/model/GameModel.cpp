/*
 * Plays one game by turning taps into scored removals, stage ends and newly dealt boards. A tap
 * goes through apply, which lets the board remove and settle, adds the points and, when no move is
 * left, runs endStage; that either ends the game or marks a next stage as pending. The pending
 * board is dealt later by startNextStage or by the next apply, so a caller can show the stage's
 * end in between. Replay sends recorded taps through the same apply, so the seed and the removing
 * taps are enough to rebuild a game.
 */
#include "model/GameModel.hpp"

#include "model/DealStream.hpp"

namespace zen::model {

const char* toText(MoveResult result) {
    switch (result) {
        case MoveResult::Removed: return "removed";
        case MoveResult::EmptyCell: return "empty cell";
        case MoveResult::LoneBlock: return "lone block";
        case MoveResult::GameOver: return "game over";
    }
    return "";
}

GameModel::GameModel(uint64_t seed) {
    record_.seed = seed;
    dealStage();
}

GameModel GameModel::resumed(uint64_t seed, const std::optional<BoardRecord>& board, int64_t score, int64_t stage) {
    GameModel game;
    game.record_.seed = seed;
    game.recorded_ = false;
    game.stage_ = std::clamp<int64_t>(stage, 1, kMaxStage);
    game.score_ = game.carried_ = std::clamp<int64_t>(score, 0, kMaxScore);
    game.record_.stage = game.stage_;
    game.record_.score = game.score_;
    if (!board) {
        game.dealStage();
        return game;
    }
    game.board_.rebuild(*board);
    // Settling waits for settleResumedBoard, so the board can first be read exactly as it was
    // saved; apply makes that call itself if nobody else has.
    game.unsettled_ = true;
    return game;
}

SettleResult GameModel::settleResumedBoard() {
    if (!unsettled_) return {};
    unsettled_ = false;
    SettleResult settled = board_.settle();
    endStageWithoutMove();
    return settled;
}

std::optional<GameModel> GameModel::replayed(const GameRecord& record, std::string& error,
                                             std::optional<size_t>& failedMove) {
    failedMove.reset();
    if (record.version != 1) {
        error = "version " + std::to_string(record.version) + " is not known (only 1)";
        return std::nullopt;
    }
    GameModel game(record.seed);
    for (size_t i = 0; i < record.moves.size(); ++i) {
        const Cell c = record.moves[i];
        const MoveResult result = game.apply(c).result;
        if (result == MoveResult::Removed) continue;
        const std::string where =
            "move " + std::to_string(i) + " [" + std::to_string(c.col) + "," + std::to_string(c.row) + "]";
        switch (result) {
            case MoveResult::EmptyCell: error = where + " taps an empty cell"; break;
            case MoveResult::LoneBlock: error = where + " taps a lone block"; break;
            default: error = where + " comes after the game's end"; break;
        }
        failedMove = i;
        return std::nullopt;
    }
    return game;
}

std::vector<BlockInfo> GameModel::dealStage() {
    // The stream depends on the seed and the stage number alone, so a replay deals the same board
    // for a stage whatever was tapped before it.
    DealStream stream(record_.seed, stage_);
    std::vector<BlockInfo> dealt = board_.deal(stream);
    endStageWithoutMove();
    return dealt;
}

void GameModel::endStageWithoutMove() {
    if (board_.hasMove()) return;
    lastStageEnd_ = endStage();
    record_.score = score_;
    record_.stage = stage_;
}

std::vector<BlockInfo> GameModel::startNextStage() {
    if (!nextStagePending_) return {};
    nextStagePending_ = false;
    return dealStage();
}

void GameModel::addPoints(int64_t points) {
    if (points <= 0) return;
    score_ = std::min(score_ + points, kMaxScore);
    if (score_ >= target()) targetMet_ = true;
}

StageEnd GameModel::endStage() {
    StageEnd end;
    end.stage = stage_;
    end.blocksLeft = board_.blockCount();
    end.bonus = boardBonus(end.blocksLeft);
    const bool metBefore = targetMet_;
    addPoints(end.bonus);
    end.bonusReachesTarget = !metBefore && targetMet_;
    end.targetMet = targetMet_;
    // The last stage ends the game even with its target met, so stage_ never passes kMaxStage.
    if (!end.targetMet || stage_ >= kMaxStage) {
        over_ = true;
        return end;
    }
    // The stage number must go up before target() is read below, because target() is computed from
    // stage_.
    ++stage_;
    carried_ = score_;
    targetMet_ = false;
    nextStagePending_ = true;
    end.nextStage = stage_;
    end.nextTarget = target();
    return end;
}

Outcome GameModel::apply(Cell cell) {
    Outcome out;
    // Both steps come before the score and over_ are read: settling or dealing can end a stage,
    // which may add a bonus or finish the game.
    settleResumedBoard();
    while (nextStagePending_ && !over_) startNextStage();
    out.score = score_;
    if (over_) {
        out.result = MoveResult::GameOver;
        return out;
    }
    TapResult tap = board_.tap(cell.col, cell.row);
    out.group = std::move(tap.group);
    if (tap.outcome == TapOutcome::Ignored) return out;
    if (tap.outcome == TapOutcome::Missed) {
        out.result = MoveResult::LoneBlock;
        return out;
    }
    out.result = MoveResult::Removed;
    // Only removing taps are recorded, which is why replayed treats every other result as an
    // error.
    if (recorded_) record_.moves.push_back(cell);
    out.points = groupPoints(static_cast<int64_t>(out.group.size()));
    const bool metBefore = targetMet_;
    addPoints(out.points);
    out.reachesTarget = !metBefore && targetMet_;
    out.falls = std::move(tap.settle.falls);
    out.shifts = std::move(tap.settle.shifts);
    // The group's points are already added here, so the bonus is judged on top of them. The score
    // is copied again below because endStage may have raised it.
    if (!tap.settle.hasMove) out.stageEnd = lastStageEnd_ = endStage();
    out.score = score_;
    record_.score = score_;
    record_.stage = stage_;
    return out;
}

}  // namespace zen::model
