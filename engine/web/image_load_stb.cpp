// Image files to RGBA pixels in the web build, with stb_image (no SDL_image there).
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb/stb_image.h>

#include <cstring>

#include "engine/render/textures.hpp"
#include "engine/web/webgl_backend.hpp"

namespace eng {

PixelBuffer WebGlBackend::decodeImage(const std::string& fullPath) {
    int w = 0, h = 0, n = 0;
    stbi_uc* data = stbi_load(fullPath.c_str(), &w, &h, &n, 4);
    if (!data) throw AssetError("cannot load image '" + fullPath + "': " + stbi_failure_reason());
    PixelBuffer out;
    out.width = w;
    out.height = h;
    out.rgba.assign(data, data + static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    stbi_image_free(data);
    if (out.rgba.empty()) throw AssetError("image '" + fullPath + "' has no pixels");
    return out;
}

}  // namespace eng
