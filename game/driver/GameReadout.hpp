// The driver's read-only view of a game in progress: it finds the game screen's controller
// through the screen manager and reads the board, the counters, the keyboard cursor, the
// previewed group and the board's cell positions from the controller's public state. The
// controller knows nothing of it.
#pragma once

#include <optional>

#include "engine/core/value_fwd.hpp"
#include "engine/display/display.hpp"
#include "driver/RequestArgs.hpp"

namespace eng {
class ScreenManager;
}

namespace zen {

class SCENE_GAME_IMPL;

class GameReadout {
public:
    /// The game of the game screen of `screens` (none without a manager or that screen).
    explicit GameReadout(const eng::ScreenManager* screens);
    /// The game of one controller; none while its view is not built or once it is destroyed.
    explicit GameReadout(const SCENE_GAME_IMPL* controller);

    bool hasGame() const { return game_ != nullptr; }

    /// The board record of `state` (`state`, `matrix`, `x`, `y`, `alpha`, `blocks`,
    /// `animate_block_type`); nil without a board.
    eng::Value grid() const;
    /// The game record of `state` (`score`, `best`, `level`, `saved_score`, `saved_level`,
    /// `target_score`, `stage_clear`, `show_count`); nil without counters.
    eng::Value game() const;
    /// The keyboard cursor {col, row} and the previewed group {cells, points}; nil for none.
    eng::Value cursor() const;
    eng::Value highlight() const;
    /// Centre of board cell (col 1-10, row 11-20) in content coordinates where the board is
    /// drawn now; nothing without a board or for a cell off it.
    std::optional<eng::Point> cellPoint(int col, int row) const;

    /// A record as JSON; a value with no JSON form becomes its diagnostic text rather than
    /// failing the whole answer.
    static driver::Json toJson(const eng::Value& v);
    /// The board record as JSON: its block list stays a list when it is empty.
    static driver::Json boardJson(const eng::Value& board);

private:
    const SCENE_GAME_IMPL* game_ = nullptr;
};

}  // namespace zen
