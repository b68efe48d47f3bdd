// Pausable timers: every timer the game schedules is one of these, a handle on an engine
// timer of eng::timers(), which pauses and resumes it in place: paused, it keeps the rest of
// its current interval; resumed, it waits that rest, then the remaining expiries at the full
// interval.
//
// A running timer is kept alive by the engine timer carrying it; a paused one only by
// whoever holds its handle, and dropped while paused it is cancelled. (The per-object sets
// of TimerLib keep engine timers by key, which the engine keeps while paused.)
#pragma once

#include <functional>
#include <memory>

#include "engine/timer/timer.hpp"

namespace zen {

using TimerListener = std::function<void(const eng::TimerEvent&)>;

class PausableTimer : public std::enable_shared_from_this<PausableTimer> {
public:
    ~PausableTimer();

    double duration = 0;      // interval in ms
    int count = 1;            // expiries asked for
    bool isInfinite = false;  // asked for 0 expiries: repeats until cancelled
    int counter = 0;          // expiries so far (fixed counts only)
    bool paused = false;
    double pausingTime = 0;    // clock ms of the pause
    double remainingTime = 0;  // while paused: ms still to wait in the current interval
    eng::TimerHandle handle;   // the engine timer carrying it

    /// Stops the clock of the timer, keeping the rest of the current interval. Pausing a
    /// paused or finished timer changes nothing.
    void pause();
    /// Continues a paused timer; does nothing to one that is not paused.
    void resume();
    /// Stops the timer for good; its callback never runs again.
    void cancel();

    bool running() const { return !finished() && !paused; }
    bool finished() const { return !handle || handle->finished(); }

private:
    friend struct PausableTimerAccess;
    struct Hold;
    void expire(const eng::TimerEvent& ev, const TimerListener& fn);
    std::weak_ptr<Hold> hold_;  // owned by the engine timer's listener
};
using PausableTimerPtr = std::shared_ptr<PausableTimer>;

namespace PausableTimerLib {
/// Schedules a pausable timer: the listener is called after each `delayMs`, `count`
/// times (0: until cancelled). Throws std::invalid_argument as eng::TimerService does.
PausableTimerPtr schedule(double delayMs, TimerListener listener, int count = 1);
}  // namespace PausableTimerLib

}  // namespace zen
