// The game's board: GridBase with the game's configuration. The board's geometry (10 x 10
// visible cells under 10 hidden rows, 68 x 68 cells, groups of 2 or more) is GridConfig,
// shared with the rules model; Grid sets the move animations' scale and start delay
// (BoardTiming.hpp), and its blocks are Block.
#pragma once

#include "zgame/component/GridBase.hpp"

namespace zen {

class Grid : public GridBase {
public:
    /// columns, rows, offset, totalColumns, totalRows, blockWidth, blockHeight, blockSize,
    /// minPathLength, blockTypes.
    using Config = GridConfig;

    /// `parent` is the owner told of every newly dealt board; may be null.
    explicit Grid(GridOwner* parent = nullptr);
};

}  // namespace zen
