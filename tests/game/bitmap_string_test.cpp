// Bitmap texts: options, the number behind an updateable text, the count on the virtual
// clock, formatted text and the display setters.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/system/context.hpp"
#include "engine/system/frame_services.hpp"
#include "engine/system/runtime.hpp"
#include "libs/BitmapString.hpp"

using namespace zen;

namespace {

// Checks a bitmap text in three places that can differ: the text field, the number behind it, and
// what the view shows. Plain and formatted texts are checked right after the call. A count shows
// its first step inside setUpdatableValue and leaves the rest to timers, so those tests run the
// runtime and often use watch, which pairs every new text with the time it appeared. The remaining
// tests cover the number format, the anchored edge, the display setters and destruction during a
// count.
struct Shown {
    double at;
    std::string text;
    bool operator==(const Shown&) const = default;
};

class BitmapStringTest : public ::testing::Test {
protected:
    // Every text the view shows, with the time it first showed, frame by frame until `ms`.
    static std::vector<Shown> watch(const BitmapString& s, double ms) {
        // A watch begun after setUpdatableValue has the first step as its entry at time 0, not the
        // number before it.
        std::vector<Shown> seen{{0, s.getView()->text()}};
        const double start = eng::now();
        while (eng::now() < start + ms) {
            eng::Runtime::get().runFrame();
            // Adds an entry only when the text differs from the last one, so repeats merge and the
            // times are those of frames.
            if (s.getView()->text() != seen.back().text) seen.push_back({eng::now() - start, s.getView()->text()});
        }
        return seen;
    }
    static std::vector<std::string> texts(const std::vector<Shown>& seen) {
        std::vector<std::string> out;
        out.reserve(seen.size());
        for (const auto& s : seen) out.push_back(s.text);
        return out;
    }
};

}  // namespace

TEST_F(BitmapStringTest, DefaultsAndOptions) {
    BitmapString plain;
    EXPECT_EQ(plain.font_name, "demofont");
    EXPECT_EQ(plain.text, "0");
    EXPECT_FALSE(plain.value);
    EXPECT_EQ(plain.getView()->font(), "demofont");
    EXPECT_EQ(plain.getView()->fontSize(), 0);  // the font's own size
    EXPECT_EQ(plain.getView()->align, eng::Text::Align::Center);

    BitmapString score({.font_name = "as_60", .font_size = 30, .text = "120", .updateable = true, .align = "right"});
    EXPECT_EQ(score.getView()->text(), "120");
    EXPECT_EQ(score.getView()->fontSize(), 30);
    EXPECT_EQ(score.getView()->align, eng::Text::Align::Right);
    EXPECT_EQ(score.value, 120);

    EXPECT_THROW(BitmapString({.align = "middle"}), std::invalid_argument);
    // The same text is fine for a plain label; it is refused because an updateable text must have
    // a number behind it.
    EXPECT_THROW(BitmapString({.text = "abc", .updateable = true}), std::invalid_argument);
    EXPECT_THROW(BitmapString({.font_size = -4}), std::invalid_argument);
}

TEST_F(BitmapStringTest, SetTextKeepsTheNumberOfAnUpdateableTextAndRefusesANonNumber) {
    BitmapString label({.text = "Score"});
    label.setText("Stage\nclear");
    EXPECT_EQ(label.getView()->text(), "Stage\nclear");
    EXPECT_FALSE(label.value);

    BitmapString score({.updateable = true});
    score.setText("450");
    EXPECT_EQ(score.value, 450);
    // The text is checked before anything is stored, so the old text, number and view survive the
    // exception.
    EXPECT_THROW(score.setText("lots"), std::invalid_argument);
    EXPECT_EQ(score.text, "450");  // nothing lost
    EXPECT_EQ(score.value, 450);
    EXPECT_EQ(score.getView()->text(), "450");
}

TEST_F(BitmapStringTest, CountsStepByStepAndLandsOnTheTarget) {
    struct Case {
        const char* name;
        double from, target, time, step;
        std::vector<std::string> shown;  // after the text it had
        double lastAt;                   // ms after the call at which the target shows
    };
    // The number of steps is N = time / step and each jump is the difference / N, rounded down but
    // at least 1. For 987 in 500 ms at 50, N is 10 and the jump 98: nine jumps reach 882 and the
    // tenth lands on 987. The first shows at 0 ms, so the last comes at 9 * 50 = 450. With a step
    // of 30, N is 16.67 and 1010 / N gives 60; rounding N down to 16 would give 63 and other
    // texts.
    const Case cases[] = {
        {"0 to 987", 0, 987, 500, 50, {"98", "196", "294", "392", "490", "588", "686", "784", "882", "987"}, 450},
        {"differences below N count by ones", 100, 105, 500, 50, {"101", "102", "103", "104", "105"}, 200},
        {"the last jump takes up the rest", 0, 25, 500, 50,
         {"2", "4", "6", "8", "10", "12", "14", "16", "18", "25"}, 450},
        {"time 0 shows the target at once", 0, 40, 0, 50, {"40"}, 0},
        {"a step below 1 shows the target at once", 0, 40, 500, 0.5, {"40"}, 0},
        {"a target below shows at once", 300, 120, 500, 50, {"120"}, 0},
        {"N keeps its fraction: 17 steps", 0, 1010, 500, 30,
         {"60", "120", "180", "240", "300", "360", "420", "480", "540", "600", "660", "720", "780", "840", "900",
          "960", "1010"},
         16 * 2 * eng::Runtime::kFrameMs},  // a 30 ms step waits for the second frame
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        eng::Context run;  // each case from frame 0
        BitmapString s({.text = BitmapString::numberText(c.from), .updateable = true});
        s.setUpdatableValue(c.target, c.time, c.step);
        // 1000 ms outlasts the longest case, about 533 ms, so a step past the target would appear
        // as an extra text.
        const auto seen = watch(s, 1000);
        EXPECT_EQ(texts(seen), c.shown);  // the first step shows inside the call
        EXPECT_NEAR(seen.back().at, c.lastAt, 17);
        EXPECT_EQ(s.value, c.target);
        EXPECT_EQ(s.text, BitmapString::numberText(c.target));
    }
}

TEST(BitmapStringNumber, WholeNumbersShowAllTheirDigits) {
    struct Case {
        double v;
        const char* text;
    };
    // 2147483648 is one more than a 32-bit int holds, and the powers of ten must not turn into
    // exponent form. 9007199254740993 is 2^53 + 1, which a double cannot hold, so the literal
    // itself becomes the even number below it.
    for (const Case c : {Case{0, "0"}, Case{-3, "-3"}, Case{2147483648.0, "2147483648"},
                         Case{1e15, "1000000000000000"}, Case{1e17, "100000000000000000"},
                         Case{9007199254740993.0, "9007199254740992"}, Case{2.5, "2.5"}}) {
        EXPECT_EQ(BitmapString::numberText(c.v), c.text) << c.v;
    }
}

TEST_F(BitmapStringTest, ASecondCountStartsFromTheShownNumberAndTheFirstNeverResumes) {
    BitmapString s({.updateable = true});
    s.setUpdatableValue(987, 500, 50);
    // Steps fall at 0, 50 and 100 ms, which makes 3 * 98 = 294.
    eng::Runtime::get().advance(100);
    ASSERT_EQ(s.text, "294");
    s.setUpdatableValue(500, 500, 50);  // d = 206: steps of 20 from 294
    EXPECT_EQ(s.text, "314");
    const auto seen = watch(s, 1000);
    EXPECT_EQ(seen.back().text, "500");
    // The first count was heading for 987, so a timer left over from it would push the text past
    // 500.
    for (const auto& shown : seen) EXPECT_LE(std::stod(shown.text), 500);
}

TEST_F(BitmapStringTest, ACountToTheShownNumberChangesNothingButStopsTheRunningCount) {
    BitmapString s({.updateable = true});
    s.setUpdatableValue(987, 500, 50);
    eng::Runtime::get().advance(100);
    ASSERT_EQ(s.text, "294");
    int done = 0;
    // No distance is left, so completion runs inside the call, before any frame.
    s.setUpdatableValue(294, 500, 50, [&done] { ++done; });
    EXPECT_EQ(done, 1);  // already there
    EXPECT_EQ(s.timers.timerCount(), 0u);
    EXPECT_EQ(texts(watch(s, 1000)), (std::vector<std::string>{"294"}));
}

TEST_F(BitmapStringTest, CompletionRunsOnceRightAfterTheTargetShows) {
    BitmapString s({.updateable = true});
    std::vector<std::string> whenDone;
    // Two steps of 15: "15" shows inside the call and "30" 50 ms later. Recording the view's text
    // proves that the target is already visible when the callback runs, and one entry proves that
    // it runs once.
    s.setUpdatableValue(30, 100, 50, [&] { whenDone.push_back(s.getView()->text()); });
    EXPECT_TRUE(whenDone.empty());
    eng::Runtime::get().advance(500);
    EXPECT_EQ(whenDone, (std::vector<std::string>{"30"}));
}

TEST_F(BitmapStringTest, FormattedTextLeavesTextAndValueAlone) {
    BitmapString target({.updateable = true});
    target.setText("70");
    target.setTextf("Target: %05d", 3000);
    EXPECT_EQ(target.getView()->text(), "Target: 03000");
    EXPECT_EQ(target.text, "70");
    EXPECT_EQ(target.value, 70);
    // A difference of 5 is less than the 10 steps, so it counts by ones and shows 71 first.
    target.setUpdatableValue(75, 500, 50);  // from 70, not from the formatted text
    EXPECT_EQ(target.getView()->text(), "71");

    BitmapString message;
    message.setTextf("%d item remain\n bonus %04d", 2, 1920);
    EXPECT_EQ(message.getView()->text(), "2 item remain\n bonus 1920");
}

TEST_F(BitmapStringTest, CountingNeedsAnUpdateableText) {
    BitmapString label({.text = "12"});
    // A logic_error, not an invalid_argument: the number is fine, but this text has none to count
    // from.
    EXPECT_THROW(label.setUpdatableValue(20, 500, 50), std::logic_error);
    EXPECT_EQ(label.getView()->text(), "12");
}

TEST_F(BitmapStringTest, RightAnchoredNumberKeepsItsRightEdgeWhileItGrows) {
    BitmapString s({.font_size = 40, .updateable = true});
    // Anchor 1 puts the view's x at its right edge, so the edge must stay at 300 while the text
    // grows to the left.
    s.setAnchor(1, 0.5);
    s.getView()->setPosition(300, 50);
    eng::stage().insert(s.getView());
    s.setUpdatableValue(12345, 500, 50);
    double lastWidth = 0;
    // Twelve looks 50 ms apart reach past the end of the count at 450 ms. The text grows from 9872
    // to 11106 on the way, which is where a slipping edge would show.
    for (int i = 0; i < 12; ++i) {
        const eng::Rect b = s.getView()->contentBounds();
        EXPECT_NEAR(b.x + b.w, 300, 1e-9);
        EXPECT_GE(b.w, lastWidth);
        lastWidth = b.w;
        eng::Runtime::get().advance(50);
    }
    EXPECT_EQ(s.text, "12345");
}

TEST_F(BitmapStringTest, AlphaTintAndDestroy) {
    BitmapString s({.updateable = true});
    eng::stage().insert(s.getView());
    s.setAlpha(0.25);
    s.setTintColor(1, 0.5, 0);
    EXPECT_DOUBLE_EQ(s.getView()->alpha, 0.25);
    EXPECT_EQ(s.getView()->fill, (eng::Color{1, 0.5f, 0, 1}));
    // Out-of-range alpha is clamped to 1.
    s.setAlpha(3);
    EXPECT_DOUBLE_EQ(s.getView()->alpha, 1);

    s.setUpdatableValue(900, 500, 50);
    // destroy makes getView return null, so the view is kept here to see what became of it.
    auto view = s.getView();
    s.destroy();
    EXPECT_EQ(s.getView(), nullptr);
    EXPECT_TRUE(view->removed());
    EXPECT_EQ(s.timers.timerCount(), 0u);
    // Taken in the middle of the count; a surviving timer would change it during the 500 ms below.
    const std::string shown = view->text();
    eng::Runtime::get().advance(500);
    EXPECT_EQ(view->text(), shown);  // the count stopped with it
}
