// Shared drawing pieces of the game's look: blocks, bodies, panels, plates, icons, words.
#include "tools/assetgen/art.hpp"

#include <cmath>
#include <cstdint>

#include "game/data/block_colors.hpp"

namespace assetgen {

namespace {
// Builds pictures from layers of filled shapes, measured in content units and painted back to
// front onto the canvas passed in. The block painter ties several pieces together: it picks a
// colour set, lays a shadow or halo, covers it with a glossy body and sets an emblem on top.
// Functions that return a shape or a text look draw nothing, so their caller chooses colour and
// order. No state is kept between calls. Blur radii and mask offsets are in pixels, so they are
// multiplied by the canvas scale first.
constexpr float kPi = 3.14159265358979f;
}

// The body colour comes from the shared table, so that blocks and their bursts agree; the
// highlight and shadow shades are the art's own.
BlockColors blockColors(int type) {
    const zen::data::BlockColor& c = zen::data::blockColor(type);
    // Packs the channels as 0xRRGGBB, the form hex() takes, so red 1, green 2, blue 3 becomes
    // 0x010203.
    const uint32_t body = (uint32_t(c.r) << 16) | (uint32_t(c.g) << 8) | c.b;
    // Only the two shades are chosen here; the default serves type 5 and also catches a number
    // outside 1..5.
    switch (type) {
        case 1: return {hex(body), hex(0xF07A72), hex(0x6A1420)};
        case 2: return {hex(body), hex(0x4470C0), hex(0x0A1A46)};
        case 3: return {hex(body), hex(0x9AEBB4), hex(0x11573A)};
        case 4: return {hex(body), hex(0xFFE99A), hex(0x9A5E0A)};
        default: return {hex(body), hex(0xD3AAF7), hex(0x4A2280)};
    }
}

// The factors differ so that the shapes look equally large: the circle spans 0.8 of `size`, while
// the pointed shapes get longer radii. The small downward shifts offset shapes whose extent is
// uneven about their centre. Any type other than 1 to 4 becomes a heart.
Shape blockEmblem(int type, float cx, float cy, float size) {
    switch (type) {
        case 1: return circle(cx, cy, size * 0.40f);
        case 2: return regular(cx, cy, size * 0.54f, 4, 0, size * 0.06f);
        case 3: return regular(cx, cy + size * 0.1f, size * 0.62f, 3, 0, size * 0.07f);
        case 4: return star(cx, cy + size * 0.03f, size * 0.56f, size * 0.25f, 5, size * 0.04f);
        default: return heart(cx, cy + size * 0.02f, size * 0.98f);
    }
}

// Fills the whole blurred silhouette, not just the part that sticks out, so call it before
// painting the shape itself. The offset is rounded to whole pixels: a dy of 1.6 at scale 2 is 3.2,
// which moves the mask by 3.
void dropShadow(Canvas& c, const Shape& s, float blurRadius, float dx, float dy, float alpha) {
    const float k = static_cast<float>(c.scale());
    c.fill(offset(blur(rasterize(s, c.scale()), blurRadius * k), static_cast<int>(std::lround(dx * k)),
                  static_cast<int>(std::lround(dy * k))),
           Color{0, 0, 0, alpha});
}

// The order of the fills makes the look. The dark shape goes down first and the inner body, shrunk
// by `rim`, covers all but a border of that width. With a rim of 2.2 the body starts 2.2 in from
// the edge and the gloss 3.96 in, so a strip of body colour stays between them.
void glossyBody(Canvas& c, const Shape& s, const BlockColors& col, float rim) {
    const Rect b = s.bounds;
    const float cx = b.x + b.w / 2;
    c.fill(s, linear(0, b.y, 0, b.bottom(), {{0, col.dark}, {1, darken(col.dark, 0.3f)}}));
    const Shape inner = grow(s, -rim);
    c.fill(inner, linear(0, b.y, 0, b.bottom(),
                         {{0, col.light}, {0.42f, col.base}, {1, mix(col.base, col.dark, 0.55f)}}));
    // Light bounced up from below, then the gloss over the top.
    c.fill(intersect(inner, ellipse(cx, b.bottom(), b.w * 0.42f, b.h * 0.26f)),
           withAlpha(col.light, 0.28f));
    const Shape gloss = intersect(grow(s, -rim * 1.8f),
                                  ellipse(cx, b.y + b.h * 0.2f, b.w * 0.48f, b.h * 0.34f));
    // The gradient ends at 0.52 of the height, just above the ellipse's lowest point at 0.54, so
    // the gloss is almost clear where it stops and shows no hard edge.
    c.fill(gloss, linear(0, b.y, 0, b.y + b.h * 0.52f,
                         {{0, Color{1, 1, 1, 0.62f}}, {1, Color{1, 1, 1, 0.04f}}}));
    // Clipping to 0.7 of the rim keeps the line from spreading over the outer dark border, and the
    // gradient lets it vanish halfway down.
    c.fill(intersect(outline(inner, rim * 0.6f), grow(s, -rim * 0.7f)),
           linear(0, b.y, 0, b.bottom(), {{0, Color{1, 1, 1, 0.45f}}, {0.5f, Color{1, 1, 1, 0.0f}}}));
}

void drawBlock(Canvas& c, int type, bool lit) {
    const float w = static_cast<float>(c.contentWidth()), h = static_cast<float>(c.contentHeight());
    const float cx = w / 2, cy = h / 2;
    const BlockColors col = blockColors(type);
    // On a canvas of 68 x 68 the body runs from 3.5 to 64.5 across and from 3 to 64 down. The half
    // unit upwards leaves a little more room below for the shadow.
    const float side = 61.f;
    const Shape body = roundRect(cx - side / 2, cy - side / 2 - 0.5f, side, side, 13.f);
    if (lit) {
        // The halo must come before the body, which then hides all of it but the spill around the
        // edge.
        c.add(blur(rasterize(grow(body, 1.f), c.scale()), 2.5f * c.scale()), hex(0xFFE27A), 0.9f);
    } else {
        dropShadow(c, body, 1.6f, 0, 1.6f, 0.45f);
    }
    BlockColors shown = col;
    // The dark tone stays as it is, so the rim keeps its contrast while the body brightens. The
    // emblem below reads `col`, not `shown`, and so has the same colours in both looks.
    if (lit) shown = {lighten(col.base, 0.18f), lighten(col.light, 0.3f), col.dark};
    glossyBody(c, body, shown, 2.2f);

    // Emblem: engraved shadow, then a cream face with a soft tint at its foot.
    const float es = 27.f;
    const Shape emblem = blockEmblem(type, cx, cy + 1.f, es);
    c.fill(moved(grow(emblem, 1.4f), 0, 1.3f), withAlpha(col.dark, 0.75f));
    c.fill(emblem, linear(0, cy - es / 2, 0, cy + es / 2,
                          {{0, hex(0xFFFDF6)}, {0.6f, hex(0xFFF4DC)}, {1, lighten(col.base, 0.55f)}}));
    // Drawn last so that neither the gloss nor the rim covers the golden edge.
    if (lit) c.fill(outline(body, 1.4f), hex(0xFFE9A0), 0.9f);
}

// Each layer's corner radius shrinks with its inset, which keeps the corners roughly parallel. A
// radius of 42 gives 33 for the groove, 31 for the card and 22 for the inner line, so `radius` has
// to be above 20.
void drawCardPanel(Canvas& c, Rect r, float radius) {
    const Shape outer = roundRect(r.x, r.y, r.w, r.h, radius);
    dropShadow(c, outer, 5.f, 0, 3.f, 0.5f);
    c.fill(outer, linear(0, r.y, 0, r.bottom(),
                         {{0, pal::kGoldLight}, {0.5f, pal::kGold}, {1, pal::kGoldDark}}));
    c.fill(outline(roundRect(r.x + 2.5f, r.y + 2.5f, r.w - 5, r.h - 5, radius - 2.5f), 1.2f),
           Color{1, 1, 1, 0.35f});
    const Rect in = inflate(r, -11);
    // Reaches 2 units beyond the card on each side; the card covers the rest, leaving a dark
    // groove between it and the frame.
    c.fill(roundRect(in.x - 2, in.y - 2, in.w + 4, in.h + 4, radius - 9), pal::kGoldDark);
    const Shape card = roundRect(in.x, in.y, in.w, in.h, radius - 11);
    c.fill(card, linear(0, in.y, 0, in.bottom(), {{0, hex(0xFFF9EC)}, {1, pal::kCreamDark}}));
    // Soft inner shade at the top edge of the card, then a fine gold inner line.
    c.fill(intersect(card, outline(card, 10.f)), Color{0.45f, 0.3f, 0.1f, 0.10f});
    const Rect line = inflate(in, -10);
    c.fill(outline(roundRect(line.x, line.y, line.w, line.h, radius - 20), 1.6f),
           withAlpha(pal::kGold, 0.8f));
    // Diamonds cover the middle of the line's rounded corners. For a corner radius of 22 the arc
    // passes about 6.4 units in from both sides, within reach of a diamond centred 4 units in.
    for (float fx : {line.x + 4, line.right() - 4})
        for (float fy : {line.y + 4, line.bottom() - 4})
            c.fill(regular(fx, fy, 6.f, 4), pal::kGold);
}

void drawPlate(Canvas& c, const Shape& s, float rim) {
    const Rect b = s.bounds;
    c.fill(s, linear(0, b.y, 0, b.bottom(),
                     {{0, pal::kGoldPale}, {0.35f, pal::kGoldLight}, {0.7f, pal::kGold}, {1, pal::kGoldDark}}));
    const Shape inner = grow(s, -rim);
    // One unit larger than the teal face, so a thin brown line separates it from the gold. The rim
    // must be wider than 1 for any gold to remain.
    c.fill(grow(inner, 1.f), withAlpha(pal::kBrown, 0.8f));
    c.fill(inner, linear(0, b.y, 0, b.bottom(), {{0, hex(0x0A2A3A)}, {0.55f, hex(0x12485A)}, {1, hex(0x1A6272)}}));
    // Inner shadow under the top rim and a glint along the top.
    c.fill(intersect(inner, moved(outline(inner, 6.f), 0, 2.f)), Color{0, 0, 0, 0.18f});
    // The ellipse is centred on the rim's inner top edge, and the intersection keeps only its
    // lower half.
    c.fill(intersect(inner, ellipse(b.x + b.w / 2, b.y + rim, b.w * 0.42f, b.h * 0.16f)),
           Color{1, 1, 1, 0.07f});
}

// Three additive layers: a blurred glow, thin arms and a white core. For a size of 20 the arms
// reach 10 units from the centre and the core has a radius of 1.4.
void twinkle(Canvas& c, float cx, float cy, float size, Color col, float opacity) {
    const int s = c.scale();
    c.add(blur(rasterize(circle(cx, cy, size * 0.16f), s), size * 0.22f * static_cast<float>(s)), col,
          0.7f * opacity);
    c.add(rasterize(star(cx, cy, size * 0.5f, size * 0.07f, 4), s), lighten(col, 0.5f), opacity);
    c.add(rasterize(circle(cx, cy, size * 0.07f), s), Color{1, 1, 1, 1}, opacity);
}

TextLook goldLook(float size) {
    TextLook look;
    look.fill = {{0, pal::kGoldPale}, {0.42f, pal::kGoldLight}, {0.58f, pal::kGold}, {1, hex(0xB4731A)}};
    look.outline = pal::kBrown;
    // The floor takes over below a size of 20, where 0.075 of the size would be less than 1.5.
    look.outlineWidth = std::max(1.5f, size * 0.075f);
    look.shadow = Color{0, 0, 0, 0.45f};
    look.shadowDy = size * 0.05f;
    look.shadowBlur = size * 0.05f;
    return look;
}

// The look is used as given: its outline and shadow widths don't follow the size that the fit
// arrives at.
void drawWord(Canvas& c, Face face, const std::string& text, Rect box, const TextLook& look) {
    const float size = fitSize(face, text, box.w, box.h, box.h * 1.4f, look);
    drawText(c, face, text, size, box.x + box.w / 2, box.y + box.h / 2, look);
}

// Every measure is a multiple of `size`, and the parts are joined into a single shape. A caller
// can therefore grow, move or fill the icon in one go, and a translucent fill doesn't darken where
// parts overlap.
Shape iconShape(Icon icon, float cx, float cy, float size) {
    const float s = size;
    switch (icon) {
        case Icon::Play:
            return polygon({{cx - 0.28f * s, cy - 0.4f * s}, {cx + 0.44f * s, cy}, {cx - 0.28f * s, cy + 0.4f * s}},
                           0.07f * s);
        case Icon::Gear: {
            Shape g = circle(cx, cy, 0.34f * s);
            for (int i = 0; i < 8; ++i) {
                const float a = kPi * 2 * static_cast<float>(i) / 8.f;
                // (ux, uy) points outwards along the tooth and (vx, vy) across it. A tooth starts
                // at 0.2, well inside the disc of 0.34, so no gap opens at its root, and narrows
                // to 0.8 of its width at the tip.
                const float ux = std::cos(a), uy = std::sin(a), vx = -uy, vy = ux, hw = 0.09f * s;
                const float r0 = 0.2f * s, r1 = 0.5f * s;
                g = unite(g, polygon({{cx + ux * r0 + vx * hw, cy + uy * r0 + vy * hw},
                                      {cx + ux * r1 + vx * hw * 0.8f, cy + uy * r1 + vy * hw * 0.8f},
                                      {cx + ux * r1 - vx * hw * 0.8f, cy + uy * r1 - vy * hw * 0.8f},
                                      {cx + ux * r0 - vx * hw, cy + uy * r0 - vy * hw}},
                                     0.025f * s));
            }
            return subtract(g, circle(cx, cy, 0.14f * s));
        }
        case Icon::Star: return star(cx, cy + 0.04f * s, 0.52f * s, 0.23f * s, 5, 0.04f * s);
        case Icon::Trophy: {
            const Shape rim = roundRect(cx - 0.3f * s, cy - 0.46f * s, 0.6f * s, 0.12f * s, 0.03f * s);
            // The ellipse reaches from 0.78 above the centre to 0.06 below it; the rectangle cuts
            // off everything higher than 0.4, leaving a cup. The stem starts at 0.02 below, inside
            // the cup, so the two join.
            const Shape bowl = intersect(ellipse(cx, cy - 0.36f * s, 0.28f * s, 0.42f * s),
                                         roundRect(cx - 0.4f * s, cy - 0.4f * s, 0.8f * s, 0.5f * s, 0));
            const Shape handles = unite(arc(cx - 0.27f * s, cy - 0.24f * s, 0.12f * s, 90, 270, 0.07f * s),
                                        arc(cx + 0.27f * s, cy - 0.24f * s, 0.12f * s, -90, 90, 0.07f * s));
            const Shape stem = roundRect(cx - 0.055f * s, cy + 0.02f * s, 0.11f * s, 0.24f * s, 0.02f * s);
            const Shape base = roundRect(cx - 0.24f * s, cy + 0.24f * s, 0.48f * s, 0.16f * s, 0.04f * s);
            return unite(unite(unite(rim, bowl), unite(handles, stem)), base);
        }
        case Icon::Pause:
            return unite(roundRect(cx - 0.27f * s, cy - 0.38f * s, 0.19f * s, 0.76f * s, 0.06f * s),
                         roundRect(cx + 0.08f * s, cy - 0.38f * s, 0.19f * s, 0.76f * s, 0.06f * s));
        case Icon::Home: {
            const Shape roof = polygon({{cx, cy - 0.48f * s}, {cx + 0.5f * s, cy - 0.02f * s},
                                        {cx - 0.5f * s, cy - 0.02f * s}},
                                       0.05f * s);
            const Shape walls = roundRect(cx - 0.33f * s, cy - 0.16f * s, 0.66f * s, 0.56f * s, 0.05f * s);
            // Runs to 0.5 below the centre, past the walls' end at 0.4, so the doorway is open at
            // the bottom.
            const Shape door = roundRect(cx - 0.09f * s, cy + 0.1f * s, 0.18f * s, 0.4f * s, 0.04f * s);
            return subtract(unite(roof, walls), door);
        }
        case Icon::Replay: {
            // The arrowhead sits at 300 degrees, just past the arc's end at 290. Here t is the
            // direction of travel along the circle and n points outwards; the tip lies 0.2 ahead
            // along t and the base 0.04 behind.
            const float r = 0.31f * s, a = 300.f * kPi / 180.f;
            const float ex = cx + r * std::cos(a), ey = cy + r * std::sin(a);
            const float tx = -std::sin(a), ty = std::cos(a), nx = std::cos(a), ny = std::sin(a);
            const Shape head = polygon({{ex + tx * 0.2f * s, ey + ty * 0.2f * s},
                                        {ex + nx * 0.19f * s - tx * 0.04f * s, ey + ny * 0.19f * s - ty * 0.04f * s},
                                        {ex - nx * 0.19f * s - tx * 0.04f * s, ey - ny * 0.19f * s - ty * 0.04f * s}},
                                       0.02f * s);
            return unite(arc(cx, cy, r, 10, 290, 0.13f * s), head);
        }
        case Icon::Plus:
            return unite(segment(cx - 0.36f * s, cy, cx + 0.36f * s, cy, 0.2f * s),
                         segment(cx, cy - 0.36f * s, cx, cy + 0.36f * s, 0.2f * s));
        case Icon::Music: {
            const Shape heads = unite(ellipse(cx - 0.22f * s, cy + 0.3f * s, 0.15f * s, 0.12f * s),
                                      ellipse(cx + 0.26f * s, cy + 0.22f * s, 0.15f * s, 0.12f * s));
            // Each stem stands 0.13 right of its note head's centre, inside the head's half width
            // of 0.15, so they touch. The beam's ends match the stems' outer edges: -0.09 - 0.035
            // is -0.125.
            const Shape stems = unite(segment(cx - 0.09f * s, cy + 0.28f * s, cx - 0.09f * s, cy - 0.3f * s, 0.07f * s),
                                      segment(cx + 0.39f * s, cy + 0.2f * s, cx + 0.39f * s, cy - 0.4f * s, 0.07f * s));
            const Shape beam = polygon({{cx - 0.125f * s, cy - 0.28f * s}, {cx + 0.425f * s, cy - 0.4f * s},
                                        {cx + 0.425f * s, cy - 0.24f * s}, {cx - 0.125f * s, cy - 0.12f * s}},
                                       0.02f * s);
            return unite(unite(heads, stems), beam);
        }
        case Icon::Sound: {
            const Shape box = roundRect(cx - 0.44f * s, cy - 0.15f * s, 0.2f * s, 0.3f * s, 0.04f * s);
            const Shape cone = polygon({{cx - 0.28f * s, cy - 0.15f * s}, {cx + 0.0f * s, cy - 0.4f * s},
                                        {cx + 0.0f * s, cy + 0.4f * s}, {cx - 0.28f * s, cy + 0.15f * s}},
                                       0.03f * s);
            // The outer wave ends at 0.02 + 0.38 + 0.04 = 0.44 right of the centre, mirroring the
            // box's left edge at -0.44.
            const Shape waves = unite(arc(cx + 0.02f * s, cy, 0.2f * s, -48, 48, 0.08f * s),
                                      arc(cx + 0.02f * s, cy, 0.38f * s, -48, 48, 0.08f * s));
            return unite(unite(box, cone), waves);
        }
        case Icon::Share: {
            const float r = 0.13f * s;
            const Pt a{cx + 0.28f * s, cy - 0.3f * s}, b{cx - 0.28f * s, cy}, d{cx + 0.28f * s, cy + 0.3f * s};
            const Shape dots = unite(unite(circle(a.x, a.y, r), circle(b.x, b.y, r)), circle(d.x, d.y, r));
            const Shape links = unite(segment(a.x, a.y, b.x, b.y, 0.08f * s), segment(b.x, b.y, d.x, d.y, 0.08f * s));
            return unite(dots, links);
        }
        case Icon::Close:
            return unite(segment(cx - 0.3f * s, cy - 0.3f * s, cx + 0.3f * s, cy + 0.3f * s, 0.17f * s),
                         segment(cx + 0.3f * s, cy - 0.3f * s, cx - 0.3f * s, cy + 0.3f * s, 0.17f * s));
    }
    // Each enumerator returns above, so only a value cast from outside the enum gets here.
    return circle(cx, cy, s / 2);
}

}  // namespace assetgen
