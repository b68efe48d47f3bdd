// The board's signals to the game flow, typed. Each keeps the bus name and the record the
// bus carries (the driver reports these), and decodes such a record checked:
// a record of another shape decodes to nothing.
#pragma once

#include <optional>
#include <vector>

#include "engine/core/value_fwd.hpp"
#include "engine/display/display.hpp"

namespace zen {

/// A group was taken: how many blocks, and each block's centre in content coordinates in
/// the order of the group. Record {blocks_count, positionList = {{x, y}, ...}}.
struct JoinBlocks {
    static constexpr const char* kName = "joinBlocks";
    int count = 0;
    std::vector<eng::Point> positions;

    eng::TablePtr toRecord() const;
    static std::optional<JoinBlocks> fromRecord(const eng::Value& record);
};

/// The board settled after a move and a move is left. Record {blocks_count = 1}.
struct FinishOneMove {
    static constexpr const char* kName = "finish_one_move";

    eng::TablePtr toRecord() const;
    static std::optional<FinishOneMove> fromRecord(const eng::Value& record);
};

/// The board settled and no move is left: how many blocks remain. Record {blocks_count}.
struct NoMoreMove {
    static constexpr const char* kName = "no_more_move";
    int blocksLeft = 0;

    eng::TablePtr toRecord() const;
    static std::optional<NoMoreMove> fromRecord(const eng::Value& record);
};

/// The end-of-board sequence is over. Record {blocks_count = 0}.
struct NoMoreMoveAnimationDone {
    static constexpr const char* kName = "no_more_move_animation_done";

    eng::TablePtr toRecord() const;
    static std::optional<NoMoreMoveAnimationDone> fromRecord(const eng::Value& record);
};

}  // namespace zen
