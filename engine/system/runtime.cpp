#include "engine/system/runtime.hpp"

#include <algorithm>

#include "engine/core/error.hpp"
#include "engine/core/services.hpp"

namespace eng {

Runtime& Runtime::get() {
    static Runtime r;
    return r;
}

void Runtime::setClockMode(ClockMode mode) {
    mode_ = mode;
    realStart_ = std::chrono::steady_clock::now() - std::chrono::microseconds(static_cast<int64_t>(now_ * 1000));
}

double Runtime::now() const { return now_; }

namespace {
// Calls every listener of a snapshot whose id is still registered when its turn comes,
// so listeners may add or remove listeners while the event is delivered.
template <class V, class Call>
void deliver(const V& live, Call call) {
    const V snapshot = live;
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
        const auto el = std::chrono::steady_clock::now() - realStart_;
        now_ = std::max(now_, std::chrono::duration<double, std::milli>(el).count());
    }
    stepFrameServices(now_);
    const double t = now_;
    deliver(enterFrame_, [&](const auto& fn) { protectedCall([&] { fn(t); }, "enterFrame"); });
    protectedCall([&] { stage().advanceAnimated(t); }, "sprite animation");
    deliver(afterFrame_, [&](const auto& fn) { protectedCall([&] { fn(t); }, "after frame"); });
}

void Runtime::advance(double ms) {
    const double target = now_ + ms;
    while (now_ + 1e-9 < target) runFrame();
}

Runtime::Id Runtime::onEnterFrame(std::function<void(double)> fn) {
    enterFrame_.push_back({nextId_, std::move(fn)});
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
    eraseId(key_, id);
    eraseId(pointer_, id);
    eraseId(system_, id);
    eraseId(resize_, id);
    eraseId(afterFrame_, id);
}

bool Runtime::dispatchKey(const KeyEvent& ev) {
    const auto snapshot = key_;
    for (auto it = snapshot.rbegin(); it != snapshot.rend(); ++it) {
        bool taken = false;
        protectedCall([&] { taken = it->fn(ev); }, "key listener");
        if (taken) return true;
    }
    return false;
}

void Runtime::dispatchPointer(const PointerEvent& ev) {
    deliver(pointer_, [&](const auto& fn) { protectedCall([&] { fn(ev); }, "pointer listener"); });
}

void Runtime::dispatchSystem(const SystemEvent& ev) {
    deliver(system_, [&](const auto& fn) { protectedCall([&] { fn(ev); }, "system event listener"); });
}

void Runtime::dispatchResize() {
    deliver(resize_, [&](const auto& fn) { protectedCall([&] { fn(); }, "resize listener"); });
}

void Runtime::reset() {
    enterFrame_.clear();
    key_.clear();
    pointer_.clear();
    system_.clear();
    resize_.clear();
    afterFrame_.clear();
    frames_ = 0;
    now_ = 0;
    resetFrameServices();
    resetStage();
}

}  // namespace eng
