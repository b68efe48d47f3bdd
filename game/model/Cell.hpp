// A cell of the board: column 1..10 and matrix row, the visible rows being 11..20. The
// headless driver's `tap_cell` and a game's record use the same numbers.
#pragma once

namespace zen {

struct Cell {
    int col = 0;
    int row = 0;
    bool operator==(const Cell&) const = default;
};

}  // namespace zen
