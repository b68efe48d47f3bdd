// The push button's pressed look, its release, and that the touches it takes never reach
// what lies beneath; and the image size lookup it sizes itself with.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/audio_fixtures.hpp"
#include "engine/display/button.hpp"
#include "engine/display/image_size.hpp"
#include "engine/system/runtime.hpp"

using namespace eng;
using Phase = TouchEvent::Phase;

namespace {

struct Step {
    Phase phase;
    double x, y;
};

// Puts a 100 by 50 button over the middle of a 400 by 400 rectangle, both centred on 200,200. The
// rectangle logs each phase it hears, so a touch that slips past the button shows up in
// beneathGot.
class PushButtonTest : public ::testing::Test {
protected:
    std::shared_ptr<RectShape> beneath;
    std::shared_ptr<PushButton> button;
    std::vector<Phase> beneathGot;
    std::vector<std::string> released;

    void SetUp() override {
        beneath = RectShape::create(400, 400);
        beneath->setPosition(200, 200);
        beneath->setTouchListener([this](const TouchEvent& e) {
            beneathGot.push_back(e.phase);
            return true;
        });
        stage().insert(beneath);
        button = PushButton::create({.id = "btn_play", .image = "img/button/btn_play.png", .size = Point{100, 50},
                                     .onRelease = [this](const TouchEvent& e) {
                                         // The cast relies on the event's target being the button
                                         // itself; the recorded id shows that it was.
                                         released.push_back(static_cast<PushButton*>(e.target)->id);
                                     }});
        button->setPosition(200, 200);  // covers 150..250 x 175..225
        // Inserted after the rectangle, so it lies in front and is asked first.
        stage().insert(button);
    }

    // Sends the steps through the stage as one finger. The touch id keeps its default, and the
    // tests read and clear the focus under id 0.
    void run(const std::vector<Step>& steps) {
        for (const Step& s : steps) {
            TouchEvent ev;
            ev.phase = s.phase;
            ev.x = s.x;
            ev.y = s.y;
            stage().dispatchTouch(ev);
        }
    }
};

}  // namespace

TEST_F(PushButtonTest, PressedLookFollowsTheFingerOnAndOffTheButton) {
    EXPECT_EQ(button->name, "btn_play");
    EXPECT_DOUBLE_EQ(button->image()->alpha, 1);
    run({{Phase::Began, 200, 200}});
    EXPECT_TRUE(button->isPressed());
    EXPECT_DOUBLE_EQ(button->image()->alpha, PushButton::kPressedAlpha);
    EXPECT_DOUBLE_EQ(PushButton::kPressedAlpha, 0.7);
    // x=300 is outside 150..250, yet the button must still hear the move to drop its pressed look.
    run({{Phase::Moved, 300, 200}});
    EXPECT_FALSE(button->isPressed());
    EXPECT_DOUBLE_EQ(button->image()->alpha, 1);
    // Back inside, the same touch presses the button again without a new Began.
    run({{Phase::Moved, 240, 210}});
    EXPECT_DOUBLE_EQ(button->image()->alpha, 0.7);
    run({{Phase::Ended, 240, 210}});
    EXPECT_DOUBLE_EQ(button->image()->alpha, 1);
    EXPECT_EQ(released, std::vector<std::string>{"btn_play"});
    // A focus kept after the release would draw later touches to the button.
    EXPECT_EQ(stage().focus(0), nullptr);
}

TEST_F(PushButtonTest, OnlyAReleaseOverTheButtonFiresAndNothingReachesBeneath) {
    struct Case {
        const char* what;
        std::vector<Step> steps;
        size_t fires;
        std::vector<Phase> beneath;
    };
    // In the last case the touch begins at 100,100, on the rectangle, which sets no focus. Its
    // later steps lie over the button and still reach the rectangle, because the button passes on
    // a touch that did not begin on it.
    const std::vector<Case> cases = {
        {"tap", {{Phase::Began, 200, 200}, {Phase::Ended, 200, 200}}, 1, {}},
        {"off and out", {{Phase::Began, 200, 200}, {Phase::Moved, 350, 350}, {Phase::Ended, 350, 350}}, 0, {}},
        {"off and back",
         {{Phase::Began, 200, 200}, {Phase::Moved, 350, 350}, {Phase::Moved, 210, 190}, {Phase::Ended, 210, 190}},
         1,
         {}},
        {"cancelled", {{Phase::Began, 200, 200}, {Phase::Cancelled, 200, 200}}, 0, {}},
        {"began beneath, ended on it",
         {{Phase::Began, 100, 100}, {Phase::Moved, 200, 200}, {Phase::Ended, 200, 200}},
         0,
         {Phase::Began, Phase::Moved, Phase::Ended}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        released.clear();
        beneathGot.clear();
        run(c.steps);
        EXPECT_EQ(released.size(), c.fires);
        EXPECT_EQ(beneathGot, c.beneath);
        EXPECT_FALSE(button->isPressed());
        EXPECT_DOUBLE_EQ(button->image()->alpha, 1);
        // Clears any focus a failed case left behind, so it cannot redirect the touches of the
        // next one.
        stage().setFocus(nullptr, 0);
    }
}

TEST_F(PushButtonTest, AHandlerMayRemoveTheButtonAndAHiddenButtonTakesNothing) {
    // Takes the button off the stage and drops the fixture's pointer, so the button may lose its
    // last owner in the middle of its own release. Nothing captured is read after the reset, since
    // this closure is stored in the button.
    button->onRelease = [this](const TouchEvent&) {
        released.push_back("gone");
        button->removeSelf();
        button.reset();
    };
    run({{Phase::Began, 200, 200}, {Phase::Ended, 200, 200}});
    EXPECT_EQ(released, std::vector<std::string>{"gone"});
    EXPECT_TRUE(beneathGot.empty());
    // With the button gone, the same point now belongs to the rectangle.
    run({{Phase::Began, 200, 200}});
    EXPECT_EQ(beneathGot, std::vector<Phase>{Phase::Began});

    beneathGot.clear();
    // Lies over the rectangle at the touched point, so both phases can arrive below only if hidden
    // objects are passed over.
    auto hidden = PushButton::create({.id = "btn_hidden", .image = "x.png", .size = Point{100, 100}, .onRelease = nullptr});
    hidden->setPosition(200, 200);
    hidden->isVisible = false;
    stage().insert(hidden);
    stage().setFocus(nullptr, 0);
    run({{Phase::Began, 200, 200}, {Phase::Ended, 200, 200}});
    EXPECT_EQ(beneathGot, (std::vector<Phase>{Phase::Began, Phase::Ended}));
}

TEST_F(PushButtonTest, SizesComeFromThePngHeadersOrTheDefault) {
    audio_fixtures::TempDir dir;
    // Builds just the start of a PNG: the signature, then the IHDR chunk with its length of 13,
    // its name and the two sizes.
    auto png = [](uint32_t w, uint32_t h) {
        audio_fixtures::Bytes b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
        // PNG numbers are big-endian, so the highest byte goes first: 80 becomes 0, 0, 0, 80.
        for (uint32_t v : {w, h})
            for (int s = 24; s >= 0; s -= 8) b.push_back(uint8_t(v >> s));
        // Fills the five remaining IHDR bytes and the four of the checksum. The checksum is
        // therefore wrong, and the size has to be found without it.
        b.insert(b.end(), 9, 0);
        return b;
    };
    std::filesystem::create_directories(dir.path / "img");
    dir.file("img/plain.png", png(80, 60));
    // Asked for as img/only.png: the 200 by 100 pixels of the @2x file count as 100 by 50.
    dir.file("img/only@2x.png", png(200, 100));
    dir.file("img/both.png", png(10, 20));
    // The plain file wins when both exist: the answer is 10 by 20, not the 20 by 20 that half of
    // this one would give.
    dir.file("img/both@2x.png", png(40, 40));
    dir.file("img/text.png", {'n', 'o', 't', ' ', 'a', ' ', 'p', 'n', 'g'});

    // Has to come before the provider is set, as the lookup has no source until then.
    EXPECT_FALSE(imageSize("img/plain.png"));  // no provider yet
    setImageSizeProvider(pngSizeProvider(dir.path.string()));
    struct Case {
        const char* path;
        std::optional<Point> want;
    };
    for (const Case& c : {Case{"img/plain.png", Point{80, 60}}, Case{"img/only.png", Point{100, 50}},
                          Case{"img/both.png", Point{10, 20}}, Case{"img/text.png", std::nullopt},
                          Case{"img/missing.png", std::nullopt}}) {
        SCOPED_TRACE(c.path);
        const auto got = imageSize(c.path);
        // Stops here unless both or neither hold a value, so c.want can be read once got is set.
        ASSERT_EQ(got.has_value(), c.want.has_value());
        if (got) {
            EXPECT_DOUBLE_EQ(got->x, c.want->x);
            EXPECT_DOUBLE_EQ(got->y, c.want->y);
        }
    }
    // Without a size of its own the button takes the looked-up one; the next button's image is
    // missing, so it gets the default.
    auto sized = PushButton::create({.id = "a", .image = "img/only.png", .size = std::nullopt, .onRelease = nullptr});
    EXPECT_DOUBLE_EQ(sized->image()->width(), 100);
    EXPECT_DOUBLE_EQ(sized->image()->height(), 50);
    auto unknown = PushButton::create({.id = "b", .image = "img/missing.png", .size = std::nullopt, .onRelease = nullptr});
    EXPECT_DOUBLE_EQ(unknown->image()->width(), kDefaultImageSize.x);
    EXPECT_DOUBLE_EQ(unknown->image()->height(), kDefaultImageSize.y);
}
