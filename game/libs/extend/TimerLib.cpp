#include "libs/extend/TimerLib.hpp"

#include <utility>

#include "engine/core/services.hpp"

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

namespace {
bool live(const std::weak_ptr<PausableTimer>& w) {
    auto t = w.lock();
    return t && !t->finished();
}
}  // namespace

TimerSet::TimerSet() : owner_(eng::timers()) {}

TimerSet::~TimerSet() { stopAllTimers(); }

void TimerSet::prune() {
    std::erase_if(timers, [](const auto& e) { return !live(e.second); });
    std::erase_if(pausedTimers, [](const auto& e) { return !e.second || e.second->finished(); });
}

int64_t TimerSet::startTimer(double delayMs, TimerListener fn, int count) {
    prune();
    const int64_t n = nextFreeNumber([this](const eng::Key& k) { return timers.contains(k) || pausedTimers.contains(k); });
    timers[eng::Key(n)] = PausableTimerLib::schedule(delayMs, std::move(fn), count, &owner_);
    return n;
}

eng::Key TimerSet::startTimer(const eng::Key& key, double delayMs, TimerListener fn, int count) {
    // Scheduled first: bad arguments throw before the old timer is lost.
    auto t = PausableTimerLib::schedule(delayMs, std::move(fn), count, &owner_);
    stopTimer(key);
    timers[key] = t;
    return key;
}

void TimerSet::pauseTimer(const eng::Key& key) {
    prune();
    auto it = timers.find(key);
    if (it == timers.end()) return;
    auto t = it->second.lock();
    timers.erase(it);
    t->pause();
    pausedTimers[key] = std::move(t);
}

void TimerSet::resumeTimer(const eng::Key& key) {
    prune();
    auto it = pausedTimers.find(key);
    if (it == pausedTimers.end()) return;
    auto t = std::move(it->second);
    pausedTimers.erase(it);
    t->resume();
    if (!t->finished()) timers[key] = t;
}

void TimerSet::stopTimer(const eng::Key& key) {
    if (auto it = timers.find(key); it != timers.end()) {
        auto t = it->second.lock();
        timers.erase(it);
        TimerLib::cancel(t);
    }
    if (auto it = pausedTimers.find(key); it != pausedTimers.end()) {
        auto t = std::move(it->second);
        pausedTimers.erase(it);
        TimerLib::cancel(t);
    }
}

void TimerSet::pauseAllTimers() {
    prune();
    for (auto& [key, w] : std::exchange(timers, {})) {
        auto t = w.lock();
        t->pause();
        pausedTimers[key] = std::move(t);
    }
}

void TimerSet::resumeAllTimers() {
    prune();
    for (auto& [key, t] : std::exchange(pausedTimers, {})) {
        t->resume();
        if (!t->finished()) timers[key] = t;
    }
}

void TimerSet::stopAllTimers() {
    // The maps are emptied first: cancelling releases callbacks, whose captures may reach
    // this set.
    timers.clear();
    for (auto& [key, t] : std::exchange(pausedTimers, {})) TimerLib::cancel(t);
    owner_.cancelAll();
}

bool TimerSet::hasTimer(const eng::Key& key) const {
    if (auto it = timers.find(key); it != timers.end() && live(it->second)) return true;
    auto it = pausedTimers.find(key);
    return it != pausedTimers.end() && it->second && !it->second->finished();
}

size_t TimerSet::timerCount() const {
    size_t n = 0;
    for (const auto& [key, w] : timers) n += live(w);
    for (const auto& [key, t] : pausedTimers) n += t && !t->finished();
    return n;
}

}  // namespace zen
