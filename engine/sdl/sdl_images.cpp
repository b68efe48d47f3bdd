#include "engine/sdl/sdl_images.hpp"

#include <SDL.h>
#include <SDL_image.h>

#include <cstring>

#include "engine/render/asset_error.hpp"

namespace eng {

PixelBuffer loadImagePixels(const std::string& fullPath) {
    SDL_Surface* raw = IMG_Load(fullPath.c_str());
    if (!raw) throw AssetError("cannot load image '" + fullPath + "': " + IMG_GetError());
    // PNGs with alpha usually decode straight to RGBA32: convert only when they do not, so
    // that a large atlas is not held twice while it loads.
    SDL_Surface* s = raw;
    if (raw->format->format != SDL_PIXELFORMAT_RGBA32) {
        s = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_RGBA32, 0);
        SDL_FreeSurface(raw);
        if (!s) throw AssetError("cannot convert image '" + fullPath + "': " + SDL_GetError());
    }
    PixelBuffer out;
    out.width = s->w;
    out.height = s->h;
    out.rgba.resize(static_cast<size_t>(s->w) * static_cast<size_t>(s->h) * 4);
    if (SDL_MUSTLOCK(s)) SDL_LockSurface(s);
    const size_t row = static_cast<size_t>(s->w) * 4;
    for (int y = 0; y < s->h; ++y)
        std::memcpy(out.rgba.data() + static_cast<size_t>(y) * row,
                    static_cast<const std::uint8_t*>(s->pixels) + static_cast<size_t>(y) * static_cast<size_t>(s->pitch),
                    row);
    if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
    SDL_FreeSurface(s);
    if (out.rgba.empty()) throw AssetError("image '" + fullPath + "' has no pixels");
    return out;
}

}  // namespace eng
