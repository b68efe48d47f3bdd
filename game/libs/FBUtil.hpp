// Sharing a post about the game on Facebook: builds the post from the configuration's
// FBConfig and the store link of the device's platform, hands it to the Facebook manager
// and tells the player the outcome with a "Success" or "Error" alert. The released desktop
// game has no Facebook: its share is the player's score and level (FBUtil::share).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "GameSetting.hpp"
#include "engine/core/value_fwd.hpp"

namespace zen {

class FB;

class FBUtil {
public:
    static constexpr const char* kErrorTitle = "Error";
    static constexpr const char* kErrorMessage = "We could not post your message to Facebook";
    static constexpr const char* kSuccessTitle = "Success";
    static constexpr const char* kSuccessMessage = "Message posted!";
    static constexpr const char* kCopiedTitle = "Copied";
    static constexpr const char* kCopiedMessage = "Your score is on the clipboard, ready to paste.";
    static constexpr const char* kNoClipboardMessage = "The clipboard could not be used.";
    static constexpr const char* kNoShareMessage = "Your score could not be shared.";
    /// In the post id a platform's sharing answers when it copied the post instead of
    /// handing it to a share sheet.
    static constexpr const char* kCopiedPost = "PostID=copied_";

    /// Over the application's Facebook manager (FB::shared() at the time of each share).
    FBUtil() = default;
    /// Over a given manager (tests).
    explicit FBUtil(std::shared_ptr<FB> fb, const GameSetting& setting = GameSetting());

    /// The post: `name`, `caption`, `description` from FBConfig and `link`, the game's page.
    eng::TablePtr buildPost() const;
    /// Shares the post; ends in one of the two alerts.
    void post_to_wall();
    /// The text shared for a score and a level: the game's name, the score, the level; for
    /// a game of a daily board, its day (`daily`, YYYY-MM-DD) after the name.
    std::string shareText(int64_t score, int64_t level, const std::string& daily = "") const;
    /// The share of this build. The released game shares shareText: on the desktop on the
    /// clipboard, said in an alert ("Copied", or "Error" when there is no clipboard);
    /// through the platform's own sharing (the web page's share sheet, or its clipboard,
    /// with the page's address) where there is one. A game with simulators: post_to_wall.
    void share(int64_t score, int64_t level, const std::string& daily = "");

private:
    std::shared_ptr<FB> fb_;
    GameSetting game_setting_;
};

}  // namespace zen
