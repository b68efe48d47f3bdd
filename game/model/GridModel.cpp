// The board's rules: matrix, deal, rebuilding a saved board, group search, gravity, column
// closing and the move check.
#include "model/GridModel.hpp"

#include <cmath>

namespace zen {
namespace {

using C = GridConfig;

// 10 x 10 = 100 cells, the most blocks a board can hold, so lists reserved to this size do not
// grow while they are filled.
constexpr int kVisibleCells = C::columns * C::rows;

}  // namespace

bool GridModel::inMatrix(int col, int row) {
    return col >= 1 && col <= C::totalColumns && row >= 1 && row <= C::totalRows;
}

bool GridModel::isVisible(int col, int row) {
    return col >= 1 && col <= C::totalColumns && row >= C::firstVisibleRow && row <= C::totalRows;
}

std::optional<Cell> GridModel::cellForPosition(double x, double y) {
    // NaN would pass the range check below, since every comparison with it is false, and would
    // then reach the cast to int.
    if (!std::isfinite(x) || !std::isfinite(y)) return std::nullopt;
    // Rounding up puts x = 68 in column 1 and x = 68.5 in column 2, while x = 0 gives 0 and is
    // refused. The range is checked on the doubles, before the casts, because a value too large
    // for an int has no defined conversion.
    const double c = std::ceil(x / C::blockWidth);
    const double r = std::ceil(y / C::blockHeight);
    if (c < 1 || c > C::totalColumns || r < 1 || r > C::totalRows) return std::nullopt;
    return Cell{static_cast<int>(c), static_cast<int>(r)};
}

// The cell at column 3, row 11 starts at (136, 680). The range is not checked.
CellOrigin GridModel::positionForCell(int col, int row) {
    return {(col - 1) * C::blockWidth, (row - 1) * C::blockHeight};
}

// Overwrites whatever the slot held. nextId_ only counts up and clear leaves it alone, so blocks
// of a later deal never share an id with earlier ones.
BlockInfo GridModel::place(int col, int row, int type) {
    Slot& s = slot(col, row);
    s.id = nextId_++;
    s.type = type;
    return {s.id, col, row, type};
}

// The target must be empty, as its content is overwritten, and must differ from the source, as the
// source is wiped last and the block would be lost. Both callers test for that before they call.
BlockMove GridModel::move(int fromCol, int fromRow, int toCol, int toRow) {
    Slot& from = slot(fromCol, fromRow);
    BlockMove m{from.id, fromCol, fromRow, toCol, toRow};
    slot(toCol, toRow) = from;
    from = Slot{};
    return m;
}

// The visiting order decides which cell gets which drawn type, so changing it would deal other
// boards from the same seed and break the replay of existing records.
std::vector<BlockInfo> GridModel::dealTypes(const std::function<int()>& drawType) {
    clear();
    std::vector<BlockInfo> created;
    created.reserve(kVisibleCells);
    // The matrix visiting order: column 10 first, in each column row 20 first.
    for (int col = C::totalColumns; col >= 1; --col)
        for (int row = C::totalRows; row >= C::firstVisibleRow; --row)
            created.push_back(place(col, row, drawType()));
    return created;
}

// A saved type of 0 leaves its cell empty and uses up no id, so blocks may hang above holes until
// settle runs.
std::vector<BlockInfo> GridModel::rebuild(const BoardRecord& savedBoard) {
    clear();
    std::vector<BlockInfo> created;
    for (int col = C::totalColumns; col >= 1; --col)
        for (int row = C::totalRows; row >= C::firstVisibleRow; --row)
            if (const int type = savedBoard.typeAt(col, row)) created.push_back(place(col, row, type));
    return created;
}

std::vector<BlockInfo> GridModel::clear() {
    // The list has to be taken before the slots are wiped, or it would be empty.
    std::vector<BlockInfo> gone = blocks();
    for (auto& column : cells_)
        for (Slot& s : column) s = Slot{};
    return gone;
}

BoardRecord GridModel::toSavedRecord() const {
    BoardRecord record;
    for (int col = 1; col <= C::totalColumns; ++col)
        for (int row = C::firstVisibleRow; row <= C::totalRows; ++row) record.setType(col, row, slot(col, row).type);
    return record;
}

Group GridModel::findGroup(int col, int row) const {
    Group group;
    if (!isVisible(col, row) || slot(col, row).id == kNoBlock) return group;
    group.type = slot(col, row).type;
    // Marks cells already in the list. In a 2 x 2 square of one type the far corner is reached
    // from two sides and would otherwise be listed twice.
    bool listed[C::totalColumns + 1][C::totalRows + 1] = {};
    auto add = [&](int c, int r) {
        const Slot& s = slot(c, r);
        if (s.id == kNoBlock || s.type != group.type || listed[c][r]) return;
        listed[c][r] = true;
        group.blocks.push_back({s.id, c, r, s.type});
    };
    add(col, row);
    // The list grows while it is walked: breadth-first to the end of the list.
    for (size_t i = 0; i < group.blocks.size(); ++i) {
        // Column and row are copied because add may grow the vector, which would leave a reference
        // into it dangling.
        const int c = group.blocks[i].col;
        const int r = group.blocks[i].row;
        if (c - 1 >= 1) add(c - 1, r);
        if (c + 1 <= C::totalColumns) add(c + 1, r);
        // Stopping at the first visible row keeps the search off the hidden rows above the board.
        if (r - 1 >= C::firstVisibleRow) add(c, r - 1);
        if (r + 1 <= C::totalRows) add(c, r + 1);
    }
    return group;
}

std::vector<BlockInfo> GridModel::removeGroup(const Group& group) {
    std::vector<BlockInfo> removed;
    removed.reserve(group.size());
    for (const BlockInfo& b : group.blocks) {
        // The id must still match the one in the slot. A block listed twice is therefore removed
        // once, since its slot is empty the second time, and the test for kNoBlock keeps an entry
        // without a block from matching an empty slot.
        if (!inMatrix(b.col, b.row) || b.id == kNoBlock || slot(b.col, b.row).id != b.id) continue;
        removed.push_back({b.id, b.col, b.row, slot(b.col, b.row).type});
        slot(b.col, b.row) = Slot{};
    }
    return removed;
}

// Walks each column from the bottom, so a block always drops into a cell that is already free.
// With blocks in rows 20, 17 and 15, the first stays, 17 moves to 19 and 15 moves to 18.
std::vector<BlockMove> GridModel::fall() {
    std::vector<BlockMove> moves;
    for (int col = 1; col <= C::totalColumns; ++col) {
        // `hole` is the lowest empty cell above the blocks that have settled so far.
        int hole = C::totalRows;
        for (int row = C::totalRows; row >= C::firstVisibleRow; --row) {
            if (slot(col, row).id == kNoBlock) continue;
            if (row != hole) moves.push_back(move(col, row, col, hole));
            --hole;
        }
    }
    return moves;
}

bool GridModel::isEmptyColumn(int col) const {
    if (col < 1 || col > C::totalColumns) return true;
    for (int row = C::firstVisibleRow; row <= C::totalRows; ++row)
        if (slot(col, row).id != kNoBlock) return false;
    return true;
}

// Blocks in columns 1, 3 and 6 end up in columns 1, 2 and 3. Since target never runs ahead of col,
// each column lands on one that is empty or was just vacated.
std::vector<BlockMove> GridModel::closeColumns() {
    std::vector<BlockMove> moves;
    int target = 1;  // the leftmost column not yet taken by a column that holds blocks
    for (int col = 1; col <= C::totalColumns; ++col) {
        if (isEmptyColumn(col)) continue;
        if (col != target)
            for (int row = C::firstVisibleRow; row <= C::totalRows; ++row)
                if (slot(col, row).id != kNoBlock) moves.push_back(move(col, row, target, row));
        ++target;
    }
    return moves;
}

// Looking right and down is enough, because a matching pair is always met from its left or upper
// block. The bounds tests come first so that no slot beyond the last column or row is read.
bool GridModel::hasMove() const {
    for (int col = 1; col <= C::totalColumns; ++col)
        for (int row = C::firstVisibleRow; row <= C::totalRows; ++row) {
            const Slot& s = slot(col, row);
            if (s.id == kNoBlock) continue;
            if (col < C::totalColumns && slot(col + 1, row).id != kNoBlock &&
                slot(col + 1, row).type == s.type)
                return true;
            if (row < C::totalRows && slot(col, row + 1).id != kNoBlock &&
                slot(col, row + 1).type == s.type)
                return true;
        }
    return false;
}

MoveCheck GridModel::checkMoves() const {
    MoveCheck check;
    for (int col = 1; col <= C::totalColumns; ++col)
        for (int row = C::firstVisibleRow; row <= C::totalRows; ++row) {
            const Slot& s = slot(col, row);
            if (s.id == kNoBlock) continue;
            // Every path before the last stays at one block, so each block starts its own.
            const Cell neighbours[] = {{col - 1, row}, {col + 1, row}, {col, row - 1}, {col, row + 1}};
            for (const Cell& n : neighbours) {
                // Neighbours at column 11 or row 21 lie outside the array, so this test must come
                // before the slot is read.
                if (!isVisible(n.col, n.row)) continue;
                const Slot& other = slot(n.col, n.row);
                // A block to the left or above was visited earlier and would have returned
                // already, so the partner found here is to the right or below. The blocks in lone
                // are those passed before the pair.
                if (other.id != kNoBlock && other.type == s.type) {
                    check.available = true;
                    check.pair = {s.id, other.id};
                    return check;
                }
            }
            check.lone.push_back(s.id);
        }
    return check;
}

// The move check and the count come last because closing columns brings new blocks side by side
// and can create moves that did not exist after the falls.
SettleResult GridModel::settle() {
    SettleResult result;
    result.falls = fall();
    result.shifts = closeColumns();
    result.hasMove = hasMove();
    result.blocksLeft = blockCount();
    return result;
}

// An empty group keeps the default outcome, Ignored. The returned group holds the cells as they
// were before the removal, while the moves in settle describe the remaining blocks.
TapResult GridModel::tap(int col, int row) {
    TapResult result;
    result.group = findGroup(col, row);
    if (result.group.empty()) return result;
    if (!result.group.removable()) {
        result.outcome = TapOutcome::Missed;
        return result;
    }
    result.outcome = TapOutcome::Removed;
    removeGroup(result.group);
    result.settle = settle();
    return result;
}

int GridModel::blockCount() const {
    int n = 0;
    for (int col = 1; col <= C::totalColumns; ++col)
        for (int row = C::firstVisibleRow; row <= C::totalRows; ++row)
            n += slot(col, row).id != kNoBlock;
    return n;
}

int GridModel::typeAt(int col, int row) const {
    return inMatrix(col, row) ? slot(col, row).type : 0;
}

BlockId GridModel::blockAt(int col, int row) const {
    return inMatrix(col, row) ? slot(col, row).id : kNoBlock;
}

// blockAt also answers kNoBlock for cells off the matrix, so the slot is read only for valid ones.
std::optional<BlockInfo> GridModel::infoAt(int col, int row) const {
    if (blockAt(col, row) == kNoBlock) return std::nullopt;
    return BlockInfo{slot(col, row).id, col, row, slot(col, row).type};
}

std::vector<BlockInfo> GridModel::blocks() const {
    std::vector<BlockInfo> all;
    all.reserve(kVisibleCells);
    for (int col = 1; col <= C::totalColumns; ++col)
        for (int row = 1; row <= C::totalRows; ++row)
            if (slot(col, row).id != kNoBlock) all.push_back({slot(col, row).id, col, row, slot(col, row).type});
    return all;
}

// Compares the hidden rows too, and does not look at ids or the next id to be given out.
bool GridModel::sameLayout(const GridModel& other) const {
    for (int col = 1; col <= C::totalColumns; ++col)
        for (int row = 1; row <= C::totalRows; ++row)
            if (typeAt(col, row) != other.typeAt(col, row)) return false;
    return true;
}

}  // namespace zen
