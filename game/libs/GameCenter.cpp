/*
 * Runs an action that needs a logged-in player at once, or hands it to login as a continuation
 * that travels with the bridge's answers until one reports success. On iOS a single init answer
 * settles the login; otherwise a successful init is followed by a login request carrying the same
 * continuation. An answer that reports no login does not run the continuation.
 */
#include "libs/GameCenter.hpp"

#include <stdexcept>

#include "engine/core/log.hpp"
#include "engine/system/platform.hpp"
#include "engine/core/value.hpp"

namespace zen {

GameCenter::GameCenter(eng::GamesBridgePtr bridge, bool ios, const GameSetting& setting)
    : game_setting(setting), bridge_(std::move(bridge)), ios_(ios) {
    if (!bridge_) throw std::invalid_argument("GameCenter needs a games service bridge");
}

eng::GamesListener GameCenter::listenerFor(Continuation f) {
    // The bridge may answer after this object is gone. The token expires together with life_, and
    // a late answer is then ignored instead of reaching a destroyed object.
    std::weak_ptr<int> alive = life_;
    return [this, alive, f = std::move(f)](const eng::GamesEvent& e) {
        if (!alive.expired()) gamesServiceListener(e, f);
    };
}

void GameCenter::login(Continuation f) {
    if (ios_) {
        bridge_->init("gamecenter", listenerFor(std::move(f)));
    } else if (!hasInitialized) {
        // hasInitialized is set by a successful init answer, so a login asked for after a failed
        // init begins with init again.
        bridge_->init("google", listenerFor(std::move(f)));
    } else {
        bridge_->login(true, listenerFor(std::move(f)));
    }
}

void GameCenter::gamesServiceListener(const eng::GamesEvent& e, const Continuation& f) {
    if (ios_) {
        if (e.data) {
            isLoggedIn = true;
            ios_user_cancel = false;
            if (f) f();
        } else if (e.type == "init") {
            ios_user_cancel = true;
        }
        return;
    }
    if (e.isError) return;
    if (e.type == "init") {
        hasInitialized = true;
        // The continuation has to wait for the login answer: run here, it would act before
        // isLoggedIn is set.
        bridge_->login(true, listenerFor(f));
    } else if (e.type == "login") {
        isLoggedIn = true;
        if (f) f();
    }
}

void GameCenter::showLeaderboard() {
    // The alert does not end the call: a login is still tried below, and a success clears the
    // flag.
    if (ios_user_cancel) eng::Platform::get().showAlert(kAlertTitle, kAlertMessage, {kAlertButton});
    // The continuation waits inside the bridge: it must not own the bridge.
    auto show = [weak = std::weak_ptr<eng::GamesBridge>(bridge_)] {
        if (auto bridge = weak.lock()) bridge->show(kScope);
    };
    if (isLoggedIn) show();
    else login(show);
}

void GameCenter::setHighScoreByCategory(int64_t value, const std::string& key) {
    const eng::Value id = game_setting.getLeaderBoardId(key);
    // Checked ahead of the login, so a key without a leaderboard does not ask the player to log in
    // for nothing.
    if (!id.isString() || id.asString().empty()) {
        eng::log::warn("no leaderboard configured for " + key + "; nothing submitted");
        return;
    }
    // Category and value are copied into the continuation, so a login that ends later still
    // submits the score of this call.
    auto submit = [weak = std::weak_ptr<eng::GamesBridge>(bridge_), category = id.asString(), value] {
        if (auto bridge = weak.lock()) bridge->submit(category, value);
    };
    if (isLoggedIn) submit();
    else login(submit);
}

}  // namespace zen
