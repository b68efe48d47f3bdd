#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>

#include "engine/core/log.hpp"
#include "engine/display/particles.hpp"
#include "engine/sdl/headless_backend.hpp"
#include "engine/render/particle_source.hpp"
#include "engine/render/renderer.hpp"
#include "engine/render/screenshot.hpp"
#include "engine/system/runtime.hpp"
#include "render_fixtures.hpp"

using namespace eng;
using namespace rendertest;

namespace {

// Pixel colours run from 0 to 255, while the fill and stroke colours of shapes run from 0 to 1.
// Black with full alpha is also what an undrawn pixel reads as, so kBlack in an expectation means
// that nothing was drawn there.
const Rgba kBlack{0, 0, 0, 255}, kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255},
    kWhite{255, 255, 255, 255};

// w x h image whose columns [0, split) are `left` and the rest `right`.
void writeSplitImage(const std::string& path, int w, int h, int split, Rgba left, Rgba right) {
    std::vector<std::uint8_t> px(static_cast<size_t>(w * h * 4));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int k = 0; k < 4; ++k) {
                const int at = (y * w + x) * 4 + k;
                px[static_cast<size_t>(at)] =
                    static_cast<std::uint8_t>((x < split ? left : right)[static_cast<size_t>(k)]);
            }
    writePng(px.data(), w, h, path);
}

// A font whose 'A' (6 x 8 at size 10, offset 1, 2) and 'B' come from an all-white page.
const char* kFont =
    "info face=\"T\" size=10\n"
    "common lineHeight=12 base=9 scaleW=32 scaleH=32 pages=1\n"
    "page id=0 file=\"t_0.png\"\n"
    "char id=65 x=0 y=0 width=6 height=8 xoffset=1 yoffset=2 xadvance=7 page=0\n"
    "char id=66 x=8 y=0 width=5 height=8 xoffset=0 yoffset=2 xadvance=6 page=0\n"
    "kerning first=65 second=66 amount=-2\n";

// Content 100 x 100 on an output of 200 x 100: scale 1, content x 0 at output x 50.
struct RendererTest : ::testing::Test {
    // Members are destroyed in reverse order, so the folder outlives the caches that read from it
    // and the backend outlives the textures made on it. Keep this order when adding members.
    rendertest::ScratchDir dir;
    // Twice as wide as the content but equally high, so height limits the scale to 1 and the spare
    // 100 pixels split into bars of 50 on either side.
    HeadlessBackend backend{200, 100};
    Viewport viewport{100, 100};
    std::unique_ptr<TextureCache> textures;
    std::unique_ptr<FontLibrary> fonts;
    std::unique_ptr<Renderer> renderer;
    GroupPtr root = Group::create();

    // The files have to exist before a test draws, since the cache looks them up below the scratch
    // folder. The quad is red and green in halves, and the sheet holds one 10 x 10 frame of each
    // colour.
    void SetUp() override {
        writeSplitImage(dir.file("img/quad.png"), 4, 4, 2, kRed, kGreen);
        writeSplitImage(dir.file("img/sheet.png"), 20, 10, 10, kRed, kGreen);
        dir.write("fonts/t.fnt", kFont);
        // A split equal to the width leaves no right part, so the page is white throughout and a
        // glyph shows exactly its tint.
        writeSplitImage(dir.file("fonts/t_0.png"), 32, 32, 32, kWhite, kWhite);
        makeRenderer(false);
    }
    // Sinks set by tests capture locals of the test body by reference. Those locals are gone by
    // now, so the sink must not stay installed for the next test.
    void TearDown() override {
        renderer.reset();
        log::resetSink();
    }
    // Rebuilds the whole stack with an empty cache. The renderer uses the fonts and the fonts use
    // the textures, so they are dropped from the top down before the old cache is replaced, and
    // the resolution preference is set before anything is loaded.
    void makeRenderer(bool doubleRes) {
        renderer.reset();
        fonts.reset();
        textures = std::make_unique<TextureCache>(backend, dir.str());
        textures->setPreferDoubleRes(doubleRes);
        fonts = std::make_unique<FontLibrary>(*textures);
        renderer = std::make_unique<Renderer>(backend, *textures, *fonts, viewport);
    }
    // Reads root at the time of the call, so a test may replace the whole tree between two shots.
    PixelBuffer shot() { return renderer->capture(*root); }
    // Output pixel of a content point.
    static Rgba at(const PixelBuffer& px, int cx, int cy) { return pixelAt(px, cx + 50, cy); }

    // The position is that of the anchor, which is the centre unless a test changes it: a 20 x 20
    // rectangle at (20, 20) covers 10..30 both ways. The result is already in root, above
    // everything inserted earlier.
    std::shared_ptr<RectShape> rect(double w, double h, double x, double y, Color fill = {1, 0, 0, 1}) {
        auto r = RectShape::create(w, h);
        r->setPosition(x, y);
        r->fill = fill;
        root->insert(r);
        return r;
    }
    // Frame coordinates are in content units of a 20 x 10 sheet, which lets the same description
    // serve a 40 x 20 double-resolution file. The second frame stores only the middle 10 units of
    // a picture 20 wide, starting 5 units in.
    ImageSheetPtr sheet() {
        SheetDesc d;
        d.frames.push_back({"red", 0, 0, 10, 10});
        SheetFrame trimmed{"green", 10, 0, 10, 10};
        trimmed.trimmed = true;
        trimmed.sourceX = 5;
        trimmed.sourceWidth = 20;
        trimmed.sourceHeight = 10;
        d.frames.push_back(trimmed);
        d.sheetContentWidth = 20;
        d.sheetContentHeight = 10;
        return std::make_shared<ImageSheet>("img/sheet.png", d);
    }
};

}  // namespace

TEST_F(RendererTest, PlacesObjectsByAnchorRotationScaleAndViewport) {
    struct Case {
        const char* what;
        double anchorX, anchorY, rotation, groupScale;
        std::vector<std::pair<int, int>> inside, outside;  // content points
    };
    // The points lie just inside and just outside the expected edges. For the quarter turn, a 20 x
    // 10 box centred on (10, 10) covers x 0..20, y 5..15 and turns into x 5..15, y 0..20, so (6,
    // 1) becomes inside and (1, 10) outside. For the doubled group, x 10..30 and y 10..20 become
    // 20..60 and 20..40.
    const Case cases[] = {
        {"top-left anchor", 0, 0, 0, 1, {{11, 11}, {29, 19}}, {{9, 15}, {31, 15}, {20, 21}}},
        {"centred anchor", 0.5, 0.5, 0, 1, {{1, 6}, {19, 14}}, {{21, 10}, {10, 16}}},
        {"quarter turn about the centre", 0.5, 0.5, 90, 1, {{6, 1}, {14, 19}}, {{1, 10}, {19, 10}}},
        {"group scaled twice", 0, 0, 0, 2, {{21, 21}, {59, 39}}, {{19, 30}, {61, 30}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new root for each case, or the rectangles of earlier cases would still be drawn and
        // cover points expected to be black.
        root = Group::create();
        root->xScale = root->yScale = c.groupScale;
        auto r = rect(20, 10, 10, 10);
        r->anchorX = c.anchorX;
        r->anchorY = c.anchorY;
        r->rotation = c.rotation;
        const PixelBuffer px = shot();
        for (auto [x, y] : c.inside) EXPECT_TRUE(near(at(px, x, y), kRed)) << x << "," << y;
        for (auto [x, y] : c.outside) EXPECT_TRUE(near(at(px, x, y), kBlack)) << x << "," << y;
    }
    // The letterbox bars around the content area stay the clear colour.
    root = Group::create();
    rect(100, 100, 50, 50);
    const PixelBuffer px = shot();
    // No shift here, because these are output pixels: 50 and 149 are the first and last content
    // columns, 49 and 150 the nearest bar columns.
    expectPixels(px, {{49, 50, kBlack}, {50, 50, kRed}, {149, 50, kRed}, {150, 50, kBlack}});
}

TEST_F(RendererTest, AlphaMultipliesDownTheTreeAndHiddenObjectsDrawNothing) {
    auto g = Group::create();
    root->insert(g);
    // Made by hand because rect() would insert it into root, and it has to inherit from the group.
    auto r = RectShape::create(20, 20);
    r->setPosition(20, 20);
    g->insert(r);
    struct Case {
        double groupAlpha, rectAlpha, fillAlpha;
        bool groupVisible, rectVisible;
        int level;
    };
    // White over black makes each channel 255 times the product of the three alphas: 0.5 * 0.5 * 1
    // gives 63.75, matched by 64 within the tolerance. A hidden group hides its visible child as
    // well.
    const Case cases[] = {
        {1, 1, 1, true, true, 255},  {0.5, 1, 1, true, true, 128}, {0.5, 0.5, 1, true, true, 64},
        {1, 0.5, 0.5, true, true, 64}, {1, 1, 1, false, true, 0},   {1, 1, 1, true, false, 0},
        {0, 1, 1, true, true, 0},
    };
    for (const Case& c : cases) {
        g->alpha = c.groupAlpha;
        r->alpha = c.rectAlpha;
        r->fill = {1, 1, 1, static_cast<float>(c.fillAlpha)};
        g->isVisible = c.groupVisible;
        r->isVisible = c.rectVisible;
        EXPECT_TRUE(near(at(shot(), 20, 20), {c.level, c.level, c.level, 255}))
            << c.groupAlpha << " " << c.rectAlpha << " " << c.fillAlpha;
    }
}

// Red covers x 10..30 and green 20..40, so 25 lies in both and shows the order, while 35 lies in
// green alone and must not change when red moves to the front.
TEST_F(RendererTest, LaterChildrenDrawOnTop) {
    auto red = rect(20, 20, 20, 20);
    auto green = rect(20, 20, 30, 20, {0, 1, 0, 1});
    EXPECT_TRUE(near(at(shot(), 25, 20), kGreen));
    root->toFront(red.get());
    EXPECT_TRUE(near(at(shot(), 25, 20), kRed));
    EXPECT_TRUE(near(at(shot(), 35, 20), kGreen));
}

TEST_F(RendererTest, GroupClipsNestAndIntersect) {
    auto outer = Group::create();
    outer->setPosition(20, 20);
    // The clip is given in the group's own coordinates and moves with the group.
    outer->setClip(Rect{0, 0, 40, 40});  // content 20..60
    root->insert(outer);
    auto big = RectShape::create(100, 100);
    big->anchorX = big->anchorY = 0;
    big->fill = {1, 0, 0, 1};
    outer->insert(big);
    auto inner = Group::create();
    inner->setClip(Rect{30, 30, 40, 40});  // content 50..90, cut to 50..60 by the outer clip
    outer->insert(inner);
    auto small = RectShape::create(100, 100);
    small->anchorX = small->anchorY = 0;
    small->fill = {0, 1, 0, 1};
    inner->insert(small);
    auto after = rect(10, 10, 90, 90, {0, 0, 1, 1});  // outside every clip: the clip is restored

    const PixelBuffer px = shot();
    // The point (65, 55) tells intersection from replacement: it lies within the inner clip taken
    // alone, but past the outer clip's edge at 60, so the green must not reach it.
    expectPixels(px, {
        {25, 25, kRed},
        {55, 55, kGreen},
        {65, 55, kBlack},
        {15, 25, kBlack},
        {90, 90, kBlue},
    }, 50);
}

TEST_F(RendererTest, RoundedRectanglesAndStrokes) {
    auto r = rect(40, 40, 10, 10);
    r->anchorX = r->anchorY = 0;
    // The arc at the top left is centred on (22, 22). The middle of pixel (11, 11) is about 14.8
    // away from it, beyond the radius of 12, so that pixel is cut, while (11, 30) lies on the
    // straight part of the edge.
    r->cornerRadius = 12;
    PixelBuffer px = shot();
    expectPixels(px, {
        {11, 11, kBlack},  // cut corner
        {30, 30, kRed},
        {11, 30, kRed},  // straight edge
        {48, 48, kBlack},
    }, 50);

    // The stroke is centred on the outline: with width 4 on the left edge at x 10 it covers 8..12,
    // and on the bottom edge at y 50 it covers 48..52.
    r->strokeWidth = 4;
    r->stroke = {0, 0, 1, 1};
    px = shot();
    expectPixels(px, {
        {9, 30, kBlue},  // outer half of the stroke
        {11, 30, kBlue},  // inner half
        {15, 30, kRed},
        {6, 30, kBlack},
        {30, 51, kBlue},
    }, 50);

    r->cornerRadius = 0;  // square corners keep their stroke
    px = shot();
    expectPixels(px, {
        {9, 9, kBlue},
        {12, 12, kRed},
    }, 50);
}

TEST_F(RendererTest, ImagesFromFilesWithTintAndMissingFilesLoggedOnce) {
    // The 4 x 4 picture is stretched to 20 x 20 around (30, 30), which puts the seam between red
    // and green at x 30.
    auto img = Image::fromFile("img/quad.png", 20, 20);
    img->setPosition(30, 30);
    root->insert(img);
    PixelBuffer px = shot();
    expectPixels(px, {
        {25, 30, kRed},
        {35, 30, kGreen},
    }, 50);
    // Half a turn swaps the two colours, so the check shows rotation and tint together. The fill
    // multiplies the picture, and yellow leaves both red and green as they are.
    img->rotation = 180;
    img->fill = {1, 1, 0, 1};
    px = shot();
    expectPixels(px, {
        {25, 30, {0, 255, 0, 255}},  // green, tinted yellow stays green
        {35, 30, kRed},
    }, 50);

    std::vector<std::string> errors;
    // Counts errors alone, so that messages of other levels cannot upset the count.
    log::setSink([&](log::Level l, std::string_view m) {
        if (l == log::Level::Error) errors.emplace_back(m);
    });
    root->insert(Image::fromFile("img/missing.png", 10, 10));
    // The missing file is asked for in two frames but may be reported just once. Otherwise a lost
    // picture would flood the log at frame rate.
    shot();
    px = shot();
    // Must stop the test on failure, because the next line reads the first element.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("img/missing.png"), std::string::npos);
    EXPECT_TRUE(near(at(px, 35, 30), kRed));  // the rest still draws
}

TEST_F(RendererTest, SheetFramesSpritesTrimAndDoubleResolution) {
    // The double-resolution file has other colours than the base file, so the pixels reveal which
    // of the two was loaded.
    writeSplitImage(dir.file("img/sheet@2x.png"), 40, 20, 20, kBlue, kWhite);
    struct Case {
        bool doubleRes;
        Rgba first, second;
    };
    for (const Case& c : {Case{false, kRed, kGreen}, Case{true, kBlue, kWhite}}) {
        SCOPED_TRACE(c.doubleRes ? "@2x" : "base");
        // The preference needs a new cache, since textures loaded by the previous case would
        // otherwise be found again.
        makeRenderer(c.doubleRes);
        root = Group::create();
        // Frame numbers start at 1, so this is the first, untrimmed frame.
        auto frame = Image::fromSheet(sheet(), 1);
        frame->anchorX = frame->anchorY = 0;
        root->insert(frame);
        // The trimmed frame sits 5 units into its 20 x 10 picture.
        auto sprite = SpriteObject::create(sheet(), {{"green", 2, 1}});
        sprite->anchorX = sprite->anchorY = 0;
        sprite->setPosition(0, 50);
        root->insert(sprite);
        // The width is that of the untrimmed picture, not the 10 units stored in the sheet.
        // Without this, a sprite would change size and jump as its frames were trimmed
        // differently.
        EXPECT_DOUBLE_EQ(sprite->width(), 20);
        const PixelBuffer px = shot();
        // The plain frame fills x 0..10. The trimmed one draws x 5..15 of its 20 units, so 2 and
        // 17 fall into the transparent margins. Both resolutions must give the same layout.
        expectPixels(px, {
            {5, 5, c.first},
            {12, 5, kBlack},
            {2, 55, kBlack},
            {7, 55, c.second},
            {14, 55, c.second},
            {17, 55, kBlack},
        }, 50);
    }
}

TEST_F(RendererTest, BitmapTextIsMeasuredAndDrawnTinted) {
    // The font was made at size 10, so asking for 20 doubles its metrics, including the line
    // height of 12 that gives the 24 below.
    auto t = Text::create("AB", "t", 20);
    t->anchorX = 1;  // right edge at x
    t->anchorY = 0;
    t->setPosition(60, 10);
    t->fill = {1, 0, 0, 1};
    root->insert(t);
    EXPECT_DOUBLE_EQ(t->width(), 22);  // (7 - 2 + 6) * 2
    EXPECT_DOUBLE_EQ(t->height(), 24);
    const PixelBuffer px = shot();
    // 'A' spans x 2..14, y 4..20 of the text box at (60 - 22, 10): content x 40..52, y 14..30;
    // 'B' spans x 10..20 of the box: content 48..58.
    expectPixels(px, {
        {45, 20, kRed},
        {39, 20, kBlack},
        {45, 12, kBlack},
        {56, 20, kRed},
        {59, 20, kBlack},
    }, 50);

    // A font that is not there: measured by estimate, drawn as nothing, logged once.
    int errors = 0;
    // Installed before the text is created, so an error raised while measuring would count too.
    // The comparison adds 1 for an error and 0 otherwise.
    log::setSink([&](log::Level l, std::string_view) { errors += l == log::Level::Error; });
    auto missing = Text::create("xy", "nofont", 10);
    root->insert(missing);
    EXPECT_GT(missing->width(), 0);
    shot();
    shot();
    EXPECT_EQ(errors, 1);
}

// Texts are measured without being handed a renderer, so the measurer is shared state that the
// newest renderer takes over. A renderer that goes may remove only its own, or the texts of its
// successor would fall back to estimates.
TEST_F(RendererTest, TheLatestRendererMeasuresTextsUntilItGoes) {
    auto second = std::make_unique<Renderer>(backend, *textures, *fonts, viewport);
    renderer.reset();  // the older one going leaves the newer one's measurer
    // The advance of 'A' is 7 at size 10, so 14 at size 20.
    EXPECT_DOUBLE_EQ(Text::create("A", "t", 20)->width(), 14);
    second.reset();
    EXPECT_NE(Text::create("A", "t", 20)->width(), 14);  // back to the estimate
}

TEST_F(RendererTest, ALaterRendererGoingHandsTheMeasurerBack) {
    // A short-lived renderer (an off-screen rehearsal, a second output) must not leave the
    // display without the fonts of the one still drawing.
    auto later = std::make_unique<Renderer>(backend, *textures, *fonts, viewport);
    later.reset();
    EXPECT_DOUBLE_EQ(Text::create("A", "t", 20)->width(), 14);
    renderer.reset();
    EXPECT_NE(Text::create("A", "t", 20)->width(), 14);
}

namespace {

// A tree node that offers its simulations to the renderer. It owns both, and either may be empty,
// in which case the getter returns null; the test below fills one at a time.
struct TestParticles : DisplayObject, ParticleSource {
    Kind kind() const override { return Kind::Emitter; }
    const ParticleSystem* particleSystem() const override { return sys.get(); }
    const ConfettiSystem* confettiSystem() const override { return confetti.get(); }
    std::unique_ptr<ParticleSystem> sys;
    std::unique_ptr<ConfettiSystem> confetti;
};

}  // namespace

TEST_F(RendererTest, ParticlesAndConfettiDrawFromTheirSimulations) {
    // White, so the particles show their own colour unchanged.
    writeSplitImage(dir.file("particles/dot.png"), 4, 4, 4, kWhite, kWhite);
    // Still particles: they stay on the source, so the spot under it takes their colour.
    const std::string json = R"({"maxParticles": 5, "duration": -1, "particleLifespan": 1, "emitterType": 0,
        "startParticleSize": 10, "finishParticleSize": 10, "speed": 0, "angle": 0,
        "startColorRed": 0, "startColorGreen": 0, "startColorBlue": 1, "startColorAlpha": 1,
        "finishColorRed": 0, "finishColorGreen": 0, "finishColorBlue": 1, "finishColorAlpha": 1,
        "textureFileName": "dot.png"})";
    ParticleDesc desc = parseParticleDesc(json, "test.json");
    desc.texturePath = dir.str() + "/particles/dot.png";
    auto obj = std::make_shared<TestParticles>();
    obj->sys = std::make_unique<ParticleSystem>(std::make_shared<const ParticleDesc>(desc), 0, 0, 7);
    obj->sys->step(500);
    ASSERT_FALSE(obj->sys->particles().empty());
    obj->setPosition(40, 40);
    root->insert(obj);
    PixelBuffer px = shot();
    // A particle of size 10 at (40, 40) covers 35..45, so y 47 is just outside.
    expectPixels(px, {
        {40, 40, kBlue},
        {40, 47, kBlack},
    }, 50);
    // The particles all lie on one spot, where pixels cannot show how many were drawn, so the
    // frame counter is compared with the simulation.
    EXPECT_EQ(renderer->lastFrame().particles, static_cast<int>(obj->sys->particles().size()));
    EXPECT_TRUE(textures->loaded("particles/dot.png"));  // found below the asset root

    // Removed first so that the next frame counts confetti alone.
    obj->sys.reset();
    ConfettiParams params;
    params.width = 100;
    params.height = 100;
    params.pieceWidth = params.pieceHeight = 8;
    params.palette = {{0, 1, 0, 1}};
    obj->confetti = std::make_unique<ConfettiSystem>(params, 3);
    obj->confetti->start();
    obj->confetti->step(700);
    // With the object at the origin, the pieces' own coordinates are content coordinates and can
    // be used directly to pick pixels.
    obj->setPosition(0, 0);
    px = shot();
    EXPECT_EQ(renderer->lastFrame().particles, static_cast<int>(obj->confetti->pieces().size()));
    int checked = 0;
    for (const ConfettiPiece& p : obj->confetti->pieces()) {
        // Skips pieces whose middle is no reliable sample: those with a small flip, those within 2
        // units of the border and those not fully opaque.
        if (std::abs(p.flip) < 0.6 || p.x < 2 || p.x > 98 || p.y < 2 || p.y > 98 || p.a < 0.99) continue;
        const Rgba got = at(px, static_cast<int>(p.x), static_cast<int>(p.y));
        EXPECT_GT(got[1], 100) << p.x << "," << p.y;
        ++checked;
    }
    // Guards the loop above: if every piece were skipped, it would pass without having tested
    // anything.
    EXPECT_GT(checked, 0);
}

TEST_F(RendererTest, OffscreenObjectsAreNotSentToTheBackend) {
    auto img = Image::fromFile("img/quad.png", 20, 20);
    img->setPosition(30, 30);
    root->insert(img);
    shot();
    EXPECT_EQ(renderer->lastFrame().quads, 1);
    // The picture now ends at content x -490, which is output x -440. That is beyond the bar as
    // well as the content, so culling has to drop it.
    img->setPosition(-500, 30);
    shot();
    EXPECT_EQ(renderer->lastFrame().quads, 0);
}

TEST_F(RendererTest, BoxesWithRunawayCornersAreNotSentToTheBackend) {
    auto img = Image::fromFile("img/quad.png", 20, 20);
    root->insert(img);
    struct Case {
        const char* what;
        double x, y, scale;
        int quads;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The limit lies between a box 20,000 units wide, which is still sent, and one of 20 billion,
    // which is not. NaN needs a case of its own because every ordered comparison with it is false,
    // so a plain range test may let it through.
    const Case cases[] = {
        {"an ordinary box", 30, 30, 1, 1},
        {"scaled past any screen", 30, 30, 1e9, 0},
        {"scaled far but drawable", 30, 30, 1000, 1},
        {"at a position that is not a number", nan, 30, 1, 0},
        {"scaled by infinity", 30, 30, std::numeric_limits<double>::infinity(), 0},
    };
    for (const Case& c : cases) {
        // One image serves all cases, so each sets both position and scale and nothing carries
        // over.
        img->setPosition(c.x, c.y);
        img->xScale = img->yScale = c.scale;
        shot();
        EXPECT_EQ(renderer->lastFrame().quads, c.quads) << c.what;
    }
}

// A second renderer with its own backend and caches shares the fixture's viewport. Capturing fits
// that viewport to the new output: scale 1, with (200 - 100) / 2 = 50 rows above and below, so the
// content fills y 50..150. The offset is read after the capture for that reason.
TEST_F(RendererTest, FollowsAResizedOutput) {
    HeadlessBackend tall(100, 200);  // content 100 x 100 letterboxed vertically
    TextureCache tallTextures(tall, dir.str());
    FontLibrary tallFonts(tallTextures);
    Renderer r2(tall, tallTextures, tallFonts, viewport);
    rect(100, 100, 50, 50);
    const PixelBuffer px = r2.capture(*root);
    EXPECT_DOUBLE_EQ(viewport.offsetY(), 50);
    expectPixels(px, {{50, 40, kBlack}, {50, 60, kRed}, {50, 160, kBlack}});
}

// On a backend that keeps its picture, each frame clears and draws again only the areas
// where its drawing calls differ from the last frame's, and shows what a whole frame shows.
TEST_F(RendererTest, PartialFramesDrawAgainOnlyWhatChanged) {
    // Red under blue where they overlap (content 20..30 square), green apart.
    auto red = rect(20, 20, 20, 20);
    auto blue = rect(20, 20, 30, 30, {0, 0, 1, 1});
    auto green = rect(10, 10, 80, 80, {0, 1, 0, 1});
    enum class Drawn { Nothing, Part, Whole };
    struct Case {
        const char* name;
        std::function<void()> change;
        Drawn drawn;
        std::vector<std::pair<int, int>> inside, outside;  // content points in, out of the areas
    };
    const Case cases[] = {
        {"nothing changes", [] {}, Drawn::Nothing, {}, {{25, 25}, {80, 80}}},
        {"green moves", [&] { green->setPosition(80, 60); }, Drawn::Part, {{80, 80}, {80, 60}}, {{25, 25}, {10, 10}}},
        // The same calls in another order: a comparison of sets would miss it.
        {"red goes on top", [&] { root->toFront(red.get()); }, Drawn::Part, {{25, 25}}, {{80, 60}}},
        {"blue hidden", [&] { blue->isVisible = false; }, Drawn::Part, {{35, 35}}, {{80, 60}}},
        {"red fades", [&] { red->alpha = 0.5; }, Drawn::Part, {{15, 15}}, {{35, 35}, {80, 60}}},
        {"another clear colour", [&] { renderer->setClearColor({0.2f, 0.2f, 0.2f, 1}); }, Drawn::Whole, {}, {}},
    };
    shot();
    ASSERT_EQ(renderer->lastAreas().size(), 1u) << "the first frame is drawn whole";
    const auto covered = [&](int cx, int cy) {
        const auto& areas = renderer->lastAreas();
        return std::any_of(areas.begin(), areas.end(), [&](const ClipRect& a) {
            return cx + 50 >= a.x && cx + 50 < a.x + a.w && cy >= a.y && cy < a.y + a.h;
        });
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.change();
        const PixelBuffer partial = shot();
        const std::vector<ClipRect> areas = renderer->lastAreas();
        switch (c.drawn) {
            case Drawn::Nothing: EXPECT_TRUE(areas.empty()); break;
            case Drawn::Part: {
                ASSERT_FALSE(areas.empty());
                int pixels = 0;
                for (const ClipRect& a : areas) pixels += a.w * a.h;
                EXPECT_LT(pixels, 200 * 100 / 2);
                break;
            }
            case Drawn::Whole:
                ASSERT_EQ(areas.size(), 1u);
                EXPECT_EQ(areas[0].w * areas[0].h, 200 * 100);
                break;
        }
        for (const auto& [x, y] : c.inside) EXPECT_TRUE(covered(x, y)) << x << ", " << y;
        for (const auto& [x, y] : c.outside) EXPECT_FALSE(covered(x, y)) << x << ", " << y;
        renderer->invalidate();
        const PixelBuffer whole = shot();
        EXPECT_TRUE(partial.rgba == whole.rgba) << "the partial frame differs from the whole one";
    }
}

// In a partial frame, an area that an opaque picture covers is drawn from that picture on:
// what lies beneath it is neither cleared nor drawn again, and the frame is still the whole one.
TEST_F(RendererTest, APartialFrameDrawsNothingAnOpaquePictureHides) {
    // Content x 0..60 covered by an opaque picture; a rectangle beneath it, a square over
    // it, a square beside it.
    auto under = rect(20, 20, 30, 30);
    auto cover = Image::fromFile("img/quad.png", 60, 100);  // red, then green, all opaque
    cover->setPosition(30, 50);
    root->insert(cover);
    auto over = rect(10, 10, 35, 35, {0, 0, 1, 1});
    auto beside = rect(10, 10, 80, 80, {1, 1, 1, 1});
    struct Case {
        const char* name;
        std::function<void()> change;
        int sent;  // calls drawn again
    };
    const Case cases[] = {
        // One area, under the cover: the cover and the square over it.
        {"hidden rectangle turns green", [&] { under->fill = {0, 1, 0, 1}; }, 2},
        // Where it was, the cover and the square; where it is, the cover.
        {"hidden rectangle moves", [&] { under->setPosition(30, 70); }, 3},
        // Both areas apart from the cover: both cleared, the square drawn where it is.
        {"square beside the cover moves", [&] { beside->setPosition(80, 50); }, 1},
        // One area around both places, under the cover.
        {"square over the cover moves", [&] { over->setPosition(45, 45); }, 2},
        // Where it was, the cover; where it is, past the cover's edge, all three.
        {"hidden rectangle moves out past the edge", [&] { under->setPosition(65, 70); }, 3},
    };
    shot();
    shot();  // the cover's copy at its size is made
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.change();
        const PixelBuffer partial = shot();
        EXPECT_EQ(renderer->lastFrame().sent, c.sent);
        renderer->invalidate();
        const PixelBuffer whole = shot();
        EXPECT_TRUE(partial.rgba == whole.rgba) << "the partial frame differs from the whole one";
    }
}

TEST_F(RendererTest, WithoutPartialFramesEveryFrameIsDrawnWhole) {
    rect(20, 20, 20, 20);
    renderer->setPartialFrames(false);
    for (int i = 0; i < 2; ++i) {
        shot();
        ASSERT_EQ(renderer->lastAreas().size(), 1u);
        EXPECT_EQ(renderer->lastAreas()[0].w * renderer->lastAreas()[0].h, 200 * 100);
    }
}
