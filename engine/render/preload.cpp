/*
 * Walks one running index over three lists laid end to end, pictures first, then fonts, then
 * effects, and fills the shared caches that drawing later reads from.
 */
#include "engine/render/preload.hpp"

#include "engine/core/file_paths.hpp"
#include "engine/core/log.hpp"
#include "engine/display/emitter.hpp"
#include "engine/render/asset_error.hpp"

namespace eng {

Preloader::Preloader(TextureCache& textures, FontLibrary& fonts, PreloadList list)
    : textures_(textures), fonts_(fonts), list_(std::move(list)) {}

void Preloader::load(size_t n) {
    // The index moves on before the item loads, so a failing item is not tried again.
    for (; n > 0 && next_ < total(); --n) loadItem(next_++);
}

void Preloader::loadShare(size_t slices) {
    if (slices <= 1) return load(remaining());
    // Rounds up, so the last call is never left with more than its share: 10 items over 4 slices
    // go as 3, 3, 2 and 2.
    load((remaining() + slices - 1) / slices);
}

void Preloader::loadItem(size_t index) {
    const size_t pictures = list_.pictures.size(), fonts = list_.fonts.size();
    std::string what;
    try {
        if (index < pictures) {
            what = "picture " + list_.pictures[index];
            textures_.get(list_.pictures[index]);
        } else if (index < pictures + fonts) {
            what = "font " + list_.fonts[index - pictures];
            fonts_.get(list_.fonts[index - pictures]);
        } else {
            const std::string& file = list_.effects[index - pictures - fonts];
            what = "particle effect " + file;
            std::string error;
            const auto desc = particleDescFor(file, error);
            // A description that cannot be read is turned into an exception, so that it is logged
            // and recorded like a failed picture or font.
            if (!desc) throw AssetError(error);
            // Named as the renderer will ask for it: below the asset root.
            if (!desc->texturePath.empty()) textures_.get(belowRoot(textures_.assetRoot(), desc->texturePath));
        }
    } catch (const AssetError& e) {
        failures_.push_back(what);
        log::error("cannot load " + what + " ahead: " + e.what());
    }
}

}  // namespace eng
