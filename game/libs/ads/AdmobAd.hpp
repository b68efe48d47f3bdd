// The AdMob wrapper: initialises the network once, loads interstitials ahead of time,
// shows them behind the please-wait overlay, shows and hides the banner, and follows the
// network's events. The unit and application ids come from the configuration of the
// current platform (network "admob"); an absent or empty interstitial id disables
// interstitial loading.
#pragma once

#include <memory>
#include <string>

#include "GameSetting.hpp"
#include "libs/ads/AdManager.hpp"
#include "libs/extend/TimerLib.hpp"

namespace zen {

class AdmobAd : public AdControl {
public:
    static constexpr const char* kNetwork = "admob";
    static constexpr double kShowDelayMs = 1;
    static constexpr double kReloadDelayMs = 10;

    /// Reads the ids from `setting` and initialises the network over `bridge`.
    explicit AdmobAd(eng::AdsBridgePtr bridge, const GameSetting& setting = GameSetting());

    /// The short waits before showing and reloading.
    TimerSet timers;

    void loadFullscreen() override;
    bool showFullscreen() override;
    void showBanner() override;
    void hideBanner() override;
    /// The network's events.
    void adListener(const eng::AdEvent& event);

    std::string appid, fullscreen_id, banner_id;
    bool load_interstitial = false;

private:
    eng::AdsBridgePtr bridge_;
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

}  // namespace zen
