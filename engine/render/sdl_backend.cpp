/*
 * Draws quads, rectangles and triangles through an SDL_Renderer, and opens the window that shows
 * them. The shared class owns the renderer and a table of textures by id. The window class creates
 * the renderer, hands it over with adoptRenderer before anything is drawn, and calls
 * releaseRenderer before its window goes. Float colours become 8-bit channels on each call, and
 * quads and fills whose alpha comes out as 0 are skipped.
 */
#include "engine/render/sdl_backend.hpp"

#include <SDL.h>

#include <algorithm>
#include <cmath>

#include "engine/core/log.hpp"

namespace eng {

namespace {

// Clamping comes first because a value outside 0 to 1 would not fit the byte. Rounds to nearest:
// 0.5 gives 127.5, stored as 128.
Uint8 channel(float v) { return static_cast<Uint8>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

SDL_Color toSdl(DrawColor c) { return {channel(c.r), channel(c.g), channel(c.b), channel(c.a)}; }

std::string sdlError(const char* what) { return std::string(what) + ": " + SDL_GetError(); }

// Two triangles over the four corners of a quad.
constexpr int kQuadIndices[6] = {0, 1, 2, 0, 2, 3};

}  // namespace

// ---------------------------------------------------------------- shared SDL renderer code

SdlRendererBackend::~SdlRendererBackend() { releaseRenderer(); }

// Takes ownership of the renderer. The blend mode set here applies to untextured drawing; textures
// get their own in createTexture.
void SdlRendererBackend::adoptRenderer(SDL_Renderer* renderer) {
    renderer_ = renderer;
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
}

// Textures go first, because destroying the renderer frees them too and would leave the table with
// dead handles. Clearing the table and the pointer makes a second call do nothing, which the
// window class relies on: its destructor calls this, then the base destructor does again.
void SdlRendererBackend::releaseRenderer() {
    for (auto& [id, t] : textures_) SDL_DestroyTexture(t.sdl);
    textures_.clear();
    if (renderer_) SDL_DestroyRenderer(renderer_);
    renderer_ = nullptr;
}

TextureId SdlRendererBackend::createTexture(const std::uint8_t* rgba, int w, int h) {
    if (!rgba || w <= 0 || h <= 0)
        throw RenderError(log::format("cannot create a %dx%d texture without pixels", w, h));
    // Textures are kept in the renderer's native 32-bit layout, so that blits need no
    // per-pixel format conversion.
    SDL_Texture* tex = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, w, h);
    if (!tex) throw RenderError(sdlError("SDL_CreateTexture"));
    // The conversion buffer is a member, so its memory is reused from one upload to the next.
    convert_.resize(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    // RGBA32 names the byte order R, G, B, A on any machine, while ARGB8888 is a packed 32-bit
    // value, so the channels are reordered here. Rows are tightly packed, w * 4 bytes each.
    if (SDL_ConvertPixels(w, h, SDL_PIXELFORMAT_RGBA32, rgba, w * 4, SDL_PIXELFORMAT_ARGB8888, convert_.data(),
                          w * 4) != 0 ||
        SDL_UpdateTexture(tex, nullptr, convert_.data(), w * 4) != 0) {
        // The message is copied before the clean-up, as another SDL call may replace the last
        // error.
        std::string err = sdlError("texture upload");
        SDL_DestroyTexture(tex);
        throw RenderError(err);
    }
    SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(tex, SDL_ScaleModeLinear);
    // Destroying a texture does not give its id back, so an old id is simply not found instead of
    // naming a newer texture.
    const TextureId id = next_++;
    textures_[id] = {tex, w, h};
    return id;
}

void SdlRendererBackend::destroyTexture(TextureId id) {
    auto it = textures_.find(id);
    if (it == textures_.end()) return;
    SDL_DestroyTexture(it->second.sdl);
    textures_.erase(it);
}

void SdlRendererBackend::drawQuad(TextureId id, const SrcRect& src, const Vec2 (&corners)[4], DrawColor mod) {
    SDL_Texture* tex = nullptr;
    // Id 0 means no texture: the quad is filled with `mod` alone and `src` is ignored.
    float u0 = 0, v0 = 0, u1 = 1, v1 = 1;
    if (id != 0) {
        auto it = textures_.find(id);
        if (it == textures_.end()) return;
        tex = it->second.sdl;
        const float tw = static_cast<float>(it->second.w), th = static_cast<float>(it->second.h);
        // Turns source pixels into fractions of the texture: x = 64 and w = 32 in a texture 256
        // wide give 0.25 to 0.375.
        u0 = src.x / tw;
        v0 = src.y / th;
        u1 = (src.x + src.w) / tw;
        v1 = (src.y + src.h) / th;
    }
    const SDL_Color c = toSdl(mod);
    if (c.a == 0) return;
    // Corners run around the quad from the source's top left: top right, bottom right, bottom
    // left. Another order would twist the picture, as both triangles share the edge from corner 0
    // to corner 2.
    const SDL_Vertex v[4] = {
        {{corners[0].x, corners[0].y}, c, {u0, v0}},
        {{corners[1].x, corners[1].y}, c, {u1, v0}},
        {{corners[2].x, corners[2].y}, c, {u1, v1}},
        {{corners[3].x, corners[3].y}, c, {u0, v1}},
    };
    SDL_RenderGeometry(renderer_, tex, v, 4, kQuadIndices, 6);
}

void SdlRendererBackend::fillRect(float x, float y, float w, float h, DrawColor color) {
    const SDL_Color c = toSdl(color);
    if (c.a == 0 || w <= 0 || h <= 0) return;
    SDL_SetRenderDrawColor(renderer_, c.r, c.g, c.b, c.a);
    const SDL_FRect r{x, y, w, h};
    SDL_RenderFillRectF(renderer_, &r);
}

void SdlRendererBackend::fillTriangles(std::span<const Vec2> points, DrawColor color) {
    const SDL_Color c = toSdl(color);
    // Points that do not complete a triangle are dropped: 8 points draw two triangles from the
    // first 6.
    const size_t n = points.size() - points.size() % 3;
    if (c.a == 0 || n == 0) return;
    std::vector<SDL_Vertex> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = {{points[i].x, points[i].y}, c, {0, 0}};
    // Without indices SDL takes the vertices three at a time.
    SDL_RenderGeometry(renderer_, nullptr, v.data(), static_cast<int>(n), nullptr, 0);
}

void SdlRendererBackend::setClip(std::optional<ClipRect> clip) {
    if (!clip) {
        SDL_RenderSetClipRect(renderer_, nullptr);
        return;
    }
    // An empty clip must hide everything; SDL would read a zero-sized rectangle as "no
    // clip" on some renderers, so it becomes one pixel outside the output.
    SDL_Rect r{clip->x, clip->y, clip->w, clip->h};
    if (r.w <= 0 || r.h <= 0) r = {-2, -2, 1, 1};
    SDL_RenderSetClipRect(renderer_, &r);
}

void SdlRendererBackend::clear(DrawColor color) {
    const SDL_Color c = toSdl(color);
    // SDL clears the whole target whatever the clip, so the clip need not be lifted first.
    SDL_SetRenderDrawColor(renderer_, c.r, c.g, c.b, c.a);
    SDL_RenderClear(renderer_);
}

void SdlRendererBackend::present() { SDL_RenderPresent(renderer_); }

// Call it before present, after which SDL no longer guarantees what the back buffer holds.
PixelBuffer SdlRendererBackend::readPixels() {
    PixelBuffer out;
    const OutputSize size = outputSize();
    out.width = size.width;
    out.height = size.height;
    out.rgba.resize(static_cast<size_t>(size.width) * static_cast<size_t>(size.height) * 4);
    // Also covers a missing renderer, for which outputSize gives 0 x 0.
    if (out.rgba.empty()) return out;
    // Read-back covers the whole output whatever the clip.
    SDL_Rect oldClip;
    SDL_RenderGetClipRect(renderer_, &oldClip);
    // The flag is kept beside the rectangle so that a clip is put back only if one was on.
    const bool clipped = SDL_RenderIsClipEnabled(renderer_);
    SDL_RenderSetClipRect(renderer_, nullptr);
    const int rc = SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGBA32, out.rgba.data(), size.width * 4);
    // Restored before the result is checked, so a failed read leaves the clip as it was.
    if (clipped) SDL_RenderSetClipRect(renderer_, &oldClip);
    if (rc != 0) throw RenderError(sdlError("SDL_RenderReadPixels"));
    return out;
}

OutputSize SdlRendererBackend::outputSize() const {
    int w = 0, h = 0;
    if (renderer_) SDL_GetRendererOutputSize(renderer_, &w, &h);
    return {w, h};
}

// ---------------------------------------------------------------- window

SdlWindowBackend::SdlWindowBackend(const Options& opts) {
    // Video is started only if nobody else has done so, and ownsVideo_ makes sure that only a
    // start made here is undone.
    if (!SDL_WasInit(SDL_INIT_VIDEO)) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) throw RenderError(sdlError("SDL video"));
        ownsVideo_ = true;
    }
    window_ = SDL_CreateWindow(opts.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, opts.width,
                               opts.height, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    // A constructor that throws never reaches its own destructor, so each failure from here on
    // undoes the earlier steps by hand.
    if (!window_) {
        std::string err = sdlError("SDL_CreateWindow");
        if (ownsVideo_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
        throw RenderError(err);
    }
    Uint32 flags = SDL_RENDERER_ACCELERATED;
    if (opts.vsync) flags |= SDL_RENDERER_PRESENTVSYNC;
    SDL_Renderer* r = SDL_CreateRenderer(window_, -1, flags);
    if (r) {
        accelerated_ = true;
    } else {
        log::warn(sdlError("no accelerated renderer, drawing in software"));
        r = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    }
    if (!r) {
        std::string err = sdlError("SDL_CreateRenderer");
        SDL_DestroyWindow(window_);
        if (ownsVideo_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
        throw RenderError(err);
    }
    adoptRenderer(r);
}

SdlWindowBackend::~SdlWindowBackend() {
    // The renderer draws into the window and must go before it; the base destructor would run only
    // after the window is destroyed.
    releaseRenderer();
    if (window_) SDL_DestroyWindow(window_);
    if (ownsVideo_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// Window coordinates differ from output pixels on high-DPI screens: with a window 800 wide and an
// output of 1600, x = 100 becomes 200. A window without size returns the point unchanged, avoiding
// a division by zero.
Vec2 SdlWindowBackend::windowToOutput(float x, float y) const {
    int ww = 0, wh = 0;
    SDL_GetWindowSize(window_, &ww, &wh);
    const OutputSize out = outputSize();
    if (ww <= 0 || wh <= 0) return {x, y};
    return {x * static_cast<float>(out.width) / static_cast<float>(ww),
            y * static_cast<float>(out.height) / static_cast<float>(wh)};
}

}  // namespace eng
