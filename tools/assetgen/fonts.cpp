// Bitmap-font generator: the game's fonts in the BMFont text format, rendered from DejaVu.
//
// Files, below the asset folder:
//   fonts/<name>.fnt         metrics: info, common, page, chars, char and kerning lines,
//                            in font pixels at the base resolution
//   fonts/<name>_0.png       the glyph page named by the .fnt's page line
//   fonts/<name>_0@2x.png    the same page at twice the size, every glyph at exactly twice
//                            its base position, for displays that take "@2x" images
// <name> is the font name the game asks for ("as_60", "demofont", ...). Every font covers
// printable ASCII (32..126). The game's number fonts are gold with a dark outline; the
// "system" and "system_bold" fonts, which stand in for the platform's system font, are
// plain white so that the renderer can tint them to any colour.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/assetgen/art.hpp"
#include "tools/assetgen/assetgen.hpp"

namespace assetgen {

namespace {

constexpr char32_t kFirstChar = 32, kLastChar = 126;
constexpr int kSpacing = 2;  // between glyph cells in the page, font pixels

struct FontSpec {
    std::string name;
    Face face;
    int size;
    TextLook look;
};

TextLook numberLook(float size) {
    TextLook look = goldLook(size);
    look.shadowBlur = std::max(1.f, size * 0.03f);
    return look;
}

TextLook flyingLook() {
    TextLook look;
    look.fill = {{0, hex(0xFFFFFF)}, {0.5f, hex(0xFFE36A)}, {1, hex(0xFFA41C)}};
    look.outline = hex(0x6A2C00);
    look.outlineWidth = 4.f;
    look.shadow = Color{0, 0, 0, 0.4f};
    look.shadowDy = 3;
    look.shadowBlur = 2;
    return look;
}

TextLook plainWhite() { return TextLook{}; }

TextLook demoLook() {
    TextLook look;
    look.outline = hex(0x14242E, 0.85f);
    look.outlineWidth = 2.f;
    return look;
}

std::vector<FontSpec> fontSpecs() {
    return {
        {"as_60", Face::SansBold, 60, numberLook(60)},
        {"as_50", Face::SansBold, 50, numberLook(50)},
        {"as_40", Face::SansBold, 40, numberLook(40)},
        {"as_28", Face::SansBold, 28, numberLook(28)},
        {"flying_score_60", Face::SansBold, 60, flyingLook()},
        {"demofont", Face::SansBold, 40, demoLook()},
        {"system", Face::Sans, 64, plainWhite()},
        {"system_bold", Face::SansBold, 64, plainWhite()},
    };
}

const char* faceName(Face f) { return f == Face::Sans ? "DejaVu Sans" : "DejaVu Sans Bold"; }

/// One glyph's cell: its box relative to the pen on the baseline, and its place in the page.
struct Cell {
    char32_t id;
    int left = 0, top = 0, width = 0, height = 0;  // left/top relative to pen and baseline
    int x = 0, y = 0;                              // in the page
    int xadvance = 0;
};

/// How far the look reaches beyond the glyph's ink, font pixels.
float lookReach(const TextLook& look) {
    float r = look.outlineWidth + look.outerOutlineWidth;
    if (look.shadow.a > 0)
        r += std::max(std::fabs(look.shadowDx), std::fabs(look.shadowDy)) + 2 * look.shadowBlur;
    if (look.glow.a > 0) r = std::max(r, look.outlineWidth + 2 * look.glowRadius);
    return r + 1.5f;  // anti-aliasing and the @2x rendering's rounding
}

/// Shelf packing, tallest cells first; returns the page height.
int pack(std::vector<Cell>& cells, int pageWidth) {
    std::vector<size_t> order(cells.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return cells[a].height > cells[b].height; });
    int x = kSpacing, y = kSpacing, shelf = 0;
    for (size_t i : order) {
        Cell& c = cells[i];
        if (x + c.width + kSpacing > pageWidth) {
            x = kSpacing;
            y += shelf + kSpacing;
            shelf = 0;
        }
        c.x = x;
        c.y = y;
        x += c.width + kSpacing;
        shelf = std::max(shelf, c.height);
    }
    return (y + shelf + kSpacing + 3) / 4 * 4;
}

bool writeFont(const std::string& out, const FontSpec& form) {
    TextRenderer& tr = TextRenderer::get();
    const float size = static_cast<float>(form.size);
    const float reach = lookReach(form.look);
    const float outlineAll = form.look.outlineWidth + form.look.outerOutlineWidth;
    const LineMetrics lm = tr.lineMetrics(form.face, size);
    // The fill gradient spans the capital height, so every glyph shares one gradient.
    const TextBox cap = tr.measure(form.face, "H", size);
    TextLook look = form.look;
    look.fillFrom = cap.inkY;
    look.fillTo = 0;

    std::vector<Cell> cells;
    for (char32_t ch = kFirstChar; ch <= kLastChar; ++ch) {
        const std::string text(1, static_cast<char>(ch));
        const TextBox box = tr.measure(form.face, text, size);
        Cell c{ch};
        if (box.inkW > 0) {
            c.left = static_cast<int>(std::floor(box.inkX - reach));
            c.top = static_cast<int>(std::floor(box.inkY - reach));
            c.width = static_cast<int>(std::ceil(box.inkX + box.inkW + reach)) - c.left;
            c.height = static_cast<int>(std::ceil(box.inkY + box.inkH + reach)) - c.top;
        }
        // Outlined glyphs get extra advance, so neighbours' outlines barely touch.
        c.xadvance = static_cast<int>(std::lround(box.advance + 0.6f * outlineAll));
        cells.push_back(c);
    }
    const int pageWidth = form.size <= 40 ? 512 : 1024;
    const int pageHeight = pack(cells, pageWidth);
    const int base = static_cast<int>(std::lround(lm.ascender + outlineAll));
    const int lineHeight = static_cast<int>(std::ceil(lm.ascender + lm.descender + 2 * outlineAll));

    bool ok = true;
    const std::string stem = out + "/fonts/" + form.name;
    for (int s : {1, 2}) {
        Image page(pageWidth * s, pageHeight * s);
        for (const Cell& c : cells) {
            if (c.width == 0) continue;
            Canvas cv(c.width, c.height, s);
            drawTextAt(cv, form.face, std::string(1, static_cast<char>(c.id)), size,
                       static_cast<float>(-c.left), static_cast<float>(-c.top), look);
            page.put(cv.toRgba8(), c.width * s, c.height * s, c.x * s, c.y * s);
        }
        ok = savePng(page, stem + (s == 1 ? "_0.png" : "_0@2x.png")) && ok;
    }

    std::ostringstream fnt;
    fnt << "info face=\"" << faceName(form.face) << "\" size=" << form.size
        << " bold=" << (form.face == Face::Sans ? 0 : 1)
        << " italic=0 charset=\"\" unicode=1 stretchH=100 smooth=1 aa=1 padding=0,0,0,0 spacing="
        << kSpacing << "," << kSpacing << " outline=" << static_cast<int>(std::lround(outlineAll)) << "\n";
    fnt << "common lineHeight=" << lineHeight << " base=" << base << " scaleW=" << pageWidth
        << " scaleH=" << pageHeight << " pages=1 packed=0 alphaChnl=0 redChnl=0 greenChnl=0 blueChnl=0\n";
    fnt << "page id=0 file=\"" << form.name << "_0.png\"\n";
    fnt << "chars count=" << cells.size() << "\n";
    for (const Cell& c : cells)
        fnt << "char id=" << static_cast<unsigned>(c.id) << " x=" << c.x << " y=" << c.y
            << " width=" << c.width << " height=" << c.height << " xoffset=" << c.left
            << " yoffset=" << base + c.top << " xadvance=" << c.xadvance << " page=0 chnl=15\n";
    std::vector<std::string> kerns;
    for (char32_t a = kFirstChar; a <= kLastChar; ++a)
        for (char32_t b = kFirstChar; b <= kLastChar; ++b) {
            const long amount = std::lround(tr.kerning(form.face, a, b, size));
            if (amount != 0)
                kerns.push_back("kerning first=" + std::to_string(a) + " second=" + std::to_string(b) +
                                " amount=" + std::to_string(amount) + "\n");
        }
    fnt << "kernings count=" << kerns.size() << "\n";
    for (const std::string& k : kerns) fnt << k;

    std::ofstream f(stem + ".fnt", std::ios::binary);
    f << fnt.str();
    if (!f) {
        std::fprintf(stderr, "assetgen: cannot write %s.fnt\n", stem.c_str());
        return false;
    }
    return ok;
}

}  // namespace

bool generateFonts(const std::string& out) {
    try {
        std::error_code ec;
        std::filesystem::create_directories(out + "/fonts", ec);
        if (ec) {
            std::fprintf(stderr, "assetgen: cannot create %s/fonts: %s\n", out.c_str(), ec.message().c_str());
            return false;
        }
        bool ok = true;
        for (const FontSpec& form : fontSpecs()) ok = writeFont(out, form) && ok;
        return ok;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "assetgen: fonts: %s\n", e.what());
        return false;
    }
}

}  // namespace assetgen
