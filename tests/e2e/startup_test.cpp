// Start-up of the whole game in-process, on the virtual clock and the headless backend:
// the atlases one per frame behind the loading screen, the menu on the third frame, the
// navigator's events, the uncaught-error alert and audio stopping on suspend.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include <nlohmann/json.hpp>

#include "GameGlobal.hpp"
#include "SceneTransition.hpp"
#include "Setting.hpp"
#include "driver/Driver.hpp"
#include "driver/DriverHooks.hpp"
#include "driver/DriverLook.hpp"
#include "driver/GameReadout.hpp"
#include "engine/audio/audio.hpp"
#include "engine/core/value.hpp"
#include "engine/render/textures.hpp"
#include "engine/core/error.hpp"
#include "engine/sdl/headless_platform.hpp"
#include "engine/storage/kv_store.hpp"
#include "engine/system/platform.hpp"
#include "engine/system/runtime.hpp"
#include "init.hpp"
#include "libs/devinfo.hpp"
#include "libs/loading/LoadingBase.hpp"
#include "state_printers.hpp"

using namespace zen;

namespace {

/// The headless platform, but presenting every new picture as a window does.
class PresentingHost final : public eng::PlatformHost {
public:
    PresentingHost(int w, int h) : inner_(w, h) {}
    eng::ClockMode clockMode() const override { return inner_.clockMode(); }
    eng::RenderBackend& renderBackend() override { return inner_.renderBackend(); }
    std::unique_ptr<eng::RenderBackend> createOffscreen(int w, int h) override { return inner_.createOffscreen(w, h); }
    bool presentsFrames() const override { return true; }
    std::unique_ptr<eng::AudioBackend> createAudioBackend() override { return inner_.createAudioBackend(); }
    std::filesystem::path dataDir() const override { return inner_.dataDir(); }
    bool openUrl(const std::string& url) override { return inner_.openUrl(url); }
    bool copyToClipboard(const std::string& text) override { return inner_.copyToClipboard(text); }
    bool step(eng::FrameClient& client) override { return inner_.step(client); }

private:
    eng::HeadlessPlatform inner_;
};

class StartupTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("zen_startup_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        eng::setAudio(eng::createSilentAudio());
        eng::Runtime::get().setClockMode(eng::ClockMode::Virtual);
    }
    void TearDown() override {
        App::get().shutdown();
        std::filesystem::remove_all(dir_);
    }
    void start(const std::string& model = "Desktop") { start(backend_, model); }
    void start(eng::PlatformHost& host, const std::string& model = "Desktop") {
        StartOptions o;
        o.headless = true;
        o.seed = 3;
        o.dataDir = dir_.string();
        o.assetsDir = ZEN_TEST_ASSETS;
        o.model = model;
        App::get().start(o, host);
    }
    std::vector<std::string> shown() { return App::get().screens().shownScreens(); }

    std::filesystem::path dir_;
    eng::HeadlessPlatform backend_{640, 960};
    std::optional<PresentingHost> presenting_;  // outlives the run that TearDown ends
};

/// A cell {col, row} of a group of two or more, from the driver's matrix; null when none.
nlohmann::json groupCell(const nlohmann::json& matrix) {
    for (int c = 0; c < 10; ++c)
        for (int r = 0; r < 10; ++r) {
            const int t = matrix[c][r];
            if (t && ((c + 1 < 10 && matrix[c + 1][r] == t) || (r + 1 < 10 && matrix[c][r + 1] == t)))
                return {{"col", c + 1}, {"row", r + 11}};
        }
    return nullptr;
}

}  // namespace

TEST_F(StartupTest, AtlasesLoadOnePerFrameAndTheMenuComesOnTheThirdFrame) {
    start();
    GameGlobal& g = global();
    ASSERT_TRUE(g.loading);
    EXPECT_EQ(g.loading->state(), LoadingState::Loading);  // event_start goes straight through prepare
    EXPECT_EQ(g.total_texture, 2);

    eng::Runtime::get().runFrame();
    ASSERT_EQ(g.image_sheet_list.size(), 1u);
    EXPECT_TRUE(g.image_sheet_list.count("sheet_game"));  // the last of the list comes first
    // The first frame's time is 50 ms: the spinner turns 100 degrees per millisecond.
    EXPECT_DOUBLE_EQ(std::dynamic_pointer_cast<LoadingImpl>(g.loading)->spinner()->rotation, 5000);

    eng::Runtime::get().runFrame();
    EXPECT_EQ(g.image_sheet_list.size(), 2u);
    EXPECT_TRUE(shown().empty());
    EXPECT_FALSE(g.sceneManager);

    eng::Runtime::get().runFrame();
    EXPECT_FALSE(g.loading);
    ASSERT_TRUE(g.sceneManager);
    EXPECT_EQ(g.sceneManager->state(), NavState::Menu);
    EXPECT_EQ(shown(), (std::vector<std::string>{"SCENE_MENU"}));
    EXPECT_EQ(App::get().backgroundGroup()->numChildren(), 1u);
    EXPECT_EQ(App::get().backgroundGroup()->child(0)->name, "bkg_game");
    EXPECT_EQ(g.getFrameIndex("sheet_game", "effect_1"), 15);
    EXPECT_THROW(g.getFrameIndex("sheet_game", "no_such_frame"), AtlasError);
    EXPECT_THROW(g.getImageSheet("sheet_nothing"), AtlasError);
}

// Every durable write transaction before the first frame is a few syncs of the disk that
// hold the first picture back: a first start (the table and its defaults) and a later one
// (its counters) each make one, and what they wrote is on disk before the first frame.
TEST_F(StartupTest, StartUpWritesTheStoreInOneTransactionBeforeTheFirstFrame) {
    for (const char* run : {"first start", "later start"}) {
        SCOPED_TRACE(run);
        start();
        const auto* store = dynamic_cast<const eng::KvStore*>(&global().setting->store());
        ASSERT_NE(store, nullptr);
        EXPECT_EQ(store->writeTransactions(), 1);
        for (const char* key : {"music_enable", "sound_enable", "apprater"})
            EXPECT_FALSE(global().setting->store().persisted(key).isNil()) << key;
        App::get().shutdown();
    }
}

TEST_F(StartupTest, NavigationKeepsScreensAndShowsThePauseOverlayEveryTime) {
    start();
    eng::Runtime::get().advance(100);
    GameGlobal& g = global();
    g.goTo(NavEvent::Play);
    EXPECT_EQ(shown(), (std::vector<std::string>{"SCENE_GAME"}));
    auto game = App::get().screens().get("SCENE_GAME");
    g.goTo(NavEvent::Start);
    g.goTo(NavEvent::Play);
    EXPECT_EQ(App::get().screens().get("SCENE_GAME"), game);  // the same screen object

    for (int i = 0; i < 2; ++i) {
        g.goTo(NavEvent::Pause);
        EXPECT_EQ(shown(), (std::vector<std::string>{"SCENE_GAME", "SCENE_PAUSE"})) << i;
        App::get().screens().hideOverlay(0);
        EXPECT_EQ(shown(), (std::vector<std::string>{"SCENE_GAME"}));
        EXPECT_EQ(g.sceneManager->state(), NavState::Pause);  // hiding fires no event
    }
}

TEST_F(StartupTest, AnUncaughtErrorShowsOneAlertAndTheGameGoesOn) {
    start();
    eng::Runtime::get().advance(100);
    auto fired = std::make_shared<bool>(false);
    eng::Runtime::get().onEnterFrame([fired](double) {
        if (*fired) return;
        *fired = true;
        throw std::runtime_error("listener broke");
    });
    eng::Runtime::get().advance(100);
    const auto& alerts = eng::Platform::get().openAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].title, "Opp!");
    EXPECT_EQ(alerts[0].message, "Something break, please restart your game, we so sorry about that.");
    EXPECT_EQ(alerts[0].buttons, std::vector<std::string>{"OK"});
    EXPECT_TRUE(eng::Platform::get().pressAlertButton(1));
    EXPECT_TRUE(eng::Platform::get().openAlerts().empty());
    eng::Runtime::get().advance(100);
    EXPECT_EQ(shown(), (std::vector<std::string>{"SCENE_MENU"}));
}

TEST_F(StartupTest, SuspendAndExitStopAllAudio) {
    start();
    eng::Runtime::get().advance(1500);  // the menu's music is playing
    auto playing = [] {
        int n = 0;
        for (const auto& c : eng::audio().channels()) n += c.playing ? 1 : 0;
        return n;
    };
    ASSERT_GT(playing(), 0);
    eng::Runtime::get().dispatchSystem({"applicationSuspend"});
    EXPECT_EQ(playing(), 0);
    eng::Runtime::get().dispatchSystem({"applicationResume"});
    EXPECT_EQ(playing(), 0);  // stopped channels do not come back
}

TEST_F(StartupTest, DeviceRecordFollowsTheModel) {
    struct Case {
        const char* model;
        bool android;
        const char* platform;
    };
    for (const Case c : {Case{"iPhone", false, "iPhone OS"}, Case{"iPad", false, "iPhone OS"},
                         Case{"Kindle Fire", true, "Android"}, Case{"Desktop", true, "Android"}}) {
        start(c.model);
        EXPECT_EQ(devinfo().isAndroid, c.android) << c.model;
        EXPECT_EQ(devinfo().platformName, c.platform) << c.model;
        App::get().shutdown();
    }
}

// The menu's first frame holds only what the menu draws; what play draws is loaded one
// item a frame while the menu shows: a whole game (pops with their bursts and flying
// scores, the pointer's preview, the pause overlay, the board's end) decodes no picture.
TEST_F(StartupTest, PlayDecodesNoPictureOnceTheMenuHasShown) {
    zen::Driver driver;
    start(presenting_.emplace(160, 240));  // a small surface: the same pictures, cheap to draw
    auto ask = [&driver](const nlohmann::json& req) {
        const auto line = driver.handleLine(req.dump());
        EXPECT_TRUE(line) << req.dump();
        auto answer = nlohmann::json::parse(line.value_or("{}"));
        EXPECT_EQ(answer.value("ok", false), true) << req.dump() << " -> " << answer.dump();
        return answer;
    };
    const size_t atStart = App::get().textures().size();
    ask({{"cmd", "frames"}, {"n", 2}});
    EXPECT_TRUE(global().loading);
    ask({{"cmd", "frames"}, {"n", 1}});
    ASSERT_EQ(ask({{"cmd", "state"}})["scene"], "scene_menu");  // on the third frame
    const eng::TextureCache& textures = App::get().textures();
    const char* play[] = {"img/sheet_game.png", "img/button/btn_pause.png", "fonts/flying_score_60_0.png",
                          "particles/spark.png"};
    EXPECT_TRUE(textures.loaded("img/sheet_common.png"));
    for (const char* path : play) EXPECT_FALSE(textures.loaded(path)) << path << " held the menu's first frame back";

    ask({{"cmd", "advance"}, {"ms", 1500}});
    EXPECT_GT(textures.size(), atStart + 10);
    for (const char* path : play) EXPECT_TRUE(textures.loaded(path)) << path;
    const size_t afterMenu = textures.size();  // the menu drew its own pictures
    ask({{"cmd", "tap_control"}, {"name", "btn_play"}});
    ask({{"cmd", "advance"}, {"ms", 3000}});
    ask({{"cmd", "key"}, {"name", "p"}});
    ask({{"cmd", "advance"}, {"ms", 1000}});
    ask({{"cmd", "key"}, {"name", "p"}});
    ask({{"cmd", "advance"}, {"ms", 1000}});
    // Pops of the first group; a board without one ends its stage, until the game is over.
    int pops = 0;
    nlohmann::json screens;
    for (int turn = 0; turn < 150; ++turn) {
        const nlohmann::json st = ask({{"cmd", "state"}});
        screens = st["screens"];
        if (!st.contains("grid") || screens != nlohmann::json::array({"SCENE_GAME"})) break;
        const nlohmann::json cell = groupCell(st["grid"]["matrix"]);
        if (cell.is_null()) {
            ask({{"cmd", "advance"}, {"ms", 6000}});
            continue;
        }
        if (pops++ == 0) {  // the pointer's preview of the group's points first
            const auto p = zen::GameReadout(zen::driver::screenManager()).cellPoint(cell["col"], cell["row"]);
            ASSERT_TRUE(p);
            ask({{"cmd", "pointer"}, {"x", p->x}, {"y", p->y}});
            ask({{"cmd", "frames"}, {"n", 5}});
            EXPECT_FALSE(ask({{"cmd", "state"}})["highlight"].is_null());
        }
        ask({{"cmd", "tap_cell"}, {"col", cell["col"]}, {"row", cell["row"]}});
        ask({{"cmd", "advance"}, {"ms", 1500}});
    }
    ask({{"cmd", "advance"}, {"ms", 3000}});  // the game-over screen's entrance
    EXPECT_EQ(screens, nlohmann::json::array({"SCENE_GAMEOVER"})) << "after " << pops << " pops";
    EXPECT_GT(App::get().drawnFrames(), 100u);
    EXPECT_EQ(textures.size(), afterMenu) << "a picture was decoded during play";
}
