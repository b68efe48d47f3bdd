// The effect that flies to the stage number when the stage target is reached: `normal`,
// frames effect_1 to effect_4 of sheet_game, 500 ms a pass, repeating until paused.
#pragma once

#include "libs/animation/SpriteAnimator.hpp"

namespace zen {

class StageClearAnimatorController : public SpriteAnimatorController {
public:
    StageClearAnimatorController();
};

}  // namespace zen
