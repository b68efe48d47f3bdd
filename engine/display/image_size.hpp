// Sizes of image files in content units, for layout before anything is drawn. The renderer
// installs a provider (it knows the asset folder); pngSizeProvider reads the sizes from the
// PNG headers of a folder. Without a provider, or for a file it does not know, a caller
// falls back to kDefaultImageSize.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "engine/display/display.hpp"

namespace eng {

/// Content size of the image file at an asset-relative path, or nullopt when unknown.
using ImageSizeProvider = std::function<std::optional<Point>(const std::string& path)>;

/// Installs the run's provider (null: none).
void setImageSizeProvider(ImageSizeProvider provider);

/// The provider's answer; nullopt without a provider.
std::optional<Point> imageSize(const std::string& path);

/// The size used for an image whose size nobody knows: large enough to see and to tap.
inline constexpr Point kDefaultImageSize{100, 100};

/// imageSize, or kDefaultImageSize with a warning naming the file.
Point imageSizeOrDefault(const std::string& path);

/// The longest side, in pixels, of a picture the game decodes.
inline constexpr int kMaxPictureSide = 8192;

/// Pixel width and height from the header of a PNG or WebP file (the web build's packs
/// hold WebP pictures); nullopt when the file is missing or is neither.
std::optional<Point> readPictureSize(const std::string& fullPath);

/// Sizes from the PNG files under `assetRoot`: the base file's pixel size, or half the
/// size of its "@2x" variant when only that exists (sizes are in base-resolution units).
/// Answers are cached per path, misses included.
ImageSizeProvider pngSizeProvider(std::string assetRoot);

}  // namespace eng
