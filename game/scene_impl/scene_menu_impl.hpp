// The main menu's controller: all the menu's behaviour lies in its view.
#pragma once

#include "scene_impl/SceneImpl.hpp"

namespace zen {

class SCENE_MENU_IMPL : public GroupSceneImpl {
public:
    using GroupSceneImpl::GroupSceneImpl;
};

}  // namespace zen
