#include "scene/scene_highscore.hpp"

#include <algorithm>
#include <string>

#include "GameGlobal.hpp"
#include "libs/BitmapString.hpp"
#include "libs/HighScoreTable.hpp"
#include "scene_impl/SceneImpl.hpp"

namespace zen {

namespace {

constexpr const char* kColumns[] = {"rank", "score", "level", "date"};
// Where each column's text is anchored, as a share of the row's width, and its anchor.
constexpr double kColumnAt[] = {0.0, 0.30, 0.45, 1.0};
constexpr double kColumnAnchor[] = {0.0, 1.0, 0.5, 1.0};

std::string cell(int row, int col) { return "txt_row" + std::to_string(row) + "_" + kColumns[col]; }

/// The table's controller: fills the rows as the overlay comes in, lighting the last
/// game's row when it is opened from the game-over screen.
class SCENE_HIGHSCORE_IMPL : public GroupSceneImpl {
public:
    using GroupSceneImpl::GroupSceneImpl;
    void will_show(const eng::SceneEvent& event) override {
        const int lit = event.parent == "SCENE_GAMEOVER" && hasGlobal() ? global().last_table_place : 0;
        static_cast<scene_highscore&>(parent).fill(lit);
    }
    bool key(const std::string& keyName) override {
        return keyName == "escape" && parent.pressControl("btn_close");
    }
};

}  // namespace

scene_highscore::scene_highscore(eng::ScreenManager& screens) : SceneBase("SCENE_HIGHSCORE", screens) {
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
    const double left = panel.left + kSideMargin, width = panel.width() - 2 * kSideMargin;
    for (int r = 1; r <= kRows; ++r) {
        const double y = panel.top + kRowsTop + (r - 1) * kRowHeight;
        for (int c = 0; c < 4; ++c) {
            const Transform at = Transform::point(left + kColumnAt[c] * width, y);
            addText(cell(r, c), text("as_28", ""), at, {Align::Centre}, at, {Align::Centre}, kColumnAnchor[c], 0.5);
        }
    }
    addText("txt_empty", text("as_40", kEmptyText), panel, {Align::Centre}, panel, {Align::Centre});
    addButton("btn_close", "img/close.png", panel, {Align::InsideEnd, 12}, panel, {Align::InsideStart, 12});
}

void scene_highscore::fill(int lit) {
    const HighScoreTable table;
    const auto& rows = table.entries();
    const double width = transformOf("img_layout").width() - 2 * kSideMargin;
    // The widest a column may be: the space up to its neighbour's anchor.
    const double maxWidth[] = {width * 0.10, width * 0.18, width * 0.20, width * 0.42};
    for (int r = 1; r <= kRows; ++r) {
        const bool has = static_cast<size_t>(r) <= rows.size();
        const HighScoreTable::Entry e = has ? rows[static_cast<size_t>(r) - 1] : HighScoreTable::Entry{};
        const std::string values[] = {std::to_string(r) + ".", std::to_string(e.score), "Level " + std::to_string(e.level),
                                      HighScoreTable::formatDate(e.date)};
        for (int c = 0; c < 4; ++c) {
            auto t = getText(cell(r, c));
            t->setText(has ? values[c] : "");
            const auto& view = t->getView();
            view->xScale = view->yScale = 1;
            const double w = view->width();
            if (w > maxWidth[c]) view->xScale = view->yScale = maxWidth[c] / w;
            if (r == lit)
                t->setTintColor(0.85, 0.45, 0.05);
            else
                t->setTintColor(0.30, 0.20, 0.10);
        }
    }
    auto empty = getText("txt_empty");
    empty->setAlpha(rows.empty() ? 1 : 0);
    const auto& ev = empty->getView();
    ev->xScale = ev->yScale = std::min(1.0, (width + kSideMargin) / std::max(1.0, ev->width()));
    empty->setTintColor(0.30, 0.20, 0.10);
}

}  // namespace zen
