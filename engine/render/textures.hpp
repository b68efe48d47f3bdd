// Image files as backend textures, loaded once per path. Paths are relative to the asset
// root; where the display scale asks for it and the file exists, the "@2x" variant is
// loaded instead, while sizes stay in content units of the base resolution.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/render/asset_error.hpp"
#include "engine/render/backend.hpp"

namespace eng {

struct Texture {
    TextureId id = 0;
    int pixelWidth = 0, pixelHeight = 0;
    /// Size at the base resolution: the pixel size, halved for an "@2x" file.
    double contentWidth = 0, contentHeight = 0;
    std::string path;  // the file loaded, relative to the asset root
    bool doubleRes = false;
    /// Alpha of every pixel (rows top to bottom), for hit-tests against the picture; empty
    /// unless the cache keeps alpha.
    std::vector<std::uint8_t> alpha;

    /// Texture pixels per content unit.
    double resolution() const { return doubleRes ? 2.0 : 1.0; }
    /// Alpha 0..255 at a point in content units of the base resolution; 0 outside (and
    /// everywhere when no alpha was kept).
    std::uint8_t alphaAt(double cx, double cy) const;
};
using TexturePtr = std::shared_ptr<const Texture>;

class TextureCache {
public:
    /// The backend must outlive the cache: the cache destroys its textures when it goes.
    TextureCache(RenderBackend& backend, std::string assetRoot);
    ~TextureCache();
    TextureCache(const TextureCache&) = delete;
    TextureCache& operator=(const TextureCache&) = delete;

    /// Set from the viewport (Viewport::prefersDoubleRes) before images are loaded.
    void setPreferDoubleRes(bool on) { preferDoubleRes_ = on; }
    bool preferDoubleRes() const { return preferDoubleRes_; }
    /// Whether textures loaded from now on keep a copy of their alpha (a byte a pixel) for
    /// Texture::alphaAt. Off by default: nothing draws from it.
    void setKeepAlpha(bool on) { keepAlpha_ = on; }

    /// The texture of an image file (relative to the asset root, or an absolute path),
    /// loading it on first use. Throws AssetError.
    TexturePtr get(const std::string& path);
    bool loaded(const std::string& path) const { return cache_.count(path) != 0; }
    size_t size() const { return cache_.size(); }
    /// Destroys every texture (handles already given out become stale and draw nothing).
    void clear();
    /// Counts clears: the textures drawn before may have been replaced since.
    std::uint64_t generation() const { return generation_; }

    const std::string& assetRoot() const { return root_; }
    RenderBackend& backend() const { return backend_; }

private:
    std::string fullPath(const std::string& path) const;

    RenderBackend& backend_;
    std::string root_;
    bool preferDoubleRes_ = false;
    bool keepAlpha_ = false;
    std::uint64_t generation_ = 0;
    std::unordered_map<std::string, TexturePtr> cache_;
};

}  // namespace eng
