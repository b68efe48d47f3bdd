// The settings screen's controller: the switches and the way back live in the view.
#pragma once

#include "scene_impl/SceneImpl.hpp"

namespace zen {

class SCENE_SETTING_IMPL : public GroupSceneImpl {
public:
    using GroupSceneImpl::GroupSceneImpl;
};

}  // namespace zen
