#include "engine/services/fb_bridge.hpp"

#include <algorithm>

namespace eng {

bool FbAccessToken::grants(const std::string& permission) const {
    return std::find(permissions.begin(), permissions.end(), permission) != permissions.end();
}

}  // namespace eng
