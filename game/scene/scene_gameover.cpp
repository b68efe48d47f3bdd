/*
 * Lays out the end-of-game panel and wires its buttons. The title image is the reference for the
 * text rows: labels start at its left edge, numbers end at its right edge, and each number is
 * centred vertically on its label. Replay, home and the leaderboard act through the dispatch
 * table, the high-score line through a touch listener of its own, and the remaining button through
 * the controller from makeImpl.
 */
#include "scene/scene_gameover.hpp"

#include "GameGlobal.hpp"
#include "SceneTransition.hpp"
#include "engine/core/log.hpp"
#include "libs/BitmapString.hpp"
#include "libs/GameCenter.hpp"
#include "libs/gui/GetMenuSpaceSize.hpp"
#include "scene_impl/scene_gameover_impl.hpp"

namespace zen {

// The actions call global() when a button is pressed, not when the screen is constructed. Each key
// must equal the name given to addButton, because that name is the button's id.
scene_gameover::scene_gameover(eng::ScreenManager& screens) : SceneBase("SCENE_GAMEOVER", screens) {
    // btn_fb_gameover goes to the controller.
    dispatch_table = {
        {"btn_replay", [] { global().goTo(NavEvent::Play); }},
        {"btn_home_gameover", [] { global().goTo(NavEvent::Start); }},
        {"btn_highscore_gameover",
         [] {
             if (global().gamecenter) global().gamecenter->showLeaderboard();
             else eng::log::warn("SCENE_GAMEOVER: no leaderboard service");
         }},
    };
}

std::shared_ptr<SceneImpl> scene_gameover::makeImpl() { return std::make_shared<SCENE_GAMEOVER_IMPL>(*this); }

void scene_gameover::buildControls() {
    const Transform& screen = transform;
    // Must come first: it stores img_layout and img_gameover, which the lookups below need, and it
    // puts the panel beneath the controls added later.
    addPanel("img_gameover", "title_gameover");
    const Transform& panel = transformOf("img_layout");
    const Transform& title = transformOf("img_gameover");

    auto text = [](const char* initial, bool updateable) {
        return std::make_shared<BitmapString>(
            BitmapStringOptions{.font_name = "as_40", .text = initial, .updateable = updateable});
    };
    // Labels from the title's left edge, one line every 70 px below it.
    addText("lbl_score", text("Score", false), title, {Align::InsideStart, 0}, title, {Align::AfterEnd, 50});
    addText("lbl_best", text("Best", false), title, {Align::InsideStart, 0}, title, {Align::AfterEnd, 120});
    addText("lbl_level", text("Highest Level", false), title, {Align::InsideStart, 0}, title,
            {Align::AfterEnd, 190});
    // The numbers keep their right edge on the title's right edge as they grow.
    addText("txt_score", text("0", true), title, {Align::InsideEnd, 0}, transformOf("lbl_score"), {Align::Centre}, 1,
            0.5);
    addText("txt_best", text("0", false), title, {Align::InsideEnd, 0}, transformOf("lbl_best"), {Align::Centre}, 1,
            0.5);
    addText("txt_level", text("1", true), title, {Align::InsideEnd, 0}, transformOf("lbl_level"), {Align::Centre}, 1,
            0.5);

    // Whether the game entered the high-score table; a tap on it opens the table.
    addText("txt_table",
            std::make_shared<BitmapString>(BitmapStringOptions{.font_name = "as_28", .text = ""}), title,
            {Align::Centre}, title, {Align::AfterEnd, 8});
    // Phases other than Ended do nothing, so one tap navigates once, when it ends.
    getText("txt_table")->getView()->setTouchListener([](const eng::TouchEvent& ev) {
        if (ev.phase == eng::TouchEvent::Phase::Ended) global().goTo(NavEvent::Highscore);
        return true;
    });
    addButton("btn_home_gameover", "img/button/btn_home_gameover.png", screen, {Align::InsideStart, 50}, screen,
              {Align::InsideStart, 0});
    addButton("btn_replay", "img/button/btn_replay.png", panel, {Align::Centre}, panel, {Align::AfterEnd, 30});

    // Two buttons of 106 px leave 652 - 212 = 440 px of the row for the margins and the gap, with
    // equal weights on the outer sides. row.start then serves as the margin before the first
    // button and row.gap as the space between the two. Images of another width need
    // kRowButtonWidth changed as well, or the row goes off balance.
    const MenuSpace row =
        GetMenuSpaceSize(kRowTotal, {kRowButtonWidth, kRowButtonWidth}, kRowOuterWeight, kRowOuterWeight);
    addButton("btn_highscore_gameover", "img/button/btn_highscore_gameover.png", panel,
              {Align::InsideStart, row.start}, panel, {Align::InsideEnd, 50});
    const Transform& highscore = transformOf("btn_highscore_gameover");
    addButton("btn_fb_gameover", "img/button/btn_fb_gameover.png", highscore, {Align::AfterEnd, row.gap}, highscore,
              {Align::Centre});
}

}  // namespace zen
