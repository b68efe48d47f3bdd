// The sparkle over the score: `onscore`, frames set_1 to set_3 of sheet_game, 500 ms a
// pass, two passes; it reports its end after about 1000 ms.
#pragma once

#include "libs/animation/SpriteAnimator.hpp"

namespace zen {

class ScoreAnimatorController : public SpriteAnimatorController {
public:
    ScoreAnimatorController();
};

}  // namespace zen
