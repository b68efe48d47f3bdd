// The settings store and the game configuration accessor.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <set>
#include <utility>

#include "GameSetting.hpp"
#include "Setting.hpp"
#include "engine/core/value.hpp"
#include "engine/storage/kv_store.hpp"
#include "data/game_setting.hpp"
#include "engine/core/log.hpp"

namespace fs = std::filesystem;
using eng::Table;
using eng::Value;
using zen::GameSetting;
using zen::Setting;

namespace {

// Gives each test its own directory for the store and removes it afterwards, so no test starts
// with the saved values of another.
class SettingTest : public ::testing::Test {
protected:
    void SetUp() override {
        static int counter = 0;
        // The counter separates tests within one process, and the process id separates test
        // programs running side by side.
        dir = fs::temp_directory_path() / ("zen_setting_" + std::to_string(getpid()) + "_" + std::to_string(++counter));
        // Process ids are used again, so a crashed run may have left a directory of the same name.
        fs::remove_all(dir);
    }
    void TearDown() override {
        // The shared store works in this directory and has to be closed before its files are
        // removed. Closing it also gives the next test a process without a shared store.
        Setting::closeShared();
        fs::remove_all(dir);
    }
    fs::path dir;
};

/// Collects the diagnostic lines written while it lives.
class Diagnostics {
public:
    // The old switch and level are read before they are changed, so the destructor can restore
    // them. Trace is the level set here, so that the lines reach the sink whatever was set before.
    Diagnostics() : wasEnabled(eng::log::enabled()), oldMin(eng::log::minLevel()) {
        eng::log::setEnabled(true);
        eng::log::setMinLevel(eng::log::Level::Trace);
        eng::log::setSink([this](eng::log::Level, std::string_view m) { lines.emplace_back(m); });
    }
    // The sink points to this object and must go with it. The switch and the level are global and
    // would otherwise stay changed for later tests.
    ~Diagnostics() {
        eng::log::resetSink();
        eng::log::setEnabled(wasEnabled);
        eng::log::setMinLevel(oldMin);
    }
    // Hands over the lines and leaves the list empty, so each check sees only what was written
    // since the last one.
    std::vector<std::string> take() { return std::exchange(lines, {}); }
    std::vector<std::string> lines;

private:
    bool wasEnabled;
    eng::log::Level oldMin;
};

using Lines = std::vector<std::string>;

}  // namespace

TEST_F(SettingTest, FirstStartStoresDefaultsAtOnce) {
    Setting setting(dir);
    for (const char* key : {"music_enable", "sound_enable"}) {
        // The key must be absent at first, otherwise the next line would prove nothing about
        // storing the default.
        EXPECT_TRUE(setting.get(key).isNil()) << key;
        EXPECT_EQ(setting.getOrStore(key, 1).asNumber(), 1) << key;
        // Asks the store for what it has persisted, so a default kept only in memory would fail
        // here.
        EXPECT_EQ(setting.store().persisted(key).asNumber(), 1) << key;
    }
    // A stored value wins over the default and is not written again.
    int writes = 0;
    // Counting starts after the two defaults were stored. The set below is then the one write, and
    // getOrStore must add none because it finds a value.
    setting.store().setWriteObserver([&](const std::string&, bool) { ++writes; });
    EXPECT_TRUE(setting.set("setting_key_music", "0"));
    EXPECT_EQ(setting.getOrStore("setting_key_music", "1").asString(), "0");
    EXPECT_EQ(writes, 1);
    // A second Setting on the same directory reads the default back although the first is still
    // open, so the write did not wait for closing.
    EXPECT_EQ(Setting(dir).get("music_enable").asNumber(), 1);
}

TEST_F(SettingTest, AChangedRecordShowsInTheRunAndTheLastSaveAfterARestart) {
    auto record = Table::record({{"KEY_SESSION", 0}, {"KEY_TOTAL", 0}, {"KEY_BEST", 0}, {"KEY_LAST_BEST", 0}, {"id", "score"}});
    {
        // The inner block ends the first Setting before the next one opens the same directory,
        // which stands for a restart.
        Setting setting(dir);
        setting.save("HighScoreSetting_score", record);
        Value holder = setting.load("HighScoreSetting_score");
        // load hands out the live table, so the change shows at once in every read of this run.
        // Nothing saves it again, so the restarted store still gives the 0 of the last save.
        holder.asTable()->set("KEY_BEST", 300);
        EXPECT_EQ(setting.get("HighScoreSetting_score")["KEY_BEST"].asNumber(), 300);
    }
    Setting restarted(dir);
    EXPECT_EQ(restarted.get("HighScoreSetting_score")["KEY_BEST"].asNumber(), 0);
    EXPECT_EQ(restarted.get("HighScoreSetting_score")["id"].asString(), "score");
}

TEST_F(SettingTest, TheClearedSavedGameReadsBackWithoutUndos) {
    {
        Setting setting(dir);
        setting.set("MoveData", Table::record({{"undos", Table::list({Table::make()})}, {"redos", Table::make()}}));
        // A set replaces the whole value and does not merge tables. After a restart the record is
        // an empty table, still a table and not nil, with no undos left from the earlier value.
        setting.set("MoveData", Table::make());
    }
    Value moves = Setting(dir).get("MoveData");
    ASSERT_TRUE(moves.isTable());
    EXPECT_FALSE(moves.asTable()->has("undos"));
}

TEST_F(SettingTest, TheProcessWideStore) {
    // This holds only while every earlier test in the process has closed the shared store, as the
    // fixture does on leaving.
    EXPECT_FALSE(Setting::hasShared());
    EXPECT_THROW(Setting::shared(), std::logic_error);
    auto opened = Setting::openShared(dir);
    EXPECT_EQ(Setting::shared(), opened);
    EXPECT_TRUE(fs::exists(dir / eng::KvStore::kFileName));
    opened->set("FBDidLogin", "1");
    // Closing gives up the shared reference, but the local pointer still keeps the store alive.
    // Both must go before the directory is opened again, so that the value really comes from the
    // files.
    Setting::closeShared();
    opened.reset();
    EXPECT_EQ(Setting::openShared(dir)->get("FBDidLogin").asString(), "1");
}

TEST(GameSettingTest, BuiltInRecordHoldsEveryEntry) {
    const zen::DevInfo iphone{"iPhone", "iPhone OS", false, false};
    GameSetting config(zen::makeGameSetting(), iphone);
    // Collecting starts after the configuration is built, so the empty list expected at the end
    // speaks for the lookups alone.
    Diagnostics diag;

    auto common = config.getCommonConfig();
    EXPECT_EQ(common->get("button_sound").asString(), "button_touch");
    EXPECT_EQ((*common)["FBConfig"]["name"].asString(), "Zenbloc Aurelian");
    EXPECT_EQ((*common)["FBConfig"]["caption"].asString(), "Zenbloc Aurelian Game");
    EXPECT_EQ((*common)["FBConfig"]["description"].asString(), "Amazing Zenbloc Game For Free");

    // Service identifiers are placeholders that no service would accept, distinct per
    // platform and unit.
    std::set<std::string> ids;
    for (const char* platform : {"ios", "android"}) {
        Value admob = config.getAdsConfig(platform, "admob");
        for (const char* unit : {"fullscreen", "banner", "appid"}) {
            const std::string id = admob[unit].asString();
            // Searching backwards from position 0 can only match at the very start, so this is a
            // test of the prefix.
            EXPECT_EQ(id.rfind("ca-app-pub-0000000000000000", 0), 0u) << platform << " " << unit << ": " << id;
            ids.insert(id);
        }
        Value boards = config.getPlatformConfig(platform)->get("leaderboard_setting");
        for (const char* board : {"Sunwhirl", "level"}) {
            const std::string id = boards[board].asString();
            std::string lower = id;
            // The cast to unsigned char is needed because tolower is undefined for negative
            // values, which a plain char may hold.
            for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            EXPECT_NE(lower.find("placeholder"), std::string::npos) << platform << " " << board << ": " << id;
            ids.insert(id);
        }
    }
    // Two platforms with three ad units and two leaderboards each give 2 x (3 + 2) = 10. The set
    // drops repeats, so one identifier used twice would leave 9.
    EXPECT_EQ(ids.size(), 10u);
    EXPECT_EQ(diag.take(), Lines{});
}

TEST(GameSettingTest, PerScreenOptions) {
    const zen::DevInfo phone{"Pixel", "Android", true, false};
    GameSetting config(zen::makeGameSetting(), phone);
    Diagnostics diag;
    struct Ads {
        const char* scene;
        int showFullscreen, fullscreenFreq, showBanner, bannerFreq;
    };
    for (const Ads& c : {Ads{"SCENE_MENU", 1, 2, 0, 0}, Ads{"SCENE_GAME", 1, 2, 1, 1}, Ads{"SCENE_GAMEOVER", 1, 1, 0, 0}}) {
        Value ads = config.getSceneComponentConfig(c.scene, "ads_config");
        // The fallback of -1 keeps a missing entry apart from one that is really 0, as show_banner
        // is on the menu.
        EXPECT_EQ(ads["show_fullscreen"].asNumber(-1), c.showFullscreen) << c.scene;
        EXPECT_EQ(ads["fullscreen_freq"].asNumber(-1), c.fullscreenFreq) << c.scene;
        EXPECT_EQ(ads["show_banner"].asNumber(-1), c.showBanner) << c.scene;
        EXPECT_EQ(ads["banner_freq"].asNumber(-1), c.bannerFreq) << c.scene;
    }
    Value music = config.getSceneComponentConfig("SCENE_MENU", "music");
    EXPECT_EQ(music["name"].asString(), "background");
    EXPECT_EQ(music["fadein"].asNumber(), 1000);
    EXPECT_EQ(music["volume"].asNumber(), 0.6);
    EXPECT_EQ(music["nonstop"].asBool(), true);
    EXPECT_EQ(music["options"]["loops"].asNumber(), -1);
    EXPECT_EQ(diag.take(), Lines{});

    struct Missing {
        const char* scene;
        const char* component;
        const char* line;
    };
    // The lines are compared whole, with their odd spacing. The first two scenes exist but have no
    // music; the other two have no configuration at all and get the scene's message.
    const Missing missing[] = {
        {"SCENE_GAME", "music", "Component  music of sceneSCENE_GAME not config yet"},
        {"SCENE_GAMEOVER", "music", "Component  music of sceneSCENE_GAMEOVER not config yet"},
        {"SCENE_PAUSE", "music", "scene_config for SCENE_PAUSE not config yet"},
        {"SCENE_SETTING", "ads_config", "scene_config for SCENE_SETTING not config yet"},
    };
    for (const Missing& m : missing) {
        EXPECT_TRUE(config.getSceneComponentConfig(m.scene, m.component).isNil()) << m.scene;
        // Exactly one line is expected, so a lookup that fails at the scene must not go on to
        // complain about the component.
        EXPECT_EQ(diag.take(), Lines{m.line});
    }
    // Each showing of the pause screen writes its line again.
    config.getSceneConfig("SCENE_PAUSE");
    config.getSceneConfig("SCENE_PAUSE");
    EXPECT_EQ(diag.take(), (Lines{"scene_config for SCENE_PAUSE not config yet", "scene_config for SCENE_PAUSE not config yet"}));
}

TEST(GameSettingTest, MissingEntriesGiveEmptyOrAbsentWithADiagnosticLine) {
    const zen::DevInfo iphone{"iPhone", "iPhone OS", false, false};
    GameSetting empty(Table::make(), iphone);
    Diagnostics diag;

    // Writes no line: the check after the next call finds only the platform's. Common and platform
    // lookups give an empty table that can be used at once, while scene and ads lookups give nil.
    EXPECT_TRUE(empty.getCommonConfig()->empty());
    EXPECT_TRUE(empty.getPlatformConfig("ios")->empty());
    EXPECT_EQ(diag.take(), Lines{"Platform ios not config yet"});
    EXPECT_TRUE(empty.getSceneConfig("SCENE_MENU").isNil());
    EXPECT_EQ(diag.take(), Lines{"scene_setting in game setting not config yet"});
    EXPECT_TRUE(empty.getSceneComponentConfig("SCENE_MENU", "music").isNil());
    EXPECT_EQ(diag.take(), Lines{"scene_setting in game setting not config yet"});
    // The ads lookup goes through the platform first and continues with its empty table, so both
    // lines appear, in that order.
    EXPECT_TRUE(empty.getAdsConfig("ios", "admob").isNil());
    EXPECT_EQ(diag.take(), (Lines{"Platform ios not config yet", "Ads setting of platformios not config yet"}));

    GameSetting builtIn(zen::makeGameSetting(), iphone);
    // Here the platform exists and only the ad network is unknown, so the platform's line is
    // missing.
    EXPECT_TRUE(builtIn.getAdsConfig("ios", "othernet").isNil());
    EXPECT_EQ(diag.take(), Lines{"Ads setting of platformios not config yet"});
    EXPECT_TRUE(builtIn.getPlatformConfig("windows")->empty());
    EXPECT_EQ(diag.take(), Lines{"Platform windows not config yet"});
}

TEST(GameSettingTest, PlatformFollowsTheDevice) {
    zen::DevInfo device{"iPad", "iPhone OS", false, false};
    // The configuration refers to the caller's device record and keeps no copy, so the record must
    // outlive it.
    GameSetting config(zen::makeGameSetting(), device);
    EXPECT_EQ(config.getPlatform(), "ios");
    EXPECT_EQ(config.getLeaderBoardId("Sunwhirl").asString(), "placeholder.ios.leaderboard.sunwhirl");
    // The device record is read at each call, as start-up fills it in.
    device.isAndroid = true;
    EXPECT_EQ(config.getPlatform(), "android");
    EXPECT_EQ(config.getLeaderBoardId("level").asString(), "PLACEHOLDER_ANDROID_LEADERBOARD_LEVEL");
}

TEST(GameSettingTest, EveryAccessorReadsTheOneSharedRecord) {
    // Built without arguments, both objects work on the process-wide record that game_setting()
    // returns.
    GameSetting a, b;
    EXPECT_EQ(a.getCommonConfig(), b.getCommonConfig());
    EXPECT_EQ(a.getPlatformConfig("android"), zen::game_setting()->get("android").asTable());

    // Kept as a string of its own before the identifier is changed, for the comparison at the end.
    const std::string original = a.getAdsConfig("ios", "admob")["fullscreen"].asString();
    // One call changes the unit of both platforms, and both objects see it because neither holds a
    // copy.
    zen::setInterstitialUnitId("");
    EXPECT_EQ(b.getAdsConfig("ios", "admob")["fullscreen"].asString(), "");
    EXPECT_EQ(b.getAdsConfig("android", "admob")["fullscreen"].asString(), "");
    zen::setInterstitialUnitId("ca-app-pub-0000000000000000/9999999999");
    EXPECT_EQ(a.getAdsConfig("android", "admob")["fullscreen"].asString(), "ca-app-pub-0000000000000000/9999999999");
    // Put the built-in values back for the tests that follow.
    auto fresh = zen::makeGameSetting();
    for (const char* platform : {"ios", "android"})
        zen::game_setting()->set(platform, fresh->get(platform));
    // The object finds the replaced platform table, so it looks the table up again at each call
    // instead of keeping an old one.
    EXPECT_EQ(a.getAdsConfig("ios", "admob")["fullscreen"].asString(), original);
}
