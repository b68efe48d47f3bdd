/*
 * Lays out the settings panel with its title, a menu button and the two switches. The constructor
 * puts the menu button's action in the dispatch table, makeImpl supplies the controller, and
 * buildControls places each control relative to the panel.
 */
#include "scene/scene_setting.hpp"

#include "GameGlobal.hpp"
#include "SceneTransition.hpp"
#include "engine/core/value.hpp"
#include "libs/gui/ButtonOnOff.hpp"
#include "scene_impl/scene_setting_impl.hpp"

namespace zen {

scene_setting::scene_setting(eng::ScreenManager& screens) : SceneBase("SCENE_SETTING", screens) {
    dispatch_table["btn_menu"] = [] { global().goTo(NavEvent::Start); };
}

std::shared_ptr<SceneImpl> scene_setting::makeImpl() { return std::make_shared<SCENE_SETTING_IMPL>(*this); }

void scene_setting::buildControls() {
    addPanel("img_setting", "title_setting");
    const Transform& panel = transformOf("img_layout");
    addButton("btn_menu", "img/button/btn_menu.png", panel, {Align::Centre}, panel, {Align::InsideEnd, 50});

    // The switches sit either side of the panel's centre line, 50 px from it.
    const Transform centreLine = Transform::point(panel.cx, panel.cy);
    auto toggle = [](const char* file, const char* key) {
        return std::make_shared<ButtonOnOff>(eng::Table::record({{"defaultFile", file}, {"setting_key", key}}));
    };
    // A point has no width, so both offsets count from the panel's middle: with cx at 320, one
    // switch begins 50 px past it and the other ends 50 px before it.
    addWidget("btn_sound", toggle("img/button/sound_on.png", "sound"), centreLine, {Align::AfterEnd, 50}, panel,
              {Align::Centre});
    addWidget("btn_music", toggle("img/button/music_on.png", "music"), centreLine, {Align::BeforeStart, 50}, panel,
              {Align::Centre});
}

}  // namespace zen
