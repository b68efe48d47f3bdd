// Image files decoded through SDL_image.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "engine/render/backend.hpp"

namespace eng {

/// Decoded RGBA pixels of an image file. Throws AssetError naming the path.
PixelBuffer loadImagePixels(const std::string& fullPath);

/// Reads a non-interlaced PNG file as RGBA rows, a few at a time, so that a large picture
/// can go to its texture without being held whole.
class PngRowReader {
public:
    explicit PngRowReader(std::string path);
    ~PngRowReader();
    PngRowReader(const PngRowReader&) = delete;
    PngRowReader& operator=(const PngRowReader&) = delete;

    /// False when the file is not a PNG this reader takes (interlaced, say): decode it
    /// whole instead. Throws AssetError when the file cannot be read.
    bool open();
    int width() const { return width_; }
    int height() const { return height_; }
    /// The next `rows` rows, 4 bytes a pixel. Throws AssetError naming the path on a
    /// damaged file.
    void read(int rows, std::uint8_t* out);

private:
    std::string path_;
    std::FILE* file_ = nullptr;
    void* png_ = nullptr;   // png_structp
    void* info_ = nullptr;  // png_infop
    int width_ = 0, height_ = 0;
    char error_[160] = {};  // libpng's last error message
};

}  // namespace eng
