/*
 * Makes an ARGB surface in memory and hands a software renderer for it to the base class, which
 * does the drawing.
 */
#include "engine/sdl/headless_backend.hpp"

#include <SDL.h>

#include "engine/core/log.hpp"

namespace eng {

HeadlessBackend::HeadlessBackend(int w, int h) {
    if (w <= 0 || h <= 0 || w > 16384 || h > 16384)
        throw RenderError(log::format("headless output of %dx%d pixels is out of range", w, h));
    surface_ = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!surface_) throw RenderError(std::string("offscreen surface: ") + SDL_GetError());
    SDL_Renderer* r = SDL_CreateSoftwareRenderer(surface_);
    if (!r) {
        // The destructor does not run when a constructor throws, so the surface is freed here,
        // after the error text is copied.
        std::string err = std::string("software renderer: ") + SDL_GetError();
        SDL_FreeSurface(surface_);
        throw RenderError(err);
    }
    adoptRenderer(r);
}

HeadlessBackend::~HeadlessBackend() {
    releaseRenderer();
    SDL_FreeSurface(surface_);
}

}  // namespace eng
