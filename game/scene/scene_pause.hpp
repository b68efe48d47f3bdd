// The pause overlay: resume, new game and back to the menu on the shared panel, laid over
// the game screen. Each of its buttons only closes it; the game screen learns which one
// from the overlay's report.
#pragma once

#include <memory>

#include "scene/SceneBase.hpp"

namespace zen {

class scene_pause : public SceneBase {
public:
    static constexpr double kCloseSlideMs = 1000;

    explicit scene_pause(eng::ScreenManager& screens);

protected:
    std::shared_ptr<SceneImpl> makeImpl() override;
    void buildControls() override;
};

}  // namespace zen
