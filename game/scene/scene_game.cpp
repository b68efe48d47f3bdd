/*
 * Lays out the play screen's heads-up display as a chain of placements and slides it in. The score
 * board hangs from the top of the screen, the level badge from the board, and the best and target
 * plates from the badge, so moving one shifts whatever hangs on it. The number texts and praise
 * images are built with alpha 0 and stay unseen until it is raised. startTween reads the places
 * buildControls recorded, so it must run after it.
 */
#include "scene/scene_game.hpp"

#include "libs/BitmapString.hpp"
#include "libs/devinfo.hpp"

namespace zen {

namespace {
constexpr const char* kAtlas = "sheet_game";
}

scene_game::scene_game(eng::ScreenManager& screens) : SceneBase("SCENE_GAME", screens) {
    // Every release (the pause button) goes to the controller.
    setEntranceControls({"img_score_bkg", "img_level", "img_b_best", "img_b_target", "btn_pause"});
}

std::shared_ptr<SceneImpl> scene_game::makeImpl() { return makeSceneGameImpl(*this); }

void scene_game::buildControls() {
    const Transform& screen = transform;
    auto text = [](const char* font, bool updateable, const char* initial) {
        return std::make_shared<BitmapString>(
            BitmapStringOptions{.font_name = font, .text = initial, .updateable = updateable});
    };
    // Call it after the add: get throws std::out_of_range for a name not stored yet.
    auto transparent = [this](const std::string& name) { get(name)->alpha = 0; };

    addFrameImage("img_score_bkg", kAtlas, "score_board", screen, {Align::Centre}, screen, {Align::InsideStart, 0});
    const Transform& board = transformOf("img_score_bkg");
    addText("txt_score", text("as_60", true, "0"), board, {Align::Centre}, board, {Align::Centre});
    transparent("txt_score");
    // Added after txt_score, so it is drawn over the number on the same centre.
    addFrameImage("img_b_bongbutton", kAtlas, "b_bongbutton", board, {Align::Centre}, board, {Align::Centre});
    transparent("img_b_bongbutton");

    // A negative margin overlaps: the badge's top edge lies 15 px above the board's bottom edge.
    addFrameImage("img_level", kAtlas, "level", board, {Align::Centre}, board, {Align::AfterEnd, -15});
    const Transform& level = transformOf("img_level");
    addText("txt_level", text("as_50", false, "0"), level, {Align::Centre}, level, {Align::Centre, 15});
    transparent("txt_level");

    addFrameImage("img_b_best", kAtlas, "layout_target", level, {Align::BeforeStart, -17}, level,
                  {Align::Centre, 3}, /*mirrored=*/true);
    const Transform& best = transformOf("img_b_best");
    addText("txt_best", text("as_28", false, "0"), best, {Align::Centre}, best, {Align::Centre, 5});
    transparent("txt_best");

    addFrameImage("img_b_target", kAtlas, "layout_target", level, {Align::AfterEnd, -17}, level, {Align::Centre, 3});
    const Transform& target = transformOf("img_b_target");
    addText("txt_target", text("as_28", false, "0"), target, {Align::Centre}, target, {Align::Centre, 5});
    transparent("txt_target");

    addButton("btn_pause", "img/button/btn_pause.png", screen, {Align::InsideEnd, 50}, screen,
              {Align::InsideStart, 0});

    // The frame name also makes the control's name, so "good" is stored as img_good.
    for (const char* praise : {"good", "cool", "great", "perfect", "stageclear"}) {
        const std::string name = std::string("img_") + praise;
        addFrameImage(name, kAtlas, praise, screen, {Align::Centre}, screen, {Align::Centre});
        transparent(name);
    }
    addText("txt_no_more_move", text("as_50", false, ""), screen, {Align::Centre}, screen, {Align::Centre});
    transparent("txt_no_more_move");
}

void scene_game::startTween() {
    const double minY = metrics().MINY;
    const double boardH = transformOf("img_score_bkg").height();
    const double pauseH = transformOf("btn_pause").height();
    // The y values are centres: a board 100 px high starts at minY - 100 with its lower edge at
    // minY - 50, wholly above the visible area.
    entranceFrom("img_score_bkg", {.y = minY - boardH, .time = 500, .transition = "outBack"});
    for (const char* name : {"img_level", "img_b_best", "img_b_target"})
        entranceFrom(name, {.y = homeOf(name).y - 150, .time = 500, .transition = "outBack"});
    entranceFrom("btn_pause", {.y = minY - pauseH, .time = 500, .transition = "linear"});
}

}  // namespace zen
