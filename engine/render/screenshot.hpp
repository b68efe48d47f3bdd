// PNG files of drawn frames.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/render/backend.hpp"

namespace eng {

/// The rows of a w x h RGBA picture: calls the sink with every row once, top to bottom,
/// in bands of any size.
using RowSource = std::function<void(const RowSink& sink)>;

/// Encodes a w x h picture as PNG as its rows come, handing the file's bytes to `out` a
/// piece at a time: neither the picture nor the whole file is ever held. Throws
/// RenderError (also when the source gives more or fewer than h rows).
void encodePng(int w, int h, const RowSource& rows, const std::function<void(const std::uint8_t*, size_t)>& out);

/// The PNG file of w x h RGBA pixels (rows top to bottom). Throws RenderError.
std::vector<std::uint8_t> encodePng(const std::uint8_t* rgba, int w, int h);

/// Writes a w x h picture whose rows come from `rows` as a PNG. Throws RenderError naming
/// the path when the file cannot be written.
void writePng(int w, int h, const RowSource& rows, const std::string& path);
/// Writes w x h RGBA pixels (rows top to bottom) as a PNG.
void writePng(const std::uint8_t* rgba, int w, int h, const std::string& path);
inline void writePng(const PixelBuffer& px, const std::string& path) {
    writePng(px.rgba.data(), px.width, px.height, path);
}

}  // namespace eng
