// The game's entry point for advertisements. It holds the list of ad-network wrappers
// (here one: AdmobAd under "admob"), picks the current one uniformly at random at
// construction and after every interstitial the current one agreed to show, and forwards
// the screens' and the game flow's requests to it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/core/random.hpp"
#include "engine/services/ads_bridge.hpp"

namespace zen {

/// One ad network as the manager sees it.
class AdControl {
public:
    virtual ~AdControl() = default;
    /// Loads an interstitial ahead of time when none is waiting.
    virtual void loadFullscreen() = 0;
    /// True when it will show an interstitial (shortly, behind the please-wait overlay).
    virtual bool showFullscreen() = 0;
    virtual void showBanner() = 0;
    virtual void hideBanner() = 0;
};

class AdManager {
public:
    struct Entry {
        std::shared_ptr<AdControl> control;
        std::string name;
    };

    /// Builds the AdMob wrapper over `bridge` (which it initialises) and picks the current
    /// wrapper.
    explicit AdManager(eng::AdsBridgePtr bridge);
    /// Over given wrappers (tests); the list must not be empty.
    explicit AdManager(std::vector<Entry> controls);

    void loadFullscreen();
    /// True when the current wrapper will show an interstitial; the current wrapper is
    /// then picked again.
    bool showFullscreen();
    void showBanner();
    void hideBanner();

    std::vector<Entry> ad_control_list;
    std::shared_ptr<AdControl> current_ad_control;

private:
    void pickCurrent();

    /// The network picks' own stream, seeded from the run's seed: no pick draws from the
    /// shared generator.
    eng::Random pick_;
};

}  // namespace zen
