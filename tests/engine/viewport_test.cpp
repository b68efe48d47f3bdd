/*
 * Checks how a content area in its own units is fitted to an output in pixels. A content size is
 * first derived from the device's shape, then a Viewport combines it with the output size to give
 * one scale, centring offsets and the visible area. Changing either size must refit all of these.
 * The scale also decides whether double resolution images are preferred, and the last test covers
 * how their paths are formed.
 */
#include <gtest/gtest.h>

#include "engine/render/viewport.hpp"

using namespace eng;

// The base area of 800x1200 only ever grows, on one side. At 768x1024 the width becomes 1200 * 768
// / 1024 = 900; at 640x1136 the height becomes 800 * 1136 / 640 = 1420.
TEST(Viewport, ContentSizeFollowsTheDeviceAspect) {
    struct Case {
        int devW, devH, w, h;
    };
    const Case cases[] = {
        {640, 960, 800, 1200},    // exactly 1.5
        {768, 1024, 900, 1200},   // wider: height stays 1200
        {1536, 2048, 900, 1200},
        {640, 1136, 800, 1420},   // taller: width stays 800
        {1080, 1920, 800, 1423},  // 1422.2 rounded up
        {320, 480, 800, 1200},
        {1200, 1200, 1200, 1200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.devW << "x" << c.devH);
        const ContentSize s = adaptiveContentSize(c.devW, c.devH, 800, 1200);
        EXPECT_EQ(s.width, c.w);
        EXPECT_EQ(s.height, c.h);
    }
    // A width of zero has no aspect to follow, so it is refused with an exception.
    EXPECT_THROW(adaptiveContentSize(0, 960, 800, 1200), std::invalid_argument);
}

// The scale is the smaller of the two output to content ratios, so the whole content area fits.
// For 1000x1000 and 800x1200 that is min(1.25, 0.8333); the 333.3 pixels left over are split into
// offsets of 166.7, which is 200 content units on each side.
TEST(Viewport, LetterboxScaleOffsetsAndVisibleEdges) {
    struct Case {
        int outW, outH;
        double contentW, contentH;
        double scale, offX, offY;
        double minX, minY, w, h;
        bool doubleRes;
    };
    // In the 1080x1920 case the content height was rounded up to 1423, so height limits the scale.
    // The visible width is then 1080 * 1423 / 1920 = 800.4375, and half the excess over 800 gives
    // minX = -0.21875.
    const Case cases[] = {
        // Device sizes with the content area made for them.
        {640, 960, 800, 1200, 0.8, 0, 0, 0, 0, 800, 1200, false},
        {1536, 2048, 900, 1200, 2048.0 / 1200, 0, 0, 0, 0, 900, 1200, true},
        {1080, 1920, 800, 1423, 1920.0 / 1423, (1080 - 800 * 1920.0 / 1423) / 2, 0, -0.21875, 0, 800.4375, 1423,
         true},
        {320, 480, 800, 1200, 0.4, 0, 0, 0, 0, 800, 1200, false},
        // A resized window: the content area stays, more of the sides shows.
        {1000, 1000, 800, 1200, 1000.0 / 1200, 500 - 400 * 1000.0 / 1200, 0, -200, 0, 1200, 1200, false},
        {800, 2400, 800, 1200, 1, 0, 600, 0, -600, 800, 2400, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.outW << "x" << c.outH);
        Viewport vp(c.contentW, c.contentH);
        vp.setOutputSize(c.outW, c.outH);
        EXPECT_NEAR(vp.scale(), c.scale, 1e-9);
        EXPECT_NEAR(vp.offsetX(), c.offX, 1e-9);
        EXPECT_NEAR(vp.offsetY(), c.offY, 1e-9);
        const VisibleArea v = vp.visible();
        EXPECT_NEAR(v.minX, c.minX, 1e-9);
        EXPECT_NEAR(v.minY, c.minY, 1e-9);
        EXPECT_NEAR(v.w, c.w, 1e-9);
        EXPECT_NEAR(v.h, c.h, 1e-9);
        EXPECT_NEAR(v.maxX, c.minX + c.w, 1e-9);
        EXPECT_NEAR(v.maxY, c.minY + c.h, 1e-9);
        // The spare space is equal on both sides, so the visible centre stays the content centre
        // whatever the output's shape.
        EXPECT_DOUBLE_EQ(v.cx, c.contentW / 2);
        EXPECT_DOUBLE_EQ(v.cy, c.contentH / 2);
        EXPECT_EQ(vp.prefersDoubleRes(), c.doubleRes);

        // The visible edges land on the output's edges; touches map back exactly.
        const Vec2d topLeft = vp.contentToOutput(v.minX, v.minY);
        const Vec2d bottomRight = vp.contentToOutput(v.maxX, v.maxY);
        EXPECT_NEAR(topLeft.x, 0, 1e-6);
        EXPECT_NEAR(topLeft.y, 0, 1e-6);
        EXPECT_NEAR(bottomRight.x, c.outW, 1e-6);
        EXPECT_NEAR(bottomRight.y, c.outH, 1e-6);
        // Converting to output multiplies by the scale and adds the offset; the way back must undo
        // both, in the opposite order.
        const Vec2d back = vp.outputToContent(vp.contentToOutput(123.5, 456.25).x, vp.contentToOutput(123.5, 456.25).y);
        EXPECT_NEAR(back.x, 123.5, 1e-9);
        EXPECT_NEAR(back.y, 456.25, 1e-9);
    }
}

// A rotation gives a new content area on the same output: it fits as one made for the new
// shape at start does, and a bad size changes nothing.
TEST(Viewport, ANewContentSizeFitsTheCurrentOutputAsAFreshOneDoes) {
    Viewport rotated(800, 1200);
    rotated.setOutputSize(640, 960);
    // The output turns while the content area is still 800x1200, which leaves wide strips at the
    // sides until setContentSize is called.
    rotated.setOutputSize(960, 640);
    const ContentSize wide = adaptiveContentSize(960, 640, 800, 1200);
    EXPECT_EQ(wide.width, 1800);
    EXPECT_EQ(wide.height, 1200);
    rotated.setContentSize(wide.width, wide.height);
    Viewport fresh(wide.width, wide.height);
    fresh.setOutputSize(960, 640);
    EXPECT_DOUBLE_EQ(rotated.scale(), fresh.scale());
    // This comparison shows the refit: the old area already had the same scale, 640 / 1200, but an
    // offset of about 266.7 where the new one has 0.
    EXPECT_DOUBLE_EQ(rotated.offsetX(), fresh.offsetX());
    EXPECT_DOUBLE_EQ(rotated.offsetY(), fresh.offsetY());
    EXPECT_DOUBLE_EQ(rotated.visible().w, 1800);
    EXPECT_THROW(rotated.setContentSize(0, 1200), std::invalid_argument);
    EXPECT_THROW(rotated.setContentSize(1800, -1), std::invalid_argument);
    // Sizes must be checked before anything is stored, so the width from before the two refused
    // calls is still there.
    EXPECT_DOUBLE_EQ(rotated.contentWidth(), 1800);
    EXPECT_DOUBLE_EQ(rotated.scale(), fresh.scale());
}

// The limit is inclusive: 1040 / 800 and 1560 / 1200 are both exactly 1.3. One pixel less on
// either side, as in 1039 / 800 = 1.29875, lowers the smaller ratio and turns the preference off.
TEST(Viewport, DoubleResolutionFromScaleOnePointThree) {
    struct Case {
        int outW, outH;
        bool doubleRes;
    };
    const Case cases[] = {{1040, 1560, true}, {1039, 1560, false}, {1040, 1559, false}, {1600, 2400, true}};
    for (const Case& c : cases) {
        Viewport vp(800, 1200);
        vp.setOutputSize(c.outW, c.outH);
        EXPECT_EQ(vp.prefersDoubleRes(), c.doubleRes) << c.outW << "x" << c.outH;
    }
}

// The suffix goes before the extension, or at the end where the file name has none. The dot in
// "dir.v2" belongs to a directory, so only a dot after the last slash may count.
TEST(Viewport, DoubleResolutionFileNames) {
    const std::pair<const char*, const char*> cases[] = {
        {"img/sheet_game.png", "img/sheet_game@2x.png"},
        {"img/button/play.png", "img/button/play@2x.png"},
        {"loading.png", "loading@2x.png"},
        {"dir.v2/file", "dir.v2/file@2x"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(doubleResPath(in), out);
}
