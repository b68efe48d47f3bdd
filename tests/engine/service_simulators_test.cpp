// The window simulators of the platform services: they label themselves, answer on their
// own through timers and panel taps, keep the leaderboard in the given storage, and never
// hold up the frame loop.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/value.hpp"
#include "engine/services/sim_panel.hpp"
#include "engine/services/simulators.hpp"
#include "engine/system/frame_services.hpp"
#include "engine/system/runtime.hpp"
#include "engine/timer/timer.hpp"

namespace eng {
namespace {

// The top lies above content zero and the bottom is at -110 + 1420 = 1310, so anything placed as
// if the area began at 0 misses the bounds checked below.
constexpr Rect kVisible{0, -110, 800, 1420};

// Gives each test a fresh layer on the global stage for the simulators to put their panels in.
// Nothing answers by itself here: a test runs frames, advances the clock or taps a button, and
// then reads the events gathered so far.
class SimulatorsTest : public ::testing::Test {
protected:
    void SetUp() override {
        layer = Group::create();
        stage().insert(layer);
    }

    static void frames(int n) {
        for (int i = 0; i < n; ++i) Runtime::get().runFrame();
    }
    // Sends a press and a release through the stage, not to the target itself, so whatever lies on
    // top at that point gets them. The position is read once beforehand because the press may
    // already close the panel. A failed assertion leaves only this helper, and the calling test
    // goes on.
    static void tap(DisplayObject* target) {
        ASSERT_NE(target, nullptr);
        const Point p = target->contentPosition();
        stage().dispatchTouch({TouchEvent::Phase::Began, p.x, p.y});
        stage().dispatchTouch({TouchEvent::Phase::Ended, p.x, p.y});
    }
    /// The texts shown in a group, in drawing order.
    static std::vector<std::string> texts(const GroupPtr& g) {
        std::vector<std::string> out;
        for (const auto& c : g->children())
            if (c->kind() == DisplayObject::Kind::Text) out.push_back(static_cast<Text&>(*c).text());
        return out;
    }
    static bool says(const GroupPtr& g, const std::string& part) {
        const auto all = texts(g);
        return std::any_of(all.begin(), all.end(), [&](const std::string& t) { return t.find(part) != std::string::npos; });
    }

    GroupPtr layer;
    // The simulators take a function that returns the area, not a fixed rectangle.
    VisibleArea area = [] { return kVisible; };
};

TEST_F(SimulatorsTest, AdsLoadAMomentLaterAndShowALabelledInterstitial) {
    SimulatedAds ads(layer, area);
    std::vector<std::string> events;
    ads.init("admob", "app", [&](const AdEvent& e) { events.push_back(e.phase + " " + e.type); });
    ads.load("interstitial", "unit-1");
    // Stops 20 ms short of the load delay; the next 40 ms end 20 ms past it, so the two checks
    // stand on either side of the moment of loading.
    Runtime::get().advance(SimulatedAds::kLoadDelayMs - 20);
    EXPECT_FALSE(ads.isLoaded("interstitial"));
    Runtime::get().advance(40);
    EXPECT_TRUE(ads.isLoaded("interstitial"));
    EXPECT_EQ(events, std::vector<std::string>{"loaded interstitial"});

    ads.show({.type = "interstitial", .unitId = "unit-1"});
    const GroupPtr panel = ads.interstitialPanel();
    ASSERT_TRUE(panel);
    EXPECT_TRUE(says(panel, "TEST ADVERTISEMENT (simulator)"));
    EXPECT_EQ(panel->parent(), layer.get());
    // Showing uses up the loaded ad, so another load is needed before the type counts as loaded
    // again.
    EXPECT_FALSE(ads.isLoaded("interstitial"));
    frames(1);  // reported as the network does: after the call returns
    EXPECT_EQ(events.back(), "shown interstitial");

    tap(simPanelButton(panel, 1));
    EXPECT_TRUE(panel->removed());
    EXPECT_FALSE(ads.interstitialPanel());
}

TEST_F(SimulatorsTest, AdsBannerIsALabelledStripAtTheBottom) {
    SimulatedAds ads(layer, area);
    ads.init("admob", "app", nullptr);
    // The ad manager's point: the left edge, one visible height below the bottom edge.
    ads.show({.type = "banner", .unitId = "b", .x = kVisible.x, .y = kVisible.y + 2 * kVisible.h});
    const GroupPtr strip = ads.bannerStrip();
    ASSERT_TRUE(strip);
    EXPECT_TRUE(says(strip, "TEST BANNER (simulator)"));
    const Rect r = strip->contentBounds();
    EXPECT_NEAR(r.x, kVisible.x, 1e-6);
    EXPECT_NEAR(r.w, kVisible.w, 1e-6);
    EXPECT_NEAR(r.y + r.h, kVisible.y + kVisible.h, 1e-6);
    ads.hide();
    EXPECT_TRUE(strip->removed());
}

TEST_F(SimulatorsTest, PanelUpForSecondsDoesNotStopFrames) {
    SimulatedAds ads(layer, area);
    ads.init("admob", "app", nullptr);
    ads.show({.type = "interstitial", .unitId = "u"});
    int ticks = 0;
    // The last argument of 0 leaves the timer repeating; at one firing per 100 ms, five seconds
    // give about 50.
    timers().schedule(100, [&](const TimerEvent&) { ++ticks; }, 0);

    const uint64_t before = Runtime::get().frameCount();
    const double startMs = now();
    frames(5 * 60);  // five seconds of frames (bench/ times one of them)
    // 5 * 60 = 300 frames cover 5000 ms of virtual time, about 16.7 ms each, however long the test
    // really takes.
    EXPECT_EQ(Runtime::get().frameCount() - before, 300u);
    EXPECT_NEAR(now() - startMs, 5000.0, 1e-6);  // on the virtual clock
    // One fewer than 50, which leaves room for a last firing that falls just after the final
    // frame.
    EXPECT_GE(ticks, 49);  // timers go on firing under the panel
    EXPECT_TRUE(ads.interstitialPanel());  // still waiting for the player
}

TEST_F(SimulatorsTest, GamesKeepALocalLeaderboardInTheStorage) {
    // Stands in for the saved data. Reading checks count() first, so asking for an unknown key
    // returns an empty Value and adds no entry to the map.
    std::map<std::string, Value> store;
    SimStorage storage{[&](const std::string& k) { return store.count(k) ? store[k] : Value(); },
                       [&](const std::string& k, const Value& v) { store[k] = v; }};
    SimulatedGames games(layer, area, storage, {{"best", "Best score"}, {"stage", "Highest stage"}});

    std::vector<std::string> answers;
    // The word "player" is added only when the event carries data, so the comparison below checks
    // the payload as well as the type.
    auto listener = [&](const GamesEvent& e) { answers.push_back(e.type + (e.data ? " player" : "")); };
    games.init("google", listener);
    games.login(true, listener);
    // Neither call answers from within itself; both answers arrive once the delay has passed.
    EXPECT_TRUE(answers.empty());
    Runtime::get().advance(SimulatedGames::kAnswerDelayMs + 20);
    EXPECT_EQ(answers, (std::vector<std::string>{"init player", "login player"}));

    // Submitted out of order on purpose: the board has to come back sorted from highest to lowest.
    for (int64_t v : {300, 1200, 50, 900}) games.submit("best", v);
    games.submit("stage", 4);
    EXPECT_EQ(games.topValues("best"), (std::vector<int64_t>{1200, 900, 300, 50}));
    // That makes 24 submissions to this board, more than it keeps. The low values must not push
    // out the leading 1200.
    for (int i = 0; i < 20; ++i) games.submit("best", i);
    EXPECT_EQ(games.topValues("best").size(), static_cast<size_t>(SimulatedGames::kKeep));
    EXPECT_EQ(games.topValues("best").front(), 1200);

    // Another run over the same storage sees the same boards.
    SimulatedGames again(layer, area, storage, {{"best", "Best score"}, {"stage", "Highest stage"}});
    // Nothing was submitted through this object, so the 4 can only have come from the storage.
    EXPECT_EQ(again.topValues("stage"), std::vector<int64_t>{4});
    again.show("AllTime");
    ASSERT_TRUE(again.panel());
    EXPECT_TRUE(says(again.panel(), "(simulator)"));
    EXPECT_TRUE(says(again.panel(), "Best score: 1. 1200   2. 900"));
    EXPECT_TRUE(says(again.panel(), "Highest stage: 1. 4"));
    tap(simPanelButton(again.panel(), 1));
    EXPECT_FALSE(again.panel());

    // A damaged entry in the store starts the boards afresh.
    store[SimulatedGames::kStoreKey] = "garbage";
    // The object that submitted the scores now reports none, which shows that it reads the storage
    // on each query and does not rely on a copy of its own.
    EXPECT_TRUE(games.topValues("best").empty());
}

TEST_F(SimulatorsTest, FacebookPanelsAnswerAsTheRealDialogsDo) {
    SimulatedFacebook fb(layer, area);
    std::vector<FbEvent> events;
    fb.setListener([&](const FbEvent& e) { events.push_back(e); });
    EXPECT_FALSE(fb.accessToken());

    // Login: Cancel, then Log In.
    fb.login({"public_profile"});
    ASSERT_TRUE(fb.panel());
    EXPECT_TRUE(says(fb.panel(), "Facebook login (simulator)"));
    tap(simPanelButton(fb.panel(), 1));
    // One tap is a press and a release, yet it must give a single event. The assertion also guards
    // the access to events[0].
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].phase, "loginCancelled");
    EXPECT_FALSE(fb.accessToken());
    fb.login({"public_profile"});
    tap(simPanelButton(fb.panel(), 2));
    EXPECT_EQ(events.back().type, "session");
    EXPECT_EQ(events.back().phase, "login");
    ASSERT_TRUE(fb.accessToken());
    EXPECT_TRUE(fb.accessToken()->grants("public_profile"));

    // Feed dialog: the post is on the panel; Cancel, then Post.
    auto post = Table::record({{"name", "Zenbloc Aurelian"}, {"caption", "cap"}, {"description", "desc"},
                               {"link", "https://example.invalid/app"}});
    fb.dialog("feed", post);
    ASSERT_TRUE(fb.panel());
    EXPECT_TRUE(says(fb.panel(), "Facebook post (simulator)"));
    // The four fields are joined by line breaks into one text, so a single search checks both
    // their content and their order.
    EXPECT_TRUE(says(fb.panel(), "Zenbloc Aurelian\ncap\ndesc\nhttps://example.invalid/app"));
    tap(simPanelButton(fb.panel(), 1));
    EXPECT_EQ(events.back().type, "dialog");
    // Cancelling still gives a success address; what marks it is that nothing follows "PostID=".
    EXPECT_EQ(events.back().response, "fbconnect://success?PostID=");
    fb.dialog("feed", post);
    tap(simPanelButton(fb.panel(), 2));
    // rfind with position 0 can match only at the start, so this is a prefix test that leaves the
    // rest of the post id open.
    EXPECT_EQ(events.back().response.rfind("fbconnect://success?PostID=simulated_", 0), 0u);
    EXPECT_FALSE(events.back().isError);
    EXPECT_FALSE(fb.panel());

    // A dialog it does not know is an error answer.
    fb.dialog("apprequests", nullptr);
    // A frame is run before the answer is read, as with the interstitial's shown event.
    frames(1);
    EXPECT_TRUE(events.back().isError);
}

TEST_F(SimulatorsTest, PanelTakesTouchesMeantForWhatIsBeneathAndAnswersOnce) {
    bool beneath = false;
    auto under = RectShape::create(2000, 3000);
    under->setTouchListener([&](const TouchEvent&) { return beneath = true; });
    // Index 0 puts the rectangle behind the layer, and its size makes it reach the touched point,
    // so only the panel can keep the touch from it.
    stage().insert(0, under);
    int answers = 0;
    auto panel = showSimPanel(layer, kVisible,
                              {.name = "p", .title = "t (simulator)", .body = "", .buttons = {"A", "B"},
                               .onButton = [&](int) { ++answers; }});
    // This point is on no button: the count of answers is still 1 after the taps below.
    stage().dispatchTouch({TouchEvent::Phase::Began, 5, 5});
    stage().dispatchTouch({TouchEvent::Phase::Ended, 5, 5});
    EXPECT_FALSE(beneath);
    // Held here: the first press closes the panel and drops the display's references.
    const DisplayPtr b = simPanelButton(panel, 2)->shared_from_this();
    tap(b.get());
    // The second tap goes to the same spot after the panel has closed and must not call onButton
    // again.
    tap(b.get());
    EXPECT_EQ(answers, 1);
    EXPECT_TRUE(panel->removed());
    // Buttons are numbered from 1, so with two of them 3 is the first number out of range, and
    // asking for it gives null.
    EXPECT_EQ(simPanelButton(panel, 3), nullptr);
}

}  // namespace
}  // namespace eng
