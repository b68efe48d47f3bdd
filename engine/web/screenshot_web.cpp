// PNG files of drawn frames in the web build: encoded in memory, written to the page's
// file system.
#include <fstream>

#include "engine/render/png_encode.hpp"
#include "engine/render/screenshot.hpp"

namespace eng {

void writePng(const std::uint8_t* rgba, int w, int h, const std::string& path) {
    if (path.empty()) throw RenderError("screenshot path is empty");
    PixelBuffer px;
    px.width = w;
    px.height = h;
    px.rgba.assign(rgba, rgba + static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    const auto png = encodePng(px);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    if (!out) throw RenderError("cannot write '" + path + "'");
}

}  // namespace eng
