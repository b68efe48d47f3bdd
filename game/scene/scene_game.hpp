// The game screen's view: the heads-up display around the board. The board itself lives in
// the controller's group beneath these controls; the controller (the game flow) decides what
// the controls show and runs the display's entrance itself.
#pragma once

#include <memory>

#include "scene/SceneBase.hpp"

namespace zen {

class scene_game : public SceneBase {
public:
    explicit scene_game(eng::ScreenManager& screens);

    /// The score board drops in from above the visible area, the level and the two plates
    /// from 150 px above their places (500 ms, outBack), the pause button from above the
    /// visible area (500 ms, linear).
    void startTween() override;

protected:
    std::shared_ptr<SceneImpl> makeImpl() override;
    void buildControls() override;
};

}  // namespace zen
