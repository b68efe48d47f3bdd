// Painters of the `sheet_common` frames: the background, the shared panel, the game's
// title and the screen titles.
#include <cmath>
#include <string>

#include "tools/assetgen/art.hpp"

namespace assetgen {

namespace {

// Content units, not pixels; code that needs pixels multiplies by c.scale(), as titleArt does.
float width(const Canvas& c) { return static_cast<float>(c.contentWidth()); }
float height(const Canvas& c) { return static_cast<float>(c.contentHeight()); }

/// Full-screen background: deep teal to navy, a soft light from above, bokeh and
/// drifting block emblems scattered over a jittered grid (so they spread evenly),
/// darkened towards the edges and dithered against banding.
void background(Canvas& c) {
    const float w = width(c), h = height(c);
    const Shape all = roundRect(0, 0, w, h, 0);
    c.fill(all, linear(0, 0, 0, h, {{0, hex(0x22707C)}, {0.45f, hex(0x134459)}, {1, hex(0x0A1E31)}}));
    // Both stops share one colour and differ only in alpha, so the light fades out without a tint
    // or a visible rim.
    c.fill(all, radial(w / 2, h * 0.14f, h * 0.5f,
                       {{0, withAlpha(hex(0xE8FFF6), 0.20f)}, {1, withAlpha(hex(0xE8FFF6), 0)}}));

    // A fixed seed gives the same picture on every run. The draws below share this one sequence,
    // so adding, removing or reordering one shifts everything scattered after it. Each draw in a
    // statement of its own also keeps their order defined, which function arguments would not.
    Lcg rng(20240611u);
    constexpr int kCols = 5, kRows = 8;
    const float cw = w / kCols, ch = h / kRows;
    for (int i = 0; i < kCols * kRows; ++i) {
        // Column from the remainder, row from the quotient: i = 7 is column 2, row 1, so x falls
        // between 2.1 and 2.9 cell widths. Only the centre is held inside its cell; a large circle
        // may reach into the next.
        const float x = (static_cast<float>(i % kCols) + rng.uniform(0.1f, 0.9f)) * cw;
        const int row = i / kCols;
        const float y = (static_cast<float>(row) + rng.uniform(0.1f, 0.9f)) * ch;
        const float r = rng.uniform(14, 70);
        // Every third circle is warm. As 3 does not divide the 5 columns, the warm ones shift from
        // row to row instead of lining up in columns.
        const Color col = (i % 3 == 0) ? hex(0xFFE9B8) : hex(0xA8EDE2);
        const float a = rng.uniform(0.03f, 0.08f);
        // Nearly even out to three quarters of the radius, then down to nothing at the rim, which
        // gives a disc with a soft edge.
        c.fill(circle(x, y, r), radial(x, y, r, {{0, withAlpha(col, a)}, {0.75f, withAlpha(col, a * 0.8f)},
                                                 {1, withAlpha(col, 0)}}));
    }
    constexpr int kECols = 3, kERows = 6;
    for (int i = 0; i < kECols * kERows; ++i) {
        const float x = (static_cast<float>(i % kECols) + rng.uniform(0.15f, 0.85f)) * (w / kECols);
        const int row = i / kECols;
        const float y = (static_cast<float>(row) + rng.uniform(0.15f, 0.85f)) * (h / kERows);
        const float size = rng.uniform(36, 90);
        // Types cycle through 1..5; over the 18 cells types 1 to 3 appear four times, 4 and 5
        // three times.
        c.fill(blockEmblem(1 + i % 5, x, y, size), withAlpha(pal::kCream, rng.uniform(0.03f, 0.055f)));
    }
    // The radius is half the diagonal, so the full 0.6 darkening is reached only in the corners
    // and the inner 60 percent stays clear.
    c.fill(all, radial(w / 2, h / 2, std::sqrt(w * w + h * h) / 2,
                       {{0, withAlpha(pal::kNavy, 0)}, {0.6f, withAlpha(pal::kNavy, 0)}, {1, withAlpha(pal::kNavy, 0.6f)}}));
    // Must stay last: a gradient laid on afterwards would not be dithered. The amount is half a
    // step of an 8-bit channel.
    c.dither(0.5f / 255.f);
}

/// The game's title: the five blocks over "ZENBLOC" and "AURELIAN" between gold rules.
void titleArt(Canvas& c) {
    const float w = width(c);
    const int s = c.scale();
    for (int i = 0; i < 5; ++i) {
        // drawBlock centres its block in the canvas it gets, so each block has a small canvas of
        // its own, at the same scale as the target so that no resampling is needed.
        Canvas block(68, 68, s);
        drawBlock(block, i + 1, false);
        // Blocks are 68 wide at a pitch of 74, leaving gaps of 6. Subtracting 34, half a block,
        // turns the centre into a left edge: block 0 starts at w/2 - 182 and block 2 is centred.
        // Odd ones sit 10 lower.
        const float x = w / 2 + static_cast<float>(i - 2) * 74 - 34, y = (i % 2 == 0) ? 6.f : 16.f;
        // Unlike the fills, draw takes its position in whole pixels, hence the scaling and
        // rounding.
        c.draw(block, static_cast<int>(std::lround(x * static_cast<float>(s))),
               static_cast<int>(std::lround(y * static_cast<float>(s))));
    }
    TextLook big = goldLook(130);
    big.outlineWidth = 7;
    big.outerOutline = hex(0xFFF4D6);
    big.outerOutlineWidth = 4;
    big.shadowDy = 8;
    big.shadowBlur = 7;
    big.glow = withAlpha(hex(0xFFD36A), 0.35f);
    big.glowRadius = 18;
    big.gloss = 0.35f;
    big.tracking = 2;
    drawWord(c, Face::SerifBold, "ZENBLOC", {24, 96, w - 48, 150}, big);

    TextLook small;
    small.fill = {{0, hex(0xFFFBEF)}, {1, pal::kGoldLight}};
    small.outline = hex(0x0D3A48);
    small.outlineWidth = 3.5f;
    small.shadow = Color{0, 0, 0, 0.45f};
    small.shadowDy = 3;
    small.shadowBlur = 3;
    small.tracking = 12;
    const float size = fitSize(Face::SansBold, "AURELIAN", 380, 52, 60, small);
    // The returned rectangle is where the word really landed; the rules beside it start from that,
    // so they follow a change of text or size.
    const Rect r = drawText(c, Face::SansBold, "AURELIAN", size, w / 2, 300, small);
    for (float sgn : {-1.f, 1.f}) {
        // The inner end keeps 14 units from the word, the outer end 30 from the canvas edge: x =
        // 30 on the left, w - 30 on the right.
        const float inner = sgn < 0 ? r.x - 14 : r.right() + 14, outer = w / 2 + sgn * (w / 2 - 30);
        // The dark shape goes first and slightly larger, so it remains as an outline around the
        // gold one.
        c.fill(segment(inner, 300, outer, 300, 3), pal::kBrown);
        c.fill(segment(inner, 300, outer, 300, 1.6f), pal::kGoldLight);
        c.fill(regular(outer, 300, 8, 4), pal::kBrown);
        c.fill(regular(outer, 300, 5.5f, 4), pal::kGoldLight);
    }
}

/// A title ribbon: teal band with a gold rim, folded tails, the word in cream.
Painter ribbon(const std::string& word) {
    // The capture must copy: the painter runs long after ribbon has returned, when a reference to
    // `word` would dangle.
    return [=](Canvas& c) {
        const float w = width(c);
        const Color tail = hex(0x0E3E4C);
        for (float sgn : {-1.f, 1.f}) {
            // Mirrors x for the right tail, so 4 becomes w - 4. The points then run the other way
            // round, so the shape must not depend on their direction.
            auto px = [&](float x) { return sgn < 0 ? x : w - x; };
            const Shape t = polygon({{px(4), 32}, {px(78), 32}, {px(78), 100}, {px(4), 100}, {px(26), 66}}, 2);
            dropShadow(c, t, 2, 0, 2, 0.4f);
            c.fill(grow(t, 2.5f), pal::kGoldDark);
            c.fill(t, linear(0, 32, 0, 100, {{0, hex(0x1A6070)}, {1, tail}}));
            // The dark underside of the fold. It starts at 88, just above the band's lower edge at
            // 90, so the band painted later covers the seam.
            c.fill(polygon({{px(44), 88}, {px(78), 88}, {px(78), 102}}), hex(0x061A22));
        }
        // Painted after both tails to hide their inner ends, which run from 40 to 78 beneath it.
        const Shape band = roundRect(40, 8, w - 80, 82, 18);
        dropShadow(c, band, 3, 0, 3, 0.45f);
        drawPlate(c, band, 5);
        TextLook look;
        look.fill = {{0, hex(0xFFFCF2)}, {1, pal::kGoldLight}};
        look.outline = pal::kBrown;
        look.outlineWidth = 3.5f;
        look.shadow = Color{0, 0, 0, 0.5f};
        look.shadowDy = 3;
        look.shadowBlur = 2;
        look.tracking = 4;
        drawWord(c, Face::SerifBold, word, {70, 20, w - 140, 56}, look);
    };
}

}  // namespace

// The keys are the frame names. ribbon() is called here but draws nothing yet; it only returns the
// painter to run later.
std::map<std::string, Painter> sheetCommonPainters() {
    std::map<std::string, Painter> p;
    p["bkg_game"] = background;
    // The card is measured when the painter runs, so it follows the canvas size. Margins are 8 at
    // the sides, 6 above and 10 below.
    p["layout"] = [](Canvas& c) { drawCardPanel(c, {8, 6, width(c) - 16, height(c) - 16}, 42); };
    p["text_game"] = titleArt;
    p["title_gameover"] = ribbon("GAME OVER");
    p["title_pause"] = ribbon("PAUSED");
    p["title_rateus"] = ribbon("RATE US");
    p["title_setting"] = ribbon("SETTINGS");
    return p;
}

}  // namespace assetgen
