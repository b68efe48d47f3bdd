/*
 * The permission list gets no repeats from grant, which checks each name against the list as it
 * grows.
 */
#include "engine/services/fb_bridge.hpp"

#include <algorithm>

namespace eng {

bool FbAccessToken::grants(const std::string& permission) const {
    return std::find(permissions.begin(), permissions.end(), permission) != permissions.end();
}

void FbAccessToken::grant(const std::vector<std::string>& asked) {
    for (const auto& p : asked)
        if (!grants(p)) permissions.push_back(p);
}

}  // namespace eng
