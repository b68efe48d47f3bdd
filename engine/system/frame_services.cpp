/*
 * Keeps the current context's clock, timers and tweens on one time: a step sets the time
 * everywhere before timers and then tweens run, so their callbacks read the new time.
 */
#include "engine/system/frame_services.hpp"

#include "engine/system/context.hpp"

namespace eng {

double now() { return Context::current().now; }

void setNow(double ms) {
    Context::current().now = ms;
    timers().setNow(ms);
    tweens().setNow(ms);
}

TimerService& timers() { return Context::current().timers; }
TweenService& tweens() { return Context::current().tweens; }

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
