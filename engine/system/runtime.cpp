/*
 * Runs the frame loop and hands events to listeners. A frame sets the clock, steps the frame
 * services, then calls enter-frame listeners, sprite animation and after-frame listeners, in that
 * order and with one time value. Listeners live in one list per event but draw their ids from a
 * shared counter, so a bare id is enough to remove one. Between frames, nextWake combines these
 * lists with timers, tweens and the stage to find when the next frame is needed.
 */
#include "engine/system/runtime.hpp"

#include <algorithm>
#include <chrono>

#include "engine/core/error.hpp"
#include "engine/system/context.hpp"
#include "engine/system/frame_services.hpp"
#include "engine/timer/timer.hpp"
#include "engine/tween/tween.hpp"

namespace eng {

Runtime& Runtime::get() { return Context::current().runtime; }

namespace {
double steadyMs() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}
}  // namespace

Runtime::Runtime() : realClock_(steadyMs), realStart_(steadyMs()) {}

void Runtime::setClockMode(ClockMode mode) {
    mode_ = mode;
    // Moves the origin so that clock time carries on from now_: with now_ at 500 and a reading of
    // 9000, realStart_ becomes 8500, and a later reading of 9016 gives 516.
    realStart_ = realClock_() - now_;
}

void Runtime::setRealClock(std::function<double()> clockMs) {
    realClock_ = clockMs ? std::move(clockMs) : std::function<double()>(steadyMs);
    realStart_ = realClock_() - now_;
}

double Runtime::now() const { return now_; }

double Runtime::clockNow() const { return mode_ == ClockMode::Real ? realClock_() - realStart_ : now_; }

namespace {
// Calls every listener of a snapshot whose id is still registered when its turn comes,
// so listeners may add or remove listeners while the event is delivered.
template <class V, class Call>
void deliver(const V& live, Call call) {
    const V snapshot = live;  // NOLINT(performance-unnecessary-copy-initialization): listeners change `live` meanwhile
    for (const auto& e : snapshot) {
        bool still = std::any_of(live.begin(), live.end(), [&](const auto& x) { return x.id == e.id; });
        if (still) call(e.fn);
    }
}
}  // namespace

void Runtime::runFrame() {
    ++frames_;
    if (mode_ == ClockMode::Virtual) {
        now_ = static_cast<double>(frames_) * kFrameMs;
    } else {
        // Holds frame time still if the supplied clock steps back, so it does not decrease.
        now_ = std::max(now_, realClock_() - realStart_);
    }
    stepFrameServices(now_);
    // A copy, so the rest of the frame keeps one time even if a listener changes now_, as reset()
    // does.
    const double t = now_;
    deliver(enterFrame_, [&](const auto& fn) { protectedCall([&] { fn(t); }, "enterFrame"); });
    protectedCall([&] { stage().advanceAnimated(t); }, "sprite animation");
    deliver(afterFrame_, [&](const auto& fn) { protectedCall([&] { fn(t); }, "after frame"); });
}

void Runtime::advance(double ms) {
    // Whole frames only: advance(20) from 0 runs two and ends near 33.3. The small margin in the
    // loop stops rounding from adding a frame.
    const double target = now_ + ms;
    while (now_ + 1e-9 < target) runFrame();
}

Runtime::Id Runtime::onEnterFrame(std::function<void(double)> fn, std::function<bool()> active) {
    enterFrame_.push_back({nextId_, std::move(fn)});
    // Stored under the listener's own id, which lets framesWanted pair the two and remove drop
    // both.
    if (active) frameActive_.push_back({nextId_, std::move(active)});
    return nextId_++;
}
Runtime::Id Runtime::onKey(std::function<bool(const KeyEvent&)> fn) {
    key_.push_back({nextId_, std::move(fn)});
    return nextId_++;
}
Runtime::Id Runtime::onPointer(std::function<void(const PointerEvent&)> fn) {
    pointer_.push_back({nextId_, std::move(fn)});
    return nextId_++;
}
Runtime::Id Runtime::onWakeQuery(std::function<std::optional<double>()> fn) {
    wake_.push_back({nextId_, std::move(fn)});
    return nextId_++;
}
Runtime::Id Runtime::onSystem(std::function<void(const SystemEvent&)> fn) {
    system_.push_back({nextId_, std::move(fn)});
    return nextId_++;
}
Runtime::Id Runtime::onResize(std::function<void()> fn) {
    resize_.push_back({nextId_, std::move(fn)});
    return nextId_++;
}
Runtime::Id Runtime::onAfterFrame(std::function<void(double)> fn) {
    afterFrame_.push_back({nextId_, std::move(fn)});
    return nextId_++;
}

template <class F>
void Runtime::eraseId(std::vector<Entry<F>>& v, Id id) {
    v.erase(std::remove_if(v.begin(), v.end(), [&](const Entry<F>& e) { return e.id == id; }), v.end());
}

void Runtime::remove(Id id) {
    eraseId(enterFrame_, id);
    eraseId(frameActive_, id);
    eraseId(key_, id);
    eraseId(pointer_, id);
    eraseId(wake_, id);
    eraseId(system_, id);
    eraseId(resize_, id);
    eraseId(afterFrame_, id);
}

bool Runtime::dispatchKey(const KeyEvent& ev) {
    const auto snapshot = key_;
    for (auto it = snapshot.rbegin(); it != snapshot.rend(); ++it) {
        // Set only by a normal return, so a listener that throws has not taken the key.
        bool taken = false;
        protectedCall([&] { taken = it->fn(ev); }, "key listener");
        if (taken) return true;
    }
    return false;
}

void Runtime::dispatchPointer(const PointerEvent& ev) {
    deliver(pointer_, [&](const auto& fn) { protectedCall([&] { fn(ev); }, "pointer listener"); });
}

// A listener with no query settles the answer at once. Queries run over the live lists, so they
// must not add or remove listeners.
bool Runtime::framesWanted() const {
    for (const auto& e : enterFrame_) {
        const auto q = std::find_if(frameActive_.begin(), frameActive_.end(), [&](const auto& a) { return a.id == e.id; });
        if (q == frameActive_.end()) return true;
        // Stays true if the query throws, which errs towards running frames.
        bool active = true;
        protectedCall([&] { active = q->fn(); }, "frame listener activity");
        if (active) return true;
    }
    return false;
}

std::optional<double> Runtime::nextWake() const {
    if (framesWanted() || tweens().activeCount() > 0 || stage().animating())
        return now_;
    std::optional<double> due = timers().nextDue();
    for (const auto& w : wake_) {
        std::optional<double> at;
        protectedCall([&] { at = w.fn(); }, "wake query");
        // The earliest time wins: a timer due at 120 and a query answering 80 give 80.
        if (at && (!due || *at < *due)) due = at;
    }
    return due;
}

void Runtime::dispatchSystem(const SystemEvent& ev) {
    deliver(system_, [&](const auto& fn) { protectedCall([&] { fn(ev); }, "system event listener"); });
}

void Runtime::dispatchResize() {
    deliver(resize_, [&](const auto& fn) { protectedCall([&] { fn(); }, "resize listener"); });
}

void Runtime::reset() {
    enterFrame_.clear();
    frameActive_.clear();
    key_.clear();
    pointer_.clear();
    wake_.clear();
    system_.clear();
    resize_.clear();
    afterFrame_.clear();
    // Cleared together with now_, since virtual time is computed from the frame count. nextId_
    // keeps counting, so an id from before the reset does not match a new listener.
    frames_ = 0;
    now_ = 0;
    resetFrameServices();
    resetStage();
}

}  // namespace eng
