// The platform service bridges of the headless driver. They never answer by themselves:
// every call is written to the driver's event log (kind "ads", "games" or "fb", with `call`
// and its arguments), and an answer comes only when a test delivers one through the
// driver's `bridge` command (BridgeHub). Ads events go to the network's listener; a games
// or Facebook answer goes to the oldest call of that service still waiting for one.
// `isLoaded` answers what the test arranged (false until then), and the Facebook access
// token is the one the hub holds: a successful login adds the permissions it asked for.
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "engine/services/ads_bridge.hpp"
#include "engine/services/fb_bridge.hpp"
#include "engine/services/games_bridge.hpp"

namespace zen {

class DriverAdsBridge : public eng::AdsBridge {
public:
    /// Registers the hub's "ads" handler.
    DriverAdsBridge();

    void init(const std::string& network, const std::string& appId, eng::AdListener listener) override;
    void load(const std::string& type, const std::string& unitId) override;
    bool isLoaded(const std::string& type) override;
    void show(const eng::AdShowRequest& request) override;
    void hide() override;

private:
    eng::AdListener listener_;
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

class DriverGamesBridge : public eng::GamesBridge {
public:
    /// Registers the hub's "games" handler.
    DriverGamesBridge();

    void init(const std::string& provider, eng::GamesListener listener) override;
    void login(bool userInitiated, eng::GamesListener listener) override;
    void submit(const std::string& category, int64_t value) override;
    void show(const std::string& scope) override;

    size_t waiting() const { return waiting_.size(); }

private:
    std::deque<eng::GamesListener> waiting_;
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

class DriverFbBridge : public eng::FbBridge {
public:
    /// Registers the hub's "fb" handler.
    DriverFbBridge();

    void setListener(eng::FbListener listener) override { listener_ = std::move(listener); }
    std::optional<eng::FbAccessToken> accessToken() const override;
    void login(const std::vector<std::string>& permissions) override;
    void dialog(const std::string& action, const eng::TablePtr& params) override;

    size_t waiting() const { return waiting_.size(); }

private:
    struct Call {
        bool login = false;
        std::vector<std::string> permissions;  // asked for by a login
    };
    eng::FbListener listener_;
    std::deque<Call> waiting_;
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

}  // namespace zen
