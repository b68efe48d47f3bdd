// The pause overlay's controller: the overlay is all view; its closing button travels to
// the game screen in the overlay's report.
#pragma once

#include "scene_impl/SceneImpl.hpp"

namespace zen {

class SCENE_PAUSE_IMPL : public GroupSceneImpl {
public:
    using GroupSceneImpl::GroupSceneImpl;
};

}  // namespace zen
