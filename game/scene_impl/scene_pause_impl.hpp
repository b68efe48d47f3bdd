// The pause overlay's controller: the overlay is all view; its closing button travels to
// the game screen in the overlay's report. Escape or P is Resume.
#pragma once

#include "scene/SceneBase.hpp"
#include "scene_impl/SceneImpl.hpp"

namespace zen {

class SCENE_PAUSE_IMPL : public GroupSceneImpl {
public:
    using GroupSceneImpl::GroupSceneImpl;
    bool key(const std::string& keyName) override {
        return (keyName == "escape" || keyName == "p") && parent.pressControl("btn_resume");
    }
};

}  // namespace zen
