/*
 * Shows the stored best games as an overlay, one game a row. buildControls creates the panel and
 * empty cells once; at each showing the controller picks the row to light and calls fill, which
 * writes the texts into those cells. Both use kTable, so the cell names and columns agree. The
 * button and the escape key close the overlay by the same dispatch entry.
 */
#include "scene/scene_highscore.hpp"

#include <algorithm>
#include <string>

#include "GameGlobal.hpp"
#include "libs/BitmapString.hpp"
#include "libs/HighScoreTable.hpp"
#include "scene/panel_rows.hpp"
#include "scene_impl/SceneImpl.hpp"

namespace zen {

namespace {

// Each column's anchor as a share of the row's width, its text's anchor, and the widest its
// text may be: the space up to its neighbour's anchor.
constexpr RowColumn kColumns[] = {
    {"rank", 0.0, 0.0, 0.10}, {"score", 0.30, 1.0, 0.18}, {"level", 0.45, 0.5, 0.20}, {"date", 1.0, 1.0, 0.42}};
constexpr PanelRows kTable{kColumns, scene_highscore::kRows, scene_highscore::kRowsTop, scene_highscore::kRowHeight,
                           scene_highscore::kSideMargin};

/// The table's controller: fills the rows as the overlay comes in, lighting the last
/// game's row when it is opened from the game-over screen.
class SCENE_HIGHSCORE_IMPL : public GroupSceneImpl {
public:
    using GroupSceneImpl::GroupSceneImpl;
    void will_show(const eng::SceneEvent& event) override {
        // Rows count from 1, so the 0 passed when the table is opened from elsewhere lights none.
        const int lit = event.parent == "SCENE_GAMEOVER" && hasGlobal() ? global().last_table_place : 0;
        static_cast<scene_highscore&>(parent).fill(lit);
    }
    // Pressing the button rather than hiding the overlay here gives the key the click sound too.
    // Other keys return false and are left to the screen's own handling.
    bool key(const std::string& keyName) override {
        return keyName == "escape" && parent.pressControl("btn_close");
    }
};

}  // namespace

scene_highscore::scene_highscore(eng::ScreenManager& screens) : SceneBase("SCENE_HIGHSCORE", screens) {
    // The constructor's parameter hides the accessor of the same name, hence this->.
    dispatch_table["btn_close"] = [this] { this->screens().hideOverlay(kCloseSlideMs); };
}

std::shared_ptr<SceneImpl> scene_highscore::makeImpl() { return std::make_shared<SCENE_HIGHSCORE_IMPL>(*this); }

void scene_highscore::buildControls() {
    addFrameImage("img_layout", "sheet_common", "layout", transform, {Align::Centre}, transform, {Align::Centre});
    const Transform& panel = transformOf("img_layout");
    auto text = [](const char* font, const char* initial) {
        return std::make_shared<BitmapString>(BitmapStringOptions{.font_name = font, .text = initial});
    };
    addText("lbl_title", text("as_50", "High Scores"), panel, {Align::Centre}, panel, {Align::InsideStart, 50});
    getText("lbl_title")->setTintColor(0.45, 0.28, 0.08);
    // The reference has no size, so centring on it puts the text's own anchor at the cell's point
    // whatever is written there later.
    kTable.eachCell(panel, [&](const std::string& name, const Transform& at, double anchor) {
        addText(name, text("as_28", ""), at, {Align::Centre}, at, {Align::Centre}, anchor, 0.5);
    });
    addText("txt_empty", text("as_40", kEmptyText), panel, {Align::Centre}, panel, {Align::Centre});
    addButton("btn_close", "img/close.png", panel, {Align::InsideEnd, 12}, panel, {Align::InsideStart, 12});
}

void scene_highscore::fill(int lit) {
    const HighScoreTable table;
    const auto& rows = table.entries();
    const Transform& panel = transformOf("img_layout");
    for (int r = 1; r <= kRows; ++r) {
        const bool has = static_cast<size_t>(r) <= rows.size();
        // A place without a game gets a blank entry only so that the values below can be built;
        // fill is then given an empty span, which clears the row.
        const HighScoreTable::Entry e = has ? rows[static_cast<size_t>(r) - 1] : HighScoreTable::Entry{};
        const std::string values[] = {std::to_string(r) + ".", std::to_string(e.score), "Level " + std::to_string(e.level),
                                      HighScoreTable::formatDate(e.date)};
        kTable.fill(*this, panel, r, has ? std::span<const std::string>(values) : std::span<const std::string>(), r == lit);
    }
    auto empty = getText("txt_empty");
    empty->setAlpha(rows.empty() ? 1 : 0);
    const auto& ev = empty->getView();
    // The message may be one side margin wider than the rows: the panel's width less 70.
    const double width = panel.width() - 2 * kSideMargin;
    ev->xScale = ev->yScale = std::min(1.0, (width + kSideMargin) / std::max(1.0, ev->width()));
    tint(empty, false);
}

}  // namespace zen
