// Tween service: animates the numeric properties of a Tweenable from their values at the
// tween's first step to target values, over `time` ms after `delay` ms, along an easing
// curve, stepped by the frame loop. Two instances exist in a run: the display engine's
// tweens and the frame-stepped tween engine (which names its curves by text).
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/tween/easing.hpp"
#include "engine/tween/tweenable.hpp"

namespace eng {

struct TweenParams {
    std::array<std::optional<double>, kPropCount> to{};  // indexed by Prop
    double time = 500;
    double delay = 0;
    Easing easing = nullptr;  // nullptr: linear
    bool delta = false;       // values are offsets from the current ones
    std::function<void()> onComplete;

    TweenParams& set(Prop p, double v) {
        to[static_cast<int>(p)] = v;
        return *this;
    }
};

class Tween;
using TweenHandle = std::shared_ptr<Tween>;

class TweenService {
public:
    /// Starts a tween; it takes its start values and begins moving on the next step.
    TweenHandle to(std::weak_ptr<Tweenable> target, TweenParams params);
    /// The target jumps to the given values now and tweens back to the values it had.
    TweenHandle from(std::weak_ptr<Tweenable> target, TweenParams params);
    /// Stops for good; no onComplete. Cancelling an ended or absent tween does nothing.
    void cancel(const TweenHandle& t);
    /// A paused tween keeps its progress; resumed, it goes on without a jump.
    void pause(const TweenHandle& t);
    void resume(const TweenHandle& t);
    void cancelAll();

    /// Advances every tween to clock time `nowMs` (called once per frame).
    void step(double nowMs);
    size_t activeCount() const;
    bool running(const TweenHandle& t) const;

    /// Clock time used when starting tweens between steps.
    void setNow(double nowMs) { now_ = nowMs; }

private:
    double now_ = 0;
    std::vector<TweenHandle> tweens_;
};

}  // namespace eng
