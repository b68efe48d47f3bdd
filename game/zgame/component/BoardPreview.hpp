// Desktop play on the board: the keyboard cursor and the preview of the group that a tap
// would pop. The cursor is a ring around one visible cell that the arrow keys move one
// cell at a time (it stops at the edges); the preview outlines the group under the mouse
// pointer or under the cursor, whichever moved last (a pointer off the board leaves the
// cursor's), and shows its points (5 n^2) above
// it. A lone block, an empty cell or a board that is moving shows no preview. Touches
// never preview: only a mouse pointer's moves (never synthesised from touches) do.
//
// The drawing lives in one group inside the board's view (so it shares the board's clip
// and position) and is kept above the blocks by `update`, which the owner calls once a
// frame.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/display/display.hpp"
#include "model/GridModel.hpp"

namespace zen {

class GridBase;

class BoardPreview {
public:
    static constexpr double kRingWidth = 5;
    static constexpr double kOutlineWidth = 4, kGlowWidth = 12;
    static constexpr const char* kPointsFont = "as_40";

    struct Highlight {
        std::vector<Cell> cells;  ///< in the group's search order
        int64_t points = 0;
        bool operator==(const Highlight&) const = default;
    };

    explicit BoardPreview(GridBase& grid);
    ~BoardPreview();
    BoardPreview(const BoardPreview&) = delete;
    BoardPreview& operator=(const BoardPreview&) = delete;

    // ---- Input -------------------------------------------------------------------------

    /// An arrow key: the first one shows the cursor on the bottom-left block (or the block
    /// nearest that corner) without moving it; later ones move it by (dCol, dRow), staying
    /// on the visible cells. The cursor's preview becomes the one shown.
    void moveCursor(int dCol, int dRow);
    /// The mouse pointer moved to a content point: its preview becomes the one shown.
    void pointerAt(double contentX, double contentY);
    /// A new game or board: the cursor hides and the preview goes.
    void reset();

    /// Once a frame: settles the cursor on the nearest block when its cell emptied after a
    /// move, rebuilds the drawing when what it shows changed, keeps it above the blocks.
    void update();

    // ---- State -------------------------------------------------------------------------

    std::optional<Cell> cursor() const { return cursor_; }
    /// The group shown now, or nothing.
    const std::optional<Highlight>& highlight() const { return shown_; }
    const eng::GroupPtr& view() const { return view_; }

    /// The group a tap at the cell would pop, with its points; nothing for an empty cell
    /// or a lone block.
    static std::optional<Highlight> previewOf(const GridModel& model, const Cell& cell);
    /// The block nearest to `from` (straight-line distance, ties to the lower row, then
    /// the lower column); nothing on an empty board.
    static std::optional<Cell> nearestBlock(const GridModel& model, const Cell& from);

private:
    enum class Source { None, Pointer, Cursor };

    bool boardAtRest() const;
    std::optional<Cell> wantedCell() const;
    void redraw();
    void drawCursor();
    void drawOutline(const Highlight& h);

    GridBase& grid_;
    eng::GroupPtr view_;
    std::optional<Cell> cursor_;
    std::optional<Cell> pointerCell_;
    Source source_ = Source::None;
    bool settle_ = false;  ///< the board moved since the cursor was last settled
    std::optional<Highlight> shown_;
    std::optional<Cell> drawnCursor_;
    bool drawn_ = false;
};

}  // namespace zen
