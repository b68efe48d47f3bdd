// The games-service bridge (leaderboards): initialise for a provider, log the player in,
// submit scores, show the leaderboards screen. Initialisation and login each answer once,
// through the listener given with the call, on the frame thread. Implementations: the
// driver's (answers only when a test says so), the window simulator (SimulatedGames, a
// local leaderboard that labels itself as a simulator on screen), and the application's
// own (a leaderboard server's binding, say).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace eng {

struct GamesEvent {
    std::string type;     // "init" or "login"
    bool data = false;    // a player is signed in
    bool isError = false;
};

using GamesListener = std::function<void(const GamesEvent&)>;

class GamesBridge {
public:
    virtual ~GamesBridge() = default;

    /// Initialises the service for "gamecenter" or "google"; answers with type "init".
    virtual void init(const std::string& provider, GamesListener listener) = 0;
    /// Requests a login; answers with type "login".
    virtual void login(bool userInitiated, GamesListener listener) = 0;
    /// Submits a score to a leaderboard; no answer.
    virtual void submit(const std::string& category, int64_t value) = 0;
    /// Shows the leaderboards screen for a time scope ("AllTime").
    virtual void show(const std::string& scope) = 0;
};

using GamesBridgePtr = std::shared_ptr<GamesBridge>;

}  // namespace eng
