#include "SceneTransition.hpp"

#include "GameGlobal.hpp"
#include "engine/core/log.hpp"
#include "engine/core/value.hpp"
#include "engine/system/context.hpp"
#include "engine/system/host.hpp"
#include "engine/system/runtime.hpp"
#include "init.hpp"
#include "libs/gui/PleaseWait.hpp"

namespace zen {

namespace {
struct Route {
    NavEvent event;
    const char* eventText;
    NavState state;
    const char* stateText;
    const char* screen;
    bool overlay;
};
constexpr Route kRoutes[] = {
    {NavEvent::Start, "event_start", NavState::Menu, "scene_menu", "SCENE_MENU", false},
    {NavEvent::Play, "event_play", NavState::Game, "scene_game", "SCENE_GAME", false},
    {NavEvent::Setting, "event_setting", NavState::Setting, "scene_setting", "SCENE_SETTING", false},
    {NavEvent::GameOver, "event_game_over", NavState::GameOver, "scene_gameover", "SCENE_GAMEOVER", false},
    {NavEvent::Pause, "event_pause", NavState::Pause, "scene_pause", "SCENE_PAUSE", true},
    {NavEvent::Highscore, "event_highscore", NavState::Highscore, "scene_highscore", "SCENE_HIGHSCORE", true},
    {NavEvent::Name, "event_name", NavState::Name, "scene_name", "SCENE_NAME", true},
    {NavEvent::Boards, "event_boards", NavState::Boards, "scene_boards", "SCENE_BOARDS", true},
};

// The run's navigation observer (the driver's log), kept in the engine context.
struct NavObserver {
    std::function<void(NavEvent)> fn;
};
// The wrapper struct gives the slot a type of its own, so it is not shared with another
// std::function kept in the context.
std::function<void(NavEvent)>& observer() { return eng::Context::current().slot<NavObserver>().fn; }

std::vector<SceneTransition::Machine::Rule> rules() {
    std::vector<SceneTransition::Machine::Rule> r;
    for (const auto& route : kRoutes) r.push_back({route.event, eng::anyState, route.state});
    return r;
}
}  // namespace

const char* toText(NavEvent event) {
    for (const Route& r : kRoutes)
        if (r.event == event) return r.eventText;
    return "";
}

const char* toText(NavState state) {
    for (const Route& r : kRoutes)
        if (r.state == state) return r.stateText;
    return "";
}

SceneTransition::SceneTransition(eng::ScreenManager& screens) : fsm(rules()), screens_(screens) {
    for (const auto& route : kRoutes) {
        const Route r = route;
        // The action runs on entry, so it also runs when the machine already stands in
        // the event's state (a second pause after a closed pause screen shows it again).
        fsm.onEnter(r.state, [this, r](const Machine::Transition& t) {
            // doEvent leaves absent parameters out of the arguments, so the list can be empty and
            // the screen then receives an absent value.
            eng::Value params = t.args.empty() ? eng::Value() : t.args.front();
            if (r.overlay)
                screens_.showOverlay(r.screen, params);
            else
                screens_.gotoScene(r.screen, params);
        });
    }
    // Must follow the loop: the entry action for Menu has to be registered for Start to show
    // SCENE_MENU. Firing it here also gives state() a current state to dereference.
    doEvent(NavEvent::Start);
}

SceneTransition::~SceneTransition() = default;

void SceneTransition::setObserver(std::function<void(NavEvent)> fn) { observer() = std::move(fn); }

void SceneTransition::doEvent(NavEvent event) { doEvent(event, eng::Value()); }

void SceneTransition::doEvent(NavEvent event, eng::Value params) {
    // Told before the machine moves, so the event is logged ahead of whatever the screen change
    // causes. The constructor's Start reaches only an observer set beforehand.
    if (observer()) observer()(event);
    std::vector<eng::Value> args;
    if (!params.isNil()) args.push_back(std::move(params));
    fsm.fire(event, std::move(args));
}

namespace {
// A navigation held back while pictures are still on their way (decoded or fetched after
// the menu shows, the board's atlas among them), kept in the engine context.
struct HeldNavigation {
    eng::Runtime::Id listener = 0;
};
constexpr double kHeldWaitMs = 30000;

bool picturesPending() {
    const eng::PlatformHost* host = App::get().host();
    return host && host->picturesPending();
}

// Shows the wait overlay until the pictures are there, then goes on to the screen asked
// for; the overlay closed first (its button, its own time limit) leaves the player where
// they are.
void holdUntilPictures(NavEvent event, const eng::Value& params) {
    HeldNavigation& held = eng::Context::current().slot<HeldNavigation>();
    if (held.listener) return;
    // A dropped line is tried again for a while: the overlay stays up to 30 s.
    if (hasPleaseWait()) pleaseWait().show(kHeldWaitMs);
    held.listener = eng::Runtime::get().onEnterFrame([event, params](double) {
        const bool waiting = hasPleaseWait() && pleaseWait().is_show;
        const bool pending = picturesPending();
        if (pending && waiting) return;
        HeldNavigation& h = eng::Context::current().slot<HeldNavigation>();
        eng::Runtime::get().remove(h.listener);
        h.listener = 0;
        if (pending) return;
        if (waiting) pleaseWait().hide();
        if (hasGlobal() && global().sceneManager) global().sceneManager->doEvent(event, params);
    });
}
}  // namespace

void GameGlobal::goTo(NavEvent event) { goTo(event, eng::Value()); }

void GameGlobal::goTo(NavEvent event, eng::Value params) {
    if (!sceneManager) {
        eng::log::error(std::string("navigation event ") + toText(event) + " before the navigator exists");
        return;
    }
    // The menu's buttons lead to screens of pictures the menu does not draw.
    const bool fromMenu = event == NavEvent::Play || event == NavEvent::Setting || event == NavEvent::Highscore;
    if (fromMenu && picturesPending()) return holdUntilPictures(event, params);
    sceneManager->doEvent(event, std::move(params));
}

}  // namespace zen
