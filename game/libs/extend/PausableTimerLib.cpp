#include "libs/extend/PausableTimerLib.hpp"

#include <algorithm>
#include <stdexcept>

#include "engine/core/error.hpp"
#include "engine/core/services.hpp"

namespace zen {
namespace {
double clock() { return eng::timers().now(); }
}  // namespace

// The engine timer's listener. `generation` tells a continuation whether the timer has
// been carried by another engine timer (paused and resumed) since this one was made.
struct PausableTimerAccess {
    static eng::TimerListener listener(const PausableTimerPtr& pt, int generation, bool continueAfter) {
        return [pt, generation, continueAfter](const eng::TimerEvent& ev) {
            pt->expire(ev);
            if (!continueAfter || generation != pt->generation_ || pt->paused || pt->shouldRemove) return;
            if (pt->isInfinite) {
                pt->carry(pt->duration, 0, false);
            } else if (const int left = pt->count - pt->counter; left > 0) {
                pt->carry(pt->duration, left, false);
            } else {
                pt->cancel();
            }
        };
    }
    static void start(PausableTimer& pt) { pt.carry(pt.duration, pt.count, false); }
};

void PausableTimer::carry(double delay, int engineCount, bool continueAfter) {
    ++generation_;
    handle = eng::timers().schedule(
        delay, PausableTimerAccess::listener(shared_from_this(), generation_, continueAfter), engineCount);
}

void PausableTimer::expire(const eng::TimerEvent& ev) {
    if (!callback) {
        eng::timers().cancel(handle);
        return;
    }
    // A copy: the callback may cancel its own timer, which drops `callback`.
    const TimerListener fn = callback;
    const eng::TimerEvent event{ev.time, ++fired_};
    eng::protectedCall([&] { fn(event); }, "timer listener");
    if (!isInfinite && ++counter >= count) cancel();
    remainingTime = duration;
    intervalStartTime = clock();
}

void PausableTimer::pause() {
    if (shouldRemove) return;
    eng::timers().cancel(handle);
    if (paused) return;
    paused = true;
    pausingTime = clock();
    remainingTime = std::max(0.0, remainingTime - (pausingTime - intervalStartTime));
}

void PausableTimer::resume() {
    if (!paused || shouldRemove) return;
    paused = false;
    intervalStartTime = clock();
    if (!isInfinite && counter >= count) {
        cancel();
        return;
    }
    carry(remainingTime, 1, true);
}

void PausableTimer::cancel() {
    eng::timers().cancel(handle);
    shouldRemove = true;
    paused = false;
    callback = nullptr;
}

PausableTimerPtr PausableTimerLib::schedule(double delayMs, TimerListener listener, int count) {
    // The engine checks the delay and the count when the carrying timer is scheduled.
    if (!listener) throw std::invalid_argument("timer needs a listener");
    auto pt = std::make_shared<PausableTimer>();
    pt->duration = delayMs;
    pt->callback = std::move(listener);
    pt->count = count;
    pt->isInfinite = count == 0;
    pt->remainingTime = delayMs;
    pt->intervalStartTime = clock();
    PausableTimerAccess::start(*pt);
    return pt;
}

}  // namespace zen
