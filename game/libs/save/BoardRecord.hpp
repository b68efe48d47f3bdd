// The stored form of a saved board (the value itself is model/BoardRecord.hpp).
//
// Stored form (inside each saved move, under `data`): a record with the columns 1..10 as
// keys, each column a record mapping the rows 11..20 to {row, col, type} for a block or to
// an empty record for an empty cell. The `row` and `col` fields are written for older
// readers; reading takes the place from the keys alone.
#pragma once

#include <string>
#include <vector>

#include "engine/core/value_fwd.hpp"
#include "model/BoardRecord.hpp"

namespace zen {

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
