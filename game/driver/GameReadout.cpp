/*
 * Copies the state of the game in progress into engine values, and from those into JSON. The
 * constructor settles once whether there is a game to read; the accessors then answer nil or
 * nothing when the game or the part they need is missing, so callers need no checks beforehand.
 * The controller is borrowed and built() is not asked again, so a readout must not be kept beyond
 * the controller's life; describeState makes a new one for each call.
 */
#include "driver/GameReadout.hpp"

#include "engine/core/value.hpp"
#include "engine/scene/screen_manager.hpp"
#include "engine/core/json_value.hpp"
#include "scene/SceneBase.hpp"
#include "scene_impl/scene_game_impl.hpp"
#include "zgame/component/BoardPreview.hpp"

namespace zen {

namespace {

// A failure at any step ends in null: no manager, no SCENE_GAME screen, or a view or controller of
// another class, since dynamic_cast passes null on.
const SCENE_GAME_IMPL* controllerOf(const eng::ScreenManager* screens) {
    if (!screens) return nullptr;
    const auto* view = dynamic_cast<const SceneBase*>(screens->get("SCENE_GAME").get());
    return view ? dynamic_cast<const SCENE_GAME_IMPL*>(view->impl()) : nullptr;
}

// A machine's state as the driver shows it; "none" before its first input.
template <class State>
std::string stateText(const std::optional<State>& state) {
    return state ? toText(*state) : "none";
}

}  // namespace

GameReadout::GameReadout(const eng::ScreenManager* screens) : GameReadout(controllerOf(screens)) {}

GameReadout::GameReadout(const SCENE_GAME_IMPL* controller)
    : game_(controller && controller->built() ? controller : nullptr) {}

eng::Value GameReadout::grid() const {
    if (!game_ || !game_->grid) return {};
    const Grid& grid = *game_->grid;
    auto matrix = eng::Table::make();
    // The matrix is a list of columns, not of rows: the outer position is the column and the inner
    // one the place within it.
    for (const std::vector<int>& column : grid.typeMatrix()) {
        auto col = eng::Table::make();
        for (int type : column) col->push(type);
        matrix->push(col);
    }
    auto blocks = eng::Table::make();
    for (const GridBase::BlockView& b : grid.blockViews())
        blocks->push(eng::Table::record({{"col", b.col},
                                         {"row", b.row},
                                         {"type", b.type},
                                         {"state", stateText(b.state)},
                                         {"x", b.x},
                                         {"y", b.y},
                                         {"alpha", b.alpha},
                                         {"rotation", b.rotation}}));
    // Converting the view's local (0, 0) gives where the board sits in content coordinates, rather
    // than its offset within its parent.
    const eng::Point origin = grid.getView()->localToContent(0, 0);
    return eng::Table::record({{"state", stateText(grid.getState())},
                               {"matrix", matrix},
                               {"x", origin.x},
                               {"y", origin.y},
                               {"alpha", grid.getView()->alpha},
                               {"blocks", blocks},
                               {"animate_block_type", grid.animate_block_type}});
}

eng::Value GameReadout::game() const {
    // Score and level come from two separate systems. If either is missing the whole record is
    // nil, so a reader does not meet a partly filled one.
    if (!game_ || !game_->score_system || !game_->level_system) return {};
    const SCENE_GAME_IMPL& g = *game_;
    return eng::Table::record({{"score", g.score_system->getScore()},
                               {"best", g.score_system->getBestScore()},
                               {"level", g.level_system->getScore()},
                               {"saved_score", g.saved_score},
                               {"saved_level", g.saved_level},
                               {"target_score", g.target_score},
                               {"stage_clear", g.stage_clear},
                               {"show_count", g.show_count}});
}

eng::Value GameReadout::cursor() const {
    // No game, no preview and a preview without a cursor all collapse into the same empty
    // optional, which is reported as nil.
    const std::optional<Cell> c = game_ && game_->preview ? game_->preview->cursor() : std::nullopt;
    if (!c) return {};
    return eng::Table::record({{"col", c->col}, {"row", c->row}});
}

eng::Value GameReadout::highlight() const {
    if (!game_ || !game_->preview || !game_->preview->highlight()) return {};
    const auto& h = *game_->preview->highlight();
    auto cells = eng::Table::make();
    for (const Cell& c : h.cells) cells->push(eng::Table::record({{"col", c.col}, {"row", c.row}}));
    return eng::Table::record({{"cells", cells}, {"points", h.points}});
}

std::optional<eng::Point> GameReadout::cellPoint(int col, int row) const {
    // Only the presence of a game is tested here; whether the cell lies on the board is left to
    // the controller.
    return game_ ? game_->cellPoint(col, row) : std::nullopt;
}

driver::Json GameReadout::toJson(const eng::Value& v) {
    // When the conversion throws, the whole value passed in is replaced by one string beginning
    // "unrepresentable: ", not just the field that caused it.
    try {
        return driver::Json(eng::toOrderedJson(v));
    } catch (const eng::JsonValueError& e) {
        return driver::Json(std::string("unrepresentable: ") + e.what());
    }
}

driver::Json GameReadout::boardJson(const eng::Value& board) {
    // This may be a string if the conversion failed, hence the is_object test before the lookup
    // below. For a board with no blocks, "blocks" arrives as {} and leaves as [].
    driver::Json grid = toJson(board);
    // An empty table reads as an object; the block list stays a list.
    if (grid.is_object() && grid.contains("blocks") && grid["blocks"].empty()) grid["blocks"] = driver::Json::array();
    return grid;
}

}  // namespace zen
