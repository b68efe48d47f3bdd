// PNG files of drawn frames in the web build, encoded with stb_image_write (the desktop
// encoder needs zlib, which the browser build does not have).
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb/stb_image_write.h>

#include <fstream>

#include "engine/render/screenshot.hpp"

namespace eng {

std::vector<std::uint8_t> encodePng(const std::uint8_t* rgba, int w, int h) {
    if (!rgba || w <= 0 || h <= 0) throw RenderError("cannot encode an empty picture");
    std::vector<std::uint8_t> out;
    auto sink = [](void* ctx, void* data, int size) {
        auto* o = static_cast<std::vector<std::uint8_t>*>(ctx);
        const auto* b = static_cast<const std::uint8_t*>(data);
        o->insert(o->end(), b, b + size);
    };
    if (!stbi_write_png_to_func(sink, &out, w, h, 4, rgba, w * 4)) throw RenderError("cannot encode the picture as PNG");
    return out;
}

void writePng(const std::uint8_t* rgba, int w, int h, const std::string& path) {
    if (path.empty()) throw RenderError("screenshot path is empty");
    const auto png = encodePng(rgba, w, h);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    if (!out) throw RenderError("cannot write '" + path + "'");
}

}  // namespace eng
