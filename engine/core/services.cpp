/*
 * Keeps the frame clock and the timer and tween services, built on first use; a step gives both
 * services the new time before timers run, then tweens, and a reset cancels before zeroing the
 * clock.
 */
#include "engine/core/services.hpp"

#include "engine/timer/timer.hpp"
#include "engine/tween/tween.hpp"

namespace eng {
namespace {
double g_now = 0;
}

double now() { return g_now; }

void setNow(double ms) {
    g_now = ms;
    timers().setNow(ms);
    tweens().setNow(ms);
}

TimerService& timers() {
    static TimerService s;
    return s;
}
TweenService& tweens() {
    static TweenService s;
    return s;
}

void stepFrameServices(double ms) {
    setNow(ms);
    timers().step(ms);
    tweens().step(ms);
}

void resetFrameServices() {
    timers().cancelAll();
    tweens().cancelAll();
    setNow(0);
}

}  // namespace eng
