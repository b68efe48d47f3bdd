/*
 * Keeps two candidate cells, one from the keyboard cursor and one from the mouse pointer, and
 * draws what a tap on the current one would remove. The input methods store cells and note which
 * source spoke last; the drawing waits for update. There the cursor is settled, previewOf works
 * out the group, and the result is compared with what was last drawn, so an unchanged picture is
 * not rebuilt. The grid is held by reference and must be alive whenever a method that reads it is
 * called.
 */
#include "zgame/component/BoardPreview.hpp"

#include <algorithm>
#include <string>

#include "zgame/component/GridBase.hpp"

namespace zen {

namespace {

using C = GridConfig;

// The ring and the outline in the board's warm cream, the glow a softer gold.
constexpr eng::Color kRingColour{1.0f, 0.96f, 0.80f, 1.0f};
constexpr eng::Color kOutlineColour{1.0f, 0.98f, 0.88f, 1.0f};
constexpr eng::Color kGlowColour{1.0f, 0.85f, 0.45f, 0.45f};
constexpr eng::Color kClear{0, 0, 0, 0};

// Anchoring at the top-left corner makes x and y the bar's corner, which the edge arithmetic in
// drawOutline counts on.
std::shared_ptr<eng::RectShape> bar(double x, double y, double w, double h, const eng::Color& colour) {
    auto r = eng::RectShape::create(w, h);
    r->anchorX = r->anchorY = 0;
    r->setPosition(x, y);
    r->fill = colour;
    return r;
}

}  // namespace

BoardPreview::BoardPreview(GridBase& grid) : grid_(grid), view_(eng::Group::create()) {
    view_->name = "board_preview";
    if (const auto& board = grid_.getView()) board->insert(view_);
}

// The group may sit in the board's view, so it is taken out here; otherwise the drawing would stay
// on the board.
BoardPreview::~BoardPreview() { view_->removeSelf(); }

void BoardPreview::moveCursor(int dCol, int dRow) {
    if (!cursor_) {
        const Cell corner{1, C::lastVisibleRow};
        cursor_ = nearestBlock(grid_.model(), corner).value_or(corner);
    } else {
        // A press against an edge keeps the cell but still makes the cursor the current source,
        // taking the preview back from the pointer.
        cursor_->col = std::clamp(cursor_->col + dCol, 1, C::columns);
        cursor_->row = std::clamp(cursor_->row + dRow, C::firstVisibleRow, C::lastVisibleRow);
    }
    source_ = Source::Cursor;
}

void BoardPreview::pointerAt(double contentX, double contentY) {
    const auto& board = grid_.getView();
    if (!board) return;
    const eng::Point p = board->contentToLocal(contentX, contentY);
    // A cell in the hidden rows counts as off the board. The pointer remains the current source
    // even then, and wantedCell falls back to the cursor.
    pointerCell_ = GridModel::cellForPosition(p.x, p.y);
    if (pointerCell_ && !GridModel::isVisible(pointerCell_->col, pointerCell_->row)) pointerCell_.reset();
    source_ = Source::Pointer;
}

void BoardPreview::reset() {
    cursor_.reset();
    pointerCell_.reset();
    source_ = Source::None;
    settle_ = false;
}

bool BoardPreview::boardAtRest() const { return grid_.getState() == GridState::Default; }

std::optional<Cell> BoardPreview::wantedCell() const {
    switch (source_) {
        // A pointer off the board leaves the cursor's preview, if there is a cursor.
        case Source::Pointer: return pointerCell_ ? pointerCell_ : cursor_;
        case Source::Cursor: return cursor_;
        case Source::None: break;
    }
    return std::nullopt;
}

void BoardPreview::update() {
    const bool rest = boardAtRest();
    // Remembered until a resting frame with a cursor, because a cell may be empty just for a
    // moment while blocks move.
    if (!rest) settle_ = true;
    if (rest && settle_ && cursor_) {
        if (grid_.model().typeAt(cursor_->col, cursor_->row) == 0)
            if (auto near = nearestBlock(grid_.model(), *cursor_)) cursor_ = near;
        settle_ = false;
    }
    std::optional<Highlight> want;
    // While the board moves, want stays empty, so the outline goes but the cursor ring remains.
    if (rest)
        if (auto cell = wantedCell()) want = previewOf(grid_.model(), *cell);
    // The cursor is compared on its own because it can move within one group without changing the
    // highlight; drawn_ forces the first drawing.
    if (!drawn_ || want != shown_ || drawnCursor_ != cursor_) {
        shown_ = std::move(want);
        redraw();
    }
    // The board inserts new blocks and raises those of a path above this group, so its place is
    // checked on every update.
    if (const auto& board = grid_.getView())
        if (board->numChildren() == 0 || board->children().back() != view_) board->toFront(view_.get());
}

std::optional<BoardPreview::Highlight> BoardPreview::previewOf(const GridModel& model, const Cell& cell) {
    if (!GridModel::isVisible(cell.col, cell.row)) return std::nullopt;
    const Group g = model.findGroup(cell.col, cell.row);
    if (!g.removable()) return std::nullopt;
    Highlight h;
    for (const BlockInfo& b : g.blocks) h.cells.push_back({b.col, b.row});
    const auto n = static_cast<int64_t>(g.size());
    // Three blocks give 5 * 3 * 3 = 45 points; the count is widened to 64 bits before it is
    // multiplied.
    h.points = 5 * n * n;
    return h;
}

std::optional<Cell> BoardPreview::nearestBlock(const GridModel& model, const Cell& from) {
    std::optional<Cell> best;
    int bestD = 0;
    for (int row = C::firstVisibleRow; row <= C::lastVisibleRow; ++row)
        for (int col = 1; col <= C::columns; ++col) {
            if (model.typeAt(col, row) == 0) continue;
            const int d = (col - from.col) * (col - from.col) + (row - from.row) * (row - from.row);
            // Strictly less keeps the first find of a tie: from (1, 20), blocks at (1, 19) and (2,
            // 20) are both at distance 1, and (1, 19) wins because row 19 is scanned first.
            if (!best || d < bestD) {
                best = Cell{col, row};
                bestD = d;
            }
        }
    return best;
}

void BoardPreview::redraw() {
    while (view_->numChildren() > 0) view_->child(view_->numChildren() - 1)->removeSelf();
    if (shown_) drawOutline(*shown_);
    if (cursor_) drawCursor();
    drawnCursor_ = cursor_;
    drawn_ = true;
}

void BoardPreview::drawCursor() {
    const CellOrigin o = GridModel::positionForCell(cursor_->col, cursor_->row);
    // For a ring 5 wide the inset is 3.5, so the shape is 7 smaller than the cell in both
    // directions.
    const double inset = kRingWidth / 2 + 1;
    auto ring = eng::RectShape::create(C::blockWidth - 2 * inset, C::blockHeight - 2 * inset, 10);
    ring->name = "board_cursor";
    ring->anchorX = ring->anchorY = 0;
    ring->setPosition(o.x + inset, o.y + inset);
    ring->fill = kClear;
    ring->stroke = kRingColour;
    ring->strokeWidth = kRingWidth;
    view_->insert(ring);
}

void BoardPreview::drawOutline(const Highlight& h) {
    auto member = [&](int col, int row) {
        return std::any_of(h.cells.begin(), h.cells.end(), [&](const Cell& c) { return c.col == col && c.row == row; });
    };
    auto outline = eng::Group::create();
    outline->name = "board_highlight";
    // Every edge of a member cell that borders a non-member is part of the outline: a soft
    // wide glow first, the thin bright line on top.
    for (const auto& [width, colour] : {std::pair{kGlowWidth, kGlowColour}, std::pair{kOutlineWidth, kOutlineColour}}) {
        const double half = width / 2;
        for (const Cell& c : h.cells) {
            const CellOrigin o = GridModel::positionForCell(c.col, c.row);
            const double x = o.x, y = o.y, w = C::blockWidth, hgt = C::blockHeight;
            // Bars are centred on the cell's edge and run half a width past both ends, which
            // closes the corners: at width 4 the left bar covers x - 2 to x + 2 and y - 2 to y +
            // hgt + 2.
            if (!member(c.col - 1, c.row)) outline->insert(bar(x - half, y - half, width, hgt + width, colour));
            if (!member(c.col + 1, c.row)) outline->insert(bar(x + w - half, y - half, width, hgt + width, colour));
            if (!member(c.col, c.row - 1)) outline->insert(bar(x - half, y - half, w + width, width, colour));
            if (!member(c.col, c.row + 1)) outline->insert(bar(x - half, y + hgt - half, w + width, width, colour));
        }
    }
    // The points above the group's topmost cell (below it when that is the top row).
    const auto top = std::min_element(h.cells.begin(), h.cells.end(),
                                      [](const Cell& a, const Cell& b) { return a.row < b.row || (a.row == b.row && a.col < b.col); });
    // Reading top needs at least one cell, which holds because previewOf returns a highlight just
    // for a removable group.
    const CellOrigin o = GridModel::positionForCell(top->col, top->row);
    auto label = eng::Text::create("+" + std::to_string(h.points), kPointsFont, 0);
    label->name = "board_highlight_points";
    const double above = o.y - label->height() / 2 - 4;
    const double minY = GridModel::positionForCell(1, C::firstVisibleRow).y + label->height() / 2;
    // The clamp keeps the text within the columns; std::clamp requires that the label be no wider
    // than they are.
    label->setPosition(std::clamp(o.x + C::blockWidth / 2.0, label->width() / 2, C::columns * C::blockWidth - label->width() / 2),
                       above < minY ? o.y + C::blockHeight + label->height() / 2 : above);
    outline->insert(label);
    view_->insert(outline);
}

}  // namespace zen
