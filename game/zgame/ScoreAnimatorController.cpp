/*
 * Fixes the one animation sequence that the base animator plays.
 */
#include "zgame/ScoreAnimatorController.hpp"

namespace zen {

ScoreAnimatorController::ScoreAnimatorController()
    : SpriteAnimatorController("sheet_game", {{"onscore", "set_1", 3, 500, 2}}) {}

}  // namespace zen
