// Registers the five screens with the screen manager under their screen names.
#pragma once

#include "engine/scene/screen_manager.hpp"

namespace zen {

/// "SCENE_MENU", "SCENE_GAME", "SCENE_PAUSE", "SCENE_SETTING" and "SCENE_GAMEOVER"; each
/// view is made the first time its screen is shown. The manager must outlive its screens.
void registerScreens(eng::ScreenManager& screens);

}  // namespace zen
