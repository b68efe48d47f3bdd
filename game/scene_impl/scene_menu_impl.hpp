// The main menu's controller: the menu's behaviour lies in its view; as the menu shows,
// the rate button shows only where the game has a page to be rated on.
#pragma once

#include "scene_impl/SceneImpl.hpp"

namespace zen {

class SCENE_MENU_IMPL : public GroupSceneImpl {
public:
    using GroupSceneImpl::GroupSceneImpl;
    void will_show(const eng::SceneEvent& event) override;
};

}  // namespace zen
