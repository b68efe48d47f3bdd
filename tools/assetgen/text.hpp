// Text for the generated art, rasterised with FreeType from the DejaVu fonts of Debian's
// fonts-dejavu-core package. Glyphs are unhinted and placed at sub-pixel positions, so a
// text drawn at scale 2 is the same picture as at scale 1, only sharper.
#pragma once

#include <string>
#include <vector>

#include "tools/assetgen/raster.hpp"

namespace assetgen {

enum class Face { Sans, SansBold, SerifBold, CondensedBold };

/// Folder of the DejaVu fonts (Debian's standard location).
inline constexpr const char* kDejaVuDir = "/usr/share/fonts/truetype/dejavu/";

/// Box of a text in content units, relative to the pen's start on the baseline (y down).
struct TextBox {
    float advance = 0;  // pen travel, tracking included
    float inkX = 0, inkY = 0, inkW = 0, inkH = 0;
};

/// Vertical metrics of a face at a size, content units.
struct LineMetrics {
    float ascender = 0;   // above the baseline, positive
    float descender = 0;  // below the baseline, positive
    float lineHeight = 0;
};

/// Owns the FreeType library and the faces; fonts load on first use. Throws
/// std::runtime_error naming the missing file and the package that holds it.
class TextRenderer {
public:
    static TextRenderer& get();
    ~TextRenderer();
    TextRenderer(const TextRenderer&) = delete;
    TextRenderer& operator=(const TextRenderer&) = delete;

    /// `tracking` is extra space after each character; `stroke` grows every glyph by that
    /// much (an outline around the letters).
    TextBox measure(Face face, const std::string& text, float size, float tracking = 0,
                    float stroke = 0);
    LineMetrics lineMetrics(Face face, float size);
    /// Kerning between two characters, content units (0 when the face has none).
    float kerning(Face face, char32_t left, char32_t right, float size);
    /// Coverage of `text` with its pen starting at (x, baseline), content units.
    Mask mask(int scale, Face face, const std::string& text, float size, float x, float baseline,
              float tracking = 0, float stroke = 0);

private:
    TextRenderer();
    struct Impl;
    Impl* impl_;
};

/// How a text is painted: a fill gradient from the ink's top (t = 0) to its bottom (t = 1),
/// an outline, a soft drop shadow and an outer glow.
struct TextLook {
    std::vector<Stop> fill = std::vector<Stop>(1, Stop{0, Color{1, 1, 1, 1}});
    Color outline{0, 0, 0, 0};
    float outlineWidth = 0;
    /// A second, wider outline behind the first (0 = none).
    Color outerOutline{0, 0, 0, 0};
    float outerOutlineWidth = 0;
    Color shadow{0, 0, 0, 0};
    float shadowDx = 0, shadowDy = 0, shadowBlur = 0;
    Color glow{0, 0, 0, 0};
    float glowRadius = 0;
    /// Glossy band over the upper half of the letters.
    float gloss = 0;
    float tracking = 0;
    /// When these differ, the fill gradient runs between these offsets from the baseline
    /// (negative is above it) instead of over the ink: glyphs drawn one by one then share
    /// one gradient.
    float fillFrom = 0, fillTo = 0;
};

/// Draws the text centred on (cx, cy) by its ink box; returns that box in content units.
Rect drawText(Canvas& c, Face face, const std::string& text, float size, float cx, float cy,
              const TextLook& look);
/// Draws the text with its pen starting at (x, baseline).
void drawTextAt(Canvas& c, Face face, const std::string& text, float size, float x,
                float baseline, const TextLook& look);
/// The largest size up to `maxSize` at which the text and its outlines fit w x h.
float fitSize(Face face, const std::string& text, float w, float h, float maxSize,
              const TextLook& look);

}  // namespace assetgen
