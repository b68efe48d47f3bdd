/*
 * Draws textured quads, rectangles and triangles through an SDL renderer and keeps the textures
 * behind numeric ids. In software, an upright picture drawn at another size gets a scaled copy
 * once that size repeats: copyAligned() asks scaledCopy() for it, copyScaled() draws it, and
 * beginFrame() drops it when it falls out of use. Opacity bits recorded at upload decide where
 * blending can be skipped. A render target that is a texture starts without the clip, so code that
 * switches targets calls applyClip() afterwards. The window class adds showing only the changed
 * areas.
 */
#include "engine/sdl/sdl_backend.hpp"

#include <SDL.h>

#include <algorithm>
#include <functional>
#include <cmath>

#include "engine/core/log.hpp"
#include "engine/sdl/sdl_images.hpp"

namespace eng {

namespace {

// Clamped before rounding, so 1.2 gives 255 and -0.1 gives 0; 0.5 is 127.5 and rounds up to 128.
Uint8 channel(float v) { return static_cast<Uint8>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

SDL_Color toSdl(DrawColor c) { return {channel(c.r), channel(c.g), channel(c.b), channel(c.a)}; }

std::string sdlError(const char* what) { return std::string(what) + ": " + SDL_GetError(); }

// Two triangles over the four corners of a quad.
constexpr int kQuadIndices[6] = {0, 1, 2, 0, 2, 3};

// Pixels of all scaled copies together.
constexpr long long kMaxScaledPixels = 24LL << 20;

// Scaled copies smaller than this on a side are blended whole: splitting them saves less
// than the extra copies cost.
constexpr int kMinSplitSide = 16;

// A large rectangle of fully opaque pixels (ARGB, w x h) grown from the middle one side at a
// time; empty when the middle pixel is not opaque.
SDL_Rect opaqueMiddle(const std::vector<Uint32>& px, int w, int h) {
    const auto opaque = [&](int x, int y) { return (px[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] >> 24) == 255; };
    const auto rowOpaque = [&](int y, int x0, int x1) {
        for (int x = x0; x <= x1; ++x)
            if (!opaque(x, y)) return false;
        return true;
    };
    const auto columnOpaque = [&](int x, int y0, int y1) {
        for (int y = y0; y <= y1; ++y)
            if (!opaque(x, y)) return false;
        return true;
    };
    // A 20 x 16 picture starts from the single pixel (10, 8). The growth is greedy, so the result
    // is large but not necessarily the largest possible.
    int x0 = w / 2, x1 = x0, y0 = h / 2, y1 = y0;  // inclusive
    if (!opaque(x0, y0)) return {};
    for (bool grew = true; grew;) {
        grew = false;
        // The new row is tested over the current x0..x1 only, which keeps the rectangle fully
        // opaque after each step. The comma expression moves the side and sets grew at once; the
        // loop ends after a round in which no side could move.
        if (y0 > 0 && rowOpaque(y0 - 1, x0, x1)) grew = (--y0, true);
        if (y1 + 1 < h && rowOpaque(y1 + 1, x0, x1)) grew = (++y1, true);
        if (x0 > 0 && columnOpaque(x0 - 1, y0, y1)) grew = (--x0, true);
        if (x1 + 1 < w && columnOpaque(x1 + 1, y0, y1)) grew = (++x1, true);
    }
    return {x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

}  // namespace

// ---------------------------------------------------------------- shared SDL renderer code

SdlRendererBackend::~SdlRendererBackend() { releaseRenderer(); }

// Takes ownership of the renderer. It has to run before the first texture is made, since
// textureFromRows() picks the scale mode by software_, which is set here.
void SdlRendererBackend::adoptRenderer(SDL_Renderer* renderer) {
    renderer_ = renderer;
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    SDL_RendererInfo info;
    // SDL's software renderer blends linearly scaled pictures through temporary surfaces,
    // which costs more than a frame allows; it samples the nearest texel instead.
    software_ = SDL_GetRendererInfo(renderer_, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE) != 0;
}

PixelBuffer SdlRendererBackend::decodeImage(const std::string& fullPath) { return loadImagePixels(fullPath); }

// Textures and scaled copies belong to the renderer, so they are destroyed while it still exists.
// The derived destructors call this before freeing the surface or window drawn into; the base
// destructor then calls it again and finds nothing left, because the maps are empty and renderer_
// is null.
void SdlRendererBackend::releaseRenderer() {
    dropScaled(0);
    for (auto& [id, t] : textures_) SDL_DestroyTexture(t.sdl);
    textures_.clear();
    if (renderer_) SDL_DestroyRenderer(renderer_);
    renderer_ = nullptr;
}

TextureId SdlRendererBackend::createTexture(const std::uint8_t* rgba, int w, int h) {
    if (!rgba || w <= 0 || h <= 0)
        throw RenderError(log::format("cannot create a %dx%d texture without pixels", w, h));
    return textureFromRows(w, h, [&](int y, int rows, std::uint8_t* out) {
        // Rows are packed without padding, four bytes a pixel: row 64 of a picture 100 pixels wide
        // starts at byte 64 * 100 * 4 = 25600.
        std::copy_n(rgba + static_cast<size_t>(y) * static_cast<size_t>(w) * 4,
                    static_cast<size_t>(rows) * static_cast<size_t>(w) * 4, out);
    });
}

TextureId SdlRendererBackend::loadTexture(const std::string& fullPath, int& width, int& height) {
    PngRowReader png(fullPath);
    if (!png.open()) return RenderBackend::loadTexture(fullPath, width, height);  // not a plain PNG
    width = png.width();
    height = png.height();
    // The row number can be ignored because textureFromRows() asks for its bands from the top down
    // without gaps, the order in which the reader delivers them.
    return textureFromRows(width, height, [&](int, int rows, std::uint8_t* out) { png.read(rows, out); });
}

// Asks `rows` for RGBA bands, given the first row, the row count and the buffer to fill. Whatever
// is thrown while the bands load, by `rows` too, destroys the new texture and is passed on, so no
// id stands for a half-loaded picture.
TextureId SdlRendererBackend::textureFromRows(int w, int h, const std::function<void(int, int, std::uint8_t*)>& rows) {
    // Textures are kept in the renderer's native 32-bit layout, so that blits need no
    // per-pixel format conversion.
    SDL_Texture* tex = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, w, h);
    if (!tex) throw RenderError(sdlError("SDL_CreateTexture"));
    Tex t;
    t.sdl = tex;
    t.w = w;
    t.h = h;
    // Opaque parts are copied without blending, which is far cheaper in software.
    t.wordsPerRow = (w + 63) / 64;
    // One bit a pixel, each row starting on a new 64-bit word. A picture 100 wide takes (100 + 63)
    // / 64 = 2 words a row, and its pixel 70 is bit 6 of the second word.
    t.opaque.assign(static_cast<size_t>(t.wordsPerRow) * static_cast<size_t>(h), 0);
    // Read, converted and uploaded a band of rows at a time, so that loading an atlas never
    // holds a second full copy of it.
    constexpr int kBandRows = 64;
    const size_t rowBytes = static_cast<size_t>(w) * 4;
    // For a 2048 x 2048 atlas each of the two buffers takes 512 KiB, against 16 MiB for the whole
    // picture.
    std::vector<std::uint8_t> rgba(rowBytes * static_cast<size_t>(std::min(h, kBandRows)));
    std::vector<std::uint8_t> band(rgba.size());
    try {
        for (int y = 0; y < h; y += kBandRows) {
            // The last band may be shorter: 150 rows load as 64, 64 and 22.
            const int n = std::min(kBandRows, h - y);
            rows(y, n, rgba.data());
            for (int r = 0; r < n; ++r) {
                const std::uint8_t* row = rgba.data() + static_cast<size_t>(r) * rowBytes;
                std::uint64_t* bits = &t.opaque[static_cast<size_t>(y + r) * static_cast<size_t>(t.wordsPerRow)];
                for (int x = 0; x < w; ++x)
                    if (row[static_cast<size_t>(x) * 4 + 3] == 255) bits[x / 64] |= std::uint64_t{1} << (x % 64);
            }
            const SDL_Rect area{0, y, w, n};
            if (SDL_ConvertPixels(w, n, SDL_PIXELFORMAT_RGBA32, rgba.data(), w * 4, SDL_PIXELFORMAT_ARGB8888,
                                  band.data(), w * 4) != 0 ||
                SDL_UpdateTexture(tex, &area, band.data(), w * 4) != 0)
                throw RenderError(sdlError("texture upload"));
        }
    } catch (...) {
        SDL_DestroyTexture(tex);
        throw;
    }
    SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(tex, software_ ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
    // Id 0 must not be given out: drawQuad() takes it as no texture and dropScaled() as all of
    // them.
    const TextureId id = next_++;
    textures_[id] = std::move(t);
    return id;
}

// An unknown id is ignored. The scaled copies are keyed by the id and go with the texture; its
// entries in seen_ stay until beginFrame() sweeps them out.
void SdlRendererBackend::destroyTexture(TextureId id) {
    auto it = textures_.find(id);
    if (it == textures_.end()) return;
    dropScaled(id);
    SDL_DestroyTexture(it->second.sdl);
    textures_.erase(it);
}

size_t SdlRendererBackend::ScaledKeyHash::operator()(const ScaledKey& k) const {
    size_t h = k.id;
    // Multiplying before each xor makes the order of the fields count, so that swapping a width
    // and a height normally gives another hash.
    for (int v : {k.sx, k.sy, k.sw, k.sh, k.w, k.h}) h = h * 1000003u ^ static_cast<size_t>(static_cast<unsigned>(v));
    return h;
}

// Drops the copies made from one texture, or with id 0 those of every texture together with the
// sizes seen. Each copy gives back the pixels it was counted with, 30000 for one of 200 x 150;
// otherwise the budget in scaledCopy() would slowly run out.
void SdlRendererBackend::dropScaled(TextureId id) {
    for (auto it = scaled_.begin(); it != scaled_.end();) {
        if (id != 0 && it->first.id != id) {
            ++it;
            continue;
        }
        SDL_DestroyTexture(it->second.sdl);
        scaledPixels_ -= static_cast<long long>(it->first.w) * it->first.h;
        it = scaled_.erase(it);
    }
    if (id == 0) seen_.clear();
}

// Finds or makes the copy of one source rectangle at one size. Null means there is none for now
// (first sighting, budget spent, or no texture to be had), and the caller draws from the full
// texture instead.
SdlRendererBackend::Scaled* SdlRendererBackend::scaledCopy(const ScaledKey& key, Tex& tex, bool opaque) {
    if (auto it = scaled_.find(key); it != scaled_.end()) {
        it->second.lastFrame = frame_;
        return &it->second;
    }
    // A size seen once may be a moment of an animation: copies are made on second use.
    auto [seen, fresh] = seen_.try_emplace(key, frame_);
    // try_emplace keeps an existing entry, so `seen` tells when the size was last noted. Noted in
    // frame 10, it gets its copy on another draw in frame 10 or 11; in frame 12, 10 + 1 < 12 holds
    // and the wait starts over.
    if (fresh || seen->second + 1 < frame_) {
        seen->second = frame_;
        return nullptr;
    }
    const long long pixels = static_cast<long long>(key.w) * key.h;
    // The limit is 25165824 pixels of four bytes, 96 MiB. A copy of 1920 x 1080 takes 2073600 of
    // them, so twelve fit and a thirteenth is refused until others are dropped.
    if (scaledPixels_ + pixels > kMaxScaledPixels) return nullptr;
    SDL_Texture* copy = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, key.w, key.h);
    if (!copy) return nullptr;
    SDL_Texture* previous = SDL_GetRenderTarget(renderer_);
    SDL_SetRenderTarget(renderer_, copy);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 0);
    SDL_RenderClear(renderer_);
    // The copy takes colour and alpha unchanged. Blending onto the transparent target would
    // multiply alpha into the colour, and the final draw would do so again and darken soft edges.
    // The tint set by drawQuad() is removed for the same reason: copyScaled() applies it to the
    // copy.
    SDL_SetTextureBlendMode(tex.sdl, SDL_BLENDMODE_NONE);
    SDL_SetTextureColorMod(tex.sdl, 255, 255, 255);
    SDL_SetTextureAlphaMod(tex.sdl, 255);
    const SDL_Rect s{key.sx, key.sy, key.sw, key.sh};
    SDL_RenderCopy(renderer_, tex.sdl, &s, nullptr);
    SDL_SetTextureBlendMode(tex.sdl, SDL_BLENDMODE_BLEND);
    SDL_SetRenderTarget(renderer_, previous);
    applyClip();
    SDL_SetTextureBlendMode(copy, SDL_BLENDMODE_BLEND);
    // A copy is drawn at its own size, one texel to a pixel, so there is nothing to interpolate.
    SDL_SetTextureScaleMode(copy, SDL_ScaleModeNearest);
    seen_.erase(seen);
    scaledPixels_ += pixels;
    Scaled& entry = scaled_[key];
    entry = {copy, frame_, opaque, frame_, opaque};
    return &entry;
}

// Reads a copy back and stores the opaque rectangle found in it. w and h must be the copy's own
// size. middleKnown is set first, so a copy that is too small or cannot be read is not tried
// again; its middle stays as it was and copyScaled() goes on blending it whole.
void SdlRendererBackend::findOpaqueMiddle(Scaled& copy, int w, int h) {
    copy.middleKnown = true;
    if (w < kMinSplitSide || h < kMinSplitSide) return;
    std::vector<Uint32> px(static_cast<size_t>(w) * static_cast<size_t>(h));
    SDL_Texture* previous = SDL_GetRenderTarget(renderer_);
    SDL_SetRenderTarget(renderer_, copy.sdl);
    const bool read = SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_ARGB8888, px.data(), w * 4) == 0;
    SDL_SetRenderTarget(renderer_, previous);
    // The switch of targets lost the clip if the previous target is a texture.
    applyClip();
    if (!read) return;
    const SDL_Rect in = opaqueMiddle(px, w, h);
    copy.innerX = in.x;
    copy.innerY = in.y;
    copy.innerW = in.w;
    copy.innerH = in.h;
}

// Draws a copy in one of three ways: wholly opaque at full alpha, without blending; with a known
// opaque middle at full alpha, the middle without blending and the rims with it; in other cases
// blended whole.
void SdlRendererBackend::copyScaled(Scaled& copy, const SDL_Rect& d, const SDL_Color& mod) {
    SDL_SetTextureColorMod(copy.sdl, mod.r, mod.g, mod.b);
    SDL_SetTextureAlphaMod(copy.sdl, mod.a);
    const bool plain = copy.opaque && mod.a == 255;
    // Reading pixels back is costly, so it waits until the copy has proved lasting: made in frame
    // 10, it is searched in frame 13 at the earliest. Below full alpha every pixel has to be
    // blended, and the search would gain nothing.
    if (!plain && mod.a == 255 && !copy.middleKnown && frame_ > copy.made + 2) findOpaqueMiddle(copy, d.w, d.h);
    if (!plain && (mod.a != 255 || copy.innerW <= 0)) {
        SDL_RenderCopy(renderer_, copy.sdl, nullptr, &d);
        return;
    }
    // A fully opaque texel blends to itself, so the opaque part may skip blending.
    const SDL_Rect in = plain ? SDL_Rect{0, 0, d.w, d.h} : SDL_Rect{copy.innerX, copy.innerY, copy.innerW, copy.innerH};
    SDL_SetTextureBlendMode(copy.sdl, SDL_BLENDMODE_NONE);
    const SDL_Rect middle{d.x + in.x, d.y + in.y, in.w, in.h};
    SDL_RenderCopy(renderer_, copy.sdl, &in, &middle);
    SDL_SetTextureBlendMode(copy.sdl, SDL_BLENDMODE_BLEND);
    if (plain) return;
    // Top and bottom span the full width, left and right only the middle's height, so no pixel is
    // blended twice. With a middle of 80 x 30 at (10, 5) in a 100 x 40 copy, they are 100 x 5 at
    // the top and at y 35, and 10 x 30 at the left and at x 90.
    const SDL_Rect rims[4] = {{0, 0, d.w, in.y},
                              {0, in.y + in.h, d.w, d.h - in.y - in.h},
                              {0, in.y, in.x, in.h},
                              {in.x + in.w, in.y, d.w - in.x - in.w, in.h}};
    for (const SDL_Rect& r : rims) {
        // A middle that reaches an edge leaves an empty rim there.
        if (r.w <= 0 || r.h <= 0) continue;
        const SDL_Rect to{d.x + r.x, d.y + r.y, r.w, r.h};
        SDL_RenderCopy(renderer_, copy.sdl, &r, &to);
    }
}

bool SdlRendererBackend::rectOpaque(Tex& t, int x, int y, int w, int h) {
    // Four 16-bit fields make the key: x 1, y 2, w 3, h 4 give 0x0001000200030004. The cached
    // answer holds as long as the texture, whose pixels do not change after the upload.
    const std::uint64_t key = (static_cast<std::uint64_t>(x & 0xFFFF) << 48) |
                              (static_cast<std::uint64_t>(y & 0xFFFF) << 32) |
                              (static_cast<std::uint64_t>(w & 0xFFFF) << 16) | static_cast<std::uint64_t>(h & 0xFFFF);
    if (auto it = t.opaqueRects.find(key); it != t.opaqueRects.end()) return it->second;
    // A rectangle that is empty or reaches outside the texture counts as not opaque.
    bool opaque = x >= 0 && y >= 0 && w > 0 && h > 0 && x + w <= t.w && y + h <= t.h;
    for (int row = y; opaque && row < y + h; ++row) {
        const std::uint64_t* bits = &t.opaque[static_cast<size_t>(row) * static_cast<size_t>(t.wordsPerRow)];
        for (int px = x; px < x + w;) {
            // Tests up to 64 pixels at once, one word at a time. For x 60 and w 10, the first pass
            // covers 4 pixels with the mask 0xF << 60, the second 6 pixels with 0x3F. A full word
            // has its own case because shifting a 64-bit value by 64 is undefined.
            const int bit = px % 64, n = std::min(64 - bit, x + w - px);
            const std::uint64_t mask = (n == 64 ? ~std::uint64_t{0} : ((std::uint64_t{1} << n) - 1)) << bit;
            if ((bits[px / 64] & mask) != mask) {
                opaque = false;
                break;
            }
            px += n;
        }
    }
    t.opaqueRects[key] = opaque;
    return opaque;
}

// Draws a picture, or plain colour for id 0, over four corners given in the order top left, top
// right, bottom right, bottom left of the source. An unknown id draws nothing. copyAligned() gets
// the first try, and what it declines goes out as two triangles.
void SdlRendererBackend::drawQuad(TextureId id, const SrcRect& src, const Vec2 (&corners)[4], DrawColor mod) {
    SDL_Texture* tex = nullptr;
    Tex* entry = nullptr;
    float u0 = 0, v0 = 0, u1 = 1, v1 = 1;
    if (id != 0) {
        auto it = textures_.find(id);
        if (it == textures_.end()) return;
        entry = &it->second;
        tex = it->second.sdl;
        const float tw = static_cast<float>(it->second.w), th = static_cast<float>(it->second.h);
        // Source pixels become fractions of the texture: x 64 and w 32 in a texture 256 wide give
        // u0 0.25 and u1 0.375.
        u0 = src.x / tw;
        v0 = src.y / th;
        u1 = (src.x + src.w) / tw;
        v1 = (src.y + src.h) / th;
    }
    const SDL_Color c = toSdl(mod);
    if (c.a == 0) return;
    if (tex) {
        // A straight copy has no vertex colours, so its tint is set on the texture. When
        // copyAligned() declines, the tint has to come off again or it would be applied twice.
        SDL_SetTextureColorMod(tex, c.r, c.g, c.b);
        SDL_SetTextureAlphaMod(tex, c.a);
        if (copyAligned(id, *entry, src, corners, c)) return;
        SDL_SetTextureColorMod(tex, 255, 255, 255);  // the vertex colours modulate instead
        SDL_SetTextureAlphaMod(tex, 255);
    }
    const SDL_Vertex v[4] = {
        {{corners[0].x, corners[0].y}, c, {u0, v0}},
        {{corners[1].x, corners[1].y}, c, {u1, v0}},
        {{corners[2].x, corners[2].y}, c, {u1, v1}},
        {{corners[3].x, corners[3].y}, c, {u0, v1}},
    };
    SDL_RenderGeometry(renderer_, tex, v, 4, kQuadIndices, 6);
}

bool SdlRendererBackend::upright(const Vec2 (&q)[4]) {
    // Compared exactly, so even a slight rotation fails. The last two tests turn away mirrored
    // quads and those without width or height.
    return q[0].y == q[1].y && q[2].y == q[3].y && q[0].x == q[3].x && q[1].x == q[2].x && q[1].x > q[0].x &&
           q[3].y > q[0].y;
}

// Draws an upright quad as a rectangle copy. True means the quad is dealt with, also when nothing
// of it is visible; false leaves it to the caller's triangles.
bool SdlRendererBackend::copyAligned(TextureId id, Tex& tex, const SrcRect& src, const Vec2 (&q)[4],
                                     const SDL_Color& mod) {
    // Only upright, unmirrored rectangles: the common case of every unrotated picture.
    if (!upright(q)) return false;
    float x0 = q[0].x, y0 = q[0].y, x1 = q[2].x, y1 = q[2].y;
    // Whether the caller's whole source rectangle is opaque (asked of the uncut one, so
    // that the answer is cached once per frame rectangle).
    const int rx = static_cast<int>(std::lround(src.x)), ry = static_cast<int>(std::lround(src.y));
    const int rw = static_cast<int>(std::lround(src.w)), rh = static_cast<int>(std::lround(src.h));
    const bool opaque = mod.a == 255 && rectOpaque(tex, rx, ry, rw, rh);
    if (software_) {
        // The edges are rounded, not the size: from 10.4 to 20.6 becomes 10 to 21, a width of 11.
        // Two pictures sharing an edge thus round it alike and leave no gap.
        const int dx = static_cast<int>(std::lround(x0)), dy = static_cast<int>(std::lround(y0));
        const int dw = static_cast<int>(std::lround(x1)) - dx, dh = static_cast<int>(std::lround(y1)) - dy;
        if (dw <= 0 || dh <= 0) return true;
        // At the source's own size no copy is needed. Opacity is asked again without regard to
        // mod.a, because the copy outlives this draw and may be used later at another alpha.
        // Without a copy, the code below draws from the texture.
        if ((dw != rw || dh != rh) && rw > 0 && rh > 0) {
            if (Scaled* copy = scaledCopy({id, rx, ry, rw, rh, dw, dh}, tex, rectOpaque(tex, rx, ry, rw, rh))) {
                copyScaled(*copy, {dx, dy, dw, dh}, mod);
                return true;
            }
        }
    }
    float sx0 = src.x, sy0 = src.y, sx1 = src.x + src.w, sy1 = src.y + src.h;
    // Cut the picture to the output first: SDL scales a picture that sticks out through
    // a temporary surface of its whole size.
    const OutputSize out = outputSize();
    const float w = x1 - x0, h = y1 - y0, sw = sx1 - sx0, sh = sy1 - sy0;
    const float ow = static_cast<float>(out.width), oh = static_cast<float>(out.height);
    if (x1 <= 0 || y1 <= 0 || x0 >= ow || y0 >= oh) return true;
    // What is cut from the picture is cut from the source in proportion. With 50 texels shown 100
    // pixels wide from x -20, the source starts 20 / 100 * 50 = 10 texels later. w, h, sw and sh
    // were taken before any cut, so all four sides use the original scale.
    if (x0 < 0) { sx0 -= x0 / w * sw; x0 = 0; }
    if (y0 < 0) { sy0 -= y0 / h * sh; y0 = 0; }
    if (x1 > ow) { sx1 -= (x1 - ow) / w * sw; x1 = ow; }
    if (y1 > oh) { sy1 -= (y1 - oh) / h * sh; y1 = oh; }
    const int ix0 = static_cast<int>(std::lround(sx0)), iy0 = static_cast<int>(std::lround(sy0));
    // A thin remainder may round to no texels at all; at least one is kept so that it still shows.
    const SDL_Rect s{ix0, iy0, std::max(1, static_cast<int>(std::lround(sx1)) - ix0),
                     std::max(1, static_cast<int>(std::lround(sy1)) - iy0)};
    const SDL_FRect d{x0, y0, x1 - x0, y1 - y0};
    // Part of an opaque rectangle is opaque too, so the answer for the uncut source holds here.
    // The mode is set back after the copy, as other draws of this texture count on blending.
    if (opaque) SDL_SetTextureBlendMode(tex.sdl, SDL_BLENDMODE_NONE);
    if (software_) {
        // Whole pixels, rounded as the copies are placed, so a picture does not move
        // when its copy takes over.
        const int dx = static_cast<int>(std::lround(x0)), dy = static_cast<int>(std::lround(y0));
        const SDL_Rect di{dx, dy, static_cast<int>(std::lround(x1)) - dx, static_cast<int>(std::lround(y1)) - dy};
        SDL_RenderCopy(renderer_, tex.sdl, &s, &di);
    } else {
        SDL_RenderCopyF(renderer_, tex.sdl, &s, &d);
    }
    if (opaque) SDL_SetTextureBlendMode(tex.sdl, SDL_BLENDMODE_BLEND);
    return true;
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
    // Points left over after the last full triangle are dropped: 8 points draw two triangles.
    const size_t n = points.size() - points.size() % 3;
    if (c.a == 0 || n == 0) return;
    std::vector<SDL_Vertex> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = {{points[i].x, points[i].y}, c, {0, 0}};
    SDL_RenderGeometry(renderer_, nullptr, v.data(), static_cast<int>(n), nullptr, 0);
}

void SdlRendererBackend::setClip(std::optional<ClipRect> clip) {
    // Kept because switching render targets can lose the renderer's clip; applyClip() puts this
    // one back.
    clip_ = clip;
    applyClip();
}

void SdlRendererBackend::applyClip() {
    if (!clip_) {
        SDL_RenderSetClipRect(renderer_, nullptr);
        return;
    }
    // An empty clip must hide everything; SDL would read a zero-sized rectangle as "no
    // clip" on some renderers, so it becomes one pixel outside the output.
    SDL_Rect r{clip_->x, clip_->y, clip_->w, clip_->h};
    if (r.w <= 0 || r.h <= 0) r = {-2, -2, 1, 1};
    SDL_RenderSetClipRect(renderer_, &r);
}

void SdlRendererBackend::beginFrame() {
    // A frame begins: copies unused for a second go, and so do sizes seen only once.
    ++frame_;
    // The sweep runs every 30th frame only. A copy last used in frame 100 passes in frames 120 and
    // 150 and goes in frame 180, the first sweep after 160.
    if (frame_ % 30 != 0) return;
    for (auto it = scaled_.begin(); it != scaled_.end();) {
        if (it->second.lastFrame + 60 >= frame_) {
            ++it;
            continue;
        }
        SDL_DestroyTexture(it->second.sdl);
        scaledPixels_ -= static_cast<long long>(it->first.w) * it->first.h;
        it = scaled_.erase(it);
    }
    // scaledCopy() would start these sizes over anyway, by the same comparison, so forgetting them
    // changes no result.
    std::erase_if(seen_, [&](const auto& e) { return e.second + 1 < frame_; });
}

// Also advances the frame number on which the ageing of copies depends; clearArea() does not.
void SdlRendererBackend::clear(DrawColor color) {
    beginFrame();
    const SDL_Color c = toSdl(color);
    SDL_SetRenderDrawColor(renderer_, c.r, c.g, c.b, c.a);
    SDL_RenderClear(renderer_);
}

void SdlRendererBackend::clearArea(const ClipRect& area, DrawColor color) {
    const SDL_Color c = toSdl(color);
    const SDL_Rect r{area.x, area.y, area.w, area.h};
    // The area is cleared whatever clip is set, and without blending, so that a translucent colour
    // replaces the old pixels instead of mixing with them.
    SDL_RenderSetClipRect(renderer_, nullptr);
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(renderer_, c.r, c.g, c.b, c.a);
    SDL_RenderFillRect(renderer_, &r);
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    applyClip();
}

// Tells whether drawing this quad under a clip gives the same pixels as drawing it whole. It
// predicts which path drawQuad() will take, so its size, frame and budget tests have to change
// together with those of copyAligned() and scaledCopy().
bool SdlRendererBackend::clipsExactly(TextureId id, const SrcRect& src, const Vec2 (&q)[4]) {
    // A scaled copy is cut inexactly; triangles are drawn pixel by pixel. SDL draws an
    // axis-aligned textured quad that is not upright (mirrored or turned by quarters) as a
    // scaled copy of its own. The rounding of copyAligned is repeated here.
    if (!software_) return true;
    if (!upright(q)) {
        const float xa = q[0].x, ya = q[0].y, xb = q[2].x, yb = q[2].y;
        // Aligned when each corner lies on one of two x and one of two y values, those of the
        // opposite corners 0 and 2.
        const bool aligned = std::all_of(std::begin(q), std::end(q), [&](const Vec2& p) {
            return (p.x == xa || p.x == xb) && (p.y == ya || p.y == yb);
        });
        return !aligned;
    }
    const auto it = textures_.find(id);
    if (it == textures_.end()) return true;
    const int rx = static_cast<int>(std::lround(src.x)), ry = static_cast<int>(std::lround(src.y));
    const int rw = static_cast<int>(std::lround(src.w)), rh = static_cast<int>(std::lround(src.h));
    const int dx = static_cast<int>(std::lround(q[0].x)), dy = static_cast<int>(std::lround(q[0].y));
    const int dw = static_cast<int>(std::lround(q[2].x)) - dx, dh = static_cast<int>(std::lround(q[2].y)) - dy;
    // Nothing to draw, or a copy without scaling, which a clip cuts cleanly.
    if (dw <= 0 || dh <= 0 || (dw == rw && dh == rh) || rw <= 0 || rh <= 0) return true;
    const ScaledKey key{id, rx, ry, rw, rh, dw, dh};
    const std::uint64_t drawnIn = frame_ + 1;  // asked before the frame begins
    // A picture left in place is not drawn again, yet its copy must stay.
    if (auto copy = scaled_.find(key); copy != scaled_.end()) {
        copy->second.lastFrame = drawnIn;
        return true;
    }
    // A copy is made when the size was seen in this frame or the one before, and fits.
    const auto seen = seen_.find(key);
    // A size noted in frame 10 and asked about before frame 11 passes, 10 + 1 >= 11, as the draw
    // will make its copy; before frame 12 it fails, and the picture would be scaled directly.
    return seen != seen_.end() && seen->second + 1 >= drawnIn &&
           scaledPixels_ + static_cast<long long>(dw) * dh <= kMaxScaledPixels;
}

// Returns the output pixels this draw will replace completely, whatever was there before, or an
// empty rectangle when it may blend.
ClipRect SdlRendererBackend::overwrites(TextureId id, const SrcRect& src, const Vec2 (&q)[4], DrawColor mod) {
    // copyAligned copies without blending exactly when the whole source rectangle is opaque
    // at full alpha, by its scaled copy or straight from the texture; either way onto the
    // rounded rectangle below, cut to the output.
    if (!software_ || !upright(q) || toSdl(mod).a != 255) return {};
    const auto it = textures_.find(id);
    if (it == textures_.end()) return {};
    const int rx = static_cast<int>(std::lround(src.x)), ry = static_cast<int>(std::lround(src.y));
    const int rw = static_cast<int>(std::lround(src.w)), rh = static_cast<int>(std::lround(src.h));
    if (!rectOpaque(it->second, rx, ry, rw, rh)) return {};
    const int dx = static_cast<int>(std::lround(q[0].x)), dy = static_cast<int>(std::lround(q[0].y));
    const int dw = static_cast<int>(std::lround(q[2].x)) - dx, dh = static_cast<int>(std::lround(q[2].y)) - dy;
    if (dw <= 0 || dh <= 0) return {};
    const OutputSize out = outputSize();
    const int x0 = std::max(dx, 0), y0 = std::max(dy, 0);
    // A picture from x -5 to 30 on an output 20 wide covers 0 to 20.
    const int x1 = std::min(dx + dw, out.width), y1 = std::min(dy + dh, out.height);
    if (x1 <= x0 || y1 <= y0) return {};
    return {x0, y0, x1 - x0, y1 - y0};
}

void SdlRendererBackend::present() { SDL_RenderPresent(renderer_); }

PixelBuffer SdlRendererBackend::readPixels() {
    PixelBuffer out;
    const OutputSize size = outputSize();
    out.width = size.width;
    out.height = size.height;
    out.rgba.reserve(static_cast<size_t>(size.width) * static_cast<size_t>(size.height) * 4);
    readRows([&](const std::uint8_t* rgba, int rows) {
        out.rgba.insert(out.rgba.end(), rgba, rgba + static_cast<size_t>(rows) * static_cast<size_t>(size.width) * 4);
    });
    return out;
}

// Hands the output to the sink from the top down, in bands of at most 64 rows of packed RGBA.
// Nothing is sent for an output without size.
void SdlRendererBackend::readRows(const RowSink& sink) {
    const OutputSize size = outputSize();
    if (size.width <= 0 || size.height <= 0) return;
    constexpr int kBandRows = 64;
    std::vector<std::uint8_t> band(static_cast<size_t>(size.width) * 4 * static_cast<size_t>(std::min(size.height, kBandRows)));
    // Read-back covers the whole output whatever the clip.
    SDL_Rect oldClip;
    SDL_RenderGetClipRect(renderer_, &oldClip);
    const bool clipped = SDL_RenderIsClipEnabled(renderer_);
    SDL_RenderSetClipRect(renderer_, nullptr);
    // Put back by a destructor, so the clip also returns when reading fails or the sink throws.
    struct RestoreClip {
        SDL_Renderer* r;
        bool on;
        SDL_Rect rect;
        ~RestoreClip() {
            if (on) SDL_RenderSetClipRect(r, &rect);
        }
    } restore{renderer_, clipped, oldClip};
    for (int y = 0; y < size.height; y += kBandRows) {
        const int n = std::min(kBandRows, size.height - y);
        const SDL_Rect area{0, y, size.width, n};
        if (SDL_RenderReadPixels(renderer_, &area, SDL_PIXELFORMAT_RGBA32, band.data(), size.width * 4) != 0)
            throw RenderError(sdlError("SDL_RenderReadPixels"));
        // The next pass overwrites the buffer, so the sink has to use or copy the rows before it
        // returns.
        sink(band.data(), n);
    }
}

OutputSize SdlRendererBackend::outputSize() const {
    int w = 0, h = 0;
    if (renderer_) SDL_GetRendererOutputSize(renderer_, &w, &h);
    return {w, h};
}

// ---------------------------------------------------------------- window

SdlWindowBackend::SdlWindowBackend(const Options& opts) {
    // The software renderer draws into the window's framebuffer, which SDL would otherwise
    // put on a GL texture.
    if (opts.software) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // Video that was already running is left running: only what this object started is shut down
    // at the end.
    if (!SDL_WasInit(SDL_INIT_VIDEO)) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) throw RenderError(sdlError("SDL video"));
        ownsVideo_ = true;
    }
    window_ = SDL_CreateWindow(opts.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, opts.width,
                               opts.height, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!window_) {
        // The message is taken before the clean-up, whose SDL calls could replace it. A
        // constructor that throws never reaches this class's destructor, so each failure undoes
        // the earlier steps itself.
        std::string err = sdlError("SDL_CreateWindow");
        if (ownsVideo_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
        throw RenderError(err);
    }
    Uint32 flags = SDL_RENDERER_ACCELERATED;
    if (opts.vsync) flags |= SDL_RENDERER_PRESENTVSYNC;
    // Null when software drawing was asked for, which leads to the fallback below without its
    // warning.
    SDL_Renderer* r = opts.software ? nullptr : SDL_CreateRenderer(window_, -1, flags);
    if (r) {
        accelerated_ = true;
    } else {
        if (!opts.software) log::warn(sdlError("no accelerated renderer, drawing in software"));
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
    // The renderer draws into the window, so it goes first, and video last.
    releaseRenderer();
    if (window_) SDL_DestroyWindow(window_);
    if (ownsVideo_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void SdlWindowBackend::presentAreas(std::span<const ClipRect> areas) {
    drewPicture_ = true;
    // An accelerated renderer shows the whole picture each time. In software, showWhole_ asks for
    // one full present and is cleared by it.
    if (!software() || showWhole_) {
        showWhole_ = false;
        present();
        return;
    }
    // The window's surface holds the whole picture; only the changed areas go to the screen.
    SDL_RenderFlush(sdlRenderer());
    // The flush comes first even when no area changed, so that queued drawing reaches the surface.
    if (areas.empty()) return;
    std::vector<SDL_Rect> rects;
    rects.reserve(areas.size());
    for (const ClipRect& a : areas) rects.push_back({a.x, a.y, a.w, a.h});
    // If the partial update fails, the whole picture is shown instead.
    if (SDL_UpdateWindowSurfaceRects(window_, rects.data(), static_cast<int>(rects.size())) != 0) present();
}

// Shows the last picture again without drawing it, which works only in software, where the surface
// still holds it. False means the caller has to draw: the renderer is accelerated or no picture
// has been shown yet.
bool SdlWindowBackend::presentAgain() {
    if (!software() || !drewPicture_) return false;
    showWhole_ = false;
    present();
    return true;
}

Vec2 SdlWindowBackend::windowToOutput(float x, float y) const {
    int ww = 0, wh = 0;
    SDL_GetWindowSize(window_, &ww, &wh);
    const OutputSize out = outputSize();
    // A window without size would divide by zero, so the point is returned unchanged. Otherwise a
    // window 800 wide with an output of 1600 pixels maps x 100 to 200.
    if (ww <= 0 || wh <= 0) return {x, y};
    return {x * static_cast<float>(out.width) / static_cast<float>(ww),
            y * static_cast<float>(out.height) / static_cast<float>(wh)};
}

}  // namespace eng
