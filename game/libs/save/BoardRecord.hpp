// A saved board: the block type of every visible cell, as the saved game keeps it.
//
// Stored form (inside each saved move, under `data`): a record with the columns 1..10 as
// keys, each column a record mapping the rows 11..20 to {row, col, type} for a block or to
// an empty record for an empty cell. The `row` and `col` fields are written for older
// readers; reading takes the place from the keys alone.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/value.hpp"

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

/// The stored form of a board, a new record each call.
eng::TablePtr encodeBoard(const BoardRecord& board);

/// A stored board read back.
struct BoardRead {
    BoardRecord board;
    /// One line per malformed part: a value that is not a record, a missing column or one
    /// that is not a record, a missing cell or one that is not a record, a missing type or
    /// one that is not a whole number 1..kTypes, a key outside the board. Each leaves its
    /// cells empty; the rest of the record is still read.
    std::vector<std::string> problems;

    bool clean() const { return problems.empty(); }
};

/// Reads a stored board. The problems are also logged as warnings, the first ten one by
/// one and the rest counted, so a huge damaged record cannot flood the log.
BoardRead decodeBoard(const eng::Value& stored);

}  // namespace zen
