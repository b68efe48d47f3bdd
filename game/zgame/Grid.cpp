/*
 * Hands GridBase the owner and the two move timings, and nothing more.
 */
#include "zgame/Grid.hpp"

namespace zen {

Grid::Grid(GridOwner* owner)
    : GridBase(owner, Settings{.moveAnimationTime = board_timing::kMoveScaleMs,
                               .moveAnimationDelay = board_timing::kMoveDelayMs}) {}

}  // namespace zen
