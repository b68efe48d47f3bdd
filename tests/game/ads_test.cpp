// Ad scheduling over the driver's ad bridge: loading ahead, showing behind the please-wait
// overlay, the development simulator rule, an empty interstitial unit and the banner.
#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "GameSetting.hpp"
#include "data/game_setting.hpp"
#include "engine/core/random.hpp"
#include "libs/ads/AdManager.hpp"
#include "libs/ads/AdmobAd.hpp"
#include "libs/bridges/DriverBridges.hpp"
#include "services_fixtures.hpp"

namespace zen::testing {
namespace {

// Runs AdManager and AdmobAd against a driver bridge that records what is asked of the ad network,
// while the tests play the network's part by answering with events. Most tests build a manager,
// call calls("ads") to drain the recorded init, act, run frames and compare the new records with
// the Json builders below. Because calls empties the log, each comparison covers just what
// happened since the previous one, and its place in a test matters. Delayed work shows up after
// frames has moved the clock. The last tests leave the network out: one drives the manager with
// hand-made controls, the other delivers malformed answers straight to the hub.
class AdsTest : public ServicesTest {
protected:
    /// The menu's `fullscreen_freq` (2 in the shipped configuration).
    int menuFrequency() const {
        // Used as a divisor in showMenu, so the configured number must not be 0. The tests named
        // after the second showing also count on it being 2.
        return static_cast<int>(
            GameSetting().getSceneComponentConfig("SCENE_MENU", "ads_config")["fullscreen_freq"].asInt());
    }
    /// What the screen shell does at the n-th showing of the menu.
    bool showMenu(AdManager& ads, int n) {
        // The load request goes out on every showing, due or not, so that an ad can be ready by
        // the time one is due.
        ads.loadFullscreen();
        // The && keeps showFullscreen from being called when no ad is due: with a frequency of 2,
        // showing 1 gives 1 % 2 = 1 and stops there. False therefore means either "not due" or
        // "due but refused".
        return n % menuFrequency() == 0 && ads.showFullscreen();
    }
    static std::string unit() {
        return GameSetting().getAdsConfig("android", "admob")["fullscreen"].asString();
    }
    static Json load() { return {{"call", "load"}, {"type", "interstitial"}, {"unitId", unit()}}; }
    static Json isLoaded() { return {{"call", "isLoaded"}, {"type", "interstitial"}}; }
    static Json showInterstitial() { return {{"call", "show"}, {"type", "interstitial"}, {"unitId", unit()}}; }
    static Json loaded() { return {{"phase", "loaded"}, {"type", "interstitial"}}; }
};

TEST_F(AdsTest, InitialisesTheNetworkOnceWithThePlatformsAppId) {
    AdManager ads(std::make_shared<DriverAdsBridge>());
    const std::string appId = GameSetting().getAdsConfig("android", "admob")["appid"].asString();
    // Constructing the manager is enough to initialise. The whole list is compared, so a second
    // init or an early load would fail here too.
    EXPECT_EQ(calls("ads"), (std::vector<Json>{{{"call", "init"}, {"network", "admob"}, {"appId", appId}}}));
    EXPECT_EQ(ads.ad_control_list.size(), 1u);
    EXPECT_EQ(ads.ad_control_list[0].name, "admob");
    EXPECT_EQ(ads.current_ad_control, ads.ad_control_list[0].control);
}

TEST_F(AdsTest, MenuSecondShowingWithAnInterstitialLoadedShowsItBehindTheOverlay) {
    AdManager ads(std::make_shared<DriverAdsBridge>());
    calls("ads");
    EXPECT_FALSE(showMenu(ads, 1));
    // One isLoaded and one load, both from loadFullscreen; showFullscreen was not reached on this
    // showing.
    EXPECT_EQ(calls("ads"), (std::vector<Json>{isLoaded(), load()}));
    answer("ads", loaded());

    EXPECT_TRUE(showMenu(ads, 2));
    // Nothing asked of the network while the loaded one waits, and nothing shown yet.
    EXPECT_TRUE(calls("ads").empty());
    // showFullscreen has already returned true, yet the overlay waits for a timer, so its result
    // means "will show" rather than "is showing".
    EXPECT_FALSE(pleaseWait().is_show);
    frames(1);  // the 1 ms delay
    EXPECT_TRUE(pleaseWait().is_show);
    EXPECT_EQ(calls("ads"), std::vector<Json>{showInterstitial()});

    answer("ads", {{"phase", "shown"}, {"type", "interstitial"}});
    EXPECT_FALSE(pleaseWait().is_show);
    const double shownAt = eng::Runtime::get().now();
    EXPECT_TRUE(calls("ads").empty());
    frames(1);
    // The next load 10 ms after "shown" (the frame after, at 60 frames a second).
    auto events = DriverEvents::take();
    // The raw events carry a time t, which the lists compared above do not have; it is needed to
    // check the delay before the reload.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1]["call"], "load");
    EXPECT_GE(events[1]["t"].get<double>(), shownAt + AdmobAd::kReloadDelayMs);
}

TEST_F(AdsTest, MenuSecondShowingWithNothingLoadedShowsNothingAndAsksForALoad) {
    AdManager ads(std::make_shared<DriverAdsBridge>());
    EXPECT_FALSE(showMenu(ads, 1));
    calls("ads");
    EXPECT_FALSE(showMenu(ads, 2));
    // The first two come from loadFullscreen, which asks again although the first showing's load
    // is still unanswered. The last is showFullscreen making its own check before it refuses.
    EXPECT_EQ(calls("ads"), (std::vector<Json>{isLoaded(), load(), isLoaded()}));
    // Enough frames for a wrongly scheduled overlay or show to come out.
    frames(5);
    EXPECT_FALSE(pleaseWait().is_show);
    EXPECT_TRUE(calls("ads").empty());
}

TEST_F(AdsTest, ArrangedLoadedNetworkCountsAsLoaded) {
    AdManager ads(std::make_shared<DriverAdsBridge>());
    // Makes the network answer yes to isLoaded without sending a "loaded" event, so the ad can
    // learn of it only by asking.
    BridgeHub::get().setAdsLoaded(true);
    calls("ads");
    ads.loadFullscreen();
    EXPECT_EQ(calls("ads"), std::vector<Json>{isLoaded()});  // no second load
    EXPECT_TRUE(ads.showFullscreen());
}

TEST_F(AdsTest, DevelopmentSimulatorAlwaysShows) {
    device("Android", true);
    AdManager ads(std::make_shared<DriverAdsBridge>());
    calls("ads");
    EXPECT_TRUE(ads.showFullscreen());
    frames(1);
    EXPECT_TRUE(pleaseWait().is_show);
    // The network is still asked and holds nothing, but on the simulator that answer does not stop
    // the show.
    EXPECT_EQ(calls("ads"), (std::vector<Json>{isLoaded(), showInterstitial()}));
}

TEST_F(AdsTest, ErrorEventsChangeNothing) {
    auto ad = std::make_shared<AdmobAd>(std::make_shared<DriverAdsBridge>());
    // The phase and type alone would mark the interstitial as loaded; the error flag has to win
    // over them.
    answer("ads", {{"isError", true}, {"phase", "loaded"}, {"type", "interstitial"}});
    EXPECT_FALSE(ad->load_interstitial);
    answer("ads", {{"phase", "loaded"}, {"type", "banner"}});
    EXPECT_FALSE(ad->load_interstitial);
    answer("ads", loaded());
    EXPECT_TRUE(ad->load_interstitial);
    // A banner's "shown" leaves the waiting interstitial alone.
    answer("ads", {{"phase", "shown"}, {"type", "banner"}});
    EXPECT_TRUE(ad->load_interstitial);
}

TEST_F(AdsTest, EmptyOrAbsentInterstitialUnitNeverLoadsAndNeverShowsOutsideTheSimulator) {
    for (const bool absent : {false, true}) {
        SCOPED_TRACE(absent ? "absent" : "empty");
        // The hub outlives a pass of the loop, and the pass before left this set to true.
        BridgeHub::get().setAdsLoaded(false);
        auto config = makeGameSetting();
        // A handle on the table inside config, so the edits below reach the setting the ad is
        // built from. They have to come before the AdmobAd is created.
        const auto admob = config->get("android")["ads_setting"]["admob"].asTable();
        if (absent) admob->erase("fullscreen");
        else admob->set("fullscreen", "");
        AdManager ads({{std::make_shared<AdmobAd>(std::make_shared<DriverAdsBridge>(), GameSetting(config, devinfo())),
                        "admob"}});
        calls("ads");
        // Even when the network says it holds one, or reports one loaded.
        BridgeHub::get().setAdsLoaded(true);
        answer("ads", loaded());
        // Four showings at a frequency of 2 make two of them due, so both the load path and the
        // show path are tried.
        for (int n = 1; n <= 4; ++n) EXPECT_FALSE(showMenu(ads, n));
        frames(3);
        // Without a unit not even isLoaded is asked.
        EXPECT_TRUE(calls("ads").empty());
        EXPECT_FALSE(pleaseWait().is_show);

        // Switching the device after the ad was built still takes effect, so the simulator rule is
        // applied when showing. It also wins over the missing unit.
        device("Android", true);
        EXPECT_TRUE(ads.showFullscreen());
        device("Android", false);
    }
}

TEST_F(AdsTest, BannerAtTheBottomOnEveryShowingAndHiddenOnLeaving) {
    AdManager ads(std::make_shared<DriverAdsBridge>());
    calls("ads");
    const std::string banner = GameSetting().getAdsConfig("android", "admob")["banner"].asString();
    const ScreenMetrics& m = metrics();
    const Json show = {{"call", "show"}, {"type", "banner"}, {"unitId", banner}, {"x", m.MINX}, {"y", m.MAXY + m.H}};
    // No hide comes between the two showings, so the second must ask for the banner again even
    // though it is already up.
    for (int showing = 1; showing <= 2; ++showing) {
        ads.showBanner();
        EXPECT_TRUE(calls("ads").empty());  // 1 ms later
        frames(1);
        EXPECT_EQ(calls("ads"), std::vector<Json>{show});
    }
    ads.hideBanner();
    EXPECT_EQ(calls("ads"), (std::vector<Json>{{{"call", "hide"}}}));

    // Leaving before the banner's 1 ms has passed: it never comes up.
    ads.showBanner();
    ads.hideBanner();
    frames(2);
    EXPECT_EQ(calls("ads"), (std::vector<Json>{{{"call", "hide"}}}));
}

// Answers showFullscreen with a fixed result and counts load requests, so the manager's choice and
// forwarding can be seen without a bridge.
class CountingControl : public AdControl {
public:
    explicit CountingControl(bool agree) : agree_(agree) {}
    void loadFullscreen() override { ++loads; }
    bool showFullscreen() override { return agree_; }
    void showBanner() override {}
    void hideBanner() override {}
    int loads = 0;

private:
    bool agree_;
};

TEST_F(AdsTest, ManagerRepicksUniformlyAfterEveryAgreedInterstitial) {
    auto a = std::make_shared<CountingControl>(true);
    auto b = std::make_shared<CountingControl>(true);
    eng::rng().setSeed(7);
    // A copy taken before the manager exists. If the manager drew from the shared generator, the
    // two would no longer give the same next number at the end.
    eng::Random shared = eng::rng();
    AdManager ads({{a, "a"}, {b, "b"}});
    std::map<AdControl*, int> picked;
    for (int i = 0; i < 200; ++i) {
        EXPECT_TRUE(ads.showFullscreen());
        // Counts the control chosen for the next show, since the new pick has already been made
        // when showFullscreen returns.
        ++picked[ads.current_ad_control.get()];
    }
    // An even pick gives about 100 of 200 each with a deviation near 7, so 60 leaves ample room
    // for chance but catches a pick that sticks to one control.
    EXPECT_GT(picked[a.get()], 60);
    EXPECT_GT(picked[b.get()], 60);
    EXPECT_EQ(eng::rng().nextU64(), shared.nextU64()) << "the picks draw from a stream of their own";

    // A wrapper that declines keeps serving.
    auto declining = std::make_shared<CountingControl>(false);
    AdManager one({{declining, "only"}});
    EXPECT_FALSE(one.showFullscreen());
    EXPECT_EQ(one.current_ad_control, declining);
    one.loadFullscreen();
    EXPECT_EQ(declining->loads, 1);
    EXPECT_THROW(AdManager(std::vector<AdManager::Entry>{}), std::invalid_argument);
    EXPECT_THROW(AdManager(std::vector<AdManager::Entry>{{nullptr, "none"}}), std::invalid_argument);
}

TEST_F(AdsTest, BadAnswersAreRefusedWithAClearMessage) {
    // deliver reports a refusal as text instead of throwing. The messages follow the bridge's
    // life: none yet, created but not initialised, initialised, destroyed.
    EXPECT_EQ(BridgeHub::get().deliver("ads", loaded()), "no bridge for ads");
    {
        DriverAdsBridge bridge;
        EXPECT_EQ(BridgeHub::get().deliver("ads", loaded()), "the ad network has not been initialised");
        bridge.init("admob", "x", [](const eng::AdEvent&) {});
        EXPECT_EQ(BridgeHub::get().deliver("ads", {{"isError", "yes"}}), "field 'isError' must be true or false");
        EXPECT_EQ(BridgeHub::get().deliver("ads", {{"phase", 3}}), "field 'phase' must be a text");
        EXPECT_EQ(BridgeHub::get().deliver("ads", Json::array()), "the answer must be a JSON object");
    }
    // The bridge ended with the block above, and the hub tells that apart from never having had
    // one.
    EXPECT_EQ(BridgeHub::get().deliver("ads", loaded()), "the ads bridge is gone");
}

}  // namespace
}  // namespace zen::testing
