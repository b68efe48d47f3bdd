// Image files to RGBA pixels in the web build, with stb_image (no SDL_image there).
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb/stb_image.h>

#include <cstring>

#include "engine/render/textures.hpp"
#include "engine/web/webgl_backend.hpp"

namespace eng {

namespace {

// Owns the buffer that stb_image allocates, so it is freed even when a later step throws. Copying
// is off because two owners would free the same pixels twice.
struct Decoded {
    stbi_uc* data = nullptr;
    int w = 0, h = 0;
    explicit Decoded(const std::string& fullPath) {
        int n = 0;
        // The 4 asks for four bytes per pixel whatever the file holds; n gets the file's own
        // channel count and goes unused.
        data = stbi_load(fullPath.c_str(), &w, &h, &n, 4);
        if (!data) throw AssetError("cannot load image '" + fullPath + "': " + stbi_failure_reason());
    }
    ~Decoded() { stbi_image_free(data); }
    Decoded(const Decoded&) = delete;
    Decoded& operator=(const Decoded&) = delete;
};

}  // namespace

TextureId WebGlBackend::loadTexture(const std::string& fullPath, int& width, int& height) {
    const Decoded d(fullPath);
    width = d.w;
    height = d.h;
    // The pixels must be consumed before this returns, as d frees them on the way out.
    return createTexture(d.data, d.w, d.h);
}

PixelBuffer WebGlBackend::decodeImage(const std::string& fullPath) {
    const Decoded d(fullPath);
    const int w = d.w, h = d.h;
    const stbi_uc* data = d.data;
    PixelBuffer out;
    out.width = w;
    out.height = h;
    // Four bytes per pixel: a 100 x 50 image copies 20000 bytes.
    out.rgba.assign(data, data + static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    if (out.rgba.empty()) throw AssetError("image '" + fullPath + "' has no pixels");
    return out;
}

}  // namespace eng
