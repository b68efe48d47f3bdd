#include "SceneTransition.hpp"

#include "GameGlobal.hpp"
#include "engine/core/log.hpp"

namespace zen {

namespace {
struct Route {
    const char* event;
    const char* state;
    const char* screen;
    bool overlay;
};
constexpr Route kRoutes[] = {
    {"event_start", "scene_menu", "SCENE_MENU", false},
    {"event_play", "scene_game", "SCENE_GAME", false},
    {"event_setting", "scene_setting", "SCENE_SETTING", false},
    {"event_game_over", "scene_gameover", "SCENE_GAMEOVER", false},
    {"event_pause", "scene_pause", "SCENE_PAUSE", true},
    {"event_highscore", "scene_highscore", "SCENE_HIGHSCORE", true},
};

std::function<void(const std::string&)>& observer() {
    static std::function<void(const std::string&)> fn;
    return fn;
}

std::vector<eng::TransitionRule> rules() {
    std::vector<eng::TransitionRule> r;
    for (const auto& route : kRoutes) r.push_back({route.event, {eng::StateMachine::kAny}, route.state});
    return r;
}
}  // namespace

SceneTransition::SceneTransition(eng::ScreenManager& screens) : fsm(rules()), screens_(screens) {
    for (const auto& route : kRoutes) {
        const Route r = route;
        // The action runs on entry, so it also runs when the machine already stands in
        // the event's state (a second pause after a closed pause screen shows it again).
        fsm.onEnter(r.state, [this, r](const eng::Transition& t) {
            eng::Value params = t.args.empty() ? eng::Value() : t.args.front();
            if (r.overlay)
                screens_.showOverlay(r.screen, params);
            else
                screens_.gotoScene(r.screen, params);
        });
    }
    doEvent("event_start");
}

void SceneTransition::setObserver(std::function<void(const std::string&)> fn) { observer() = std::move(fn); }

void SceneTransition::doEvent(const std::string& event, eng::Value params) {
    if (observer()) observer()(event);
    std::vector<eng::Value> args;
    if (!params.isNil()) args.push_back(std::move(params));
    if (fsm.fire(event, std::move(args)) == eng::StateMachine::Fired::Ignored)
        eng::log::warn("SceneTransition :: unknown navigation event " + event);
}

void GameGlobal::goTo(const std::string& event, eng::Value params) {
    if (!sceneManager) {
        eng::log::error("navigation event " + event + " before the navigator exists");
        return;
    }
    sceneManager->doEvent(event, std::move(params));
}

}  // namespace zen
