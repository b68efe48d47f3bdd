// FreeType text rasterisation and painted text for the asset generator.
#include "tools/assetgen/text.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_OUTLINE_H
#include FT_BBOX_H
#include FT_STROKER_H

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <stdexcept>

namespace assetgen {

namespace {

// Turns UTF-8 strings into coverage masks with FreeType and paints them in layers on a canvas. One
// shared renderer keeps the opened faces, their last sizes and a stroker. Measuring and masking
// walk the decoded characters the same way: size the face, add kerning, load the glyph, then
// advance the pen, so their results line up. Centred drawing measures first to find the pen start,
// then builds masks of the plain and the grown letters from that one pen and fills them back to
// front. Sizes, transforms and the loaded glyph live in the shared faces, so passes must not
// interleave.
struct FaceFile {
    const char* file;
    float xScale;  // horizontal squeeze (the condensed look is Sans Bold narrowed)
};

FaceFile faceFile(Face f) {
    switch (f) {
        case Face::Sans: return {"DejaVuSans.ttf", 1.f};
        case Face::SansBold: return {"DejaVuSans-Bold.ttf", 1.f};
        case Face::SerifBold: return {"DejaVuSerif-Bold.ttf", 1.f};
        case Face::CondensedBold: return {"DejaVuSans-Bold.ttf", 0.86f};
    }
    return {"DejaVuSans.ttf", 1.f};
}

// Turns bytes into code points; the lead byte's high bits give the number of continuation bytes.
// After a bad lead or a sequence cut off by the end of the string, it emits U+FFFD and moves one
// byte on, so the loop always advances.
std::u32string decodeUtf8(const std::string& s) {
    std::u32string out;
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        const int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        if (extra < 0 || i + static_cast<size_t>(extra) >= s.size() + (extra == 0 ? 1 : 0)) {
            out.push_back(0xFFFD);  // a bad or cut-off sequence
            ++i;
            continue;
        }
        // The shifted mask keeps the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for one,
        // two or three extra bytes. C3 A9 gives 3, then (3 << 6) | 0x29 = 233, which is U+00E9.
        char32_t cp = extra == 0 ? c : (c & (0x3F >> extra));
        for (int k = 1; k <= extra; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        out.push_back(cp);
        i += static_cast<size_t>(extra) + 1;
    }
    return out;
}

}  // namespace

struct TextRenderer::Impl {
    FT_Library lib = nullptr;
    FT_Stroker stroker = nullptr;
    // Indexed by the value of Face, so both arrays need a slot for each enumerator. SansBold and
    // CondensedBold open the same file but hold separate FT_Face objects, which keeps their sizes
    // and squeezes apart.
    FT_Face faces[4] = {nullptr, nullptr, nullptr, nullptr};
    // The size last set on each face, so repeated calls at one size skip the resizing.
    FT_F26Dot6 sizes[4] = {0, 0, 0, 0};

    FT_Face face(Face f) {
        // A reference into the cache: FT_New_Face writes the handle straight into the slot, and a
        // failed open puts null back so that a later call tries again.
        FT_Face& slot = faces[static_cast<int>(f)];
        if (slot) return slot;
        const std::string path = std::string(kDejaVuDir) + faceFile(f).file;
        if (!std::filesystem::is_regular_file(path))
            throw std::runtime_error("font file " + path +
                                     " is missing; install the Debian package fonts-dejavu-core "
                                     "(tools/install-deps.sh does)");
        if (FT_New_Face(lib, path.c_str(), 0, &slot) != 0) {
            slot = nullptr;
            throw std::runtime_error("FreeType cannot open " + path);
        }
        return slot;
    }

    /// Sets the pixel size (content size x scale) and the face's squeeze.
    FT_Face sized(Face f, float pixels) {
        FT_Face ft = face(f);
        // FreeType takes sizes in 26.6 fixed point, and at 72 dpi a point equals a pixel: 20.5
        // pixels become 1312.
        const auto size = static_cast<FT_F26Dot6>(std::lround(pixels * 64.f));
        if (sizes[static_cast<int>(f)] != size) {
            FT_Set_Char_Size(ft, 0, size, 72, 72);
            sizes[static_cast<int>(f)] = size;
        }
        // The squeeze is a 16.16 matrix, 0.86 giving 56361. FreeType applies it to outlines as
        // they load, but not to the linear advance or the kerning, so those two are multiplied by
        // xScale by hand.
        FT_Matrix m{static_cast<FT_Fixed>(std::lround(faceFile(f).xScale * 65536.f)), 0, 0, 0x10000};
        FT_Set_Transform(ft, &m, nullptr);
        return ft;
    }

    /// Loads one character unhinted; false when the face lacks it and has no fallback.
    bool load(FT_Face ft, char32_t c) {
        FT_UInt index = FT_Get_Char_Index(ft, c);
        // A question mark stands in for a character the face lacks. If that is absent too, the
        // index stays 0 and the font's own missing-glyph shape is loaded.
        if (index == 0) index = FT_Get_Char_Index(ft, U'?');
        return FT_Load_Glyph(ft, index, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) == 0;
    }

    // Reads the glyph slot, so it must follow a successful load() of the character in question.
    // The linear advance is 16.16 pixels and unrounded, which keeps spacing proportional across
    // scales.
    float advancePx(Face f, FT_Face ft) {
        return static_cast<float>(ft->glyph->linearHoriAdvance) / 65536.f * faceFile(f).xScale;
    }

    float kerningPx(FT_Face ft, char32_t a, char32_t b, float xScale) {
        if (!FT_HAS_KERNING(ft)) return 0.f;
        FT_Vector k{0, 0};
        // Unfitted kerning stays in fractional 26.6 pixels; the default mode would round it to
        // whole pixels and make the spacing depend on the scale.
        FT_Get_Kerning(ft, FT_Get_Char_Index(ft, a), FT_Get_Char_Index(ft, b), FT_KERNING_UNFITTED, &k);
        return static_cast<float>(k.x) / 64.f * xScale;
    }
};

TextRenderer& TextRenderer::get() {
    static TextRenderer r;
    return r;
}

TextRenderer::TextRenderer() : impl_(new Impl) {
    if (FT_Init_FreeType(&impl_->lib) != 0) throw std::runtime_error("FreeType failed to start");
    FT_Stroker_New(impl_->lib, &impl_->stroker);
}

TextRenderer::~TextRenderer() {
    // Faces and stroker belong to the library and have to go before it, since closing the library
    // leaves their handles invalid.
    for (FT_Face f : impl_->faces)
        if (f) FT_Done_Face(f);
    if (impl_->stroker) FT_Stroker_Done(impl_->stroker);
    FT_Done_FreeType(impl_->lib);
    delete impl_;
}

TextBox TextRenderer::measure(Face face, const std::string& text, float size, float tracking,
                              float stroke) {
    // Measured at 16x the size and scaled back, so 26.6 rounding stays negligible.
    constexpr float kOver = 16.f;
    FT_Face ft = impl_->sized(face, size * kOver);
    const std::u32string cps = decodeUtf8(text);
    float pen = 0;
    // Starts as an inverted box, so the first inked glyph sets all four edges and x1 >= x0 later
    // tells whether there was any ink.
    float x0 = std::numeric_limits<float>::max(), y0 = x0, x1 = -x0, y1 = -x0;
    for (size_t i = 0; i < cps.size(); ++i) {
        if (i > 0) pen += impl_->kerningPx(ft, cps[i - 1], cps[i], faceFile(face).xScale) / kOver;
        if (!impl_->load(ft, cps[i])) continue;
        FT_BBox bb;
        FT_Outline_Get_BBox(&ft->glyph->outline, &bb);
        // A space has an empty outline: it moves the pen but must not stretch the ink box.
        if (bb.xMax > bb.xMin) {
            x0 = std::min(x0, pen + static_cast<float>(bb.xMin) / 64.f / kOver);
            x1 = std::max(x1, pen + static_cast<float>(bb.xMax) / 64.f / kOver);
            // FreeType's y axis points up and the box's points down, so the glyph's top, yMax,
            // becomes the smaller y.
            y0 = std::min(y0, -static_cast<float>(bb.yMax) / 64.f / kOver);
            y1 = std::max(y1, -static_cast<float>(bb.yMin) / 64.f / kOver);
        }
        pen += impl_->advancePx(face, ft) / kOver + tracking;
    }
    TextBox box;
    box.advance = pen;
    // Text without ink keeps a zero ink box, with no stroke added, while its advance still counts.
    if (x1 >= x0) {
        box.inkX = x0 - stroke;
        box.inkY = y0 - stroke;
        box.inkW = x1 - x0 + 2 * stroke;
        box.inkH = y1 - y0 + 2 * stroke;
    }
    return box;
}

LineMetrics TextRenderer::lineMetrics(Face face, float size) {
    // Uses face() rather than sized(): these metrics are in font design units, so the current size
    // does not matter. With 2048 units per em and size 32, k is 1/64. The font's descender is
    // negative, hence the sign change.
    FT_Face ft = impl_->face(face);
    const float k = size / static_cast<float>(ft->units_per_EM);
    return {static_cast<float>(ft->ascender) * k, -static_cast<float>(ft->descender) * k,
            static_cast<float>(ft->height) * k};
}

float TextRenderer::kerning(Face face, char32_t left, char32_t right, float size) {
    constexpr float kOver = 16.f;
    FT_Face ft = impl_->sized(face, size * kOver);
    return impl_->kerningPx(ft, left, right, faceFile(face).xScale) / kOver;
}

Mask TextRenderer::mask(int scale, Face face, const std::string& text, float size, float x,
                        float baseline, float tracking, float stroke) {
    const float s = static_cast<float>(scale);
    FT_Face ft = impl_->sized(face, size * s);
    // The radius is in 26.6 output pixels: a stroke of 1.5 at scale 2 gives 192. The stroker keeps
    // its last setting, so it is set again for each stroked mask.
    if (stroke > 0)
        FT_Stroker_Set(impl_->stroker, static_cast<FT_Fixed>(std::lround(stroke * s * 64.f)),
                       FT_STROKER_LINECAP_ROUND, FT_STROKER_LINEJOIN_ROUND, 0);
    struct Piece {
        int x, y, w, h;
        std::vector<float> a;
    };
    // Glyph bitmaps are collected first because the mask's bounds are known only once the last one
    // is placed.
    std::vector<Piece> pieces;
    const std::u32string cps = decodeUtf8(text);
    float pen = x * s;
    const float by = baseline * s;
    const float iy = std::floor(by);
    for (size_t i = 0; i < cps.size(); ++i) {
        if (i > 0) pen += impl_->kerningPx(ft, cps[i - 1], cps[i], faceFile(face).xScale);
        if (!impl_->load(ft, cps[i])) continue;
        const float adv = impl_->advancePx(face, ft);
        FT_Glyph glyph = nullptr;
        if (FT_Get_Glyph(ft->glyph, &glyph) == 0) {
            // Takes the outside border, whose filled shape is the letter plus the stroke around
            // it, not a hollow ring. The last argument frees the unstroked glyph.
            if (stroke > 0) FT_Glyph_StrokeBorder(&glyph, impl_->stroker, 0, 1);
            // Splits the pen into a whole pixel and a fraction. The fraction shifts the outline
            // before rendering and the whole part places the bitmap: a pen at 10.25 gives ix = 10
            // and an origin of 16/64. The y fraction is negated for FreeType's upward axis.
            const float ix = std::floor(pen);
            FT_Vector origin{static_cast<FT_Pos>(std::lround((pen - ix) * 64.f)),
                             -static_cast<FT_Pos>(std::lround((by - iy) * 64.f))};
            if (FT_Glyph_To_Bitmap(&glyph, FT_RENDER_MODE_NORMAL, &origin, 1) == 0) {
                auto* bg = reinterpret_cast<FT_BitmapGlyph>(glyph);
                const FT_Bitmap& bm = bg->bitmap;
                Piece p{static_cast<int>(ix) + bg->left, static_cast<int>(iy) - bg->top,
                        static_cast<int>(bm.width), static_cast<int>(bm.rows), {}};
                p.a.resize(static_cast<size_t>(p.w) * p.h);
                // Rows are stepped by pitch, which may differ from the width because of padding.
                for (int r = 0; r < p.h; ++r)
                    for (int c = 0; c < p.w; ++c)
                        p.a[static_cast<size_t>(r) * p.w + c] =
                            static_cast<float>(bm.buffer[r * bm.pitch + c]) / 255.f;
                if (p.w > 0 && p.h > 0) pieces.push_back(std::move(p));
            }
            // Frees the bitmap glyph that replaced the outline, or the outline itself if rendering
            // failed.
            FT_Done_Glyph(glyph);
        }
        pen += adv + tracking * s;
    }
    Mask m;
    if (pieces.empty()) return m;
    int x0 = pieces[0].x, y0 = pieces[0].y, x1 = x0, y1 = y0;
    for (const Piece& p : pieces) {
        x0 = std::min(x0, p.x);
        y0 = std::min(y0, p.y);
        x1 = std::max(x1, p.x + p.w);
        y1 = std::max(y1, p.y + p.h);
    }
    m.x0 = x0;
    m.y0 = y0;
    m.w = x1 - x0;
    m.h = y1 - y0;
    m.a.assign(static_cast<size_t>(m.w) * m.h, 0.f);
    for (const Piece& p : pieces)
        for (int r = 0; r < p.h; ++r)
            for (int c = 0; c < p.w; ++c) {
                float& d = m.a[static_cast<size_t>(p.y - y0 + r) * m.w + (p.x - x0 + c)];
                // Overlapping glyphs, common with strokes, keep the larger coverage: 0.6 over 0.7
                // stays 0.7, where a sum would exceed full coverage.
                d = std::max(d, p.a[static_cast<size_t>(r) * p.w + c]);
            }
    return m;
}

// ---- painted text ----

namespace {

// The second outline's width is counted from the edge of the first: widths 2 and 3 reach 5 beyond
// the letters, leaving 3 of the outer colour visible.
float outlineExtent(const TextLook& look) {
    return look.outlineWidth + look.outerOutlineWidth;
}

}  // namespace

void drawTextAt(Canvas& c, Face face, const std::string& text, float size, float x, float baseline,
                const TextLook& look) {
    TextRenderer& tr = TextRenderer::get();
    const int s = c.scale();
    const float fs = static_cast<float>(s);
    const Mask body = tr.mask(s, face, text, size, x, baseline, look.tracking, 0);
    if (body.empty()) return;
    // Without outlines both fall back to the body, so glow and shadow follow the widest shape that
    // is actually drawn.
    Mask inner = body, outer = body;
    if (look.outlineWidth > 0)
        inner = outer = tr.mask(s, face, text, size, x, baseline, look.tracking, look.outlineWidth);
    if (look.outerOutlineWidth > 0)
        outer = tr.mask(s, face, text, size, x, baseline, look.tracking, outlineExtent(look));

    // Layers go back to front: glow, shadow, outer outline, outline, fill, gloss. Outline masks
    // cover the letters' inside as well, so filling them after the body would hide it.
    if (look.glow.a > 0 && look.glowRadius > 0) c.add(blur(outer, look.glowRadius * fs), look.glow);
    if (look.shadow.a > 0)
        c.fill(offset(blur(outer, std::max(1.f, look.shadowBlur * fs)),
                      static_cast<int>(std::lround(look.shadowDx * fs)),
                      static_cast<int>(std::lround(look.shadowDy * fs))),
               look.shadow);
    if (look.outerOutlineWidth > 0) c.fill(outer, look.outerOutline);
    if (look.outlineWidth > 0) c.fill(inner, look.outline);

    // Mask rows are output pixels, so they are divided by the scale to give the gradient content
    // units.
    float top = static_cast<float>(body.y0) / fs, bottom = static_cast<float>(body.y0 + body.h) / fs;
    if (look.fillFrom != look.fillTo) {
        top = baseline + look.fillFrom;
        bottom = baseline + look.fillTo;
    }
    c.fill(body, linear(0, top, 0, bottom, look.fill));
    if (look.gloss > 0) {
        // The band ends exactly at mid, 46% of the way down: with top 10 and bottom 60 that is 33.
        // It spans x - 1000 to x + 3000, and multiplying by the body confines it to the letters.
        const float mid = top + (bottom - top) * 0.46f;
        const Mask band = rasterize(roundRect(x - 1000, top - 100, 4000, mid - top + 100, 0), s);
        c.fill(multiply(body, band), linear(0, top, 0, mid,
                                            {{0, Color{1, 1, 1, look.gloss}},
                                             {1, Color{1, 1, 1, look.gloss * 0.25f}}}));
    }
}

Rect drawText(Canvas& c, Face face, const std::string& text, float size, float cx, float cy,
              const TextLook& look) {
    const TextBox box = TextRenderer::get().measure(face, text, size, look.tracking, 0);
    // Moves the pen so that the ink, not the advance, is centred: inkX 2 and inkW 40 with cx 100
    // put the pen at 78 and the ink from 80 to 120.
    const float x = cx - (box.inkX + box.inkW / 2), baseline = cy - (box.inkY + box.inkH / 2);
    drawTextAt(c, face, text, size, x, baseline, look);
    const float e = outlineExtent(look);
    // The box grows by the outlines but leaves out shadow and glow.
    return {x + box.inkX - e, baseline + box.inkY - e, box.inkW + 2 * e, box.inkH + 2 * e};
}

float fitSize(Face face, const std::string& text, float w, float h, float maxSize,
              const TextLook& look) {
    const TextBox box = TextRenderer::get().measure(face, text, maxSize, 0, 0);
    const float n = static_cast<float>(decodeUtf8(text).size());
    // Room that does not shrink with the text: outlines on both sides plus the larger shadow
    // offset, used for both width and height. Shadow blur and glow are not counted.
    const float e = 2 * outlineExtent(look) + std::max(look.shadowDx, look.shadowDy);
    // Ink scales with the size; tracking and outlines do not.
    const float kw = (w - e - look.tracking * std::max(0.f, n - 1)) / std::max(1e-3f, box.inkW);
    const float kh = (h - e) / std::max(1e-3f, box.inkH);
    return std::min(maxSize, maxSize * std::min(kw, kh));
}

}  // namespace assetgen
