// The built-in game configuration. The service identifiers are placeholders in the shape
// each service issues; the real ones are filled in for a store build.
#include "data/game_setting.hpp"
#include "engine/core/value.hpp"

namespace zen {

namespace {

using eng::Table;
using eng::TablePtr;

// Fills the four advertisement fields of one screen, in parameter order: adsConfig(1, 2, 1, 1)
// gives show_fullscreen 1, fullscreen_freq 2, show_banner 1, banner_freq 1. A new table is made
// per call, so no two screens share an entry.
TablePtr adsConfig(int showFullscreen, int fullscreenFreq, int showBanner, int bannerFreq) {
    return Table::record({{"show_fullscreen", showFullscreen},
                          {"fullscreen_freq", fullscreenFreq},
                          {"show_banner", showBanner},
                          {"banner_freq", bannerFreq}});
}

// Five neighbouring texts of the same type: a swapped pair still compiles, so check the order at
// both calls. The nesting ads_setting, admob, fullscreen is the path setInterstitialUnitId walks.
TablePtr platform(const char* fullscreen, const char* banner, const char* appid, const char* bestScoreBoard,
                  const char* levelBoard) {
    return Table::record({
        {"ads_setting",
         Table::record({{"admob", Table::record({{"fullscreen", fullscreen}, {"banner", banner}, {"appid", appid}})}})},
        {"leaderboard_setting", Table::record({{"Sunwhirl", bestScoreBoard}, {"level", levelBoard}})},
    });
}

}  // namespace

TablePtr makeGameSetting() {
    auto common = Table::record({
        {"button_sound", "button_touch"},
        {"FBConfig", Table::record({{"name", "Zenbloc Aurelian"},
                                    {"caption", "Zenbloc Aurelian Game"},
                                    {"description", "Amazing Zenbloc Game For Free"}})},
    });
    // Attached to SCENE_MENU alone; the other two screens have no music entry, so a reader must
    // cope with its absence.
    auto menuMusic = Table::record({{"name", "background"},
                                    {"fadein", 1000},
                                    {"volume", 0.6},
                                    {"nonstop", true},
                                    {"options", Table::record({{"loops", -1}})}});
    auto scenes = Table::record({
        {"SCENE_MENU", Table::record({{"ads_config", adsConfig(1, 2, 0, 0)}, {"music", menuMusic}})},
        {"SCENE_GAME", Table::record({{"ads_config", adsConfig(1, 2, 1, 1)}})},
        {"SCENE_GAMEOVER", Table::record({{"ads_config", adsConfig(1, 1, 0, 0)}})},
    });
    return Table::record({
        {"common_setting", common},
        {"ios", platform("ca-app-pub-0000000000000000/0000000001", "ca-app-pub-0000000000000000/0000000002",
                         "ca-app-pub-0000000000000000~0000000001", "placeholder.ios.leaderboard.sunwhirl",
                         "placeholder.ios.leaderboard.level")},
        {"android", platform("ca-app-pub-0000000000000000/0000000003", "ca-app-pub-0000000000000000/0000000004",
                             "ca-app-pub-0000000000000000~0000000002", "PLACEHOLDER_ANDROID_LEADERBOARD_SUNWHIRL",
                             "PLACEHOLDER_ANDROID_LEADERBOARD_LEVEL")},
        {"scene_setting", scenes},
    });
}

const TablePtr& game_setting() {
    // Built on the first call and kept until the program ends. The const covers the pointer, not
    // the table behind it, which setInterstitialUnitId changes in place.
    static const TablePtr record = makeGameSetting();
    return record;
}

void setInterstitialUnitId(const std::string& id) {
    // These names must match the platform keys in makeGameSetting; a platform added there keeps
    // its built-in id until it is listed here too.
    for (const char* name : {"ios", "android"}) {
        eng::Value admob = game_setting()->get(name)["ads_setting"]["admob"];
        // A platform without an admob table is passed over silently.
        if (admob.isTable()) admob.asTable()->set("fullscreen", id);
    }
}

}  // namespace zen
