#include "libs/extend/PausableTimerLib.hpp"

#include <stdexcept>

#include "engine/system/frame_services.hpp"

namespace zen {

// What the engine timer's listener owns: the game's listener, and the timer itself while it
// runs (so a fire-and-forget timer lives until it is done, and a paused one only as long as
// someone holds it).
struct PausableTimer::Hold {
    std::weak_ptr<PausableTimer> timer;
    PausableTimerPtr running;
    TimerListener listener;
};

struct PausableTimerAccess {
    static PausableTimerPtr schedule(double delayMs, TimerListener listener, int count) {
        auto pt = std::make_shared<PausableTimer>();
        pt->duration = delayMs;
        pt->count = count;
        pt->isInfinite = count == 0;
        pt->remainingTime = delayMs;
        auto hold = std::make_shared<PausableTimer::Hold>(PausableTimer::Hold{pt, pt, std::move(listener)});
        pt->hold_ = hold;
        // The engine checks the delay and the count.
        auto carry = [hold](const eng::TimerEvent& ev) {
            // A copy: the listener may cancel its own timer, which releases the hold.
            const TimerListener fn = hold->listener;
            if (auto t = hold->timer.lock()) t->expire(ev, fn);
        };
        pt->handle = eng::timers().schedule(delayMs, std::move(carry), count);
        return pt;
    }
};

PausableTimer::~PausableTimer() {
    // Only a paused timer can go before its engine timer ends.
    if (handle && handle->paused()) eng::timers().cancel(handle);
}

void PausableTimer::expire(const eng::TimerEvent& ev, const TimerListener& fn) {
    const PausableTimerPtr self = shared_from_this();  // the listener may drop every other owner
    fn(ev);
    if (!isInfinite) ++counter;
}

void PausableTimer::pause() {
    if (finished() || paused) return;
    eng::timers().pause(handle);
    paused = true;
    pausingTime = eng::timers().now();
    remainingTime = handle->remaining();
    if (auto h = hold_.lock()) h->running.reset();
}

void PausableTimer::resume() {
    if (!paused || finished()) return;
    paused = false;
    if (auto h = hold_.lock()) h->running = shared_from_this();
    eng::timers().resume(handle);
}

void PausableTimer::cancel() {
    paused = false;
    // The engine releases the listener, and with it the hold, when the timer finishes.
    eng::timers().cancel(handle);
}

PausableTimerPtr PausableTimerLib::schedule(double delayMs, TimerListener listener, int count) {
    if (!listener) throw std::invalid_argument("timer needs a listener");
    return PausableTimerAccess::schedule(delayMs, std::move(listener), count);
}

}  // namespace zen
