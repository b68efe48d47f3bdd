// The main menu's controller: the menu's behaviour lies in its view; as the menu shows,
// the view fits its rate button (scene_menu::fitRateButton).
#pragma once

#include "scene_impl/SceneImpl.hpp"

namespace zen {

class SCENE_MENU_IMPL : public GroupSceneImpl {
public:
    using GroupSceneImpl::GroupSceneImpl;
    void will_show(const eng::SceneEvent& event) override;
};

}  // namespace zen
