/*
 * Supplies the base animator with its one sequence; playback is inherited.
 */
#include "zgame/StageClearAnimatorController.hpp"

namespace zen {

StageClearAnimatorController::StageClearAnimatorController()
    : SpriteAnimatorController("sheet_game", {{"normal", "effect_1", 4, 500, 0}}) {}

}  // namespace zen
