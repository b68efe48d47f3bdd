// The game's timer operations and the per-object timer set.
//
// Every timer is a pausable timer (PausableTimerLib); the module operations here accept an
// absent timer, so code can cancel "whatever is in this slot" without checking.
//
// TimerSet gives an object, which holds it as a member (`timers`), its own keyed timers:
// anonymous ones under whole numbers, named ones under texts, with start, pause, resume and
// stop, singly and all at once. `running` does not own its timers: an entry whose timer has
// run out is treated as absent and pruned. `paused` owns them, so a paused timer lives until
// it is resumed or stopped. A key is in at most one of the two maps. The set's timers
// belong to its own engine timer owner, so stopping them all, and destroying the set,
// cancels every one of them (their callbacks usually refer to the object).
#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "engine/core/value.hpp"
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

/// The next anonymous key: one more than the number of consecutive keys 1, 2, ... taken.
template <class Taken>
int64_t nextFreeNumber(Taken taken) {
    int64_t n = 1;
    while (taken(eng::Key(n))) ++n;
    return n;
}

class TimerSet {
public:
    TimerSet();
    TimerSet(const TimerSet&) = delete;
    TimerSet& operator=(const TimerSet&) = delete;
    ~TimerSet();

    /// Schedules an anonymous timer under the next free whole number and returns it.
    int64_t startTimer(double delayMs, TimerListener fn, int count = 1);
    /// Stops the timer under `key` (running or paused), then schedules the new one there.
    eng::Key startTimer(const eng::Key& key, double delayMs, TimerListener fn, int count = 1);
    /// Pauses the running timer under the key and moves it to `paused`.
    void pauseTimer(const eng::Key& key);
    /// Resumes the paused timer under the key and moves it back to `running`.
    void resumeTimer(const eng::Key& key);
    /// Cancels the timer under the key in either map and removes it.
    void stopTimer(const eng::Key& key);
    void pauseAllTimers();
    void resumeAllTimers();
    void stopAllTimers();

    /// A running or paused timer is under the key.
    bool hasTimer(const eng::Key& key) const;
    /// Running plus paused timers.
    size_t timerCount() const;

    std::map<eng::Key, std::weak_ptr<PausableTimer>> running;
    std::map<eng::Key, PausableTimerPtr> paused;

private:
    void prune();
    eng::TimerOwner owner_;
};

}  // namespace zen
