// The game's look: palette, shared drawing pieces (panels, plates, glossy bodies, icons,
// word art) and the painters of every atlas frame and standalone image.
#pragma once

#include <functional>
#include <map>
#include <string>

#include "tools/assetgen/raster.hpp"
#include "tools/assetgen/text.hpp"

namespace assetgen {

/// The calm, warm palette: golds, deep blues and teals, cream.
namespace pal {
inline const Color kNavy = hex(0x0B2236);
inline const Color kDeepTeal = hex(0x103F4E);
inline const Color kTeal = hex(0x1C6E78);
inline const Color kLightTeal = hex(0x5FB8B0);
inline const Color kGoldDark = hex(0x8A5A14);
inline const Color kGold = hex(0xD9A635);
inline const Color kGoldLight = hex(0xF7D978);
inline const Color kGoldPale = hex(0xFFF2C4);
inline const Color kCream = hex(0xFBF3DF);
inline const Color kCreamDark = hex(0xEAD6AA);
inline const Color kBrown = hex(0x432709);
inline const Color kCoral = hex(0xE06B4E);
inline const Color kShadow = hex(0x000000, 0.45f);
}  // namespace pal

/// Colours of one block type (1..5): its body and a lighter and darker tone.
struct BlockColors {
    Color base, light, dark;
};
BlockColors blockColors(int type);
/// The emblem of a block type: 1 circle, 2 diamond, 3 triangle, 4 star, 5 heart; centred
/// on (cx, cy), about `size` across.
Shape blockEmblem(int type, float cx, float cy, float size);
/// A glossy block of `type` centred in the canvas; `lit` draws the brighter alternative
/// look with a golden halo.
void drawBlock(Canvas& c, int type, bool lit);

/// Soft shadow under a shape.
void dropShadow(Canvas& c, const Shape& s, float blurRadius, float dx, float dy, float alpha);
/// A raised glossy body: vertical gradient light -> base -> dark, a dark rim, a gloss band
/// over the upper part and a thin inner highlight.
void glossyBody(Canvas& c, const Shape& s, const BlockColors& col, float rim);
/// Gold frame with a cream card inside (the shared panel look), inside `r`.
void drawCardPanel(Canvas& c, Rect r, float radius);
/// Deep teal plate with a gold rim (score wells, target plates, level badge).
void drawPlate(Canvas& c, const Shape& s, float rim);
/// A four-pointed twinkle with a soft glow, additive.
void twinkle(Canvas& c, float cx, float cy, float size, Color col, float opacity = 1.f);

/// The gold look of game numbers and labels: gold gradient, dark outline, soft shadow.
TextLook goldLook(float size);
/// Centres a word in `box`, fitted to it, with `look`.
void drawWord(Canvas& c, Face face, const std::string& text, Rect box, const TextLook& look);

/// Icons for buttons, centred on (cx, cy) and about `size` across.
enum class Icon { Play, Gear, Star, Trophy, Pause, Home, Replay, Plus, Music, Sound, Share, Close };
Shape iconShape(Icon icon, float cx, float cy, float size);

/// A painter fills its canvas, which has the content size of the picture.
using Painter = std::function<void(Canvas&)>;

/// Painters of the atlas frames by frame name (untrimmed source pictures).
std::map<std::string, Painter> sheetCommonPainters();
std::map<std::string, Painter> sheetGamePainters();

/// A standalone image file: its path below the asset folder, content size and painter.
struct ImageFile {
    std::string path;
    int width, height;
    Painter paint;
};
std::vector<ImageFile> standaloneImages();

}  // namespace assetgen
