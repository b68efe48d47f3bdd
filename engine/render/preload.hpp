// Loading ahead what a screen will draw: pictures, bitmap fonts (their pages) and particle
// effects (their descriptions and pictures), so that no frame decodes a file the first time
// something shows. Work is handed out in slices, a number of items at a time, so that the
// caller decides on which frames it happens (the same frames on every run).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "engine/render/bmfont.hpp"
#include "engine/render/textures.hpp"

namespace eng {

struct PreloadList {
    std::vector<std::string> pictures;  // image paths relative to the asset root
    std::vector<std::string> fonts;     // font names, as texts name them
    std::vector<std::string> effects;   // particle effect files relative to the asset root
};

class Preloader {
public:
    /// The caches must outlive the preloader.
    Preloader(TextureCache& textures, FontLibrary& fonts, PreloadList list);

    /// Loads the next `n` items (pictures, then fonts, then effects). An item that cannot
    /// be loaded is logged and counted in failures(); the rest go on.
    void load(size_t n);
    /// Loads a share of what is left so that `slices` calls, this one included, finish it.
    void loadShare(size_t slices);
    size_t remaining() const { return total() - next_; }
    size_t total() const { return list_.pictures.size() + list_.fonts.size() + list_.effects.size(); }
    const std::vector<std::string>& failures() const { return failures_; }

private:
    void loadItem(size_t index);

    TextureCache& textures_;
    FontLibrary& fonts_;
    PreloadList list_;
    size_t next_ = 0;
    std::vector<std::string> failures_;
};

}  // namespace eng
