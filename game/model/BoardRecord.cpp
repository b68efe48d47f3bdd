/*
 * Keeps the block types of the visible cells in a zero-based array behind board coordinates;
 * reading off the board gives 0, while writing there throws.
 */
#include "model/BoardRecord.hpp"

#include <stdexcept>
#include <string>

namespace zen {

bool BoardRecord::onBoard(int col, int row) {
    return col >= 1 && col <= kColumns && row >= kFirstRow && row <= kLastRow;
}

int BoardRecord::typeAt(int col, int row) const {
    // Cell 1,11 is types_[0][0] and cell 10,20 is types_[9][9].
    return onBoard(col, row) ? types_[col - 1][row - kFirstRow] : 0;
}

void BoardRecord::setType(int col, int row, int type) {
    // Both checks precede the write, so a throw leaves the record unchanged.
    if (!onBoard(col, row))
        throw std::out_of_range("BoardRecord: no saved cell " + std::to_string(col) + "," + std::to_string(row));
    if (type < 0 || type > kTypes) throw std::out_of_range("BoardRecord: no block type " + std::to_string(type));
    types_[col - 1][row - kFirstRow] = static_cast<uint8_t>(type);
}

int BoardRecord::blockCount() const {
    int n = 0;
    for (const auto& column : types_)
        for (const uint8_t t : column) n += t != 0;
    return n;
}

}  // namespace zen
