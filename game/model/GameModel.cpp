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

GameModel GameModel::resumed(uint64_t seed, const BoardRecord& board, int64_t score, int64_t stage) {
    GameModel game;
    game.record_.seed = seed;
    game.recorded_ = false;
    game.stage_ = std::clamp<int64_t>(stage, 1, kMaxStage);
    game.score_ = game.carried_ = std::clamp<int64_t>(score, 0, kMaxScore);
    game.record_.stage = game.stage_;
    game.record_.score = game.score_;
    game.board_.rebuild(board);
    // A saved board is kept settled; settling again only guards against one that is not.
    game.board_.settle();
    game.over_ = !game.board_.hasMove();
    return game;
}

std::vector<BlockInfo> GameModel::dealStage() {
    DealStream stream(record_.seed, stage_);
    std::vector<BlockInfo> dealt = board_.deal(stream);
    over_ = !board_.hasMove();
    return dealt;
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
    if (!end.targetMet || stage_ >= kMaxStage) {
        over_ = true;
        return end;
    }
    ++stage_;
    carried_ = score_;
    targetMet_ = false;
    end.nextStage = stage_;
    end.nextTarget = target();
    end.nextDeal = dealStage();
    end.nextDealHasNoMove = over_;
    return end;
}

Outcome GameModel::apply(Cell cell) {
    Outcome out;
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
    if (recorded_) record_.moves.push_back(cell);
    out.points = groupPoints(static_cast<int64_t>(out.group.size()));
    const bool metBefore = targetMet_;
    addPoints(out.points);
    out.reachesTarget = !metBefore && targetMet_;
    out.falls = std::move(tap.settle.falls);
    out.shifts = std::move(tap.settle.shifts);
    if (!tap.settle.hasMove) out.stageEnd = endStage();
    out.score = score_;
    record_.score = score_;
    record_.stage = stage_;
    return out;
}

}  // namespace zen::model
