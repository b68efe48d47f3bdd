// The web build's own service: sharing, standing in for the feed dialog. The Web Share API
// where the browser has it, the clipboard otherwise; the login it needs is granted at once,
// as there is no account to log in to. (The web build shows no ads: the released game has
// no ad network on any platform.)
#pragma once

#include "engine/services/fb_bridge.hpp"

namespace eng {

FbBridgePtr createWebShare();

}  // namespace eng
