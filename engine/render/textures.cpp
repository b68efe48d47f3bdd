#include "engine/render/textures.hpp"

#include <SDL.h>
#include <SDL_image.h>

#include <cmath>
#include <cstring>
#include <filesystem>

#include "engine/core/file_paths.hpp"
#include "engine/display/image_size.hpp"
#include "engine/render/viewport.hpp"

namespace eng {

std::uint8_t Texture::alphaAt(double cx, double cy) const {
    const double px = std::floor(cx * resolution()), py = std::floor(cy * resolution());
    if (px < 0 || py < 0 || px >= pixelWidth || py >= pixelHeight || alpha.empty()) return 0;
    return alpha[static_cast<size_t>(py) * static_cast<size_t>(pixelWidth) + static_cast<size_t>(px)];
}

PixelBuffer loadImagePixels(const std::string& fullPath) {
    // Read from the header before decoding: a picture that claims to be huge would
    // otherwise be allocated whole first.
    if (const auto size = readPngSize(fullPath); size && (size->x > kMaxPictureSide || size->y > kMaxPictureSide))
        throw AssetError("image '" + fullPath + "' is " + std::to_string(static_cast<long long>(size->x)) + " x " +
                         std::to_string(static_cast<long long>(size->y)) + " pixels; at most " +
                         std::to_string(kMaxPictureSide) + " on a side are accepted");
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

TextureCache::TextureCache(RenderBackend& backend, std::string assetRoot)
    : backend_(backend), root_(std::move(assetRoot)) {}

TextureCache::~TextureCache() { clear(); }

void TextureCache::clear() {
    for (auto& [path, tex] : cache_) backend_.destroyTexture(tex->id);
    cache_.clear();
}

std::string TextureCache::fullPath(const std::string& path) const {
    if (root_.empty() || path.front() == '/') return path;
    return root_ + "/" + path;
}

TexturePtr TextureCache::get(const std::string& path) {
    if (auto it = cache_.find(path); it != cache_.end()) return it->second;
    if (path.empty()) throw AssetError("image path is empty");

    auto tex = std::make_shared<Texture>();
    tex->path = path;
    if (preferDoubleRes_) {
        const std::string hi = doubleResPath(path);
        std::error_code ec;
        if (std::filesystem::is_regular_file(fullPath(hi), ec)) {
            tex->path = hi;
            tex->doubleRes = true;
        }
    }
    if (!root_.empty() && tex->path.front() != '/' && !liesWithin(root_, fullPath(tex->path)))
        throw AssetError("image '" + fullPath(tex->path) + "' leads outside the asset folder");
    const PixelBuffer px = loadImagePixels(fullPath(tex->path));
    tex->pixelWidth = px.width;
    tex->pixelHeight = px.height;
    tex->contentWidth = px.width / tex->resolution();
    tex->contentHeight = px.height / tex->resolution();
    tex->alpha.resize(static_cast<size_t>(px.width) * static_cast<size_t>(px.height));
    for (size_t i = 0; i < tex->alpha.size(); ++i) tex->alpha[i] = px.rgba[i * 4 + 3];
    try {
        tex->id = backend_.createTexture(px.rgba.data(), px.width, px.height);
    } catch (const RenderError& e) {
        throw AssetError("cannot make a texture of '" + fullPath(tex->path) + "': " + e.what());
    }
    cache_[path] = tex;
    return tex;
}

}  // namespace eng
