// The Facebook bridge: one answer handler for the whole application, the current access
// token (only the permissions it grants: the token text itself never leaves the bridge),
// login asking for permissions, and dialogs such as the feed dialog. Answers arrive as
// events on the frame thread. Implementations: the driver's (answers only when a test says
// so) and the window simulator (SimulatedFacebook, labelled as a simulator on screen).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/value_fwd.hpp"

namespace eng {

struct FbEvent {
    std::string type;   // "session" or "dialog"
    std::string phase;  // session: "login", "loginFailed", "loginCancelled", "logout"
    bool isError = false;
    std::string response;
};

using FbListener = std::function<void(const FbEvent&)>;

struct FbAccessToken {
    std::vector<std::string> permissions;
    bool grants(const std::string& permission) const;
    /// Adds the permissions it does not grant yet.
    void grant(const std::vector<std::string>& asked);
};

class FbBridge {
public:
    virtual ~FbBridge() = default;

    /// Installs the answer handler (replacing an older one).
    virtual void setListener(FbListener listener) = 0;
    /// The current access token, if any.
    virtual std::optional<FbAccessToken> accessToken() const = 0;
    /// Asks the player to log in granting these permissions; answers with a "session" event.
    virtual void login(const std::vector<std::string>& permissions) = 0;
    /// Shows a dialog ("feed" for a post) with its parameters; answers with a "dialog" event.
    virtual void dialog(const std::string& action, const TablePtr& params) = 0;
};

using FbBridgePtr = std::shared_ptr<FbBridge>;

}  // namespace eng
