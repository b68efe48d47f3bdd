// Read-only access to the game configuration record.
#include "GameSetting.hpp"

#include "data/game_setting.hpp"
#include "engine/core/log.hpp"
#include "engine/core/value.hpp"

namespace zen {

namespace {
void diagnostic(const std::string& line) { eng::log::info(line); }
}  // namespace

GameSetting::GameSetting() : GameSetting(game_setting(), devinfo()) {}

// A null config becomes an empty table, so the getters can use config_ without checking it.
GameSetting::GameSetting(eng::TablePtr config, const DevInfo& device)
    : config_(config ? std::move(config) : eng::Table::make()), device_(&device) {}

eng::TablePtr GameSetting::getCommonConfig() const {
    eng::Value common = config_->get("common_setting");
    // A value of another type counts as missing, and unlike the other lookups this one writes no
    // diagnostic.
    return common.isTable() ? common.asTable() : eng::Table::make();
}

std::string GameSetting::getPlatform() const { return device_->isAndroid ? "android" : "ios"; }

eng::TablePtr GameSetting::getPlatformConfig(const std::string& platform) const {
    eng::Value record = config_->get(platform);
    if (record.isTable()) return record.asTable();
    diagnostic("Platform " + platform + " not config yet");
    return eng::Table::make();
}

eng::Value GameSetting::getAdsConfig(const std::string& platform, const std::string& network) const {
    // An unknown platform yields an empty record here, so the lookup carries on and ends as
    // absent, after getPlatformConfig has already written its own line.
    eng::Value ads = getPlatformConfig(platform)->get("ads_setting")[network];
    if (ads.isTable()) return ads;
    diagnostic("Ads setting of platform" + platform + " not config yet");
    return {};
}

eng::Value GameSetting::getLeaderBoardId(const std::string& key) const {
    const std::string platform = getPlatform();
    eng::Value id = getPlatformConfig(platform)->get("leaderboard_setting")[key];
    // Only a nil value counts as missing. An identifier of any other type is returned as it
    // stands, for the caller to interpret.
    if (id.isNil()) diagnostic("Leaderboard " + key + " of platform " + platform + " not config yet");
    return id;
}

eng::Value GameSetting::getSceneConfig(const std::string& scene) const {
    eng::Value scenes = config_->get("scene_setting");
    // Checked apart from the screen's own record so that the log tells a missing section from a
    // missing screen.
    if (!scenes.isTable()) {
        diagnostic("scene_setting in game setting not config yet");
        return {};
    }
    eng::Value record = scenes[scene];
    if (record.isTable()) return record;
    diagnostic("scene_config for " + scene + " not config yet");
    return {};
}

eng::Value GameSetting::getSceneComponentConfig(const std::string& scene, const std::string& component) const {
    eng::Value record = getSceneConfig(scene);
    // getSceneConfig returns either a table or nil and has already logged the reason for nil, so
    // returning quietly avoids a second, misleading line about the component.
    if (record.isNil()) return {};
    eng::Value option = record[component];
    // A component that exists but is not a table, such as a plain number, is logged and returned
    // as absent too.
    if (option.isTable()) return option;
    diagnostic("Component  " + component + " of scene" + scene + " not config yet");
    return {};
}

}  // namespace zen
