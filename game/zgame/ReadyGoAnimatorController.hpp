// The count-down pictures shown before a stage: four one-frame sequences of 100 ms each,
// `go1` to `go4` (frames go_1 to go_4 of sheet_game), each played once.
#pragma once

#include "libs/animation/SpriteAnimator.hpp"

namespace zen {

class ReadyGoAnimatorController : public SpriteAnimatorController {
public:
    ReadyGoAnimatorController();
};

}  // namespace zen
