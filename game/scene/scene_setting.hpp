// The settings screen: the music and sound switches and the way back to the menu, on the
// shared panel. The switches keep their own state in the settings store and play no click
// sound.
#pragma once

#include <memory>

#include "scene/SceneBase.hpp"

namespace zen {

class scene_setting : public SceneBase {
public:
    explicit scene_setting(eng::ScreenManager& screens);

protected:
    std::shared_ptr<SceneImpl> makeImpl() override;
    void buildControls() override;
};

}  // namespace zen
