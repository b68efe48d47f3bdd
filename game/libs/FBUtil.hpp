// Sharing a post about the game on Facebook: builds the post from the configuration's
// FBConfig and the store link of the device's platform, hands it to the Facebook manager
// and tells the player the outcome with a "Success" or "Error" alert.
#pragma once

#include <memory>

#include "GameSetting.hpp"
#include "engine/core/value.hpp"

namespace zen {

class FB;

class FBUtil {
public:
    static constexpr const char* kErrorTitle = "Error";
    static constexpr const char* kErrorMessage = "We could not post your message to Facebook";
    static constexpr const char* kSuccessTitle = "Success";
    static constexpr const char* kSuccessMessage = "Message posted!";

    /// Over the application's Facebook manager (FB::shared() at the time of each share).
    FBUtil() = default;
    /// Over a given manager (tests).
    explicit FBUtil(std::shared_ptr<FB> fb, const GameSetting& setting = GameSetting());

    /// The post: `name`, `caption`, `description` from FBConfig and `link`, the store page.
    eng::TablePtr buildPost() const;
    /// Shares the post; ends in one of the two alerts.
    void post_to_wall();

private:
    std::shared_ptr<FB> fb_;
    GameSetting game_setting_;
};

}  // namespace zen
