/*
 * Turns image paths into shared textures and keeps them until the cache is cleared or destroyed. A
 * lookup that finds nothing picks the base or "@2x" file, checks that a relative path stays under
 * the asset root and that the picture is not too large, and only then has the backend decode it.
 * Sizes are recorded in content units, so callers need not know which file was picked, and alphaAt
 * converts such a point back to a stored pixel.
 */
#include "engine/render/textures.hpp"

#include <cmath>
#include <filesystem>

#include "engine/core/file_paths.hpp"
#include "engine/display/image_size.hpp"
#include "engine/render/viewport.hpp"

namespace eng {

std::uint8_t Texture::alphaAt(double cx, double cy) const {
    // Rounding down, not toward zero, keeps a point just left of or above the picture outside:
    // -0.3 becomes -1, not 0. In an "@2x" file, cx = 10.3 reads pixel column 20.
    const double px = std::floor(cx * resolution()), py = std::floor(cy * resolution());
    if (px < 0 || py < 0 || px >= pixelWidth || py >= pixelHeight || alpha.empty()) return 0;
    return alpha[static_cast<size_t>(py) * static_cast<size_t>(pixelWidth) + static_cast<size_t>(px)];
}

namespace {

void checkPictureSize(const std::string& fullPath) {
    // Read from the header before decoding: a picture that claims to be huge would
    // otherwise be allocated whole first.
    if (const auto size = readPictureSize(fullPath); size && (size->x > kMaxPictureSide || size->y > kMaxPictureSide))
        throw AssetError("image '" + fullPath + "' is " + std::to_string(static_cast<long long>(size->x)) + " x " +
                         std::to_string(static_cast<long long>(size->y)) + " pixels; at most " +
                         std::to_string(kMaxPictureSide) + " on a side are accepted");
}

}  // namespace

TextureCache::TextureCache(RenderBackend& backend, std::string assetRoot)
    : backend_(backend), root_(std::move(assetRoot)) {}

TextureCache::~TextureCache() { clear(); }

void TextureCache::clear() {
    // Handles may still be held elsewhere, so the ids are destroyed here explicitly and not left
    // to the last reference.
    for (auto& [path, tex] : cache_) backend_.destroyTexture(tex->id);
    cache_.clear();
    ++generation_;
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
    // The double-resolution file when preferred, or when it is the only one there (a web
    // build fetches only the art of the screen's density).
    const std::string hi = doubleResPath(path);
    // With an error code the file checks do not throw, and a failed check counts as no file. When
    // neither file is found the base path stays, so later errors name the file asked for.
    std::error_code ec;
    if ((preferDoubleRes_ || !std::filesystem::is_regular_file(fullPath(path), ec)) &&
        std::filesystem::is_regular_file(fullPath(hi), ec)) {
        tex->path = hi;
        tex->doubleRes = true;
    }
    if (!root_.empty() && tex->path.front() != '/' && !liesWithin(root_, fullPath(tex->path)))
        throw AssetError("image '" + fullPath(tex->path) + "' leads outside the asset folder");
    checkPictureSize(fullPath(tex->path));
    int w = 0, h = 0;
    try {
        if (keepAlpha_) {
            const PixelBuffer px = backend_.decodeImage(fullPath(tex->path));
            w = px.width;
            h = px.height;
            tex->alpha.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
            for (size_t i = 0; i < tex->alpha.size(); ++i) tex->alpha[i] = px.rgba[i * 4 + 3];
            tex->id = backend_.createTexture(px.rgba.data(), w, h);
        } else {
            tex->id = backend_.loadTexture(fullPath(tex->path), w, h);
        }
    } catch (const RenderError& e) {
        throw AssetError("cannot make a texture of '" + fullPath(tex->path) + "': " + e.what());
    }
    tex->pixelWidth = w;
    tex->pixelHeight = h;
    tex->contentWidth = w / tex->resolution();
    tex->contentHeight = h / tex->resolution();
    // The key is the path asked for, not the "@2x" file chosen. Storing comes last, so a failed
    // load leaves no entry and the next call tries again.
    cache_[path] = tex;
    return tex;
}

}  // namespace eng
