// The games service over the game's leaderboard server: the binding behind GameCenter when
// a server is configured. The player is made on the server the first time GameCenter logs
// in (after the name panel gives a name); every submission carries the finished game's
// record and goes through an outbox kept in the store, so a record that cannot go out now
// (no server, a dead network, a killed game) goes out once the server answers again. A
// record leaves the outbox only when the server has acknowledged it, and the server answers
// a repeated record with "new": false, so nothing is counted twice.
//
// The player's token is a secret: it is kept in the store and sent only in the
// Authorization header; it is never logged and never shown.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Setting.hpp"
#include "engine/net/http.hpp"
#include "engine/services/games_bridge.hpp"
#include "libs/extend/TimerLib.hpp"

namespace zen {

/// A leaderboard as the server answers it.
struct BoardRow {
    int64_t rank = 0;
    std::string name;
    int64_t value = 0;
};
struct BoardPage {
    std::vector<BoardRow> rows;
    std::optional<BoardRow> me;  // the player's own row (its name is the player's)
};

class OnlineGames : public eng::GamesBridge, public std::enable_shared_from_this<OnlineGames> {
public:
    /// Asks the player for a display name; the answer is the name, or nothing when declined.
    using NameAsker = std::function<void(std::function<void(std::optional<std::string>)> answer)>;
    /// The finished game's record (its JSON), or nothing when there is none.
    using RecordSource = std::function<std::optional<nlohmann::json>()>;

    struct Hooks {
        NameAsker askName;
        std::function<void()> showBoards;
        RecordSource lastRecord;
        std::function<std::string()> dailyOfLastGame;  // the day of a daily game, else empty
    };

    static constexpr const char* kPlayerKey = "online_player";
    static constexpr const char* kOutboxKey = "online_outbox";
    static constexpr double kTimeoutMs = 2500;  // a slow server is "offline" within 3 s
    static constexpr double kRetryFirstMs = 2000, kRetryMostMs = 60000;
    static constexpr size_t kNameMost = 16;  // characters, as the server takes them

    /// `server` is the base address ("http://host:port"); `http` must outlive the binding.
    OnlineGames(std::shared_ptr<Setting> store, eng::HttpClient& http, std::string server, Hooks hooks);
    ~OnlineGames() override;

    // eng::GamesBridge
    void init(const std::string& provider, eng::GamesListener listener) override;
    void login(bool userInitiated, eng::GamesListener listener) override;
    void submit(const std::string& category, int64_t value) override;
    void show(const std::string& scope) override;

    /// Puts a record in the outbox (unless it is there already) and starts sending.
    void enqueue(const nlohmann::json& record, const std::string& daily = "");
    /// When nothing is on its way: makes the player on the server if it is not made yet,
    /// else sends the outbox's oldest record.
    void flush();

    /// The logged-in player's name, or nothing.
    std::optional<std::string> playerName() const;
    size_t outboxSize() const { return outbox().size(); }
    bool nameAsked() const { return asking_; }

    /// Fetches a board ("Sunwhirl" or "level") for a scope ("alltime", "today", "daily");
    /// `done` gets the page, or nothing when the server could not be reached in time.
    void fetchBoard(const std::string& board, const std::string& scope,
                    std::function<void(std::optional<BoardPage>)> done);

    /// Fetches today's daily board (its date and seed); nothing when the server could not
    /// be reached in time.
    void fetchDaily(std::function<void(std::optional<std::pair<std::string, uint64_t>>)> done);

    /// A display name as the server takes it: trimmed, 1 to kNameMost characters, no
    /// control characters; nothing when there is none left.
    static std::optional<std::string> cleanName(const std::string& typed);

private:
    struct Player {
        std::string name, id, token;  // token empty: not made on the server yet
    };
    std::optional<Player> player() const;
    void savePlayer(const Player& p);
    nlohmann::json outbox() const;
    void saveOutbox(const nlohmann::json& box);
    void ask(std::function<void(bool)> done);
    void post(const std::string& path, const nlohmann::json& body, const std::string& token,
              std::function<void(const eng::HttpResponse&)> done);
    void createPlayer(const Player& p);
    void sendFront();
    void retryLater();
    void sent();
    std::weak_ptr<OnlineGames> weak() { return weak_from_this(); }

    std::shared_ptr<Setting> store_;
    eng::HttpClient& http_;
    std::string server_;
    Hooks hooks_;
    bool asking_ = false;
    bool sending_ = false;
    double retryMs_ = kRetryFirstMs;
    int frameListener_ = 0;
    TimerSet timers_;
};

}  // namespace zen
