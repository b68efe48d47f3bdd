// Painters of the standalone image files: buttons, switches, the loading spinner, the
// close button of the wait overlay and the board's mask.
#include <cmath>
#include <string>

#include "tools/assetgen/art.hpp"

namespace assetgen {

namespace {

constexpr float kPi = 3.14159265358979f;

float width(const Canvas& c) { return static_cast<float>(c.contentWidth()); }
float height(const Canvas& c) { return static_cast<float>(c.contentHeight()); }

const BlockColors kGoldBody{hex(0xE6B040), hex(0xFFE9A0), hex(0x8E5A12)};
const BlockColors kTealBody{hex(0x1E8A8C), hex(0x86E0D4), hex(0x0C4450)};
const BlockColors kCoralBody{hex(0xE0694A), hex(0xFFB49A), hex(0x8A2E1E)};
const BlockColors kBlueBody{hex(0x3F6BC4), hex(0xA4C2FF), hex(0x1C3478)};
const BlockColors kGreyBody{hex(0x7D878C), hex(0xC6CED2), hex(0x3E4548)};

/// Cream icon with an engraved shadow in the body's dark tone.
void drawIcon(Canvas& c, Icon icon, float cx, float cy, float size, const BlockColors& body, float alpha = 1) {
    const Shape s = iconShape(icon, cx, cy, size);
    c.fill(moved(grow(s, 1.8f), 0, 1.8f), withAlpha(darken(body.dark, 0.2f), 0.8f * alpha));
    c.fill(s, linear(0, cy - size / 2, 0, cy + size / 2, {{0, hex(0xFFFFFA)}, {1, hex(0xF4E6C4)}}), alpha);
}

TextLook labelLook(const BlockColors& body) {
    TextLook look;
    look.fill = {{0, hex(0xFFFFFA)}, {1, hex(0xF6E8C6)}};
    look.outline = darken(body.dark, 0.15f);
    look.outlineWidth = 3.2f;
    look.shadow = Color{0, 0, 0, 0.35f};
    look.shadowDy = 2.5f;
    look.shadowBlur = 1.5f;
    look.tracking = 1.5f;
    return look;
}

/// A raised, glossy pill: a darker lip beneath, a gold rim, icon on the left, label.
Painter pillButton(BlockColors body, Icon icon, const std::string& label) {
    return [=](Canvas& c) {
        const float w = width(c), h = height(c);
        const float bh = h - 12;
        const Shape face = roundRect(5, 3, w - 10, bh, bh / 2);
        dropShadow(c, moved(face, 0, 5), 2.5f, 0, 1.5f, 0.45f);
        c.fill(moved(grow(face, 2.5f), 0, 5), darken(body.dark, 0.25f));
        c.fill(grow(face, 2.5f), linear(0, 0, 0, h, {{0, pal::kGoldPale}, {0.5f, pal::kGold}, {1, pal::kGoldDark}}));
        glossyBody(c, face, body, 2.5f);
        const float cy = 3 + bh / 2;
        const float iconSize = bh * 0.5f;
        const float ix = 5 + bh * 0.55f;
        drawIcon(c, icon, ix, cy, iconSize, body);
        const float left = ix + iconSize * 0.6f + 6, right = w - 5 - bh * 0.35f;
        // One letter size for every pill of a height; only a long label gets smaller.
        const TextLook look = labelLook(body);
        const float size = std::min(bh * 0.42f, fitSize(Face::CondensedBold, label, right - left, bh * 0.5f, bh, look));
        drawText(c, Face::CondensedBold, label, size, (left + right) / 2, cy, look);
    };
}

/// A tab hanging from the top edge of the screen with an icon.
Painter tabButton(BlockColors body, Icon icon) {
    return [=](Canvas& c) {
        const float w = width(c), h = height(c);
        const Shape face = roundRect(8, -50, w - 16, h - 10 + 50, 32);
        dropShadow(c, face, 3, 0, 3, 0.5f);
        c.fill(moved(grow(face, 3), 0, 4), darken(body.dark, 0.3f));
        c.fill(grow(face, 3), linear(0, 0, 0, h, {{0, pal::kGold}, {0.7f, pal::kGoldLight}, {1, pal::kGoldDark}}));
        glossyBody(c, face, body, 2.5f);
        drawIcon(c, icon, w / 2, (h - 10) * 0.56f, w * 0.46f, body);
    };
}

/// A round button with an icon; `slashed` crosses the icon out (the switches' off look).
Painter roundButton(BlockColors body, Icon icon, bool slashed = false) {
    return [=](Canvas& c) {
        const float w = width(c), h = height(c);
        const float r = std::min(w, h) / 2 - 6;
        const Shape face = circle(w / 2, h / 2 - 2, r);
        dropShadow(c, moved(face, 0, 4), 2.5f, 0, 1, 0.45f);
        c.fill(moved(grow(face, 2.5f), 0, 4), darken(body.dark, 0.25f));
        c.fill(grow(face, 2.5f), linear(0, 0, 0, h, {{0, pal::kGoldPale}, {0.5f, pal::kGold}, {1, pal::kGoldDark}}));
        glossyBody(c, face, body, 2.5f);
        drawIcon(c, icon, w / 2, h / 2 - 2, r * 1.05f, body, slashed ? 0.75f : 1.f);
        if (slashed) {
            const float d = r * 0.62f;
            const Shape slash = segment(w / 2 - d, h / 2 - 2 - d, w / 2 + d, h / 2 - 2 + d, r * 0.16f);
            c.fill(grow(slash, 2.5f), hex(0xFFF6E6));
            c.fill(slash, hex(0xD8433A));
        }
    };
}

/// Twelve gold beads of growing size and strength around a ring: reads as spinning at
/// any angle.
void spinner(Canvas& c) {
    const float cx = width(c) / 2, cy = height(c) / 2;
    const int s = c.scale();
    for (int i = 0; i < 12; ++i) {
        const float t = static_cast<float>(i) / 11.f;
        const float a = static_cast<float>(i) * 2 * kPi / 12.f;
        const float x = cx + 37 * std::sin(a), y = cy - 37 * std::cos(a), r = 3.5f + 5.f * t;
        c.add(blur(rasterize(circle(x, y, r), s), 2.f * static_cast<float>(s)), hex(0xFFD36A), 0.35f * t);
        c.fill(circle(x, y, r), radial(x - r * 0.3f, y - r * 0.3f, r * 1.3f,
                                       {{0, pal::kGoldPale}, {0.5f, pal::kGold}, {1, pal::kGoldDark}}),
               0.35f + 0.65f * t);
    }
}

/// The close button of the wait overlay.
void closeButton(Canvas& c) { roundButton(kCoralBody, Icon::Close)(c); }

/// The board's mask: the visible 10 x 10 cells, 680 x 680 board units, white (shown)
/// over its whole extent; a renderer that masks by image size or by luminance gets the
/// same area.
void boardMask(Canvas& c) { c.fill(roundRect(0, 0, width(c), height(c), 0), Color{1, 1, 1, 1}); }

}  // namespace

std::vector<ImageFile> standaloneImages() {
    return {
        {"img/button/btn_play.png", 320, 112, pillButton(kGoldBody, Icon::Play, "PLAY")},
        {"img/button/btn_setting.png", 300, 88, pillButton(kTealBody, Icon::Gear, "SETTINGS")},
        {"img/button/btn_fb.png", 300, 88, pillButton(kBlueBody, Icon::Share, "SHARE")},
        {"img/button/btn_rate.png", 100, 120, tabButton(kCoralBody, Icon::Star)},
        {"img/button/btn_highscore.png", 100, 120, tabButton(kTealBody, Icon::Trophy)},
        {"img/button/btn_pause.png", 100, 120, tabButton(kGoldBody, Icon::Pause)},
        {"img/button/btn_resume.png", 320, 92, pillButton(kTealBody, Icon::Play, "RESUME")},
        {"img/button/btn_newgame.png", 320, 92, pillButton(kGoldBody, Icon::Plus, "NEW GAME")},
        {"img/button/btn_menu.png", 320, 92, pillButton(kCoralBody, Icon::Home, "MENU")},
        {"img/button/btn_ok.png", 320, 92, pillButton(kTealBody, Icon::Play, "OK")},
        {"img/button/btn_daily.png", 300, 88, pillButton(kCoralBody, Icon::Star, "DAILY")},
        {"img/button/btn_replay.png", 320, 104, pillButton(kGoldBody, Icon::Replay, "REPLAY")},
        {"img/button/btn_home_gameover.png", 100, 120, tabButton(kTealBody, Icon::Home)},
        {"img/button/btn_highscore_gameover.png", 106, 106, roundButton(kTealBody, Icon::Trophy)},
        {"img/button/btn_fb_gameover.png", 106, 106, roundButton(kBlueBody, Icon::Share)},
        {"img/button/music_on.png", 140, 140, roundButton(kTealBody, Icon::Music)},
        {"img/button/music_off.png", 140, 140, roundButton(kGreyBody, Icon::Music, true)},
        {"img/button/sound_on.png", 140, 140, roundButton(kTealBody, Icon::Sound)},
        {"img/button/sound_off.png", 140, 140, roundButton(kGreyBody, Icon::Sound, true)},
        {"img/loading.png", 97, 97, spinner},
        {"img/close.png", 80, 80, closeButton},
        {"img/mask1.png", 680, 680, boardMask},
    };
}

}  // namespace assetgen
