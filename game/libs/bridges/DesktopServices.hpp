// The services of the released desktop game, which has no ad network and no online
// leaderboard: an ad control that never shows anything, and a games bridge whose player
// is always signed in, which keeps no scores of its own (the local high-score table
// does) and whose leaderboards screen is the high-score table.
#pragma once

#include <functional>
#include <string>

#include "engine/services/games_bridge.hpp"
#include "libs/ads/AdManager.hpp"

namespace zen {

class NoAds : public AdControl {
public:
    void loadFullscreen() override {}
    bool showFullscreen() override { return false; }
    void showBanner() override {}
    void hideBanner() override {}
};

class LocalGamesBridge : public eng::GamesBridge {
public:
    /// `showTable` opens the high-score table.
    explicit LocalGamesBridge(std::function<void()> showTable) : showTable_(std::move(showTable)) {}

    void init(const std::string&, eng::GamesListener listener) override {
        if (listener) listener({"init", true, false});
    }
    void login(bool, eng::GamesListener listener) override {
        if (listener) listener({"login", true, false});
    }
    void submit(const std::string&, int64_t) override {}
    void show(const std::string&) override {
        if (showTable_) showTable_();
    }

private:
    std::function<void()> showTable_;
};

}  // namespace zen
