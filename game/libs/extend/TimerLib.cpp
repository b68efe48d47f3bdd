/*
 * Passes the module operations on to the timer they are given, skipping a null handle, and gives
 * each TimerSet an owner over the engine's timer service.
 */
#include "libs/extend/TimerLib.hpp"

#include <utility>

#include "engine/system/frame_services.hpp"

namespace zen {

PausableTimerPtr TimerLib::schedule(double delayMs, TimerListener listener, int count) {
    return PausableTimerLib::schedule(delayMs, std::move(listener), count);
}

void TimerLib::cancel(const PausableTimerPtr& t) {
    if (t) t->cancel();
}

void TimerLib::pause(const PausableTimerPtr& t) {
    if (t) t->pause();
}

void TimerLib::resume(const PausableTimerPtr& t) {
    if (t) t->resume();
}

TimerSet::TimerSet() : owner_(eng::timers()) {}

int64_t TimerSet::startTimer(double delayMs, TimerListener fn, int count) {
    // The number is fetched before scheduling, so the caller gets back the very key the timer is
    // stored under.
    const int64_t n = owner_.nextFreeNumber();
    owner_.schedule(delayMs, std::move(fn), count, eng::Key(n));
    return n;
}

}  // namespace zen
