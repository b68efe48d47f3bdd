// Bitmap fonts in the BMFont text format (.fnt: info, common, page, chars, char,
// kernings, kerning lines; page images are PNG files next to the .fnt file) and the
// layout of UTF-8 text into glyph quads.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/render/asset_error.hpp"
#include "engine/render/backend.hpp"
#include "engine/render/textures.hpp"

namespace eng {

struct Glyph {
    std::uint32_t id = 0;
    int x = 0, y = 0, width = 0, height = 0;  // in the page image, font pixels
    int xoffset = 0, yoffset = 0, xadvance = 0;
    int page = 0;
};

struct BitmapFont {
    std::string face;
    int size = 0;  // the size the glyphs were made at, font pixels
    int lineHeight = 0;
    int base = 0;
    int scaleW = 0, scaleH = 0;      // page size, font pixels
    std::vector<std::string> pages;  // page files, relative to the .fnt file's folder
    std::unordered_map<std::uint32_t, Glyph> glyphs;
    std::unordered_map<std::uint64_t, int> kerning;  // (first << 32 | second) -> amount

    const Glyph* glyph(std::uint32_t id) const;
    int kerningAmount(std::uint32_t first, std::uint32_t second) const;
};

/// Parses the text of a .fnt file; `sourceName` names it in errors, which read
/// "<sourceName>:<line>: <what>". Throws AssetError.
BitmapFont parseBmFont(std::string_view text, const std::string& sourceName);
/// Reads and parses a .fnt file. Throws AssetError.
BitmapFont loadBmFont(const std::string& path);

/// Code points of UTF-8 text; a malformed sequence gives U+FFFD per bad byte.
std::u32string decodeUtf8(std::string_view text);

enum class TextAlign { Left, Center, Right };

/// One glyph of laid-out text: its source in a page (font pixels) and its box in
/// text-local units (origin at the top-left of the text's box, y down).
struct GlyphQuad {
    std::uint32_t codepoint = 0;
    int page = 0;
    SrcRect src;
    double x = 0, y = 0, w = 0, h = 0;
};

struct TextLayout {
    std::vector<GlyphQuad> quads;
    double width = 0, height = 0;
    int lines = 1;
};

/// Lays out text at `size` units (the font's own size when size <= 0): lines split at
/// "\n", each aligned within the widest; kerning between neighbours; a character the
/// font lacks is drawn as '?' when the font has that, else skipped.
TextLayout layoutText(const BitmapFont& font, std::string_view text, double size,
                      TextAlign align = TextAlign::Center);

/// Fonts by name from <asset root>/fonts/<name>.fnt, with their page textures, loaded on
/// first use through the texture cache (so pages follow the "@2x" rule too).
class FontLibrary {
public:
    struct Loaded {
        BitmapFont font;
        std::vector<TexturePtr> pages;
    };

    explicit FontLibrary(TextureCache& textures) : textures_(textures) {}

    /// Throws AssetError for a missing or malformed font or page.
    const Loaded& get(const std::string& name);
    /// The metrics only, without creating page textures (for measuring text).
    const BitmapFont& metrics(const std::string& name);
    void clear() { fonts_.clear(); metrics_.clear(); }

private:
    std::string fontPath(const std::string& name) const;

    TextureCache& textures_;
    std::unordered_map<std::string, Loaded> fonts_;
    std::unordered_map<std::string, BitmapFont> metrics_;
};

}  // namespace eng
