#include "libs/ads/AdmobAd.hpp"

#include <stdexcept>

#include "engine/core/log.hpp"
#include "libs/devinfo.hpp"
#include "libs/gui/PleaseWait.hpp"
#include "engine/core/value.hpp"

namespace zen {

namespace {
constexpr const char* kInterstitial = "interstitial";
constexpr const char* kBanner = "banner";
constexpr const char* kShowTimer = "show_interstitial";
constexpr const char* kBannerTimer = "show_banner";
constexpr const char* kReloadTimer = "reload_interstitial";
}  // namespace

AdmobAd::AdmobAd(eng::AdsBridgePtr bridge, const GameSetting& setting) : bridge_(std::move(bridge)) {
    if (!bridge_) throw std::invalid_argument("AdmobAd needs an ad network bridge");
    const eng::Value ids = setting.getAdsConfig(setting.getPlatform(), kNetwork);
    appid = ids["appid"].asString("");
    fullscreen_id = ids["fullscreen"].asString("");
    banner_id = ids["banner"].asString("");
    std::weak_ptr<int> alive = life_;
    bridge_->init(kNetwork, appid, [this, alive](const eng::AdEvent& e) {
        if (!alive.expired()) adListener(e);
    });
    load_interstitial = false;
}

void AdmobAd::loadFullscreen() {
    if (fullscreen_id.empty() || load_interstitial || bridge_->isLoaded(kInterstitial)) return;
    bridge_->load(kInterstitial, fullscreen_id);
}

bool AdmobAd::showFullscreen() {
    // Without a unit there is nothing to show, whatever the network says; the development
    // simulator always goes ahead.
    const bool ready = !fullscreen_id.empty() && (load_interstitial || bridge_->isLoaded(kInterstitial));
    if (!ready && !devinfo().isSimulator) return false;
    timers.startTimer(eng::Key(kShowTimer), kShowDelayMs, [this](const eng::TimerEvent&) {
        if (hasPleaseWait()) pleaseWait().show();
        bridge_->show({.type = kInterstitial, .unitId = fullscreen_id});
    });
    return true;
}

void AdmobAd::showBanner() {
    if (banner_id.empty()) {
        eng::log::debug("no banner unit configured; no banner");
        return;
    }
    timers.startTimer(eng::Key(kBannerTimer), kShowDelayMs, [this](const eng::TimerEvent&) {
        const ScreenMetrics& m = metrics();
        // One visible height below the bottom edge: the network keeps the banner at the
        // bottom of the screen.
        bridge_->show({.type = kBanner, .unitId = banner_id, .x = m.MINX, .y = m.MAXY + m.H});
    });
}

void AdmobAd::hideBanner() {
    // A banner still waiting for its 1 ms would otherwise come up after the hide.
    timers.stopTimer(eng::Key(kBannerTimer));
    bridge_->hide();
}

void AdmobAd::adListener(const eng::AdEvent& e) {
    if (e.isError) return;  // a later loadFullscreen tries again
    if (e.type != kInterstitial) return;
    if (e.phase == "loaded") {
        load_interstitial = true;
    } else if (e.phase == "shown") {
        load_interstitial = false;
        if (hasPleaseWait()) pleaseWait().hide();
        timers.startTimer(eng::Key(kReloadTimer), kReloadDelayMs, [this](const eng::TimerEvent&) { loadFullscreen(); });
    }
}

}  // namespace zen
