// Every call is reported with the driver protocol's field names. A service listener that
// fails is the game's uncaught error (eng::protectedCall), not a failure to deliver.
#include "libs/bridges/DriverBridges.hpp"

#include <functional>
#include <optional>

#include "driver/BridgeHub.hpp"
#include "driver/DriverEvents.hpp"
#include "engine/core/error.hpp"
#include "engine/core/json_value.hpp"
#include "engine/core/log.hpp"
#include "engine/core/value.hpp"

namespace zen {

namespace {

using Json = nlohmann::json;
using Error = std::optional<std::string>;

/// Reads an optional field of the answer: absent (or null) leaves `out` as it is.
Error readBool(const Json& ev, const char* key, bool& out) {
    // A wrong type returns the error text and leaves `out` untouched; nullopt means success.
    auto it = ev.find(key);
    if (it == ev.end() || it->is_null()) return std::nullopt;
    if (!it->is_boolean()) return std::string("field '") + key + "' must be true or false";
    out = it->get<bool>();
    return std::nullopt;
}

Error readText(const Json& ev, const char* key, std::string& out) {
    auto it = ev.find(key);
    if (it == ev.end() || it->is_null()) return std::nullopt;
    if (!it->is_string()) return std::string("field '") + key + "' must be a text";
    out = it->get<std::string>();
    return std::nullopt;
}

/// The answer's `type`, which must be one of the two the service sends.
Error readType(const Json& ev, const char* a, const char* b, std::string& out) {
    // An absent type leaves the event's default in `out`, which then has to pass the same check.
    if (auto e = readText(ev, "type", out)) return e;
    if (out != a && out != b) return std::string("field 'type' must be \"") + a + "\" or \"" + b + "\"";
    return std::nullopt;
}

Error checkObject(const Json& ev) {
    if (!ev.is_object()) return std::string("the answer must be a JSON object");
    return std::nullopt;
}

/// Registers a hub handler that stops answering once its bridge is gone.
void registerHandler(const char* service, const std::shared_ptr<int>& life,
                     const std::function<Error(const Json&)>& handler) {
    // The handlers capture a raw `this`, so the bridge's life_ token is watched: it expires with
    // the bridge, and the test below must come before the handler runs. `service` is kept as a
    // bare pointer, so callers must pass a string that outlives the registration, as the literals
    // here do.
    std::weak_ptr<int> alive = life;
    BridgeHub::get().setHandler(service, [alive, handler, service](const Json& ev) -> Error {
        if (alive.expired()) return std::string("the ") + service + " bridge is gone";
        if (auto e = checkObject(ev)) return e;
        return handler(ev);
    });
}

}  // namespace

// ---- ads ----

DriverAdsBridge::DriverAdsBridge() {
    registerHandler("ads", life_, [this](const Json& ev) -> Error {
        eng::AdEvent e;
        if (auto err = readBool(ev, "isError", e.isError)) return err;
        if (auto err = readText(ev, "phase", e.phase)) return err;
        if (auto err = readText(ev, "type", e.type)) return err;
        // The fields are read first, so a malformed event is refused for its form even before
        // init.
        if (!listener_) return std::string("the ad network has not been initialised");
        // Copied because the listener may call init, which replaces listener_ while the old one is
        // still running.
        eng::AdListener l = listener_;
        eng::protectedCall([&] { l(e); }, "ad network listener");
        return std::nullopt;
    });
}

void DriverAdsBridge::init(const std::string& network, const std::string& appId, eng::AdListener listener) {
    listener_ = std::move(listener);
    DriverEvents::push("ads", {{"call", "init"}, {"network", network}, {"appId", appId}});
}

void DriverAdsBridge::load(const std::string& type, const std::string& unitId) {
    DriverEvents::push("ads", {{"call", "load"}, {"type", type}, {"unitId", unitId}});
}

bool DriverAdsBridge::isLoaded(const std::string& type) {
    DriverEvents::push("ads", {{"call", "isLoaded"}, {"type", type}});
    // The hub holds one answer for all ad types; `type` only reaches the event log.
    return BridgeHub::get().adsLoaded();
}

void DriverAdsBridge::show(const eng::AdShowRequest& request) {
    Json r = {{"call", "show"}, {"type", request.type}, {"unitId", request.unitId}};
    if (request.type == "banner") {
        r["x"] = request.x;
        r["y"] = request.y;
    }
    DriverEvents::push("ads", r);
}

void DriverAdsBridge::hide() { DriverEvents::push("ads", {{"call", "hide"}}); }

// ---- games ----

DriverGamesBridge::DriverGamesBridge() {
    registerHandler("games", life_, [this](const Json& ev) -> Error {
        eng::GamesEvent e;
        if (auto err = readType(ev, "init", "login", e.type)) return err;
        if (auto err = readBool(ev, "data", e.data)) return err;
        if (auto err = readBool(ev, "isError", e.isError)) return err;
        // Every check comes before the pop, so a refused answer leaves the oldest call waiting and
        // a corrected one can still reach it. Calls and answers are paired by order alone.
        if (waiting_.empty()) return std::string("no games call waits for an answer");
        // Taken off the queue before it runs, so a login made inside the listener lines up behind
        // the calls still waiting.
        eng::GamesListener l = std::move(waiting_.front());
        waiting_.pop_front();
        if (l) eng::protectedCall([&] { l(e); }, "games service listener");
        return std::nullopt;
    });
}

void DriverGamesBridge::init(const std::string& provider, eng::GamesListener listener) {
    // An empty listener is queued too: the call still uses up one answer, for which the handler
    // then calls nothing.
    waiting_.push_back(std::move(listener));
    DriverEvents::push("games", {{"call", "init"}, {"provider", provider}});
}

void DriverGamesBridge::login(bool userInitiated, eng::GamesListener listener) {
    waiting_.push_back(std::move(listener));
    DriverEvents::push("games", {{"call", "login"}, {"userInitiated", userInitiated}});
}

void DriverGamesBridge::submit(const std::string& category, int64_t value) {
    DriverEvents::push("games", {{"call", "submit"}, {"category", category}, {"value", value}});
}

void DriverGamesBridge::show(const std::string& scope) {
    DriverEvents::push("games", {{"call", "show"}, {"scope", scope}});
}

// ---- facebook ----

DriverFbBridge::DriverFbBridge() {
    registerHandler("fb", life_, [this](const Json& ev) -> Error {
        eng::FbEvent e;
        if (auto err = readType(ev, "session", "dialog", e.type)) return err;
        if (auto err = readText(ev, "phase", e.phase)) return err;
        if (auto err = readBool(ev, "isError", e.isError)) return err;
        if (auto err = readText(ev, "response", e.response)) return err;
        if (waiting_.empty()) return std::string("no fb call waits for an answer");
        if (!listener_) return std::string("no Facebook answer handler is installed");
        // Login and dialog calls share one queue, so the entry itself has to say which of the two
        // is being answered.
        const Call call = std::move(waiting_.front());
        waiting_.pop_front();
        // Permissions are granted only when a login call gets a session event in phase "login"
        // without an error; a dialog call answered that way adds none. This comes before the
        // listener, which therefore runs with the hub already updated.
        if (call.login && e.type == "session" && e.phase == "login" && !e.isError)
            BridgeHub::get().addFbPermissions(call.permissions);
        eng::FbListener l = listener_;
        eng::protectedCall([&] { l(e); }, "Facebook listener");
        return std::nullopt;
    });
}

std::optional<eng::FbAccessToken> DriverFbBridge::accessToken() const {
    // Read from the hub at each call, so permissions added by a login show up the next time the
    // token is asked for.
    const auto& token = BridgeHub::get().fbToken();
    if (!token) return std::nullopt;
    return eng::FbAccessToken{*token};
}

void DriverFbBridge::login(const std::vector<std::string>& permissions) {
    // The permissions wait with the call, because the answer does not carry them.
    waiting_.push_back({true, permissions});
    DriverEvents::push("fb", {{"call", "login"}, {"permissions", permissions}});
}

void DriverFbBridge::dialog(const std::string& action, const eng::TablePtr& params) {
    waiting_.push_back({false, {}});
    Json r = {{"call", "dialog"}, {"action", action}};
    try {
        r["params"] = params ? eng::toJson(eng::Value(params)) : Json(nullptr);
    } catch (const eng::JsonValueError& e) {
        // The call is already queued for an answer, so it must still be logged; it then looks like
        // a call made without parameters.
        eng::log::warn(std::string("Facebook dialog parameters have no JSON form: ") + e.what());
        r["params"] = nullptr;
    }
    DriverEvents::push("fb", r);
}

}  // namespace zen
