#include "zgame/Grid.hpp"

namespace zen {

Grid::Grid(GridOwner* owner)
    : GridBase(owner, Settings{.moveAnimationTime = Config::moveAnimationTime,
                               .moveAnimationDelay = Config::moveAnimationDelay}) {}

}  // namespace zen
