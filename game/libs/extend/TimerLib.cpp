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
    std::erase_if(running, [](const auto& e) { return !live(e.second); });
    std::erase_if(paused, [](const auto& e) { return !e.second || e.second->finished(); });
}

int64_t TimerSet::startTimer(double delayMs, TimerListener fn, int count) {
    prune();
    const int64_t n = nextFreeNumber([this](const eng::Key& k) { return running.contains(k) || paused.contains(k); });
    running[eng::Key(n)] = PausableTimerLib::schedule(delayMs, std::move(fn), count, &owner_);
    return n;
}

eng::Key TimerSet::startTimer(const eng::Key& key, double delayMs, TimerListener fn, int count) {
    // Scheduled first: bad arguments throw before the old timer is lost.
    auto t = PausableTimerLib::schedule(delayMs, std::move(fn), count, &owner_);
    stopTimer(key);
    running[key] = t;
    return key;
}

void TimerSet::pauseTimer(const eng::Key& key) {
    prune();
    auto it = running.find(key);
    if (it == running.end()) return;
    auto t = it->second.lock();
    running.erase(it);
    t->pause();
    paused[key] = std::move(t);
}

void TimerSet::resumeTimer(const eng::Key& key) {
    prune();
    auto it = paused.find(key);
    if (it == paused.end()) return;
    auto t = std::move(it->second);
    paused.erase(it);
    t->resume();
    if (!t->finished()) running[key] = t;
}

void TimerSet::stopTimer(const eng::Key& key) {
    if (auto it = running.find(key); it != running.end()) {
        auto t = it->second.lock();
        running.erase(it);
        TimerLib::cancel(t);
    }
    if (auto it = paused.find(key); it != paused.end()) {
        auto t = std::move(it->second);
        paused.erase(it);
        TimerLib::cancel(t);
    }
}

void TimerSet::pauseAllTimers() {
    prune();
    for (auto& [key, w] : std::exchange(running, {})) {
        auto t = w.lock();
        t->pause();
        paused[key] = std::move(t);
    }
}

void TimerSet::resumeAllTimers() {
    prune();
    for (auto& [key, t] : std::exchange(paused, {})) {
        t->resume();
        if (!t->finished()) running[key] = t;
    }
}

void TimerSet::stopAllTimers() {
    // The maps are emptied first: cancelling releases callbacks, whose captures may reach
    // this set.
    running.clear();
    for (auto& [key, t] : std::exchange(paused, {})) TimerLib::cancel(t);
    owner_.cancelAll();
}

bool TimerSet::hasTimer(const eng::Key& key) const {
    if (auto it = running.find(key); it != running.end() && live(it->second)) return true;
    auto it = paused.find(key);
    return it != paused.end() && it->second && !it->second->finished();
}

size_t TimerSet::timerCount() const {
    size_t n = 0;
    for (const auto& [key, w] : running) n += live(w);
    for (const auto& [key, t] : paused) n += t && !t->finished();
    return n;
}

}  // namespace zen
