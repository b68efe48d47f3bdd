/*
 * Drives a screen manager through showing, overlaying, rebuilding and closing scenes, and checks
 * what the scenes hear and what the display shows. Recording scenes append each notification as
 * one line of text to a shared log, so the tests can compare the order of calls across several
 * screens at once. The fixture puts the manager's layer on the global stage, so touches dispatched
 * there show whether an overlay blocks the screen under it. Slides are moved along by advancing
 * the runtime by hand, which lets a test look at a view before, during and after its effect.
 */
#include <gtest/gtest.h>

#include "engine/core/value.hpp"
#include "engine/scene/screen_manager.hpp"
#include "engine/system/runtime.hpp"

using namespace eng;

namespace {

// Holds the log by reference, so the vector has to outlive the scene, including the onDestroy call
// made while its manager is being destroyed.
struct Recorder : Scene {
    explicit Recorder(std::vector<std::string>& log) : log_(log) {}
    void onCreate(const SceneEvent& e) override { log_.push_back(describe(e)); }
    void onShow(const SceneEvent& e) override {
        log_.push_back(describe(e));
        // Kept at the Did phase only, so checking shownWith also checks that the parameters last
        // to the end of the showing.
        if (e.phase == SceneEvent::Phase::Did) shownWith = e.params;
    }
    bool settled() const override { return settled_; }
    void onRebuild() override { log_.push_back(sceneName() + " rebuild"); }
    void onHide(const SceneEvent& e) override { log_.push_back(describe(e)); }
    void onDestroy(const SceneEvent& e) override { log_.push_back(describe(e)); }
    // "A show will over B": each notification names its own kind and phase.
    std::string describe(const SceneEvent& e) const {
        std::string out = sceneName() + " " + toText(e.kind);
        // Create and destroy lines have no phase word, as in "A create". The suffixes keep a fixed
        // order, so a rebuilt overlay reads "P show did rebuilt over A".
        if (e.phase != SceneEvent::Phase::None) out += std::string(" ") + toText(e.phase);
        if (e.rebuilt) out += " rebuilt";
        return e.parent.empty() ? out : out + " over " + e.parent;
    }
    std::vector<std::string>& log_;
    Value shownWith;
    bool settled_ = true;
};

struct ScreenManagerTest : ::testing::Test {
    void SetUp() override {
        stage().insert(screens.layer());
        for (const char* n : {"A", "B", "P"})
            screens.registerScene(n, [this] { return std::make_shared<Recorder>(log); });
    }
    // Declared before the manager and so destroyed after it: the scenes still write their destroy
    // lines here while the manager goes.
    std::vector<std::string> log;
    ScreenManager screens;
};

}  // namespace

TEST_F(ScreenManagerTest, GoingToAScreenCreatesItOnceAndNotifiesBothPhases) {
    screens.gotoScene("A");
    screens.gotoScene("B");
    // Holding the pointer keeps the first B alive, so a second B could not pass the comparison by
    // landing at the same address.
    auto b = screens.get("B");
    screens.gotoScene("A");
    screens.gotoScene("B");
    EXPECT_EQ(screens.get("B"), b);
    // The new screen is created before the old one hears anything, and both Will phases come
    // before either Did.
    const std::vector<std::string> firstTwo = {"A create", "A show will", "A show did", "B create",
                                               "A hide will", "B show will", "A hide did", "B show did"};
    // Asserted, not just expected, because begin() + 8 below needs at least eight entries.
    ASSERT_GE(log.size(), firstTwo.size());
    EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + 8), firstTwo);
    EXPECT_EQ(std::count(log.begin(), log.end(), "B create"), 1);
    EXPECT_FALSE(screens.get("A")->view()->isVisible);
    EXPECT_THROW(screens.gotoScene("nothing"), std::invalid_argument);
}

TEST_F(ScreenManagerTest, EveryScreenMadeHearsDestroyOnceWhenTheManagerGoes) {
    std::vector<std::string> heard;
    {
        // The inner scope ends the manager's life while the vector it reports to still exists.
        ScreenManager m;
        for (const char* n : {"A", "B", "P"})
            m.registerScene(n, [&heard] { return std::make_shared<Recorder>(heard); });
        m.gotoScene("A");
        m.showOverlay("P", {}, 0);
        heard.clear();
    }
    EXPECT_EQ(heard, (std::vector<std::string>{"A destroy", "P destroy"}));  // B was never made
}

TEST_F(ScreenManagerTest, OverlaySlidesInIsModalAndSlidesOutToTheLeft) {
    // With a left edge of 0 and a width of 800, a view fully off to the left stands at x = 0 - 800
    // = -800.
    screens.setSlideArea(0, 800);
    screens.gotoScene("A");
    int below = 0;
    auto button = RectShape::create(100, 100);
    button->setPosition(400, 600);
    // The comma expression counts the touch and then returns true, which reports it as handled.
    button->setTouchListener([&](const TouchEvent&) { return ++below, true; });
    screens.get("A")->view()->insert(button);
    log.clear();

    screens.showOverlay("P");
    auto view = screens.get("P")->view();
    EXPECT_DOUBLE_EQ(view->x, -800);  // starts off the left edge
    EXPECT_EQ(screens.shownScreens(), (std::vector<std::string>{"A", "P"}));
    // The extra 20 ms carries the clock past the end of the effect, so the final position and the
    // Did phase are both in.
    Runtime::get().advance(ScreenManager::kDefaultEffectMs + 20);
    EXPECT_DOUBLE_EQ(view->x, 0);
    EXPECT_EQ(log, (std::vector<std::string>{"P create", "P show will over A", "P show did over A"}));

    stage().dispatchTouch({TouchEvent::Phase::Began, 400, 600});
    EXPECT_EQ(below, 0);  // the overlay takes every touch

    bool done = false;
    screens.hideOverlay(1000, [&] { done = true; });
    // Half of the 1000 ms slide; the 520 ms further down brings the total to 1020, just past its
    // end.
    Runtime::get().advance(500);
    EXPECT_FALSE(done);
    EXPECT_LT(view->x, 0);
    EXPECT_EQ(screens.shownScreens(), (std::vector<std::string>{"A", "P"}));  // still on its way out
    Runtime::get().advance(520);
    EXPECT_TRUE(done);
    EXPECT_FALSE(view->isVisible);
    EXPECT_EQ(log.back(), "P hide did over A");
    EXPECT_EQ(screens.shownScreens(), (std::vector<std::string>{"A"}));
    stage().dispatchTouch({TouchEvent::Phase::Began, 400, 600});
    EXPECT_EQ(below, 1);
}

TEST_F(ScreenManagerTest, ARebuildMakesTheShownScreensAgainWithTheirParameters) {
    screens.setSlideArea(0, 800);
    screens.gotoScene("B");
    screens.gotoScene("A", Value("from B"));
    screens.showOverlay("P", Value("paused"), 0);
    // Kept so that the old build can still be compared, and its view examined, after the manager
    // has let go of it.
    const auto oldA = screens.get("A");
    log.clear();

    screens.rebuild();
    // All three made screens hear rebuild before the first destroy, shown ones first. The old
    // builds then all go before a new one is created, and the shown ones come back from the bottom
    // up, A before the overlay P.
    EXPECT_EQ(log, (std::vector<std::string>{"A rebuild", "P rebuild", "B rebuild", "A destroy", "B destroy",
                                             "P destroy", "A create rebuilt", "A show will rebuilt",
                                             "A show did rebuilt", "P create rebuilt", "P show will rebuilt over A",
                                             "P show did rebuilt over A"}))
        << "screens not shown (B) store what they keep too, and are made again on their next showing";
    const auto a = std::dynamic_pointer_cast<Recorder>(screens.get("A"));
    const auto p = std::dynamic_pointer_cast<Recorder>(screens.get("P"));
    ASSERT_TRUE(a && p);
    EXPECT_NE(a, oldA);
    EXPECT_EQ(screens.get("B"), nullptr);
    EXPECT_EQ(a->shownWith.asString(), "from B");
    EXPECT_EQ(p->shownWith.asString(), "paused");
    EXPECT_EQ(screens.shownScreens(), (std::vector<std::string>{"A", "P"}));
    EXPECT_FALSE(oldA->view()->parent()) << "the old build left the display";
    EXPECT_DOUBLE_EQ(p->view()->x, 0) << "the overlay stands in place, no slide";

    // The overlay is still modal and still closes as before.
    int below = 0;
    auto button = RectShape::create(100, 100);
    button->setPosition(400, 600);
    button->setTouchListener([&](const TouchEvent&) { return ++below, true; });
    a->view()->insert(button);
    stage().dispatchTouch({TouchEvent::Phase::Began, 400, 600});
    EXPECT_EQ(below, 0);
    screens.hideOverlay(0);
    stage().dispatchTouch({TouchEvent::Phase::Began, 400, 600});
    EXPECT_EQ(below, 1);

    // The hidden screen's next build is made as a rebuilt one, then shown as usual; only
    // once.
    log.clear();
    screens.gotoScene("B");
    EXPECT_EQ(log.front(), "B create rebuilt");
    // The exact text "B show did" has no "rebuilt" in it, so this also checks that only the
    // creation carries the mark.
    EXPECT_EQ(std::count(log.begin(), log.end(), "B show did"), 1);
    // B is shown and A hidden by now, so this time it is A whose next build has to be marked.
    screens.rebuild();
    log.clear();
    screens.gotoScene("A");
    EXPECT_EQ(log.front(), "A create rebuilt");
}

TEST_F(ScreenManagerTest, SettledWaitsForEveryShownScreenAndForTheSlide) {
    screens.gotoScene("A");
    EXPECT_TRUE(screens.settled());
    std::dynamic_pointer_cast<Recorder>(screens.get("A"))->settled_ = false;
    EXPECT_FALSE(screens.settled()) << "the screen has something under way";
    std::dynamic_pointer_cast<Recorder>(screens.get("A"))->settled_ = true;
    screens.showOverlay("P");
    EXPECT_FALSE(screens.settled()) << "sliding in";
    Runtime::get().advance(ScreenManager::kDefaultEffectMs + 20);
    EXPECT_TRUE(screens.settled());
    screens.hideOverlay(1000);
    // Midway through the closing slide: P is still among the shown screens, so the manager is not
    // settled yet.
    Runtime::get().advance(500);
    EXPECT_FALSE(screens.settled()) << "sliding out: its closing is still to come";
    Runtime::get().advance(520);
    EXPECT_TRUE(screens.settled());
}
