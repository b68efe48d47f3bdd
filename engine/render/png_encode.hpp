// PNG files of drawn frames in memory, and their base64 text (for answers that carry the
// picture itself, as the driver of the web build does).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/render/backend.hpp"

namespace eng {

/// The PNG bytes of w x h RGBA pixels. Throws RenderError for an empty picture.
std::vector<std::uint8_t> encodePng(const PixelBuffer& px);
/// Standard base64 with padding.
std::string base64(std::string_view bytes);

}  // namespace eng
