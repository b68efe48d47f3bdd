/*
 * Serves Facebook requests one at a time: a request becomes current, the bridge is asked, and the
 * bridge's event or a login timeout completes it, which runs its callback and starts the next one
 * in the queue. A dialog that finds no access token, or one lacking a permission, is held back
 * behind a login request, whose callback puts the dialog back at the head of the queue. A failed
 * login or a logout also fails the requests waiting in the queue, whereas a timeout fails just the
 * request that needed the login.
 */
#include "libs/FB.hpp"
#include "engine/system/context.hpp"

#include <algorithm>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "Setting.hpp"
#include "engine/core/json_value.hpp"
#include "engine/core/log.hpp"
#include "libs/extend/TimerLib.hpp"

namespace zen {

// One entry of the queue. A login uses the permissions, the callback and the timer; action, params
// and processResponse are read for dialogs. The two flags live here because a dialog can pass
// through dispatch several times.
struct FB::Request {
    enum class Type { Login, Dialog };
    Type type = Type::Dialog;
    std::vector<std::string> permissions;
    FbCallback callback;
    std::string action;
    eng::TablePtr params;
    std::function<void(FbOutcome&)> processResponse;
    bool queuePush = false;
    bool requestedPermissions = false;
    PausableTimerPtr timeoutTimer;

    const char* expects() const { return type == Type::Login ? "session" : "dialog"; }
};

namespace {

std::shared_ptr<FB>& sharedSlot() { return eng::Context::current().slot<std::shared_ptr<FB>>(); }

bool grantsAll(const eng::FbAccessToken& token, const std::vector<std::string>& permissions) {
    return std::all_of(permissions.begin(), permissions.end(),
                       [&](const std::string& p) { return token.grants(p); });
}

FbOutcome failed(FbOutcome o) {
    o.isError = true;
    return o;
}

}  // namespace

const std::vector<std::string>& FB::basicPermissions() {
    static const std::vector<std::string> basic{"public_profile"};
    return basic;
}

const std::vector<std::string>& FB::postToWallPermissions() { return basicPermissions(); }

FB::FB(eng::FbBridgePtr bridge, std::shared_ptr<Setting> setting)
    : bridge_(std::move(bridge)), setting_(std::move(setting)) {
    if (!bridge_) throw std::invalid_argument("FB needs a Facebook bridge");
    // The bridge may outlive this object. life_ is declared last, so it is destroyed first and the
    // listener is already mute while the other members go.
    std::weak_ptr<int> alive = life_;
    bridge_->setListener([this, alive](const eng::FbEvent& e) {
        if (!alive.expired()) handleEvent(e);
    });
}

FB::~FB() {
    if (current_) TimerLib::cancel(current_->timeoutTimer);
}

std::shared_ptr<FB> FB::shared() { return sharedSlot(); }
void FB::setShared(std::shared_ptr<FB> fb) { sharedSlot() = std::move(fb); }

void FB::call(const FbCallback& cb, const FbOutcome& outcome) {
    if (!cb) return;
    // A failing callback must not stop the queue.
    try {
        cb(outcome);
    } catch (const std::exception& e) {
        eng::log::error(std::string("Facebook request callback failed: ") + e.what());
    } catch (...) {
        eng::log::error("Facebook request callback failed");
    }
}

void FB::postToWall(const eng::TablePtr& post, FbCallback callback) {
    for (const char* field : {"name", "caption", "description"}) {
        if (!post || !post->get(field).isString()) {
            const std::string why = std::string("a Facebook post needs a text '") + field + "'";
            eng::log::warn(why);
            call(callback, {.isError = true, .type = "dialog", .phase = "", .response = why});
            return;
        }
    }
    auto r = std::make_shared<Request>();
    r->type = Request::Type::Dialog;
    r->permissions = postToWallPermissions();
    r->callback = std::move(callback);
    r->action = "feed";
    r->params = post;
    r->processResponse = &FB::interpretPostResponse;
    submit(r);
}

void FB::interpretPostResponse(FbOutcome& o) {
    if (o.isError) return;
    const std::string text = o.response.asString("");
    // A success address with an empty or (null) post id counts as a cancel, although the event
    // carried no error.
    if (text.find("was cancelled by user") != std::string::npos || text == "fbconnect://success?PostID=(null)" ||
        text == "fbconnect://success?PostID=") {
        o.isError = true;
        o.response = kCancelledResponse;
        return;
    }
    if (!o.response.isString()) return;
    // The false argument turns parse exceptions off: plain text such as "done" stays text, while
    // {"id":"7"} is replaced by its decoded value.
    const nlohmann::json decoded = nlohmann::json::parse(text, nullptr, false);
    if (decoded.is_discarded()) return;
    try {
        o.response = eng::fromJson(decoded);
    } catch (const eng::JsonValueError&) {
        // Too deep to decode: keep the text.
    }
}

void FB::submit(const RequestPtr& r) {
    TimerLib::cancel(r->timeoutTimer);
    r->timeoutTimer.reset();
    if (current_) {
        if (r->queuePush) queue_.push_front(r);
        else queue_.push_back(r);
        return;
    }
    dispatch(r);
}

FB::RequestPtr FB::loginFor(const RequestPtr& r, const std::vector<std::string>& permissions) {
    auto login = std::make_shared<Request>();
    login->type = Request::Type::Login;
    login->permissions = permissions;
    std::weak_ptr<int> alive = life_;
    // Runs inside complete, while the login is still current, so submit queues r instead of
    // dispatching it. queuePush puts it ahead of the requests already waiting, and complete then
    // takes it next.
    login->callback = [this, alive, r](const FbOutcome& o) {
        if (alive.expired()) return;
        if (o.isError || (o.type == "session" && o.phase != "login")) {
            call(r->callback, failed(o));
            return;
        }
        r->queuePush = true;
        submit(r);
    };
    return login;
}

// Needs current_ to be empty: submit checks this and complete clears it first. Without a token a
// dialog goes through a basic login and comes back here; if the token then lacks a permission, one
// more login follows.
void FB::dispatch(const RequestPtr& r) {
    if (r->type == Request::Type::Login) {
        // The current request and its timer are set before the bridge is asked, so an answer given
        // within login() already finds them.
        current_ = r;
        std::weak_ptr<int> alive = life_;
        std::weak_ptr<Request> weak = r;
        r->timeoutTimer = TimerLib::schedule(kLoginTimeoutMs, [this, alive, weak](const eng::TimerEvent&) {
            if (alive.expired()) return;
            auto req = weak.lock();
            if (!req || current_ != req) return;
            eng::log::warn("Facebook login got no answer in time");
            complete({.isError = true, .type = "session", .phase = "", .response = kTimeoutResponse});
        });
        bridge_->login(r->permissions);
        return;
    }
    if (const auto token = bridge_->accessToken()) {
        // After its permission login a dialog is sent whatever was granted; without the flag, a
        // refused permission would lead to login after login.
        if (grantsAll(*token, r->permissions) || r->requestedPermissions) {
            current_ = r;
            bridge_->dialog(r->action, r->params);
            return;
        }
        r->requestedPermissions = true;
        submit(loginFor(r, r->permissions));
        return;
    }
    dispatch(loginFor(r, basicPermissions()));
}

void FB::handleEvent(const eng::FbEvent& e) {
    if (!current_ || e.type != current_->expects()) {
        eng::log::debug("Facebook answer of type " + e.type + " ignored: no request waits for it");
        return;
    }
    FbOutcome o{.isError = e.isError, .type = e.type, .phase = e.phase, .response = e.response};
    if (e.type == "session") {
        if (e.phase == "login" && !e.isError && setting_) setting_->set(kDidLoginKey, "1");
        if (e.phase == "loginFailed" || e.phase == "loginCancelled") o.isError = true;
        if (e.phase == "loginFailed" || e.phase == "loginCancelled" || e.phase == "logout") {
            // The queue is emptied before the callbacks run, so a request posted by one of them
            // lands in the fresh queue and is not failed along with the old ones.
            std::deque<RequestPtr> waiting;
            waiting.swap(queue_);
            for (const auto& r : waiting) call(r->callback, failed(o));
        }
    } else if (!o.isError && current_->processResponse) {
        current_->processResponse(o);
    }
    complete(o);
}

void FB::complete(const FbOutcome& outcome) {
    RequestPtr r = current_;
    TimerLib::cancel(r->timeoutTimer);
    r->timeoutTimer.reset();
    // current_ is still set during the callback, so a request made there is queued behind those
    // already waiting rather than started in between.
    call(r->callback, outcome);
    current_.reset();
    if (!queue_.empty()) {
        RequestPtr next = queue_.front();
        queue_.pop_front();
        dispatch(next);
    }
}

}  // namespace zen
