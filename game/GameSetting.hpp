// Read-only access to the game configuration record. Every instance reads the same shared
// record; a missing entry never stops a caller: it gives an empty record or absent and
// writes a diagnostic line.
#pragma once

#include <string>

#include "engine/core/value_fwd.hpp"
#include "libs/devinfo.hpp"

namespace zen {

class GameSetting {
public:
    /// The game's own record and device record.
    GameSetting();
    /// Another record and device (tests); the device is read at each getPlatform and must
    /// outlive the accessor.
    GameSetting(eng::TablePtr config, const DevInfo& device);

    /// `common_setting`, or an empty record.
    eng::TablePtr getCommonConfig() const;
    /// "android" on an Android device, otherwise "ios".
    std::string getPlatform() const;
    /// That platform's record, or an empty record.
    eng::TablePtr getPlatformConfig(const std::string& platform) const;
    /// The network's record from the platform's `ads_setting`, or absent.
    eng::Value getAdsConfig(const std::string& platform, const std::string& network) const;
    /// The identifier of the leaderboard key on the current platform, or absent.
    eng::Value getLeaderBoardId(const std::string& key) const;
    /// The screen's record from `scene_setting`, or absent.
    eng::Value getSceneConfig(const std::string& scene) const;
    /// The screen's `ads_config` or `music` record, or absent.
    eng::Value getSceneComponentConfig(const std::string& scene, const std::string& component) const;

private:
    eng::TablePtr config_;
    const DevInfo* device_;
};

}  // namespace zen
