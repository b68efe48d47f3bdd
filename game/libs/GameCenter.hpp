// The leaderboard service over the phone's games service: Apple Game Center on iOS builds
// ("gamecenter"), Google Play games services otherwise ("google"). Nothing logs in at
// start-up: the player is logged in on demand, when the leaderboards are shown or a new
// best is submitted. Leaderboards are named by the game's keys `Sunwhirl` (best score)
// and `level` (best stage), translated per platform by the configuration. GameCenter
// itself stores nothing and every run starts logged out; a bridge that keeps its player
// (the leaderboard server's binding) answers the first login at once.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "GameSetting.hpp"
#include "engine/services/games_bridge.hpp"

namespace zen {

class GameCenter {
public:
    using Continuation = std::function<void()>;

    static constexpr const char* kScope = "AllTime";
    static constexpr const char* kAlertTitle = "GameCenter";
    static constexpr const char* kAlertMessage =
        "Player is not signed in or cancel login dialog. Go to Settings>Game Center to login again.";
    static constexpr const char* kAlertButton = "Got it!";

    /// `ios`: the build's provider is Game Center (otherwise Google Play games services).
    GameCenter(eng::GamesBridgePtr bridge, bool ios, const GameSetting& setting = GameSetting());

    /// Starts a login; `f` runs once logged in.
    void login(Continuation f = nullptr);
    /// Shows the leaderboards (all time), logging in first when needed.
    void showLeaderboard();
    /// Submits `value` to the leaderboard of `key`, logging in first when needed. An
    /// unknown key submits nothing.
    void setHighScoreByCategory(int64_t value, const std::string& key);
    /// The answer handler of initialisation and login.
    void gamesServiceListener(const eng::GamesEvent& e, const Continuation& f);

    bool isLoggedIn = false;
    bool hasInitialized = false;   // Android
    bool ios_user_cancel = false;  // iOS
    GameSetting game_setting;

private:
    eng::GamesListener listenerFor(Continuation f);

    eng::GamesBridgePtr bridge_;
    bool ios_;
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

}  // namespace zen
