/*
 * Drives a screen manager through screen changes and overlays, using scenes that write each
 * notification they get into a list of strings. The tests compare that list to pin down the order
 * of creation, show, hide and destroy, and move the runtime's clock by hand to watch overlays
 * slide. Touches go through the stage, which the manager's layer must be part of.
 */
#include <gtest/gtest.h>

#include "engine/scene/screen_manager.hpp"
#include "engine/system/runtime.hpp"

using namespace eng;

namespace {

// Turns every notification into one line of text in a list owned by the test, so whole sequences
// compare as vectors.
struct Recorder : Scene {
    explicit Recorder(std::vector<std::string>& log) : log_(log) {}
    void onCreate(const SceneEvent& e) override { log_.push_back(describe(e)); }
    void onShow(const SceneEvent& e) override { log_.push_back(describe(e)); }
    void onHide(const SceneEvent& e) override { log_.push_back(describe(e)); }
    void onDestroy(const SceneEvent& e) override { log_.push_back(describe(e)); }
    // "A show will over B": each notification names its own kind and phase.
    std::string describe(const SceneEvent& e) const {
        std::string out = sceneName() + " " + toText(e.kind);
        if (e.phase != SceneEvent::Phase::None) out += std::string(" ") + toText(e.phase);
        return e.parent.empty() ? out : out + " over " + e.parent;
    }
    // A reference, so the list must outlive every scene that may still hear its destroy event.
    std::vector<std::string>& log_;
};

struct ScreenManagerTest : ::testing::Test {
    void SetUp() override {
        stage().insert(screens.layer());
        for (const char* n : {"A", "B", "P"})
            screens.registerScene(n, [this] { return std::make_shared<Recorder>(log); });
    }
    // Declared before the manager and so destroyed after it: the scenes write their destroy lines
    // here while the manager goes down.
    std::vector<std::string> log;
    ScreenManager screens;
};

}  // namespace

TEST_F(ScreenManagerTest, GoingToAScreenCreatesItOnceAndNotifiesBothPhases) {
    screens.gotoScene("A");
    screens.gotoScene("B");
    // Kept to compare after B has been left and entered again; the same pointer means the scene
    // was reused.
    auto b = screens.get("B");
    screens.gotoScene("A");
    screens.gotoScene("B");
    EXPECT_EQ(screens.get("B"), b);
    // The old screen's hide and the new one's show interleave: both "will" events come before
    // either "did".
    const std::vector<std::string> firstTwo = {"A create", "A show will", "A show did", "B create",
                                               "A hide will", "B show will", "A hide did", "B show did"};
    ASSERT_GE(log.size(), firstTwo.size());
    EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + 8), firstTwo);
    EXPECT_EQ(std::count(log.begin(), log.end(), "B create"), 1);
    EXPECT_FALSE(screens.get("A")->view()->isVisible);
    EXPECT_THROW(screens.gotoScene("nothing"), std::invalid_argument);
}

TEST_F(ScreenManagerTest, EveryScreenMadeHearsDestroyOnceWhenTheManagerGoes) {
    std::vector<std::string> heard;
    {
        ScreenManager m;
        for (const char* n : {"A", "B", "P"})
            m.registerScene(n, [&heard] { return std::make_shared<Recorder>(heard); });
        m.gotoScene("A");
        m.showOverlay("P", {}, 0);
        // Drops the create and show lines, leaving what the manager's end produces.
        heard.clear();
    }
    EXPECT_EQ(heard, (std::vector<std::string>{"A destroy", "P destroy"}));  // B was never made
}

TEST_F(ScreenManagerTest, OverlaySlidesInIsModalAndSlidesOutToTheLeft) {
    screens.setSlideArea(0, 800);
    screens.gotoScene("A");
    int below = 0;
    auto button = RectShape::create(100, 100);
    button->setPosition(400, 600);
    // The comma expression counts the touch and then returns true to claim it.
    button->setTouchListener([&](const TouchEvent&) { return ++below, true; });
    screens.get("A")->view()->insert(button);
    log.clear();

    screens.showOverlay("P");
    auto view = screens.get("P")->view();
    EXPECT_DOUBLE_EQ(view->x, -800);  // starts off the left edge
    EXPECT_EQ(screens.shownScreens(), (std::vector<std::string>{"A", "P"}));
    // The extra 20 ms carries the clock past the end of the slide.
    Runtime::get().advance(ScreenManager::kDefaultEffectMs + 20);
    EXPECT_DOUBLE_EQ(view->x, 0);
    EXPECT_EQ(log, (std::vector<std::string>{"P create", "P show will over A", "P show did over A"}));

    stage().dispatchTouch({TouchEvent::Phase::Began, 400, 600});
    EXPECT_EQ(below, 0);  // the overlay takes every touch

    bool done = false;
    // The callback must wait for the end of the slide: 500 ms is half way, and the further 520 ms
    // passes the full 1000.
    screens.hideOverlay(1000, [&] { done = true; });
    Runtime::get().advance(500);
    EXPECT_FALSE(done);
    EXPECT_LT(view->x, 0);
    EXPECT_EQ(screens.shownScreens(), (std::vector<std::string>{"A", "P"}));  // still on its way out
    Runtime::get().advance(520);
    EXPECT_TRUE(done);
    EXPECT_FALSE(view->isVisible);
    EXPECT_EQ(log.back(), "P hide did over A");
    EXPECT_EQ(screens.shownScreens(), (std::vector<std::string>{"A"}));
    // The same touch as before now reaches the button, so the hidden overlay no longer blocks it.
    stage().dispatchTouch({TouchEvent::Phase::Began, 400, 600});
    EXPECT_EQ(below, 1);
}
