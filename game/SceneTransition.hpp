// The screen navigator: a state machine whose states are the screens and whose events
// are the navigation requests. Every event may be fired from any state; "go to" replaces
// the shown screen at once, `event_pause` lays the pause screen over the current one.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/core/fsm.hpp"
#include "engine/core/value.hpp"
#include "engine/scene/screen_manager.hpp"

namespace zen {

class SceneTransition {
public:
    /// Builds the machine and enters `scene_menu` through `event_start` at once.
    explicit SceneTransition(eng::ScreenManager& screens);

    /// Fires a navigation event; the first extra argument goes to the target screen as
    /// its parameters. An unknown event changes nothing and is logged.
    void doEvent(const std::string& event, eng::Value params = {});
    const std::string& state() const { return fsm.current(); }

    eng::StateMachine fsm;

    /// Sees every navigation event fired (the driver's event log).
    static void setObserver(std::function<void(const std::string& event)> fn);

private:
    eng::ScreenManager& screens_;
};

}  // namespace zen
