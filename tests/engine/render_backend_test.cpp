/*
 * Draws small scenes through the rendering backends and checks the resulting pixels. Most tests
 * share a fixture that starts with a black 100 x 80 software image; they draw into it, take a
 * snapshot with readPixels, and compare chosen points with a small tolerance through expectPixels
 * or near. Tests about reuse draw the same scene over several frames and compare whole snapshots
 * or regions byte for byte, because a change of drawing path must not show. Clip, textures and
 * pixels are state kept in the backend between calls, which is why clears and clip resets sit
 * between steps. The last test sends a few of the same calls to a real or dummy window.
 */
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/sdl/headless_backend.hpp"
#include "engine/sdl/sdl_backend.hpp"
#include "render_fixtures.hpp"

using namespace eng;
using namespace rendertest;

namespace {

// Drawing colours run from 0 to 1 with alpha last, while read-back Rgba values run from 0 to 255:
// kRed comes back as 255, 0, 0, 255.
constexpr DrawColor kBlack{0, 0, 0, 1};
constexpr DrawColor kRed{1, 0, 0, 1};

// 4x4 texture with quadrants: red top-left, green top-right, blue bottom-left, white
// bottom-right.
std::vector<std::uint8_t> quadrantPixels() {
    std::vector<std::uint8_t> px(4 * 4 * 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            const Rgba c = y < 2 ? (x < 2 ? Rgba{255, 0, 0, 255} : Rgba{0, 255, 0, 255})
                                 : (x < 2 ? Rgba{0, 0, 255, 255} : Rgba{255, 255, 255, 255});
            for (int k = 0; k < 4; ++k) {
                // Rows are packed with no padding, four bytes to a pixel. Pixel (2, 1) starts at
                // (1 * 4 + 2) * 4 = 24, and its green byte is 25.
                const int at = (y * 4 + x) * 4 + k;
                px[static_cast<size_t>(at)] = static_cast<std::uint8_t>(c[static_cast<size_t>(k)]);
            }
        }
    return px;
}

// GoogleTest builds a new fixture object for every test, so textures, clip and pixels never carry
// over from one test to the next.
struct HeadlessBackendTest : ::testing::Test {
    HeadlessBackend backend{100, 80};
    void SetUp() override { backend.clear(kBlack); }
};

}  // namespace

TEST_F(HeadlessBackendTest, ReportsItsOutputAndReadsBackWhatWasDrawn) {
    EXPECT_EQ(backend.outputSize().width, 100);
    EXPECT_EQ(backend.outputSize().height, 80);
    // The rectangle covers 10 to 29 on both axes. The samples at 29 and 30 pin the far edge as
    // exclusive.
    backend.fillRect(10, 10, 20, 20, kRed);
    const PixelBuffer px = backend.readPixels();
    ASSERT_EQ(px.width, 100);
    ASSERT_EQ(px.height, 80);
    expectPixels(px, {
        {15, 15, {255, 0, 0, 255}},
        {29, 29, {255, 0, 0, 255}},
        {30, 30, {0, 0, 0, 255}},
        {5, 5, {0, 0, 0, 255}},
    });
}

TEST_F(HeadlessBackendTest, FillsBlendByAlpha) {
    backend.clear({1, 1, 1, 1});
    // Half-transparent red over white keeps red at 255 and halves green and blue to 127.5,
    // expected as 128 within the tolerance.
    backend.fillRect(0, 0, 50, 80, {1, 0, 0, 0.5f});
    backend.fillRect(50, 0, 50, 80, {0, 0, 1, 0});  // fully transparent: no change
    const PixelBuffer px = backend.readPixels();
    expectPixels(px, {
        {20, 40, {255, 128, 128, 255}},
        {70, 40, {255, 255, 255, 255}},
    });
}

TEST_F(HeadlessBackendTest, DrawsTexturedQuadsWithRotationAndModulation) {
    const auto pixels = quadrantPixels();
    const TextureId tex = backend.createTexture(pixels.data(), 4, 4);
    // Id 0 means "no texture" to drawQuad, which then fills with the plain colour, so a real
    // texture must get another id.
    ASSERT_NE(tex, 0u);
    struct Case {
        const char* what;
        float rotation;
        DrawColor mod;
        Rgba topLeft, topRight, bottomLeft, bottomRight;  // sampled output quadrants
    };
    // Modulation multiplies channel by channel: cyan turns white into 0, 255, 255 and red into
    // black. At half alpha over black, 255 becomes about 128. In the 90 degree row the bottom-left
    // blue moves up to the top left.
    const Case cases[] = {
        {"plain", 0, {1, 1, 1, 1}, {255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}},
        // A clockwise quarter turn carries the top-left quadrant to the top right.
        {"rotated 90", 90, {1, 1, 1, 1}, {0, 0, 255, 255}, {255, 0, 0, 255}, {255, 255, 255, 255}, {0, 255, 0, 255}},
        {"rotated 180", 180, {1, 1, 1, 1}, {255, 255, 255, 255}, {0, 0, 255, 255}, {0, 255, 0, 255}, {255, 0, 0, 255}},
        {"half alpha over black", 0, {1, 1, 1, 0.5f}, {128, 0, 0, 255}, {0, 128, 0, 255}, {0, 0, 128, 255}, {128, 128, 128, 255}},
        {"tinted cyan", 0, {0, 1, 1, 1}, {0, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {0, 255, 255, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        backend.clear(kBlack);
        // The quad spans x 30 to 70 and y 20 to 60, so each quadrant is 20 x 20. The samples sit
        // at the quadrant centres, such as (40, 30), well away from edges where scaling may mix
        // neighbouring colours.
        backend.drawQuad(tex, {0, 0, 4, 4}, Vec2{50, 40}, Vec2{40, 40}, c.rotation, c.mod);
        const PixelBuffer px = backend.readPixels();
        expectPixels(px, {
            {40, 30, c.topLeft},
            {60, 30, c.topRight},
            {40, 50, c.bottomLeft},
            {60, 50, c.bottomRight},
            {25, 40, {0, 0, 0, 255}},  // outside the quad
        }, 0, 4);
    }
}

TEST_F(HeadlessBackendTest, DrawsASourceRectangleOnly) {
    const auto pixels = quadrantPixels();
    const TextureId tex = backend.createTexture(pixels.data(), 4, 4);
    // The 20 x 20 result spans (40, 30) to (60, 50). Both samples lie two pixels inside opposite
    // corners; if the whole texture were mapped instead, (42, 32) would be red.
    backend.drawQuad(tex, {2, 2, 2, 2}, Vec2{50, 40}, Vec2{20, 20}, 0, {1, 1, 1, 1});  // white quadrant
    const PixelBuffer px = backend.readPixels();
    expectPixels(px, {
        {42, 32, {255, 255, 255, 255}},
        {58, 48, {255, 255, 255, 255}},
    });
}

TEST_F(HeadlessBackendTest, RepeatedScaledDrawsLookTheSameEveryFrame) {
    // The software backend draws a picture used again at one size from a copy made at
    // that size; the copy must not change what shows, whatever the modulation.
    const auto quadrants = quadrantPixels();
    // The vector starts zeroed, so setting the first and fourth byte of every pixel is enough for
    // opaque red.
    const std::vector<std::uint8_t> opaqueRed = [] {
        std::vector<std::uint8_t> px(8 * 8 * 4);
        for (size_t i = 0; i < px.size(); i += 4) px[i] = px[i + 3] = 255;
        return px;
    }();
    struct Case {
        const char* what;
        DrawColor mod;
        Rgba opaqueSample;  // the opaque red picture over white
    };
    const Case cases[] = {
        {"plain", {1, 1, 1, 1}, {255, 0, 0, 255}},
        {"half alpha", {1, 1, 1, 0.5f}, {255, 128, 128, 255}},
        {"tinted", {0.5f, 1, 1, 1}, {128, 0, 0, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new backend for each case keeps frame 0 free of anything cached by an earlier case.
        // Both textures are created again because they belong to that backend.
        HeadlessBackend fresh(100, 80);  // no copies made yet
        const TextureId quad = fresh.createTexture(quadrants.data(), 4, 4);
        const TextureId red = fresh.createTexture(opaqueRed.data(), 8, 8);
        std::vector<PixelBuffer> frames;
        for (int f = 0; f < 4; ++f) {
            // Without this clear the half-alpha draws would pile up from frame to frame, and the
            // frames would differ for a reason unrelated to the copies.
            fresh.clear({1, 1, 1, 1});
            fresh.drawQuad(quad, {0, 0, 4, 4}, Vec2{30, 40}, Vec2{40, 40}, 0, c.mod);
            fresh.drawQuad(quad, {0, 0, 4, 4}, Vec2{30, 40}, Vec2{40, 40}, 0, c.mod);  // twice in a frame
            fresh.drawQuad(red, {0, 0, 8, 8}, Vec2{75, 40}, Vec2{30, 30}, 0, c.mod);
            frames.push_back(fresh.readPixels());
        }
        // Frame 0 is checked against a known colour with tolerance, then later frames must equal
        // it exactly. The first check keeps four equally wrong frames from passing.
        EXPECT_TRUE(near(pixelAt(frames[0], 75, 40), c.opaqueSample));
        for (int f = 1; f < 4; ++f) EXPECT_EQ(frames[static_cast<size_t>(f)].rgba, frames[0].rgba) << "frame " << f;
    }
}

// What overwrites answers holds: inside its rectangle, the quad leaves the same pixels over
// any picture beneath, and a quad that blends is answered with none.
TEST_F(HeadlessBackendTest, AnOpaqueCopyOverwritesTheRectangleItNames) {
    const auto opaque = quadrantPixels();
    auto holed = opaque;
    // Byte 3 is the alpha of pixel (0, 0), leaving columns 2 and 3 fully opaque for the case that
    // draws only those.
    holed[3] = 128;  // the top-left pixel half transparent
    const TextureId solid = backend.createTexture(opaque.data(), 4, 4);
    const TextureId hole = backend.createTexture(holed.data(), 4, 4);
    struct Case {
        const char* what;
        TextureId tex;
        SrcRect src;
        // Corners run top left, top right, bottom right, bottom left as seen in the picture; the
        // mirrored and turned cases break the upright layout.
        Vec2 corners[4];
        DrawColor mod;
        ClipRect want;
    };
    // Fractional corners land on whole pixels: 10.4 to 50.4 gives x 10, width 40. The cut case
    // runs from 80 to 120 across but the output ends at 100, leaving width 20; its tint still
    // counts as opaque because alpha stays 1. The last case starts at x = 100, the first column
    // outside.
    const Case cases[] = {
        {"upright, scaled", solid, {0, 0, 4, 4}, {{10.4f, 5}, {50.4f, 5}, {50.4f, 45}, {10.4f, 45}}, {1, 1, 1, 1},
         {10, 5, 40, 40}},
        {"unscaled", solid, {0, 0, 4, 4}, {{20, 20}, {24, 20}, {24, 24}, {20, 24}}, {1, 1, 1, 1}, {20, 20, 4, 4}},
        {"cut to the output", solid, {0, 0, 4, 4}, {{80, 60}, {120, 60}, {120, 100}, {80, 100}}, {0.5f, 1, 1, 1},
         {80, 60, 20, 20}},
        {"opaque part of a holed picture", hole, {2, 0, 2, 4}, {{0, 0}, {20, 0}, {20, 40}, {0, 40}}, {1, 1, 1, 1},
         {0, 0, 20, 40}},
        {"holed picture", hole, {0, 0, 4, 4}, {{0, 0}, {40, 0}, {40, 40}, {0, 40}}, {1, 1, 1, 1}, {}},
        {"half alpha", solid, {0, 0, 4, 4}, {{0, 0}, {40, 0}, {40, 40}, {0, 40}}, {1, 1, 1, 0.5f}, {}},
        {"mirrored", solid, {0, 0, 4, 4}, {{40, 0}, {0, 0}, {0, 40}, {40, 40}}, {1, 1, 1, 1}, {}},
        {"turned", solid, {0, 0, 4, 4}, {{20, 0}, {40, 20}, {20, 40}, {0, 20}}, {1, 1, 1, 1}, {}},
        {"outside the output", solid, {0, 0, 4, 4}, {{100, 0}, {140, 0}, {140, 40}, {100, 40}}, {1, 1, 1, 1}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ClipRect got = backend.overwrites(c.tex, c.src, c.corners, c.mod);
        EXPECT_EQ(got.x, c.want.x);
        EXPECT_EQ(got.y, c.want.y);
        EXPECT_EQ(got.w, c.want.w);
        EXPECT_EQ(got.h, c.want.h);
        // An empty answer promises nothing about the pixels, so there is no area to compare.
        if (got.w <= 0) continue;
        std::vector<PixelBuffer> shots;
        // Two different backgrounds reveal any blending: if a pixel beneath contributed to the
        // result, the two shots would differ there.
        for (DrawColor under : {DrawColor{0, 0, 0, 1}, DrawColor{1, 0.5f, 0.25f, 1}}) {
            for (int frame = 0; frame < 3; ++frame) {  // the scaled copy takes over on the second use
                backend.clear(under);
                backend.drawQuad(c.tex, c.src, c.corners, c.mod);
            }
            // Taken after the inner loop, so only the third frame is kept, drawn when the texture
            // has already been used at this size.
            shots.push_back(backend.readPixels());
        }
        // Only the answered rectangle is compared, and exactly. Pixels outside it may still show
        // the background and so differ between the shots.
        for (int y = got.y; y < got.y + got.h; ++y)
            for (int x = got.x; x < got.x + got.w; ++x)
                ASSERT_EQ(pixelAt(shots[0], x, y), pixelAt(shots[1], x, y)) << x << ", " << y;
    }
}

TEST_F(HeadlessBackendTest, AScaledCopyWithAnOpaqueMiddleDrawsItsRimToo) {
    // Opaque blue inside a half-transparent green rim, 8 x 8 drawn at 40 x 40 over white:
    // once its copy has been in use for a few frames, the middle is copied apart from the
    // four sides of the rim, and nothing shows it.
    std::vector<std::uint8_t> rimmed(8 * 8 * 4);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            const size_t at = static_cast<size_t>(y * 8 + x) * 4;
            // One source pixel becomes 5 x 5 output pixels. The quad starts at (30, 20), so the
            // left rim covers x 30 to 34 and the opaque middle x 35 to 64.
            const bool rim = x == 0 || y == 0 || x == 7 || y == 7;
            rimmed[at + 1] = rim ? 255 : 0;
            rimmed[at + 2] = rim ? 0 : 255;
            rimmed[at + 3] = rim ? 128 : 255;
        }
    const TextureId tex = backend.createTexture(rimmed.data(), 8, 8);
    // Rim alpha 128 / 255 is about 0.502. Over white, red and blue keep 255 * 0.498, about 127,
    // while green stays 255.
    const Rgba rim{127, 255, 127, 255}, blue{0, 0, 255, 255};
    std::vector<PixelBuffer> frames;
    for (int f = 0; f < 8; ++f) {
        backend.clear({1, 1, 1, 1});
        backend.drawQuad(tex, {0, 0, 8, 8}, Vec2{50, 40}, Vec2{40, 40}, 0, {1, 1, 1, 1});
        frames.push_back(backend.readPixels());
    }
    // Frame 1 is the baseline, and frame 0 is left out of both checks. Later frames must match
    // frame 1 exactly, so a switch to drawing the middle and the sides separately cannot alter a
    // pixel.
    for (int f = 1; f < 8; ++f) {
        SCOPED_TRACE(f);
        EXPECT_EQ(frames[static_cast<size_t>(f)].rgba, frames[1].rgba);
        expectPixels(frames[static_cast<size_t>(f)], {
            {50, 40, blue}, {36, 40, blue}, {63, 40, blue}, {50, 26, blue}, {50, 53, blue},  // the middle
            {50, 21, rim}, {50, 58, rim}, {31, 40, rim}, {68, 40, rim},  // top, bottom, left, right
            {31, 21, rim}, {68, 58, rim},  // corners
            {29, 40, {255, 255, 255, 255}}, {71, 40, {255, 255, 255, 255}},  // outside
        });
    }
}

TEST_F(HeadlessBackendTest, PicturesStickingOutOfTheOutputKeepTheirMapping) {
    const auto pixels = quadrantPixels();
    const TextureId tex = backend.createTexture(pixels.data(), 4, 4);
    struct Case {
        Vec2 centre;
        int x, y;  // a visible point
        Rgba want;
    };
    // With its centre on an output corner, the 40 x 40 quad has one 20 x 20 quadrant visible. For
    // centre (0, 0) it spans -20 to 20, and (10, 10) is the middle of the white quadrant.
    const Case cases[] = {
        {{0, 0}, 10, 10, {255, 255, 255, 255}},  // only the bottom-right quadrant shows
        {{100, 80}, 90, 70, {255, 0, 0, 255}},   // only the top-left
        {{100, 0}, 90, 10, {0, 0, 255, 255}},    // only the bottom-left
        {{0, 80}, 10, 70, {0, 255, 0, 255}},     // only the top-right
    };
    for (const Case& c : cases)
        for (int frame = 0; frame < 3; ++frame) {
            backend.clear(kBlack);
            backend.drawQuad(tex, {0, 0, 4, 4}, c.centre, Vec2{40, 40}, 0, {1, 1, 1, 1});
            EXPECT_TRUE(near(pixelAt(backend.readPixels(), c.x, c.y), c.want)) << c.centre.x << "," << c.centre.y;
        }
}

TEST_F(HeadlessBackendTest, RotatedQuadCoversTheTurnedArea) {
    // A 60x10 bar turned 90 degrees stands upright: 10 wide, 60 high.
    backend.drawQuad(0, {}, Vec2{50, 40}, Vec2{60, 10}, 90, kRed);
    const PixelBuffer px = backend.readPixels();
    expectPixels(px, {
        {50, 15, {255, 0, 0, 255}},
        {50, 65, {255, 0, 0, 255}},
        {30, 40, {0, 0, 0, 255}},
        {70, 40, {0, 0, 0, 255}},
    });
}

TEST_F(HeadlessBackendTest, FillsTrianglesAndConvexPolygons) {
    // The slanted edge is the line x + y = 40: (5, 5) lies inside, while (35, 35) adds up to 70
    // and lies beyond it.
    const Vec2 tri[3] = {{0, 0}, {40, 0}, {0, 40}};
    backend.fillTriangles(tri, kRed);
    // A diamond around (70, 40).
    const Vec2 diamond[4] = {{70, 20}, {90, 40}, {70, 60}, {50, 40}};
    // Inside means |x - 70| + |y - 40| is at most 20. Point (85, 25) gives 30, yet it is within
    // the bounding box, so filling the box would fail the test.
    backend.fillConvexPolygon(diamond, {0, 1, 0, 1});
    const PixelBuffer px = backend.readPixels();
    expectPixels(px, {
        {5, 5, {255, 0, 0, 255}},
        {35, 35, {0, 0, 0, 255}},  // beyond the hypotenuse
        {70, 40, {0, 255, 0, 255}},
        {85, 25, {0, 0, 0, 255}},  // outside the diamond's corner
    });
}

TEST_F(HeadlessBackendTest, ClipLimitsEveryKindOfDrawing) {
    const auto pixels = quadrantPixels();
    const TextureId tex = backend.createTexture(pixels.data(), 4, 4);
    // The clip stays in force for later draws until it is changed. Both draws below span the full
    // width, so the samples at x = 75 stay black only if the clip cuts them.
    backend.setClip(ClipRect{0, 0, 50, 80});
    backend.fillRect(0, 0, 100, 40, kRed);
    backend.drawQuad(tex, {2, 2, 2, 2}, Vec2{50, 60}, Vec2{100, 40}, 0, {1, 1, 1, 1});
    // Passing nullopt lifts the clip; the blue square at x 95 lies outside the old one and would
    // otherwise vanish.
    backend.setClip(std::nullopt);
    backend.fillRect(95, 0, 5, 5, {0, 0, 1, 1});
    backend.setClip(ClipRect{10, 10, 0, 0});  // empty: nothing shows
    // This green would cover the whole output and spoil all five samples if an empty clip were
    // taken to mean no clip.
    backend.fillRect(0, 0, 100, 80, {0, 1, 0, 1});
    backend.setClip(std::nullopt);
    const PixelBuffer px = backend.readPixels();
    expectPixels(px, {
        {25, 20, {255, 0, 0, 255}},
        {75, 20, {0, 0, 0, 255}},
        {25, 60, {255, 255, 255, 255}},
        {75, 60, {0, 0, 0, 255}},
        {97, 2, {0, 0, 255, 255}},
    });
}

TEST_F(HeadlessBackendTest, StaleAndBadTexturesAreHandled) {
    const auto pixels = quadrantPixels();
    const TextureId tex = backend.createTexture(pixels.data(), 4, 4);
    EXPECT_EQ(backend.textureCount(), 1);
    backend.destroyTexture(tex);
    backend.destroyTexture(tex);  // twice is harmless
    EXPECT_EQ(backend.textureCount(), 0);
    // A destroyed id must draw nothing. Treating it like id 0 would paint a plain white square
    // over the centre, which is expected to stay black.
    backend.drawQuad(tex, {0, 0, 4, 4}, Vec2{50, 40}, Vec2{40, 40}, 0, {1, 1, 1, 1});
    EXPECT_TRUE(near(pixelAt(backend.readPixels(), 50, 40), {0, 0, 0, 255}));
    // Null pixels, a zero texture width and a zero output width are each reported by throwing
    // RenderError.
    EXPECT_THROW(backend.createTexture(nullptr, 4, 4), RenderError);
    EXPECT_THROW(backend.createTexture(pixels.data(), 0, 4), RenderError);
    EXPECT_THROW(HeadlessBackend(0, 10), RenderError);
}

TEST(SdlWindowBackend, DrawsThroughTheSameCodeInAWindow) {
    // Without a display the dummy video driver still gives a window with a software
    // renderer; a real display is used when there is one.
    if (!std::getenv("SDL_VIDEODRIVER") && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
    // Declared outside the try block so the window outlives it. The skip in the handler returns
    // from the test, so the code after it runs only with a window in place.
    std::unique_ptr<SdlWindowBackend> win;
    try {
        win = std::make_unique<SdlWindowBackend>(SdlWindowBackend::Options{"test", 64, 48, false});
    } catch (const RenderError& e) {
        GTEST_SKIP() << "no video: " << e.what();
    }
    const OutputSize out = win->outputSize();
    ASSERT_GE(out.width, 64);
    ASSERT_GE(out.height, 48);
    // (32, 24) is the middle of the 64 x 48 window and must map to the middle of the output at any
    // display scale. An output of 128 x 96 would give (64, 48).
    const Vec2 p = win->windowToOutput(32, 24);
    EXPECT_FLOAT_EQ(p.x, out.width / 2.0f);
    EXPECT_FLOAT_EQ(p.y, out.height / 2.0f);
    win->clear(kBlack);
    win->fillRect(0, 0, static_cast<float>(out.width) / 2, static_cast<float>(out.height), kRed);
    // Pixels are read before present, since SDL treats the back buffer's contents as invalid once
    // it has been presented.
    const PixelBuffer px = win->readPixels();
    expectPixels(px, {
        {out.width / 4, out.height / 2, {255, 0, 0, 255}},
        {out.width * 3 / 4, out.height / 2, {0, 0, 0, 255}},
    });
    win->present();
}
