/*
 * Renders into a memory surface through SDL's software renderer, and after a resize into a target
 * texture of the new size. Sizes are checked before anything is allocated or changed, and w_ and
 * h_ follow whichever of the two is the output.
 */
#include "engine/sdl/headless_backend.hpp"

#include <SDL.h>

#include "engine/core/log.hpp"

namespace eng {

void HeadlessBackend::checkSize(int w, int h) {
    if (w <= 0 || h <= 0 || w > 16384 || h > 16384)
        throw RenderError(log::format("headless output of %dx%d pixels is out of range", w, h));
}

HeadlessBackend::HeadlessBackend(int w, int h) : w_(w), h_(h) {
    checkSize(w, h);
    surface_ = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!surface_) throw RenderError(std::string("offscreen surface: ") + SDL_GetError());
    SDL_Renderer* r = SDL_CreateSoftwareRenderer(surface_);
    if (!r) {
        std::string err = std::string("software renderer: ") + SDL_GetError();
        SDL_FreeSurface(surface_);
        throw RenderError(err);
    }
    adoptRenderer(r);
}

HeadlessBackend::~HeadlessBackend() {
    // The texture belongs to the renderer and the renderer draws into the surface, so they go in
    // this order.
    if (target_) SDL_DestroyTexture(target_);
    releaseRenderer();
    SDL_FreeSurface(surface_);
}

void HeadlessBackend::setOutputSize(int w, int h) {
    checkSize(w, h);
    SDL_Renderer* r = sdlRenderer();
    // Null as the target means surface_ itself, so going back to the first size needs no texture.
    SDL_Texture* next = nullptr;
    if (w != surface_->w || h != surface_->h) {
        next = SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, w, h);
        if (!next) throw RenderError(std::string("offscreen output: ") + SDL_GetError());
    }
    if (SDL_SetRenderTarget(r, next) != 0) {
        const std::string err = std::string("offscreen output: ") + SDL_GetError();
        if (next) SDL_DestroyTexture(next);
        throw RenderError(err);
    }
    // Freed only after the switch worked: a throw above leaves target_, w_ and h_ as they were.
    if (target_) SDL_DestroyTexture(target_);
    target_ = next;
    w_ = w;
    h_ = h;
    SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
    SDL_RenderClear(r);
    applyClip();  // a new target starts without the clip
}

OutputSize HeadlessBackend::outputSize() const { return {w_, h_}; }

}  // namespace eng
