#include <gtest/gtest.h>

#include "libs/devinfo.hpp"

using namespace zen;

TEST(ContentArea, FollowsTheDeviceAspectRatio) {
    struct Case {
        int pw, ph, cw, ch;
    };
    const Case cases[] = {
        {640, 960, 800, 1200},   {768, 1024, 900, 1200},  {640, 1136, 800, 1420},
        {1080, 1920, 800, 1423}, {1536, 2048, 900, 1200}, {320, 480, 800, 1200},
    };
    for (const auto& c : cases) {
        int cw = 0, ch = 0;
        contentSizeFor(c.pw, c.ph, cw, ch);
        EXPECT_EQ(cw, c.cw) << c.pw << "x" << c.ph;
        EXPECT_EQ(ch, c.ch) << c.pw << "x" << c.ph;
    }
}

TEST(ScreenMetrics, VisibleEdgesOfTheLetterbox) {
    // 800 x 1200 on a wider output: bars left and right, MINX negative.
    ScreenMetrics m = computeMetrics(800, 1200, 1000, 1200, "Desktop");
    EXPECT_DOUBLE_EQ(m.MINX, -100);
    EXPECT_DOUBLE_EQ(m.MINY, 0);
    EXPECT_DOUBLE_EQ(m.W, 1000);
    EXPECT_DOUBLE_EQ(m.H, 1200);
    EXPECT_DOUBLE_EQ(m.MAXX, 900);
    EXPECT_DOUBLE_EQ(m.CX, 400);
    EXPECT_DOUBLE_EQ(m.CY, 600);

    // The content area fitted to the device: the height limits the scale, and the rounded-up
    // content height leaves a sliver of width to each side.
    m = computeMetrics(800, 1423, 1080, 1920, "Desktop");
    EXPECT_NEAR(m.MINY, 0, 1e-9);
    EXPECT_NEAR(m.H, 1423, 1e-9);
    EXPECT_NEAR(m.MINX, -(1080.0 * 1423 / 1920 - 800) / 2, 1e-9);
    EXPECT_LT(m.MINX, 0);
}

TEST(ScreenMetrics, KindleFireLosesTenUnitsAtTheBottom) {
    const ScreenMetrics plain = computeMetrics(800, 1200, 640, 960, "Kindle");
    const ScreenMetrics kindle = computeMetrics(800, 1200, 640, 960, "Kindle Fire");
    EXPECT_DOUBLE_EQ(kindle.H, plain.H - 10);
    EXPECT_DOUBLE_EQ(kindle.MAXY, plain.MAXY - 10);
    EXPECT_DOUBLE_EQ(kindle.CY, plain.CY - 5);
    EXPECT_DOUBLE_EQ(kindle.MINY, plain.MINY);
}
