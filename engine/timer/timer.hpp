// The engine's plain timer service, stepped by the frame loop: a timer fires on the first
// frame at or after its due time, at most once per frame; with a count it repeats, each
// interval measured from its expiry; count 0 repeats until cancelled.
#pragma once

#include <functional>
#include <memory>
#include <vector>

namespace eng {

struct TimerEvent {
    double time = 0;  // clock ms of the expiry
    int count = 0;    // expiries so far, this one included
};

class Timer;
using TimerHandle = std::shared_ptr<Timer>;

class TimerService {
public:
    TimerHandle schedule(double delayMs, std::function<void(const TimerEvent&)> listener,
                         int count = 1);
    /// Stops the timer for good; an absent or finished timer is ignored.
    void cancel(const TimerHandle& t);
    void cancelAll();
    bool pending(const TimerHandle& t) const;

    void step(double nowMs);
    void setNow(double nowMs) { now_ = nowMs; }
    double now() const { return now_; }
    size_t activeCount() const;

private:
    double now_ = 0;
    std::vector<TimerHandle> timers_;
};

}  // namespace eng
