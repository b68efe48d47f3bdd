// The main menu: play, settings, rate, Facebook and the leaderboards, with the title. Its
// controller does nothing; every release is handled by the view's dispatch table.
#pragma once

#include <memory>

#include "scene/SceneBase.hpp"

namespace zen {

class FBUtil;

inline constexpr const char* kDailyTitle = "Daily board";
inline constexpr const char* kDailyOffline = "Today's board comes from the leaderboard server, which is offline.";

class scene_menu : public SceneBase {
public:
    explicit scene_menu(eng::ScreenManager& screens);
    ~scene_menu() override;

    /// btn_play grows in, btn_rate slides in from the right after 500 ms, the title rises
    /// from below and btn_highscore drops from above; 500 ms each, outBounce.
    void startTween() override;
    /// Shows btn_rate only where the game has a page to be rated on; without it,
    /// btn_highscore takes its place in the corner.
    void fitRateButton();

protected:
    std::shared_ptr<SceneImpl> makeImpl() override;
    void buildControls() override;

private:
    std::shared_ptr<FBUtil> fb_;
};

}  // namespace zen
