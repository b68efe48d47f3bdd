/*
 * Both constructors end with a checked, non-empty list and a first pick, so the forwarding calls
 * use the current wrapper without testing it for null.
 */
#include "libs/ads/AdManager.hpp"

#include <stdexcept>

#include "engine/core/random.hpp"
#include "libs/ads/AdmobAd.hpp"

namespace zen {

AdManager::AdManager(eng::AdsBridgePtr bridge)
    : AdManager(std::vector<Entry>{{std::make_shared<AdmobAd>(std::move(bridge)), "admob"}}) {}

AdManager::AdManager(std::vector<Entry> controls)
    : ad_control_list(std::move(controls)), pick_(eng::rng().seed() ^ 0x6164207069636BULL) {
    // Must come before pickCurrent, which has nothing to pick from in an empty list.
    if (ad_control_list.empty()) throw std::invalid_argument("AdManager needs at least one ad network");
    for (const auto& e : ad_control_list)
        if (!e.control) throw std::invalid_argument("AdManager: ad network '" + e.name + "' has no wrapper");
    pickCurrent();
}

void AdManager::pickCurrent() {
    // A single network needs no draw.
    const int n = static_cast<int>(ad_control_list.size());
    // Draws count from 1, so with three networks a draw of 3 takes index 2.
    const int i = n == 1 ? 1 : pick_.range(1, n);
    current_ad_control = ad_control_list[static_cast<size_t>(i - 1)].control;
}

void AdManager::loadFullscreen() { current_ad_control->loadFullscreen(); }

bool AdManager::showFullscreen() {
    // A refusal keeps the wrapper, so the next load and show reach the same network.
    if (!current_ad_control->showFullscreen()) return false;
    pickCurrent();
    return true;
}

void AdManager::showBanner() { current_ad_control->showBanner(); }

void AdManager::hideBanner() { current_ad_control->hideBanner(); }

}  // namespace zen
