// A saved board as a plain value: the block type of every visible cell. The saved game
// keeps it (its stored form is in libs/save/BoardRecord.hpp) and the board is rebuilt
// from it.
#pragma once

#include <array>
#include <cstdint>

namespace zen {

class BoardRecord {
public:
    static constexpr int kColumns = 10;
    static constexpr int kFirstRow = 11;  ///< rows above are hidden and never saved
    static constexpr int kLastRow = 20;
    static constexpr int kRows = kLastRow - kFirstRow + 1;
    static constexpr int kTypes = 5;  ///< block types are 1..kTypes; 0 is an empty cell

    /// True for a saved cell: columns 1..kColumns, rows kFirstRow..kLastRow.
    static bool onBoard(int col, int row);
    /// The type at a cell; 0 for an empty cell or one off the board.
    int typeAt(int col, int row) const;
    /// Sets a cell's type; throws std::out_of_range for a cell off the board or a type
    /// outside 0..kTypes, so a record never holds what the board cannot show.
    void setType(int col, int row, int type);
    /// Number of cells holding a block.
    int blockCount() const;

    bool operator==(const BoardRecord&) const = default;

private:
    std::array<std::array<uint8_t, kRows>, kColumns> types_{};
};

}  // namespace zen
