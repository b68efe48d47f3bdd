/*
 * Runs the start and end step lists through eng::StepChain, calling each step as a virtual method
 * so that a game's override takes its place. One run number, raised by both startGame and
 * gameOver, decides whether a start step or a delayed start callback may still act. The default
 * addListeners and removeListeners steps switch the frame and system listeners on and off, and the
 * frame listener feeds updateGame. An override of a step must call next, or its chain stops there.
 */
#include "libs/GameV2.hpp"

#include <algorithm>

#include "engine/core/value.hpp"


namespace zen {

GameV2::GameV2(eng::TablePtr params) : GameObject(std::move(params)) {}

// Both listeners capture this, so they must be gone before the object is. After an ended game the
// ids are already 0 and nothing is removed twice.
GameV2::~GameV2() { removeBaseListeners(); }

namespace {
// A step's name in the chain with the method behind it. Calling a virtual method through such a
// pointer still picks the override of the actual object.
struct NamedStep {
    const char* name;
    void (GameV2::*fn)(const GameV2::Next&, const GameV2::Params&);
};
}  // namespace

void GameV2::startGame(Params params) {
    timers.stopTimer(eng::Key(kStartWaitTimer));
    // Raised before the chain is built, which makes every earlier start stale. If run 1 is waiting
    // when a second start makes startRun_ 2, the next step of run 1 compares 1 with 2 and does
    // nothing.
    const uint64_t run = ++startRun_;
    static const NamedStep steps[] = {
        {"AnimateHUDOnStartGame", &GameV2::AnimateHUDOnStartGame},
        {"resetVars", &GameV2::resetVars},
        {"resetGUI", &GameV2::resetGUI},
        {"buildGame", &GameV2::buildGame},
        {"addListeners", &GameV2::addListeners},
        {"animateStartGame", &GameV2::animateStartGame},
        {"activeGame", &GameV2::activeGame},
    };
    eng::StepChain chain;
    for (const NamedStep& s : steps) {
        // A step of a start that a later start or an end has replaced does nothing.
        chain.add(s.name, [this, run, fn = s.fn](const Next& next, const Params& p) {
            // A stale step does not call next either, and that is what ends the old chain.
            if (run == startRun_) (this->*fn)(next, p);
        });
    }
    chain.run(std::move(params));
}

void GameV2::gameOver(Params params) {
    timers.stopTimer(eng::Key(kStartWaitTimer));
    // Makes the steps left in a start chain stale. The end steps below carry no run number and are
    // not checked against it.
    ++startRun_;
    if (!params) params = eng::Table::make();
    // An exit_type given by the caller is kept. Otherwise the default is written into the caller's
    // own table, where every end step can read it.
    if (params->get("exit_type").isNil()) params->set("exit_type", kGameOver);
    // The end chain runs within the event that ends the game.
    static const NamedStep steps[] = {
        {"onGameOver", &GameV2::onGameOver},
        {"animateGameOver", &GameV2::animateGameOver},
        {"deactiveGame", &GameV2::deactiveGame},
        {"cleanGame", &GameV2::cleanGame},
        {"deactiveGame", &GameV2::deactiveGame},
        {"removeListeners", &GameV2::removeListeners},
        {"AnimateHUDOnGameOver", &GameV2::AnimateHUDOnGameOver},
        {"exitGame", &GameV2::exitGame},
    };
    eng::StepChain chain;
    for (const NamedStep& s : steps)
        chain.add(s.name, [this, fn = s.fn](const Next& next, const Params& p) { (this->*fn)(next, p); });
    chain.run(std::move(params));
}

void GameV2::waitInStartChain(double delayMs, std::function<void()> fn) {
    // A second guard beside stopping the timer: a callback that still fires after a new start or
    // an end finds another number and leaves fn alone.
    const uint64_t run = startRun_;
    timers.startTimer(eng::Key(kStartWaitTimer), delayMs, [this, run, fn = std::move(fn)](const auto&) {
        if (run == startRun_) fn();
    });
}

void GameV2::AnimateHUDOnStartGame(const Next& next, const Params&) { next(); }
void GameV2::resetVars(const Next& next, const Params&) { next(); }
void GameV2::resetGUI(const Next& next, const Params&) { next(); }
void GameV2::buildGame(const Next& next, const Params&) { next(); }
void GameV2::addListeners(const Next& next, const Params&) {
    addBaseListeners();
    next();
}
void GameV2::animateStartGame(const Next& next, const Params&) { next(); }
void GameV2::activeGame(const Next& next, const Params&) { next(); }
void GameV2::onGameOver(const Next& next, const Params&) { next(); }
void GameV2::animateGameOver(const Next& next, const Params&) { next(); }
void GameV2::deactiveGame(const Next& next, const Params&) { next(); }
void GameV2::cleanGame(const Next& next, const Params&) { next(); }
void GameV2::removeListeners(const Next& next, const Params&) {
    removeBaseListeners();
    next();
}
void GameV2::AnimateHUDOnGameOver(const Next& next, const Params&) { next(); }
void GameV2::exitGame(const Next& next, const Params&) { next(); }

void GameV2::addBaseListeners() {
    eng::Runtime& rt = eng::Runtime::get();
    // An id of 0 means not listening, so each listener is registered at most once until
    // removeBaseListeners resets the ids.
    if (is_enter_frame_enable && !frameListener_) {
        // Without this the first frame would be measured from the last frame of an earlier game.
        lastFrameMs_ = rt.now();
        frameListener_ = rt.onEnterFrame([this](double nowMs) { onFrame(nowMs); }, [this] { return frameWorkPending(); });
    }
    if (!systemListener_) {
        systemListener_ = rt.onSystem([this](const eng::SystemEvent& ev) {
            if (ev.type == "applicationSuspend" || ev.type == "applicationResume" || ev.type == "applicationExit")
                onApplicationEvent(ev.type);
        });
    }
}

void GameV2::removeBaseListeners() {
    eng::Runtime& rt = eng::Runtime::get();
    if (frameListener_) rt.remove(frameListener_);
    if (systemListener_) rt.remove(systemListener_);
    // Back to 0 so that listening() turns false and the next addBaseListeners registers again.
    frameListener_ = systemListener_ = 0;
}

void GameV2::onFrame(double nowMs) {
    // Frames at 1000, 1016 and 3016 ms give 16 and then 50, not 2000. The time cut off is dropped
    // rather than made up later, because lastFrameMs_ takes the full current time.
    const double frameMs = std::min(kMaxFrameMs, nowMs - lastFrameMs_);
    lastFrameMs_ = nowMs;
    updateGame(frameMs);
}

}  // namespace zen
