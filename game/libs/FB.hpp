// The Facebook request manager: one state for the whole application. Every Facebook
// operation is a request served one at a time through a queue; the player is logged in on
// demand with the permissions an operation needs (at most one extra login per request); a
// login that gets no answer within 10000 ms fails; the bridge's answers are interpreted
// here. After every successful login "FBDidLogin" = "1" is stored.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/value.hpp"
#include "engine/services/fb_bridge.hpp"
#include "libs/extend/PausableTimerLib.hpp"

namespace zen {

class Setting;

/// The outcome of a request, as its callback receives it.
struct FbOutcome {
    bool isError = false;
    std::string type;      // "session" or "dialog"
    std::string phase;     // of a "session" answer
    eng::Value response;   // the answer's text, or its decoded JSON
};

using FbCallback = std::function<void(const FbOutcome&)>;

class FB {
public:
    static constexpr double kLoginTimeoutMs = 10000;
    static constexpr const char* kDidLoginKey = "FBDidLogin";
    static constexpr const char* kCancelledResponse = "User cancelled";
    static constexpr const char* kTimeoutResponse = "Facebook login timed out";

    /// The basic set, and what posting to the wall needs (the basic set alone).
    static const std::vector<std::string>& basicPermissions();
    static const std::vector<std::string>& postToWallPermissions();

    /// Installs the answer handler on `bridge`; `setting` receives "FBDidLogin" (may be
    /// null: nothing is stored).
    FB(eng::FbBridgePtr bridge, std::shared_ptr<Setting> setting);
    ~FB();
    FB(const FB&) = delete;
    FB& operator=(const FB&) = delete;

    /// The application's manager, or null before setShared.
    static std::shared_ptr<FB> shared();
    static void setShared(std::shared_ptr<FB> fb);

    /// Queues the feed dialog with `post` (`name`, `caption` and `description` must be
    /// texts; otherwise the callback gets an error at once).
    void postToWall(const eng::TablePtr& post, FbCallback callback);

    /// The answer interpreter of a post: cancelled dialogs become errors ("User
    /// cancelled"); other answers succeed, decoded as JSON where they are JSON.
    static void interpretPostResponse(FbOutcome& outcome);

    /// The answer handler (installed on the bridge).
    void handleEvent(const eng::FbEvent& event);

    bool busy() const { return current_ != nullptr; }
    size_t waitingCount() const { return queue_.size(); }

private:
    struct Request;
    using RequestPtr = std::shared_ptr<Request>;

    void submit(const RequestPtr& r);
    void dispatch(const RequestPtr& r);
    void complete(const FbOutcome& outcome);
    RequestPtr loginFor(const RequestPtr& r, const std::vector<std::string>& permissions);
    static void call(const FbCallback& cb, const FbOutcome& outcome);

    eng::FbBridgePtr bridge_;
    std::shared_ptr<Setting> setting_;
    RequestPtr current_;
    std::deque<RequestPtr> queue_;
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

}  // namespace zen
