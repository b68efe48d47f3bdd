// Where the headless driver meets the platform service bridges (ads, games, fb). In driver
// mode the bridges never answer by themselves: each registers a handler that takes an
// answer in the service's own event form and delivers it as its bridge would, and reads
// here the arrangements a test made (an ad loaded, the Facebook access token).
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace zen {

class BridgeHub {
public:
    /// Delivers one answer (a JSON object with the service's event fields); returns an
    /// error message when the answer cannot be delivered (nothing waits for one, a bad
    /// field), nothing when it was delivered.
    using Handler = std::function<std::optional<std::string>(const nlohmann::json& event)>;

    static BridgeHub& get();

    /// True for "ads", "games" and "fb".
    static bool isService(const std::string& service);

    /// Registers the service's handler (an empty function removes it); throws
    /// std::invalid_argument for an unknown service.
    void setHandler(const std::string& service, Handler handler);
    bool hasHandler(const std::string& service) const;
    /// Runs the service's handler: its error, or "no bridge for <service>" when none is
    /// registered, or "unknown service <service>".
    std::optional<std::string> deliver(const std::string& service, const nlohmann::json& event);

    /// Ads: what `isLoaded` answers (false at start; stays as set).
    bool adsLoaded() const { return adsLoaded_; }
    void setAdsLoaded(bool loaded) { adsLoaded_ = loaded; }

    /// Facebook: the access token's permissions, or none (no token, as at start).
    const std::optional<std::vector<std::string>>& fbToken() const { return fbToken_; }
    void setFbToken(std::optional<std::vector<std::string>> token) { fbToken_ = std::move(token); }
    /// A successful login: the token gains these permissions (created when absent).
    void addFbPermissions(const std::vector<std::string>& permissions);

private:
    std::map<std::string, Handler> handlers_;
    bool adsLoaded_ = false;
    std::optional<std::vector<std::string>> fbToken_;
};

}  // namespace zen
