// The services of the web build. No ad network: nothing loads, nothing shows, and no
// answer ever comes, so the game never waits for an ad. Sharing stands in for the feed
// dialog: the Web Share API where the browser has it, the clipboard otherwise; the login it
// needs is granted at once, as there is no account to log in to.
#pragma once

#include "engine/services/ads_bridge.hpp"
#include "engine/services/fb_bridge.hpp"

namespace eng {

AdsBridgePtr createWebAds();
FbBridgePtr createWebShare();

}  // namespace eng
