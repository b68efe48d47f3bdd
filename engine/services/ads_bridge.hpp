// The ad network bridge: initialise a network, load interstitials ahead of time, ask
// whether one is loaded, show an interstitial or a banner, hide what is shown. The network
// reports back through the listener given at initialisation, one event at a time on the
// frame thread. Implementations: the driver's (answers only when a test says so) and the
// window simulator (ads::SimulatedAds, which labels itself as a simulator on screen).
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace eng {

struct AdEvent {
    bool isError = false;
    std::string phase;  // "loaded", "shown"
    std::string type;   // "interstitial", "banner"
};

using AdListener = std::function<void(const AdEvent&)>;

/// What to show: an interstitial of a unit, or a banner of a unit at a content point.
struct AdShowRequest {
    std::string type = "interstitial";  // "interstitial" or "banner"
    std::string unitId;
    double x = 0, y = 0;  // banners only
};

class AdsBridge {
public:
    virtual ~AdsBridge() = default;

    /// Initialises the network with the application's id there; events go to `listener`.
    virtual void init(const std::string& network, const std::string& appId, AdListener listener) = 0;
    /// Starts loading an ad of `type` ("interstitial") for a unit (test mode off).
    virtual void load(const std::string& type, const std::string& unitId) = 0;
    /// Whether an ad of `type` is loaded and ready to show.
    virtual bool isLoaded(const std::string& type) = 0;
    /// Shows an ad (test mode off).
    virtual void show(const AdShowRequest& request) = 0;
    /// Hides what is shown (the banner).
    virtual void hide() = 0;
};

using AdsBridgePtr = std::shared_ptr<AdsBridge>;

}  // namespace eng
