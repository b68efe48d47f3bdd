// Window simulators of the platform services, for desktop runs without the phone's
// services. Each one says plainly that it is a simulator: its panels are titled
// "(simulator)". None of them blocks the frame loop: answers come from timers and from
// the player's taps on the panels, on the frame thread.
//
// - SimulatedAds: an interstitial reports "loaded" kLoadDelayMs after a load request;
//   showing it puts up a full-screen "TEST ADVERTISEMENT (simulator)" panel with a close
//   button and reports "shown"; the banner is a labelled strip at the bottom of the
//   visible area.
// - SimulatedGames: a local leaderboard kept in the store, with a simulated signed-in
//   player; showing the leaderboards puts up a panel of the top values of each board.
// - SimulatedFacebook: a login panel (Cancel / Log In) and a feed dialog panel with the
//   post (Cancel / Post), answering as the real ones do.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/display/display.hpp"
#include "engine/services/ads_bridge.hpp"
#include "engine/services/fb_bridge.hpp"
#include "engine/services/games_bridge.hpp"
#include "engine/timer/timer.hpp"

namespace eng {

/// The visible content rectangle at drawing time.
using VisibleArea = std::function<Rect()>;

/// Timers of a simulator: all cancelled when it goes, so no answer outlives it.
class SimTimers {
public:
    SimTimers() = default;
    SimTimers(const SimTimers&) = delete;
    SimTimers& operator=(const SimTimers&) = delete;
    ~SimTimers();
    void after(double ms, std::function<void()> fn);

private:
    std::vector<TimerHandle> timers_;
};

class SimulatedAds : public AdsBridge {
public:
    static constexpr double kLoadDelayMs = 800;
    /// A banner is 320 x 50 points wide on a phone: this share of the visible width high.
    static constexpr double kBannerAspect = 50.0 / 320.0;

    SimulatedAds(GroupPtr layer, VisibleArea area);
    ~SimulatedAds() override;

    void init(const std::string& network, const std::string& appId, AdListener listener) override;
    void load(const std::string& type, const std::string& unitId) override;
    bool isLoaded(const std::string& type) override;
    void show(const AdShowRequest& request) override;
    void hide() override;

    const GroupPtr& interstitialPanel() const { return interstitial_; }
    const GroupPtr& bannerStrip() const { return banner_; }

private:
    void report(const AdEvent& e);

    GroupPtr layer_;
    VisibleArea area_;
    AdListener listener_;
    bool loading_ = false, loaded_ = false;
    GroupPtr interstitial_, banner_;
    SimTimers timers_;
};

/// Where a simulator keeps its data: the game's persistent store.
struct SimStorage {
    std::function<Value(const std::string& key)> get;
    std::function<void(const std::string& key, const Value& value)> set;
};

class SimulatedGames : public GamesBridge {
public:
    static constexpr double kAnswerDelayMs = 300;
    static constexpr const char* kStoreKey = "simulator_leaderboards";
    static constexpr int kKeep = 10;

    /// `boards`: leaderboard id and the name the panel shows for it, in panel order.
    SimulatedGames(GroupPtr layer, VisibleArea area, SimStorage storage,
                   std::vector<std::pair<std::string, std::string>> boards);
    ~SimulatedGames() override;

    void init(const std::string& provider, GamesListener listener) override;
    void login(bool userInitiated, GamesListener listener) override;
    void submit(const std::string& category, int64_t value) override;
    void show(const std::string& scope) override;

    /// The kept values of a board, best first.
    std::vector<int64_t> topValues(const std::string& category) const;
    const GroupPtr& panel() const { return panel_; }

private:
    TablePtr loadBoards() const;
    void answer(const GamesListener& listener, const GamesEvent& e);

    GroupPtr layer_;
    VisibleArea area_;
    SimStorage storage_;
    std::vector<std::pair<std::string, std::string>> boards_;
    GroupPtr panel_;
    SimTimers timers_;
};

class SimulatedFacebook : public FbBridge {
public:
    SimulatedFacebook(GroupPtr layer, VisibleArea area);
    ~SimulatedFacebook() override;

    void setListener(FbListener listener) override { listener_ = std::move(listener); }
    std::optional<FbAccessToken> accessToken() const override { return token_; }
    void login(const std::vector<std::string>& permissions) override;
    void dialog(const std::string& action, const TablePtr& params) override;

    /// The newest panel still up (login or feed), or null.
    GroupPtr panel() const;

private:
    void answer(const FbEvent& e);

    GroupPtr layer_;
    VisibleArea area_;
    FbListener listener_;
    std::optional<FbAccessToken> token_;
    std::vector<GroupPtr> panels_;
    int posts_ = 0;
    SimTimers timers_;
};

}  // namespace eng
