// Painters of the `sheet_game` frames: blocks, the board, the HUD plates, praise words,
// the count-down, and the frames of the score and stage-clear animations.
#include <cmath>
#include <string>

#include "tools/assetgen/art.hpp"

namespace assetgen {

namespace {

constexpr float kPi = 3.14159265358979f;

// The painters lay everything out in content units, which do not depend on the output scale; the
// scale comes in only where a shape is rasterized by hand.
float width(const Canvas& c) { return static_cast<float>(c.contentWidth()); }
float height(const Canvas& c) { return static_cast<float>(c.contentHeight()); }

/// Chunky praise lettering: bright gradient, cream inner outline, dark outer outline.
TextLook praiseLook(Color top, Color mid, Color bottom) {
    TextLook look;
    look.fill = {{0, top}, {0.5f, mid}, {1, bottom}};
    look.outline = hex(0xFFF8E6);
    look.outlineWidth = 4.5f;
    // Derived from the gradient's bottom colour, so each word gets a dark edge in its own hue
    // without another parameter.
    look.outerOutline = darken(bottom, 0.62f);
    look.outerOutlineWidth = 4.5f;
    look.shadow = Color{0, 0, 0, 0.45f};
    look.shadowDy = 5;
    look.shadowBlur = 3;
    look.gloss = 0.35f;
    return look;
}

Painter praise(const std::string& word, Color top, Color mid, Color bottom) {
    // Captured by value because the painter runs after this function has returned; a reference to
    // `word` would dangle by then.
    return [=](Canvas& c) {
        // The box leaves 6 units above and 8 below, the larger gap being on the side where the
        // shadow falls.
        drawWord(c, Face::SansBold, word, {8, 6, width(c) - 16, height(c) - 14},
                 praiseLook(top, mid, bottom));
    };
}

/// Big count-down lettering.
TextLook countLook(bool go) {
    TextLook look;
    // Only the gradient and the outer outline differ between "GO!" and the digits; the settings
    // after the branch are common to both.
    if (go) {
        look.fill = {{0, hex(0xEFFFD8)}, {0.5f, hex(0x8BE35F)}, {1, hex(0x1F9A48)}};
        look.outerOutline = hex(0x0C3A1E);
    } else {
        look.fill = {{0, hex(0xFFF7D6)}, {0.5f, hex(0xFFCB4A)}, {1, hex(0xE06F1C)}};
        look.outerOutline = pal::kBrown;
    }
    look.outline = hex(0xFFF8E6);
    look.outlineWidth = 5;
    look.outerOutlineWidth = 6;
    look.shadow = Color{0, 0, 0, 0.45f};
    look.shadowDy = 6;
    look.shadowBlur = 4;
    look.gloss = 0.3f;
    return look;
}

/// One size for the three digits: the largest at which "2" and "3" fit their 126 x 138
/// picture and "1" its trimmed 84-wide rectangle.
float countDigitSize() {
    const TextLook look = countLook(false);
    // The limits keep a margin inside the picture: 118 x 130 is 126 x 138 less 4 on each side, and
    // the 78 used for "1" is 84 less 3 on each side. Taking the smallest of the three results
    // keeps the digits from changing size during the count.
    float size = fitSize(Face::SansBold, "2", 118, 130, 200, look);
    size = std::min(size, fitSize(Face::SansBold, "3", 118, 130, 200, look));
    return std::min(size, fitSize(Face::SansBold, "1", 78, 130, 200, look));
}

Painter countDigit(const std::string& digit, float centreX) {
    return [=](Canvas& c) {
        // `centreX` is fixed by the caller rather than taken from the canvas width, because the
        // trimmed "1" has a different centre. The text sits 2 units above the middle.
        drawText(c, Face::SansBold, digit, countDigitSize(), centreX, height(c) / 2 - 2, countLook(false));
    };
}

/// Stage-clear effect frame `i` (0..3) in its 230 x 150 source picture: a golden star with
/// eight light rays that turn by an eighth of their spacing per frame, so the loop is seamless.
void effectFrame(Canvas& c, int i) {
    const int s = c.scale();
    const float fs = static_cast<float>(s);
    const float cx = 115, cy = 79;
    // The shape is rasterized at the output scale, so the blur radius is multiplied by `fs` as
    // well; without that the glow would look tighter at larger scales. The glow and the rays come
    // first so that the star covers their middle.
    c.add(blur(rasterize(circle(cx, cy, 30), s), 16 * fs), hex(0xFFC74A), 0.75f);
    for (int r = 0; r < 8; ++r) {
        const float a = (static_cast<float>(r) * 45.f + static_cast<float>(i) * 11.25f) * kPi / 180.f;
        const float len = (r % 2 == 0) ? 64.f : 46.f;
        // (ux, uy) points along the ray and (vx, vy) is perpendicular to it. The ray is a triangle
        // whose base, 2 * hw wide, lies across the centre and whose tip is `len` away; even rays
        // are longer and wider than odd ones.
        const float ux = std::cos(a), uy = std::sin(a), vx = -uy, vy = ux, hw = (r % 2 == 0) ? 7.f : 5.f;
        const Shape ray = polygon({{cx + vx * hw, cy + vy * hw}, {cx + ux * len, cy + uy * len},
                                   {cx - vx * hw, cy - vy * hw}});
        c.add(blur(rasterize(ray, s), 1.5f * fs), hex(0xFFE9A8), 0.55f);
    }
    // Twinkles along the horizontal, lit in turn.
    const float spots[4][3] = {{30, 62, 16}, {200, 92, 14}, {46, 112, 12}, {186, 44, 15}};
    for (int k = 0; k < 4; ++k) {
        // The spot whose turn it is shines fully, the one from the frame before lingers at 0.45
        // and the others stay at 0.15. In frame 0 spot 0 gets 1, spot 3 gets 0.45 because (3 + 1)
        // % 4 is 0, and spots 1 and 2 get 0.15.
        const float lit = (k == i) ? 1.f : ((k + 1) % 4 == i ? 0.45f : 0.15f);
        twinkle(c, spots[k][0], spots[k][1], spots[k][2] * (0.7f + 0.5f * lit), hex(0xFFE08A), lit);
    }
    // One full sine period over four frames: the factors are 1, 1.06, 1 and 0.94, so going from
    // frame 3 back to frame 0 is a step like the others.
    const float pulse = 1.f + 0.06f * std::sin(static_cast<float>(i) * kPi / 2.f);
    const Shape st = star(cx, cy + 2, 36 * pulse, 16 * pulse, 5, 2.5f);
    dropShadow(c, st, 2.f, 0, 2.f, 0.35f);
    // The enlarged brown star goes under the body, which leaves a 2.5 unit rim visible around it.
    c.fill(grow(st, 2.5f), pal::kBrown);
    glossyBody(c, st, {hex(0xF6C33C), hex(0xFFF2B0), hex(0xB3711A)}, 2.5f);
}

/// Score sparkle frame `i` (0..2): twinkles around the score, moving on along an ellipse.
void setFrame(Canvas& c, int i) {
    const float cx = width(c) / 2, cy = height(c) / 2;
    const int s = c.scale();
    const float fs = static_cast<float>(s);
    // A soft golden halo around the score that swells a little from frame to frame.
    const float swell = static_cast<float>(i) * 3.f;
    // The ring's radii grow from 166 x 38 in frame 0 to 172 x 40.4 in frame 2.
    c.add(blur(rasterize(outline(ellipse(cx, cy, 166 + swell, 38 + swell * 0.4f), 7), s), 7 * fs),
          hex(0xFFF0C4), 0.3f);
    for (int k = 0; k < 7; ++k) {
        // Seven twinkles stand about 51.4 degrees apart and advance 17 degrees a frame. Three
        // steps make 51 degrees, so when the frames repeat, each twinkle's next place is close to
        // where its neighbour started.
        const float a = (static_cast<float>(k) * 360.f / 7.f + static_cast<float>(i) * 17.f) * kPi / 180.f;
        const float x = cx + 170.f * std::cos(a), y = cy + 40.f * std::sin(a);
        // Each twinkle moves through the sizes 34, 24 and 16 as `i` rises, starting at a point set
        // by `k`; the smallest size is also drawn dimmer.
        const float size = ((k + i) % 3 == 0) ? 34.f : ((k + i) % 3 == 1 ? 24.f : 16.f);
        twinkle(c, x, y, size, hex(0xFFE48A), (k + i) % 3 == 2 ? 0.6f : 1.f);
    }
    // A 150-wide window cuts a piece out of the thin ring. Its left edge is at cx - 200, cx - 110
    // and cx - 20 in the three frames, so the light runs from left to right.
    const Shape sheen = intersect(outline(ellipse(cx, cy, 176, 46), 2.5f),
                                  roundRect(cx - 200 + static_cast<float>(i) * 90.f, 0, 150, height(c), 0));
    c.add(blur(rasterize(sheen, s), 1.5f * fs), hex(0xFFF0B8), 0.45f);
}

/// Small glossy star (sao1..sao5).
Painter smallStar(Color base) {
    return [=](Canvas& c) {
        // Fixed coordinates for a 32 x 32 picture, unlike the painters that read the canvas size;
        // another picture size needs new numbers here.
        const Shape st = star(16, 16, 14, 6.5f, 5, 1.2f);
        dropShadow(c, st, 1.f, 0, 1.f, 0.4f);
        glossyBody(c, st, {base, lighten(base, 0.55f), darken(base, 0.45f)}, 1.2f);
    };
}

/// The board's frame: gold bevel, a deep well and a slot for each of the 10 x 10 cells,
/// laid so that the cells sit exactly where the board places its blocks.
void gameLayout(Canvas& c) {
    const float w = width(c), h = height(c);
    const Shape frame = roundRect(4, 3, w - 8, h - 9, 40);
    dropShadow(c, frame, 4, 0, 3, 0.55f);
    c.fill(frame, linear(0, 0, 0, h, {{0, pal::kGoldLight}, {0.5f, pal::kGold}, {1, pal::kGoldDark}}));
    c.fill(outline(roundRect(7, 6, w - 14, h - 15, 37), 1.5f), Color{1, 1, 1, 0.35f});
    // The grid is 10 cells of 68 units, 680 in all, centred in the picture. The cell pitch here
    // must stay equal to the board's, or blocks would drift off their slots.
    const float ox = (w - 680) / 2, oy = (h - 680) / 2;
    const Shape well = roundRect(ox - 10, oy - 10, 700, 700, 22);
    c.fill(grow(well, 3), pal::kBrown);
    c.fill(well, linear(0, oy, 0, oy + 680, {{0, hex(0x0B2636)}, {1, hex(0x123D4E)}}));
    for (int r = 0; r < 10; ++r)
        for (int k = 0; k < 10; ++k) {
            const float x = ox + static_cast<float>(k) * 68.f, y = oy + static_cast<float>(r) * 68.f;
            const bool dark = (r + k) % 2 == 0;
            // A 62-unit slot inset by 3 in its 68-unit cell leaves a gap of 6 between neighbours.
            const Shape slot = roundRect(x + 3, y + 3, 62, 62, 12);
            c.fill(slot, dark ? hex(0x0E3345) : hex(0x123C4F));
            // The slot's own outline, shifted down and clipped to the slot, gives a shade that is
            // heavier along the top edge; the next line shifts up for a faint light at the bottom.
            // Together they make the slot look sunken.
            c.fill(intersect(slot, moved(outline(slot, 3.f), 0, 1.5f)), Color{0, 0, 0, 0.22f});
            c.fill(intersect(slot, moved(outline(slot, 1.5f), 0, -1.f)), Color{1, 1, 1, 0.04f});
        }
    // Drawn after the slots so that the shading along the well's edge falls on the outer cells
    // too.
    c.fill(intersect(well, outline(well, 14)), Color{0, 0, 0, 0.2f});
    // Gold studs in the frame's corners.
    for (float fx : {22.f, w - 22})
        for (float fy : {22.f, h - 26}) {
            c.fill(regular(fx, fy, 9, 4), pal::kGoldDark);
            c.fill(regular(fx, fy - 0.5f, 6.5f, 4), pal::kGoldPale);
        }
}

/// The score panel across the top of the game screen, with the well for the score.
void scoreBoard(Canvas& c) {
    const float w = width(c);
    // The bar starts above and left of the canvas and is 60 units wider, so its top and sides are
    // cut off and mainly the lower edge, at y = 196, is seen.
    const Shape bar = roundRect(-30, -40, w + 60, 236, 44);
    dropShadow(c, bar, 6, 0, 4, 0.55f);
    c.fill(grow(bar, 5), linear(0, 150, 0, 200, {{0, pal::kGoldLight}, {1, pal::kGoldDark}}));
    c.fill(grow(bar, 1.5f), pal::kBrown);
    c.fill(bar, linear(0, 0, 0, 196, {{0, hex(0x1E6A78)}, {1, hex(0x0D3243)}}));
    c.fill(intersect(bar, ellipse(w / 2, -30, w * 0.6f, 120)), Color{1, 1, 1, 0.05f});
    // Ornamental gold lines on both sides of the plaque.
    for (float sgn : {-1.f, 1.f}) {
        // `sgn` mirrors the ornaments about the centre line. They begin 226 units out, clear of
        // the plaque, which reaches 205.
        const float x0 = w / 2 + sgn * 226, x1 = w / 2 + sgn * 400;
        c.fill(segment(x0, 150, x1, 150, 2.2f), withAlpha(pal::kGold, 0.85f));
        c.fill(segment(x0, 40, x1, 40, 1.4f), withAlpha(pal::kGold, 0.4f));
        c.fill(regular(x1, 150, 6, 4), pal::kGoldLight);
        c.fill(regular(x0 + sgn * 14, 150, 5, 4), pal::kGoldLight);
        for (int k = 0; k < 5; ++k) {
            // Block types count from 1, hence k + 1. Type 1 is nearest the plaque on both sides,
            // at 262 units from the centre, and type 5 is at 366.
            const float gx = w / 2 + sgn * (262 + static_cast<float>(k) * 26);
            c.fill(blockEmblem(k + 1, gx, 96, 13), withAlpha(blockColors(k + 1).light, 0.35f));
        }
    }
    const Shape plaque = roundRect(w / 2 - 205, 14, 410, 176, 36);
    dropShadow(c, plaque, 4, 0, 3, 0.4f);
    drawPlate(c, plaque, 6);
    TextLook label = goldLook(22);
    label.tracking = 4;
    drawText(c, Face::SansBold, "SCORE", 22, w / 2, 46, label);
    // Written as centre minus half size: the well is 323 x 71 around (w / 2, 108), so it spans y
    // 72.5 to 143.5, which the gradient below follows.
    const Shape wellShape = roundRect(w / 2 - 161.5f, 108 - 35.5f, 323, 71, 18);
    c.fill(grow(wellShape, 2), withAlpha(pal::kGold, 0.9f));
    c.fill(wellShape, linear(0, 72, 0, 144, {{0, hex(0x061824)}, {1, hex(0x0C2C3C)}}));
    c.fill(intersect(wellShape, moved(outline(wellShape, 8), 0, 3)), Color{0, 0, 0, 0.3f});
}

/// Glass glare laid over the score well.
void bongButton(Canvas& c) {
    const float w = width(c), h = height(c);
    const Shape glass = roundRect(0.5f, 0.5f, w - 1, h - 1, 18);
    // The glare is an ellipse hung from the top edge and clipped to the glass; it fades from 0.34
    // to almost nothing by half height, so what lies beneath stays readable.
    c.fill(intersect(glass, ellipse(w / 2, 4, w * 0.55f, h * 0.5f)),
           linear(0, 0, 0, h * 0.5f, {{0, Color{1, 1, 1, 0.34f}}, {1, Color{1, 1, 1, 0.02f}}}));
    c.fill(outline(glass, 1.4f), Color{1, 1, 1, 0.3f});
    twinkle(c, 24, 12, 22, hex(0xFFF2C0), 0.9f);
    twinkle(c, w - 26, h - 12, 18, hex(0xFFF2C0), 0.7f);
}

/// The stage badge: "LEVEL" over the well where the stage number sits.
void levelBadge(Canvas& c) {
    const float w = width(c), h = height(c);
    const Shape badge = roundRect(3, 2, w - 6, h - 6, 24);
    dropShadow(c, badge, 2.5f, 0, 2, 0.45f);
    drawPlate(c, badge, 5);
    TextLook label = goldLook(17);
    label.tracking = 3;
    drawText(c, Face::SansBold, "LEVEL", 17, w / 2, 22, label);
    // The rule closes off the label; the space below it is left empty for the number, which is not
    // painted here.
    c.fill(segment(30, 35, w - 30, 35, 1.2f), withAlpha(pal::kGold, 0.6f));
}

/// Plate of `w` x `h` with an optional small label on its left.
Painter plate(const std::string& label) {
    return [=](Canvas& c) {
        const float w = width(c), h = height(c);
        const Shape p = roundRect(2, 3, w - 4, h - 8, (h - 8) / 2);
        dropShadow(c, p, 2.5f, 0, 2, 0.45f);
        drawPlate(c, p, 4.5f);
        // With an empty label just the bare plate is painted, as for `layout_target`. Otherwise
        // the text is kept within x 20 to 90, leaving the right side free.
        if (!label.empty()) {
            TextLook look = goldLook(16);
            look.tracking = 2;
            drawWord(c, Face::SansBold, label, {20, 14, 70, h - 30}, look);
        }
    };
}

// Paints a pill-shaped bar with three equal, empty wells; no text or values are drawn.
void hud(Canvas& c) {
    const float w = width(c), h = height(c);
    const Shape bar = roundRect(3, 3, w - 6, h - 9, (h - 9) / 2);
    dropShadow(c, bar, 3, 0, 3, 0.45f);
    drawPlate(c, bar, 5);
    for (int k = 0; k < 3; ++k) {
        // The bar less 30 units at each end is split in thirds, and each well is inset by 8 within
        // its third. For w = 660 the thirds are 200 wide and the wells, 184 wide, start at 38, 238
        // and 438.
        const float x = 30 + static_cast<float>(k) * (w - 60) / 3;
        const Shape well = roundRect(x + 8, 18, (w - 60) / 3 - 16, h - 42, (h - 42) / 2);
        c.fill(grow(well, 1.5f), withAlpha(pal::kGold, 0.8f));
        c.fill(well, hex(0x071C28));
    }
}

}  // namespace

// Maps each frame name to the function that paints it. Nothing is drawn here, so every lambda must
// own what it needs or use data that outlives this call.
std::map<std::string, Painter> sheetGamePainters() {
    std::map<std::string, Painter> p;
    // Each block type gets two entries, such as "3" and "3_2", which differ only in the flag
    // passed to drawBlock.
    for (int t = 1; t <= 5; ++t) {
        p[std::to_string(t)] = [t](Canvas& c) { drawBlock(c, t, false); };
        p[std::to_string(t) + "_2"] = [t](Canvas& c) { drawBlock(c, t, true); };
    }
    p["b_best"] = plate("BEST");
    p["b_target"] = plate("TARGET");
    p["layout_target"] = plate("");
    p["b_bongbutton"] = bongButton;
    p["good"] = praise("Good!", hex(0xEEFFC8), hex(0x9BE05A), hex(0x2E9A3C));
    p["cool"] = praise("Cool!", hex(0xDDF8FF), hex(0x6CC8F5), hex(0x2567C8));
    p["great"] = praise("Great!", hex(0xFFF4C0), hex(0xFFB845), hex(0xE0601E));
    p["perfect"] = [](Canvas& c) {
        // Builds the ordinary praise painter and runs it at once on the same canvas, so the
        // twinkles land on top of the word.
        praise("Perfect!", hex(0xFFF0F6), hex(0xFF8FB8), hex(0xC8307A))(c);
        twinkle(c, 30, 26, 34, hex(0xFFE48A));
        twinkle(c, width(c) - 26, 30, 28, hex(0xFFE48A));
        twinkle(c, width(c) - 60, height(c) - 18, 22, hex(0xFFE48A));
    };
    for (int i = 0; i < 4; ++i)
        p["effect_" + std::to_string(i + 1)] = [i](Canvas& c) { effectFrame(c, i); };
    for (int i = 0; i < 3; ++i) p["set_" + std::to_string(i + 1)] = [i](Canvas& c) { setFrame(c, i); };
    p["game_layout"] = gameLayout;
    // go_1 is trimmed to x 20..104 of its 126-wide picture: "1" is centred there.
    p["go_1"] = countDigit("1", 62);
    // These pictures are not trimmed, so the centre is 126 / 2 = 63; the 62 used for "1" is the
    // middle of 20 and 104.
    p["go_2"] = countDigit("2", 63);
    p["go_3"] = countDigit("3", 63);
    p["go_4"] = [](Canvas& c) {
        // Sized by its box and not by countDigitSize(), so the word's size is independent of the
        // digits'.
        drawWord(c, Face::SansBold, "GO!", {8, 6, width(c) - 16, height(c) - 14}, countLook(true));
    };
    p["hud"] = hud;
    p["level"] = levelBadge;
    const Color saoColors[5] = {hex(0xF5C542), hex(0xF27BA6), hex(0x5EA8F0), hex(0x62CF7E), hex(0xB07AE8)};
    // smallStar copies the colour into its painter, so the local array may go out of scope.
    for (int k = 0; k < 5; ++k) p["sao" + std::to_string(k + 1)] = smallStar(saoColors[k]);
    p["score_board"] = scoreBoard;
    p["stageclear"] = [](Canvas& c) {
        TextLook look = goldLook(80);
        look.outlineWidth = 5;
        look.outerOutline = hex(0xFFF6DA);
        look.outerOutlineWidth = 3.5f;
        look.gloss = 0.3f;
        look.tracking = 3;
        drawWord(c, Face::SansBold, "STAGE CLEAR!", {6, 4, width(c) - 12, height(c) - 12}, look);
    };
    p["text_best"] = [](Canvas& c) {
        drawWord(c, Face::SansBold, "BEST", {1, 1, width(c) - 2, height(c) - 2}, goldLook(12));
    };
    p["text_level"] = [](Canvas& c) {
        drawWord(c, Face::SansBold, "LEVEL", {1, 4, width(c) - 2, height(c) - 8}, goldLook(10));
    };
    return p;
}

}  // namespace assetgen
