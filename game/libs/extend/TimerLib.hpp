// The game's timer operations and the per-object timer set.
//
// Every timer pauses and resumes in place (PausableTimerLib); the module operations here
// accept an absent timer, so code can cancel "whatever is in this slot" without checking.
//
// TimerSet is the game's face of an engine TimerOwner: it gives an object, which holds it
// as a member (`timers`), its own keyed timers: anonymous ones under whole numbers, named
// ones under texts, with start, pause, resume and stop, singly and all at once. A timer that
// has run out drops out; a paused one stays until it is resumed or stopped. Stopping them
// all, and destroying the set, cancels every one (their callbacks usually refer to the
// object).
#pragma once

#include <cstdint>
#include <utility>

#include "engine/core/key.hpp"
#include "libs/extend/PausableTimerLib.hpp"

namespace zen {

namespace TimerLib {
/// A pausable timer; `count` 0 repeats until cancelled.
PausableTimerPtr schedule(double delayMs, TimerListener listener, int count = 1);
/// Stops the timer for good. An absent or finished timer is ignored.
void cancel(const PausableTimerPtr& t);
/// Stops the clock of the timer, keeping the rest of the current interval.
void pause(const PausableTimerPtr& t);
/// Continues a paused timer.
void resume(const PausableTimerPtr& t);
}  // namespace TimerLib

class TimerSet {
public:
    TimerSet();

    /// Schedules an anonymous timer under the next free whole number and returns it.
    int64_t startTimer(double delayMs, TimerListener fn, int count = 1);
    /// Stops the timer under `key` (running or paused), then schedules the new one there.
    eng::Key startTimer(const eng::Key& key, double delayMs, TimerListener fn, int count = 1) {
        owner_.schedule(delayMs, std::move(fn), count, key);
        return key;
    }
    /// Pause or resume the timer under the key, if any.
    void pauseTimer(const eng::Key& key) { owner_.pause(key); }
    void resumeTimer(const eng::Key& key) { owner_.resume(key); }
    /// Cancels the timer under the key, running or paused, and removes it.
    void stopTimer(const eng::Key& key) { owner_.cancel(key); }
    void pauseAllTimers() { owner_.pauseAll(); }
    void resumeAllTimers() { owner_.resumeAll(); }
    void stopAllTimers() { owner_.cancelAll(); }

    /// A running or paused timer is under the key.
    bool hasTimer(const eng::Key& key) const { return owner_.contains(key); }
    /// The running or paused timer under the key, or null.
    eng::TimerHandle timer(const eng::Key& key) const { return owner_.get(key); }
    /// Running plus paused timers.
    size_t timerCount() const { return owner_.size(); }

private:
    eng::TimerOwner owner_;
};

}  // namespace zen
