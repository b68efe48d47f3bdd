// PNG files of drawn frames.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/render/backend.hpp"

namespace eng {

/// The PNG file of w x h RGBA pixels (rows top to bottom). Throws RenderError.
std::vector<std::uint8_t> encodePng(const std::uint8_t* rgba, int w, int h);

/// Writes w x h RGBA pixels (rows top to bottom) as a PNG. Throws RenderError naming
/// the path when the file cannot be written.
void writePng(const std::uint8_t* rgba, int w, int h, const std::string& path);
inline void writePng(const PixelBuffer& px, const std::string& path) {
    writePng(px.rgba.data(), px.width, px.height, path);
}

}  // namespace eng
