#include "engine/render/screenshot.hpp"

#include <SDL.h>
#include <SDL_image.h>

namespace eng {

void writePng(const std::uint8_t* rgba, int w, int h, const std::string& path) {
    if (!rgba || w <= 0 || h <= 0) throw RenderError("cannot write an empty picture to '" + path + "'");
    if (path.empty()) throw RenderError("screenshot path is empty");
    // SDL only reads the pixels here, but its API takes them as writable.
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint8_t*>(rgba), w, h, 32, w * 4,
                                                        SDL_PIXELFORMAT_RGBA32);
    if (!s) throw RenderError("cannot write '" + path + "': " + SDL_GetError());
    SDL_RWops* out = SDL_RWFromFile(path.c_str(), "wb");
    if (!out) {
        SDL_FreeSurface(s);
        throw RenderError("cannot write '" + path + "': " + SDL_GetError());
    }
    const int rc = IMG_SavePNG_RW(s, out, 0);
    SDL_FreeSurface(s);
    const std::string saveError = rc != 0 ? IMG_GetError() : "";
    // Buffered bytes reach the file only on close: a full disk shows there, not before.
    const int closed = SDL_RWclose(out);
    if (rc != 0) throw RenderError("cannot write '" + path + "': " + saveError);
    if (closed != 0) throw RenderError("cannot write '" + path + "' completely: " + SDL_GetError());
}

}  // namespace eng
