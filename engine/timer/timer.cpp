#include "engine/timer/timer.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <utility>

#include "engine/core/error.hpp"

namespace eng {
namespace {
// Frame times are sums of 1000/60; a due time missed by rounding alone still counts as
// reached, so a 100 ms timer fires on the sixth frame and not the seventh.
constexpr double kClockTolerance = 1e-6;
}  // namespace

void Timer::finish() {
    finished_ = true;
    listener_.reset();
}

TimerHandle TimerService::schedule(double delayMs, TimerListener listener, int count) {
    if (!std::isfinite(delayMs) || delayMs < 0)
        throw std::invalid_argument("timer delay must be a finite number >= 0, got " +
                                    std::to_string(delayMs));
    if (count < 0)
        throw std::invalid_argument("timer count must be >= 0, got " + std::to_string(count));
    if (!listener) throw std::invalid_argument("timer needs a listener");
    auto t = std::make_shared<Timer>();
    t->delay_ = delayMs;
    t->count_ = count;
    t->due_ = now_ + delayMs;
    t->listener_ = std::make_shared<const TimerListener>(std::move(listener));
    timers_.push_back(t);
    return t;
}

void TimerService::cancel(const TimerHandle& t) {
    if (!t || t->finished_) return;
    t->finish();
    if (!stepping_) compact();
}

void TimerService::cancelAll() {
    for (auto& t : timers_) t->finish();
    if (!stepping_) timers_.clear();
}

bool TimerService::pending(const TimerHandle& t) const { return t && !t->finished_; }

void TimerService::pause(const TimerHandle& t) {
    if (!t || t->finished_ || t->paused_) return;
    t->paused_ = true;
    t->remaining_ = std::max(0.0, t->due_ - now_);
    ++t->epoch_;
}

void TimerService::resume(const TimerHandle& t) {
    if (!t || t->finished_ || !t->paused_) return;
    t->paused_ = false;
    t->due_ = now_ + t->remaining_;
    ++t->epoch_;
    // Behind every timer scheduled so far, as a timer scheduled now would be.
    auto it = std::find(timers_.begin(), timers_.end(), t);
    if (it != timers_.end()) std::rotate(it, it + 1, timers_.end());
}

size_t TimerService::activeCount() const {
    return static_cast<size_t>(
        std::count_if(timers_.begin(), timers_.end(), [](const TimerHandle& t) { return !t->finished_; }));
}

std::optional<double> TimerService::nextDue() const {
    std::optional<double> due;
    for (const TimerHandle& t : timers_)
        if (!t->finished_ && !t->paused_ && (!due || t->due_ < *due)) due = t->due_;
    return due;
}

void TimerService::compact() {
    std::erase_if(timers_, [](const TimerHandle& t) { return t->finished_; });
}

void TimerService::step(double nowMs) {
    if (stepping_) throw std::logic_error("TimerService::step called from a timer listener");
    now_ = nowMs;
    stepping_ = true;
    // Only timers that existed when the step began can be due in it.
    struct Due {
        TimerHandle t;
        int epoch;
    };
    std::vector<Due> due;
    for (const auto& t : timers_)
        if (!t->finished_ && !t->paused_ && t->due_ <= nowMs + kClockTolerance) due.push_back({t, t->epoch_});
    std::stable_sort(due.begin(), due.end(), [](const Due& a, const Due& b) { return a.t->due_ < b.t->due_; });

    for (const auto& [t, epoch] : due) {
        // Cancelled, or paused (and perhaps resumed) by an earlier listener of this step.
        if (t->finished_ || t->epoch_ != epoch) continue;
        ++t->fired_;
        const TimerEvent ev{nowMs, t->fired_};
        if (t->count_ != 0 && t->fired_ >= t->count_)
            t->finished_ = true;  // its listener is released after the call
        else
            t->due_ = nowMs + t->delay_;
        std::shared_ptr<const TimerListener> fn = t->listener_;
        if (fn) protectedCall([&] { (*fn)(ev); }, "timer listener");
        if (t->finished_) t->listener_.reset();
    }
    stepping_ = false;
    compact();
}

// --- TimerOwner ---

TimerHandle TimerOwner::schedule(double delayMs, TimerListener listener, int count, std::optional<Key> key) {
    TimerHandle t = service_->schedule(delayMs, std::move(listener), count);
    const Key k = entries_.keyFor(std::move(key));
    service_->cancel(entries_.take(k));
    entries_.put(k, t);
    return t;
}

}  // namespace eng
