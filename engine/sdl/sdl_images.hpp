// Image files decoded through SDL_image.
#pragma once

#include <string>

#include "engine/render/backend.hpp"

namespace eng {

/// Decoded RGBA pixels of an image file. Throws AssetError naming the path.
PixelBuffer loadImagePixels(const std::string& fullPath);

}  // namespace eng
