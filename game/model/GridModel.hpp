// The board's rules without any display: the cell matrix, dealing and rebuilding a board,
// the group search, removal, falling, closing columns and the move check. The board
// component owns one model, maps each block id to its display block and animates the moves
// the model reports, in the order they are reported. The model never animates, times or
// posts anything; it only changes the matrix and says what changed.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "model/BoardRecord.hpp"
#include "model/Cell.hpp"

namespace zen {

/// Configuration of `Grid`, fixed for the whole game.
struct GridConfig {
    struct Offset {
        int top, bottom, left, right;
    };
    struct Size {
        int w, h;
    };

    static constexpr int columns = 10;                 ///< visible columns
    static constexpr int rows = 10;                    ///< visible rows
    static constexpr Offset offset{10, 0, 0, 0};       ///< hidden cells around them, in cells
    static constexpr int totalColumns = columns + offset.left + offset.right;  // 10
    static constexpr int totalRows = rows + offset.top + offset.bottom;        // 20
    static constexpr int blockWidth = 68;               ///< cell size in board units
    static constexpr int blockHeight = 68;
    static constexpr Size blockSize{blockWidth, blockHeight};
    static constexpr int minPathLength = 2;             ///< smallest group that is removed
    static constexpr int blockTypes = 5;                ///< types are 1..blockTypes

    /// Matrix rows offset.top + 1 .. totalRows are the visible board (11..20).
    static constexpr int firstVisibleRow = offset.top + 1;
    static constexpr int lastVisibleRow = offset.top + rows;
};

// The saved game keeps exactly the visible board.
static_assert(BoardRecord::kColumns == GridConfig::totalColumns &&
              BoardRecord::kFirstRow == GridConfig::firstVisibleRow &&
              BoardRecord::kLastRow == GridConfig::totalRows && BoardRecord::kTypes == GridConfig::blockTypes);

/// Stable identity of one block for the whole life of a model; never reused. 0 is no block.
using BlockId = uint32_t;
inline constexpr BlockId kNoBlock = 0;

/// Top-left corner of a cell in the board's own coordinates.
struct CellOrigin {
    int x = 0;
    int y = 0;
    bool operator==(const CellOrigin&) const = default;
};

struct BlockInfo {
    BlockId id = kNoBlock;
    int col = 0;
    int row = 0;
    int type = 0;
    bool operator==(const BlockInfo&) const = default;
};

/// One block moving from a cell to another. Moves of one pass are listed in the order in
/// which they start; applied one after another, each lands on a cell that is empty by then.
struct BlockMove {
    BlockId id = kNoBlock;
    int fromCol = 0;
    int fromRow = 0;
    int toCol = 0;
    int toRow = 0;
    bool operator==(const BlockMove&) const = default;
};

/// A connected same-type group in search order: the tapped block first, then breadth-first
/// with neighbours taken left, right, above, below. The order is the order of the marking
/// inputs and of `positionList` in `joinBlocks`.
struct Group {
    int type = 0;  ///< 0 when the search started on no block
    std::vector<BlockInfo> blocks;

    size_t size() const { return blocks.size(); }
    bool empty() const { return blocks.empty(); }
    bool removable() const { return blocks.size() >= GridConfig::minPathLength; }
};

/// The move check as a tap-like walk (see `checkMoves`).
struct MoveCheck {
    bool available = false;
    /// Blocks whose one-block path found no partner, in walk order.
    std::vector<BlockId> lone;
    /// When available: the block the last path began at and the neighbour that joined it.
    std::pair<BlockId, BlockId> pair{kNoBlock, kNoBlock};
};

/// Result of settling the board after a removal or a fill.
struct SettleResult {
    std::vector<BlockMove> falls;   ///< first pass; one "fallen02" sound per entry
    std::vector<BlockMove> shifts;  ///< second pass, started once every fall has finished
    bool hasMove = false;           ///< true: `finish_one_move`; false: `no_more_move`
    int blocksLeft = 0;             ///< `blocks_count` of `no_more_move`
};

enum class TapOutcome {
    Ignored,  ///< no block under the point: nothing happens
    Missed,   ///< a lone block: it wobbles, nothing changes
    Removed,  ///< a group was removed and the board settled
};

struct TapResult {
    TapOutcome outcome = TapOutcome::Ignored;
    /// Missed: the lone block. Removed: the group, in search order (`blocks_count` is its
    /// size). The blocks of a removed group are no longer in the matrix.
    Group group;
    /// Removed only: what the board did after the removal.
    SettleResult settle;
};

/// Blocks only ever hold visible cells: a deal and a rebuild fill only those, and blocks
/// only fall or move left. The passes over the board visit the visible rows alone.
class GridModel {
public:
    using Config = GridConfig;

    /// True for a matrix cell, hidden rows included.
    static bool inMatrix(int col, int row);
    /// True for a cell of the visible board.
    static bool isVisible(int col, int row);
    /// Cell containing a point in board coordinates: column ceil(x / 68), row ceil(y / 68),
    /// so a cell covers its right and bottom edges. None off the matrix.
    static std::optional<Cell> cellForPosition(double x, double y);
    static CellOrigin positionForCell(int col, int row);

    /// The start-animation style of a new or restored board, 1 (drop-in) or 2 (fade-in),
    /// from any generator with `range(lo, hi)`.
    template <class Rng>
    static int drawStartStyle(Rng& rng) {
        return rng.range(1, 2);
    }

    /// Replaces the board by a full new one. Types are drawn one per visible cell, column 10
    /// first and in each column the bottom row first. Returns the blocks in that order,
    /// which is the order their display blocks are created in. Blocks already on the board
    /// are dropped: call `clear` first to learn which display blocks to destroy.
    std::vector<BlockInfo> dealTypes(const std::function<int()>& drawType);
    /// `dealTypes` with each type drawn as `rng.range(1, blockTypes)`.
    template <class Rng>
    std::vector<BlockInfo> deal(Rng& rng) {
        return dealTypes([&rng] { return rng.range(1, GridConfig::blockTypes); });
    }

    /// Replaces the board by a saved one. Like `deal`, drops the blocks already on the
    /// board and returns the blocks placed in the same visiting order. The board is not
    /// settled: call `settle`.
    std::vector<BlockInfo> rebuild(const BoardRecord& savedBoard);

    /// Empties the matrix; returns the blocks that were in it, columns 1..10, rows 1..20.
    std::vector<BlockInfo> clear();

    /// The visible board as the saved game keeps it.
    BoardRecord toSavedRecord() const;

    /// The connected group of the block at a visible cell; empty on an empty or hidden cell.
    Group findGroup(int col, int row) const;
    /// Takes the group's blocks out of the matrix, in group order. Members no longer at
    /// their cell are skipped. Returns the blocks removed.
    std::vector<BlockInfo> removeGroup(const Group& group);
    /// Gravity: in every column the blocks drop onto the bottom row without gaps, keeping
    /// their order. Columns 1..10; in a column the lowest falling block first.
    std::vector<BlockMove> fall();
    /// Columns that hold blocks close up to the left from column 1, each block keeping its
    /// row. Columns left to right; in a column rows top to bottom.
    std::vector<BlockMove> closeColumns();
    /// True when some block has a same-type neighbour left, right, above or below.
    bool hasMove() const;
    /// The move check as the board runs it: a one-block path begun at every block, columns
    /// 1..10 and rows 11..20, until one gains a neighbour. Same answer as `hasMove`; also
    /// says which blocks the walk examined, for a caller that replays its marking inputs.
    MoveCheck checkMoves() const;
    /// Falls, then column moves, then the move check.
    SettleResult settle();

    /// A whole tap on a cell: search, and when the group is big enough removal and settling.
    TapResult tap(int col, int row);

    /// Number of blocks on the visible board (0 to 100).
    int blockCount() const;
    /// Type of the block at a cell; 0 for an empty cell or a cell off the matrix.
    int typeAt(int col, int row) const;
    BlockId blockAt(int col, int row) const;
    std::optional<BlockInfo> infoAt(int col, int row) const;
    /// Every block, columns 1..10 and in each column rows top to bottom.
    std::vector<BlockInfo> blocks() const;
    bool isEmptyColumn(int col) const;
    /// Same types in the same cells (ids may differ).
    bool sameLayout(const GridModel& other) const;

private:
    struct Slot {
        BlockId id = kNoBlock;
        int type = 0;
    };

    Slot& slot(int col, int row) { return cells_[col][row]; }
    const Slot& slot(int col, int row) const { return cells_[col][row]; }
    BlockInfo place(int col, int row, int type);
    BlockMove move(int fromCol, int fromRow, int toCol, int toRow);

    // Index 0 of both dimensions is unused so that cells keep the board's 1-based numbers.
    Slot cells_[Config::totalColumns + 1][Config::totalRows + 1] = {};
    BlockId nextId_ = 1;
};

}  // namespace zen
