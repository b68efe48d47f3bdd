// The game-over screen: the game's score, the best score and the highest stage on the
// shared panel, with replay, home, the leaderboards and a Facebook post. The counting, the
// celebration and the record submissions are its controller's.
#pragma once

#include <memory>

#include "scene/SceneBase.hpp"

namespace zen {

class scene_gameover : public SceneBase {
public:
    static constexpr double kRowTotal = 652;      // the panel's width
    static constexpr double kRowButtonWidth = 106;
    static constexpr double kRowOuterWeight = 2;

    explicit scene_gameover(eng::ScreenManager& screens);

protected:
    std::shared_ptr<SceneImpl> makeImpl() override;
    void buildControls() override;
};

}  // namespace zen
