/*
 * Ties each screen name to a factory for its view, so that the manager can make a screen from its
 * name alone.
 */
#include "scene/screens.hpp"

#include "scene/scene_game.hpp"
#include "scene/scene_gameover.hpp"
#include "scene/scene_highscore.hpp"
#include "scene/scene_menu.hpp"
#include "scene/scene_online.hpp"
#include "scene/scene_pause.hpp"
#include "scene/scene_setting.hpp"

namespace zen {

namespace {
// The factory keeps a bare pointer to the manager and owns nothing, so it may run only while the
// manager lives. Each call makes a new view.
template <class View>
void add(eng::ScreenManager& screens, const char* name) {
    eng::ScreenManager* manager = &screens;
    screens.registerScene(name, [manager] { return std::make_shared<View>(*manager); });
}
}  // namespace

void registerScreens(eng::ScreenManager& screens) {
    add<scene_menu>(screens, "SCENE_MENU");
    add<scene_game>(screens, "SCENE_GAME");
    add<scene_pause>(screens, "SCENE_PAUSE");
    add<scene_setting>(screens, "SCENE_SETTING");
    add<scene_gameover>(screens, "SCENE_GAMEOVER");
    add<scene_highscore>(screens, "SCENE_HIGHSCORE");
    add<scene_name>(screens, "SCENE_NAME");
    add<scene_boards>(screens, "SCENE_BOARDS");
}

}  // namespace zen
