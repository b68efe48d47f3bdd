// Building the platform services at start-up: the driver's bridges or the labelled window
// simulators, the interstitial unit option, and the games provider following the device.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "GameGlobal.hpp"
#include "GameSetting.hpp"
#include "data/game_setting.hpp"
#include "engine/services/sim_panel.hpp"
#include "init.hpp"
#include "libs/FBUtil.hpp"
#include "libs/GameCenter.hpp"
#include "libs/ads/AdManager.hpp"
#include "libs/apprater.hpp"
#include "services.hpp"
#include "services_fixtures.hpp"

namespace zen::testing {
namespace {

class BuildServicesTest : public ServicesTest {
protected:
    void SetUp() override {
        ServicesTest::SetUp();
        for (const char* p : {"ios", "android"}) savedUnits_.push_back(unit(p));
        g = std::make_shared<GameGlobal>();
        g->setting = setting_;
        setGlobal(g);
    }
    void TearDown() override {
        for (size_t i = 0; i < 2; ++i)
            game_setting()->get(i == 0 ? "ios" : "android")["ads_setting"]["admob"].asTable()->set("fullscreen",
                                                                                                  savedUnits_[i]);
        g.reset();
        ServicesTest::TearDown();
    }
    static std::string unit(const char* platform) {
        return GameSetting().getAdsConfig(platform, "admob")["fullscreen"].asString();
    }
    static eng::GroupPtr simulatorLayer() {
        for (const auto& c : eng::stage().children())
            if (c->name == "service_simulators") return std::static_pointer_cast<eng::Group>(c);
        return nullptr;
    }
    static eng::GroupPtr panelNamed(const eng::GroupPtr& layer, const std::string& name) {
        for (const auto& c : layer->children())
            if (c->name == name && !c->removed()) return std::static_pointer_cast<eng::Group>(c);
        return nullptr;
    }

    std::shared_ptr<GameGlobal> g;
    std::vector<std::string> savedUnits_;
};

TEST_F(BuildServicesTest, DriverModeBuildsEveryServiceOverTheDriversBridges) {
    StartOptions options;
    options.driver = true;
    buildServices(*g, options);
    ASSERT_TRUE(g->ads && g->apprater && g->gamecenter && FB::shared());
    for (const char* s : {"ads", "games", "fb"}) EXPECT_TRUE(BridgeHub::get().hasHandler(s)) << s;
    EXPECT_FALSE(simulatorLayer());
    const auto ads = calls("ads");
    ASSERT_EQ(ads.size(), 1u);
    EXPECT_EQ(ads[0]["call"], "init");
    // The rating prompt took its start-up decision while it was built.
    EXPECT_EQ(persisted(AppRater::kKey)["timesUsed"], eng::Value(2));
    // Nothing logs in to the games service at start-up.
    EXPECT_TRUE(calls("games").empty());
}

TEST_F(BuildServicesTest, InterstitialUnitOption) {
    struct Case {
        const char* unit;
        bool loads;
    };
    for (const Case c : {Case{"", false}, Case{"ca-app-pub-test/42", true}}) {
        SCOPED_TRACE(c.unit);
        StartOptions options;
        options.driver = true;
        options.adUnitInterstitial = c.unit;
        buildServices(*g, options);
        EXPECT_EQ(unit("ios"), c.unit);
        EXPECT_EQ(unit("android"), c.unit);
        calls("ads");
        g->ads->loadFullscreen();
        const auto made = calls("ads");
        if (c.loads) {
            ASSERT_EQ(made.size(), 2u);
            EXPECT_EQ(made[1], (Json{{"call", "load"}, {"type", "interstitial"}, {"unitId", c.unit}}));
        } else {
            EXPECT_TRUE(made.empty());
        }
    }
}

TEST_F(BuildServicesTest, GamesProviderFollowsTheDevice) {
    for (const char* platform : {"iPhone OS", "Android"}) {
        SCOPED_TRACE(platform);
        device(platform, false);
        StartOptions options;
        options.driver = true;
        buildServices(*g, options);
        g->gamecenter->showLeaderboard();
        const auto made = calls("games");
        ASSERT_EQ(made.size(), 1u);
        EXPECT_EQ(made[0]["provider"], std::string(platform) == "Android" ? "google" : "gamecenter");
    }
}

TEST_F(BuildServicesTest, WindowBuildUsesSimulatorsThatAnswerOnTheirOwn) {
    auto alertLayer = eng::Group::create();
    alertLayer->name = "alerts";
    eng::stage().insert(alertLayer);
    StartOptions options;
    buildServices(*g, options);
    const eng::GroupPtr layer = simulatorLayer();
    ASSERT_TRUE(layer);
    // Under the system alerts.
    EXPECT_EQ(eng::stage().indexOf(layer.get()) + 1, eng::stage().indexOf(alertLayer.get()));
    EXPECT_FALSE(BridgeHub::get().hasHandler("ads"));

    // Leaderboards: initialise, log in and show, without anyone answering for the service.
    g->gamecenter->showLeaderboard();
    eng::Runtime::get().advance(1000);
    EXPECT_TRUE(g->gamecenter->isLoggedIn);
    EXPECT_TRUE(panelNamed(layer, "sim_leaderboards"));

    // A share ends in the "Success" alert after the player logs in and posts.
    FBUtil().post_to_wall();
    auto login = panelNamed(layer, "sim_fb_login");
    ASSERT_TRUE(login);
    const auto pressAt = [](eng::DisplayObject* b) {
        ASSERT_NE(b, nullptr);
        const eng::Point p = b->contentPosition();
        eng::stage().dispatchTouch({eng::TouchEvent::Phase::Began, p.x, p.y});
        eng::stage().dispatchTouch({eng::TouchEvent::Phase::Ended, p.x, p.y});
    };
    pressAt(eng::simPanelButton(login, 2));
    auto feed = panelNamed(layer, "sim_fb_feed");
    ASSERT_TRUE(feed);
    pressAt(eng::simPanelButton(feed, 2));
    ASSERT_EQ(alerts().size(), 1u);
    EXPECT_EQ(alerts()[0].title, "Success");
    EXPECT_EQ(persisted(FB::kDidLoginKey), eng::Value("1"));

    // An interstitial a moment after it was asked for.
    g->ads->loadFullscreen();
    eng::Runtime::get().advance(1000);
    device("Android", false);
    EXPECT_TRUE(g->ads->showFullscreen());
    frames(2);
    EXPECT_TRUE(panelNamed(layer, "sim_ad_interstitial"));
    EXPECT_FALSE(pleaseWait().is_show);  // "shown" took the overlay down
}

// The released desktop game: no simulator anywhere, no ad network (no banner, no
// interstitial, no waiting overlay), the local high-score table for the leaderboards, and
// the share on the clipboard, said in an alert.
TEST_F(BuildServicesTest, TheReleasedDesktopGameHasNoSimulatorNoAdsAndSharesThroughTheClipboard) {
    auto alertLayer = eng::Group::create();
    alertLayer->name = "alerts";
    eng::stage().insert(alertLayer);
    StartOptions options;
    options.simulator = false;
    buildServices(*g, options);
    EXPECT_TRUE(g->release_desktop);
    EXPECT_FALSE(simulatorLayer());
    EXPECT_FALSE(BridgeHub::get().hasHandler("ads"));
    ASSERT_TRUE(g->ads && g->gamecenter && g->apprater);
    EXPECT_FALSE(FB::shared()) << "no Facebook on the desktop";

    device("Android", false);
    g->ads->loadFullscreen();
    EXPECT_FALSE(g->ads->showFullscreen());
    g->ads->showBanner();
    frames(2);
    EXPECT_FALSE(pleaseWait().is_show);
    EXPECT_EQ(eng::stage().numChildren(), 1u) << "nothing but the alert layer was added to the stage";

    // The leaderboards are the local table, behind a player who is always signed in.
    g->gamecenter->showLeaderboard();
    EXPECT_TRUE(g->gamecenter->isLoggedIn);

    std::vector<std::string> clipboard;
    eng::Platform::get().setClipboardWriter([&](const std::string& text) {
        clipboard.push_back(text);
        return true;
    });
    // A game of a daily board says its day.
    using Shared = std::pair<std::string, std::string>;
    for (const auto& [daily, text] :
         {Shared{"", "Zenbloc Aurelian: I scored 4520 points and reached Level 3!"},
          Shared{"2026-12-31", "Zenbloc Aurelian daily 2026-12-31: I scored 4520 points and reached Level 3!"}}) {
        clipboard.clear();
        FBUtil().share(4520, 3, daily);
        ASSERT_EQ(clipboard.size(), 1u);
        EXPECT_EQ(clipboard[0], text);
        ASSERT_EQ(alerts().size(), 1u);
        EXPECT_EQ(alerts()[0].title, FBUtil::kCopiedTitle);
        eng::Platform::get().pressAlertButton(1);
    }
    eng::Platform::get().setClipboardWriter(nullptr);
    FBUtil().share(10, 1);
    ASSERT_EQ(alerts().size(), 1u);
    EXPECT_EQ(alerts()[0].title, FBUtil::kErrorTitle) << "no clipboard: said, not hidden";
}

// A platform's own sharing: it records what the game asks of it.
class RecordingShare : public eng::FbBridge {
public:
    void setListener(eng::FbListener l) override { listener = std::move(l); }
    std::optional<eng::FbAccessToken> accessToken() const override {
        eng::FbAccessToken token;
        token.grant({"public_profile", "publish_actions"});
        return token;
    }
    void login(const std::vector<std::string>&) override { asked.push_back("login"); }
    void dialog(const std::string& action, const eng::TablePtr& params) override {
        asked.push_back(action);
        caption = params->get("caption").asString("");
        link = params->get("link").asString("");
        if (!answer.empty()) listener({"dialog", "", false, answer});
    }
    std::vector<std::string> asked;
    std::string caption, link, answer;
    eng::FbListener listener;
};

// Where the platform brings its own sharing (the web page), the released game shares
// through it and shows no ads; asked for the simulators, the same platform gets them and its
// sharing is left alone. (The released case goes first: it adds nothing to the stage.)
TEST_F(BuildServicesTest, APlatformsOwnSharingServesTheReleasedGameOnly) {
    for (const bool simulator : {false, true}) {
        SCOPED_TRACE(simulator ? "--simulator 1" : "released");
        auto share = std::make_shared<RecordingShare>();
        StartOptions options;
        options.simulator = simulator;
        options.platformShare = [share] { return share; };
        buildServices(*g, options);
        ASSERT_TRUE(g->ads && g->gamecenter && g->apprater);
        EXPECT_FALSE(g->release_desktop) << "sharing is not the clipboard's";
        EXPECT_EQ(static_cast<bool>(simulatorLayer()), simulator);
        device("Android", false);
        g->ads->loadFullscreen();
        eng::Runtime::get().advance(1000);
        EXPECT_EQ(g->ads->showFullscreen(), simulator) << "only the simulator has an ad to show";
        FBUtil().share(4520, 3);
        frames(2);
        EXPECT_EQ(share->asked, simulator ? std::vector<std::string>{} : std::vector<std::string>{"feed"});
        if (!simulator) {
            // The player's score and level, never the advertising post nor a store link:
            // the platform adds the game's own address.
            EXPECT_EQ(share->caption, "Zenbloc Aurelian: I scored 4520 points and reached Level 3!");
            EXPECT_EQ(share->link, "");
        }
    }
}

// The released game's share through a platform's sharing says a copy, lets a share sheet
// answer for itself, and says a failure; none of them says "Message posted!".
TEST_F(BuildServicesTest, APlatformsSharingIsSaidAsWhatItDid) {
    struct Case {
        const char* answer;
        std::vector<std::string> titles;
    };
    const Case cases[] = {
        {"fbconnect://success?PostID=copied_1", {FBUtil::kCopiedTitle}},
        {"fbconnect://success?PostID=sheet_1", {}},
        {"fbconnect://success?PostID=", {FBUtil::kErrorTitle}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        auto share = std::make_shared<RecordingShare>();
        share->answer = c.answer;
        StartOptions options;
        options.simulator = false;
        options.platformShare = [share] { return share; };
        buildServices(*g, options);
        FBUtil().share(70, 2);
        frames(2);
        std::vector<std::string> titles;
        for (const eng::Alert& a : alerts()) {
            titles.push_back(a.title);
            EXPECT_NE(a.message, FBUtil::kSuccessMessage);
        }
        EXPECT_EQ(titles, c.titles);
        while (!alerts().empty()) eng::Platform::get().pressAlertButton(1);
    }
}

}  // namespace
}  // namespace zen::testing
