// Pausable timers: every timer the game schedules is one of these. A pausable timer rides
// on an engine timer of eng::timers(); pausing cancels that engine timer and keeps the rest
// of the current interval, resuming schedules a new engine timer for the rest, then the
// remaining expiries at the full interval.
//
// A running timer is kept alive by the engine timer carrying it; a paused one only by
// whoever holds its handle (the per-object sets keep paused timers in an owning map).
#pragma once

#include <functional>
#include <memory>

#include "engine/timer/timer.hpp"

namespace zen {

using TimerListener = std::function<void(const eng::TimerEvent&)>;

class PausableTimer : public std::enable_shared_from_this<PausableTimer> {
public:
    double duration = 0;    // interval in ms
    TimerListener callback; // empty once cancelled
    int count = 1;          // expiries asked for
    bool isInfinite = false;  // asked for 0 expiries: repeats until cancelled
    int counter = 0;        // expiries so far (fixed counts only)
    bool paused = false;
    double pausingTime = 0;        // clock ms of the pause
    double intervalStartTime = 0;  // clock ms at which the current interval began
    double remainingTime = 0;      // ms still to wait in the current interval
    bool shouldRemove = false;     // cancelled, or all expiries done
    eng::TimerHandle handle;       // the engine timer carrying it now

    /// Stops the clock of the timer, keeping the rest of the current interval. Pausing a
    /// paused or finished timer changes nothing.
    void pause();
    /// Continues a paused timer; does nothing to one that is not paused.
    void resume();
    /// Stops the timer for good; its callback never runs again.
    void cancel();

    bool running() const { return !shouldRemove && !paused; }
    bool finished() const { return shouldRemove; }

private:
    friend struct PausableTimerAccess;
    void expire(const eng::TimerEvent& ev);
    void carry(double delay, int engineCount, bool continueAfter);
    int fired_ = 0;       // every expiry, for the event's count
    int generation_ = 0;  // engine timers that have carried it
};
using PausableTimerPtr = std::shared_ptr<PausableTimer>;

namespace PausableTimerLib {
/// Schedules a pausable timer: the listener is called after each `delayMs`, `count`
/// times (0: until cancelled). Throws std::invalid_argument as eng::TimerService does.
PausableTimerPtr schedule(double delayMs, TimerListener listener, int count = 1);
}  // namespace PausableTimerLib

}  // namespace zen
