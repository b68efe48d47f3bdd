// Playing a model game to its end for the model tests and the benchmark: a fixed policy
// picks each tap, so that a seed always gives the same game.
#pragma once

#include <cstdint>
#include <optional>

#include "model/GameModel.hpp"

namespace model_play {

/// The cell of the largest removable group (the first such cell in board order on a tie),
/// or none when the board has no move.
inline std::optional<zen::Cell> largestGroupCell(const zen::GridModel& board) {
    std::optional<zen::Cell> best;
    size_t bestSize = 0;
    bool seen[zen::GridConfig::totalColumns + 1][zen::GridConfig::totalRows + 1] = {};
    for (const zen::BlockInfo& b : board.blocks()) {
        if (!zen::GridModel::isVisible(b.col, b.row) || seen[b.col][b.row]) continue;
        const zen::Group g = board.findGroup(b.col, b.row);
        for (const zen::BlockInfo& m : g.blocks) seen[m.col][m.row] = true;
        if (g.removable() && g.size() > bestSize) {
            bestSize = g.size();
            best = zen::Cell{b.col, b.row};
        }
    }
    return best;
}

/// Plays the largest group until the game is over or `maxMoves` moves are made.
inline void play(zen::model::GameModel& game, size_t maxMoves = SIZE_MAX) {
    for (size_t n = 0; n < maxMoves && !game.over(); ++n) {
        game.startNextStage();
        const auto cell = largestGroupCell(game.board());
        if (!cell) break;
        game.apply(*cell);
    }
}

}  // namespace model_play
