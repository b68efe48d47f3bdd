/*
 * Builds the pause panel and stacks its buttons upwards from the panel's lower end. A release
 * reaches the dispatch table, which only hides the overlay, so resuming, restarting or leaving is
 * decided by the screen beneath.
 */
#include "scene/scene_pause.hpp"

#include "scene_impl/scene_pause_impl.hpp"

namespace zen {

scene_pause::scene_pause(eng::ScreenManager& screens) : SceneBase("SCENE_PAUSE", screens) {
    // All three slide the overlay out to the left; the choice travels in the report.
    for (const char* id : {"btn_resume", "btn_newgame", "btn_menu"})
        dispatch_table[id] = [this] { this->screens().hideOverlay(kCloseSlideMs); };
}

std::shared_ptr<SceneImpl> scene_pause::makeImpl() { return std::make_shared<SCENE_PAUSE_IMPL>(*this); }

void scene_pause::buildControls() {
    addPanel("img_pause", "title_pause");
    const Transform& panel = transformOf("img_layout");
    addButton("btn_menu", "img/button/btn_menu.png", panel, {Align::Centre}, panel, {Align::InsideEnd, 50});
    // Each button is placed 20 px from the one added before it, so the order of these calls fixes
    // the stack.
    const Transform& menu = transformOf("btn_menu");
    addButton("btn_newgame", "img/button/btn_newgame.png", menu, {Align::Centre}, menu, {Align::BeforeStart, 20});
    const Transform& newgame = transformOf("btn_newgame");
    addButton("btn_resume", "img/button/btn_resume.png", newgame, {Align::Centre}, newgame,
              {Align::BeforeStart, 20});
}

}  // namespace zen
