// The screen navigator: a state machine whose states are the screens and whose events
// are the navigation requests. Every event may be fired from any state; "go to" replaces
// the shown screen at once, NavEvent::Pause lays the pause screen over the current one.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/core/fsm.hpp"
#include "engine/core/value_fwd.hpp"
#include "engine/scene/screen_manager.hpp"

namespace zen {

/// The navigation requests and the navigator's states. The headless driver shows both by
/// their texts (`event_play` in its event log, `scene_game` as the navigator's state).
enum class NavEvent { Start, Play, Setting, GameOver, Pause, Highscore, Name, Boards };
enum class NavState { Menu, Game, Setting, GameOver, Pause, Highscore, Name, Boards };
const char* toText(NavEvent event);
const char* toText(NavState state);

class SceneTransition {
public:
    using Machine = eng::StateMachine<NavState, NavEvent>;

    /// Builds the machine and enters NavState::Menu through NavEvent::Start at once.
    explicit SceneTransition(eng::ScreenManager& screens);
    ~SceneTransition();

    /// Fires a navigation event; the first extra argument goes to the target screen as
    /// its parameters.
    void doEvent(NavEvent event);
    void doEvent(NavEvent event, eng::Value params);
    /// Set from construction on.
    NavState state() const { return *fsm.current(); }

    Machine fsm;

    /// Sees every navigation event fired (the driver's event log).
    static void setObserver(std::function<void(NavEvent event)> fn);

private:
    eng::ScreenManager& screens_;
};

}  // namespace zen
