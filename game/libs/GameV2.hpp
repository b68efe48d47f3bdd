// A game as two chains of asynchronous steps over one parameter record.
//
// startGame runs AnimateHUDOnStartGame, resetVars, resetGUI, buildGame, addListeners,
// animateStartGame, activeGame; gameOver runs onGameOver, animateGameOver, deactiveGame,
// cleanGame, deactiveGame, removeListeners, AnimateHUDOnGameOver, exitGame. Each step gets
// a continuation and the record, and the next step starts when the step calls it, at once
// or later (waitInStartChain). The steps do nothing but go on here; a game overrides them.
//
// While a game runs (addListeners to removeListeners) the object hears the per-frame event,
// which calls updateGame with the frame time (at most 50 ms), and the application's
// suspend, resume and exit events. A gameOver ends a start chain still waiting: its
// remaining steps never run, so a game ended during its entry does not come back to life.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "engine/core/step_chain.hpp"
#include "engine/core/value_fwd.hpp"
#include "engine/system/runtime.hpp"
#include "libs/GameObject.hpp"

namespace zen {

class GameV2 : public GameObject {
public:
    using Next = eng::StepChain::Next;
    using Params = eng::TablePtr;

    static constexpr double kMaxFrameMs = 50;
    static constexpr const char* kStartWaitTimer = "start_chain_wait";
    static constexpr const char* kGameOver = "GAME_OVER";

    explicit GameV2(eng::TablePtr params = nullptr);
    ~GameV2() override;

    /// Runs the start chain with the record (absent: an empty one).
    void startGame(Params params = nullptr);
    /// Sets `exit_type` to "GAME_OVER" when the record has none, then runs the end chain.
    void gameOver(Params params = nullptr);

    /// The per-frame update is heard while a game runs.
    bool is_enter_frame_enable = true;
    /// Between addListeners and removeListeners.
    bool listening() const { return systemListener_ != 0; }
    /// A start chain is waiting on a timer.
    bool startPending() const { return timers.hasTimer(eng::Key(kStartWaitTimer)); }

protected:
    // The start chain.
    virtual void AnimateHUDOnStartGame(const Next& next, const Params& params);
    virtual void resetVars(const Next& next, const Params& params);
    virtual void resetGUI(const Next& next, const Params& params);
    virtual void buildGame(const Next& next, const Params& params);
    /// By default the base's listeners (addBaseListeners).
    virtual void addListeners(const Next& next, const Params& params);
    virtual void animateStartGame(const Next& next, const Params& params);
    virtual void activeGame(const Next& next, const Params& params);
    // The end chain.
    virtual void onGameOver(const Next& next, const Params& params);
    virtual void animateGameOver(const Next& next, const Params& params);
    virtual void deactiveGame(const Next& next, const Params& params);
    virtual void cleanGame(const Next& next, const Params& params);
    /// By default the base's listeners (removeBaseListeners).
    virtual void removeListeners(const Next& next, const Params& params);
    virtual void AnimateHUDOnGameOver(const Next& next, const Params& params);
    virtual void exitGame(const Next& next, const Params& params);

    /// When is_enter_frame_enable: notes the time and hears the per-frame event; hears the
    /// application events. A second call changes nothing.
    void addBaseListeners();
    void removeBaseListeners();

    /// Called every frame while a game runs with the frame time in ms.
    virtual void updateGame(double frameMs) { (void)frameMs; }
    /// Whether updateGame has work of its own that needs frames to keep coming (by default
    /// yes). A game whose update only follows what timers, tweens and input change says
    /// no: it still runs in every frame that runs, and an idle game then runs none.
    virtual bool frameWorkPending() const { return true; }
    /// "applicationSuspend", "applicationResume" or "applicationExit", while a game runs.
    virtual void onApplicationEvent(const std::string& type) { (void)type; }

    /// Runs `fn` in `delayMs` as part of the start chain under way; a gameOver or a new
    /// startGame before then cancels it.
    void waitInStartChain(double delayMs, std::function<void()> fn);

private:
    void onFrame(double nowMs);

    uint64_t startRun_ = 0;  ///< bumped by every start and end: older start steps stop
    eng::Runtime::Id frameListener_ = 0;
    eng::Runtime::Id systemListener_ = 0;
    double lastFrameMs_ = 0;
};

}  // namespace zen
