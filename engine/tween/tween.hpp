// Tween service: animates the numeric properties of a Tweenable from their start values to
// target values, over `time` ms after `delay` ms, along an easing curve, stepped by the
// frame loop. One service runs every tween of a run (the display's and the board's moves
// alike), stepped in the order they were started.
//
// An object keeps its tweens in a TweenOwner, under keys, to pause, resume and cancel them
// by key or all at once; the owner cancels them when it goes.
//
// Timing: a tween's clock starts at the service's clock when it is created (inside a step,
// that step's time; between steps, the time of the last step or setNow), so a 500 ms tween
// started at t lands exactly on its end values at the first step at or after t + 500.
// Paused time does not count. A tween `to` reads its start values at the first step at
// which its delay is over; one cancelled before that (replaced under a key, say) has never
// touched its target. A tween `from` sets its start values and reads the values to return
// to when it is created.
//
// A tween whose target has expired or left the display (inDisplay() false) stops at its
// next step without onComplete, paused or not. onComplete runs once, after the end values
// are set, with the tween already finished; it may start and cancel tweens. Tweens started
// during a step take their first step at the next one, except those whose clock starts
// earlier (`startAt` before the step's time): they are behind and take their first step in
// the step that started them, so a chain of tweens started from each other's onComplete
// catches up within one step after a long frame. Exceptions escaping onComplete are raised
// as uncaught errors.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/keyed_handles.hpp"
#include "engine/tween/easing.hpp"
#include "engine/tween/tweenable.hpp"

namespace eng {

struct TweenParams {
    std::array<std::optional<double>, kPropCount> to{};  // indexed by Prop
    double time = 500;
    double delay = 0;
    Easing easing = nullptr;  // nullptr: linear
    bool delta = false;       // values are offsets from the current ones
    std::function<void()> onComplete{};
    /// Clock time the tween counts from; by default the service's clock. Never later
    /// than the service's clock.
    std::optional<double> startAt{};

    TweenParams& set(Prop p, double v) {
        to[static_cast<int>(p)] = v;
        return *this;
    }
};

class TweenService;

class Tween {
public:
    /// Not yet ended: waiting, moving or paused.
    bool running() const { return !finished_; }
    bool paused() const { return paused_; }
    /// Completed, cancelled or stopped because its target went away.
    bool finished() const { return finished_; }
    /// True once it reached its end values (and called onComplete, if any).
    bool completed() const { return completed_; }
    const TweenParams& params() const { return params_; }
    /// Clock time at which it reaches (or reached) its end values, as things stand:
    /// start, delay, time and the paused time so far.
    double endTime() const { return created_ + pausedTotal_ + params_.delay + params_.time; }

    /// The same as the service's operations of the same name, on this tween's service.
    void cancel();
    void pause();
    void resume();

private:
    friend class TweenService;
    void finish();
    double elapsed(double now) const;

    TweenService* service_ = nullptr;
    std::weak_ptr<Tweenable> target_;
    TweenParams params_;
    double created_ = 0;
    double pausedAt_ = 0;
    double pausedTotal_ = 0;
    bool paused_ = false;
    double heldSince_ = -1;  // clock when its target's time was first held, or -1
    bool started_ = false;  // start values read
    bool behind_ = false;   // started inside a step with a clock from before it
    bool finished_ = false;
    bool completed_ = false;
    std::array<double, kPropCount> begin_{};
    std::array<double, kPropCount> change_{};
};
using TweenHandle = std::shared_ptr<Tween>;

class TweenService {
public:
    TweenService() = default;
    TweenService(const TweenService&) = delete;
    TweenService& operator=(const TweenService&) = delete;
    /// Tweens still running are finished without onComplete.
    ~TweenService();

    /// Starts a tween; it takes its start values and begins moving on the next step.
    /// Throws std::invalid_argument for a negative or non-finite time or delay, a
    /// non-finite value, or a startAt that is not finite or lies after the service's
    /// clock. A target already expired gives a finished tween.
    TweenHandle to(std::weak_ptr<Tweenable> target, TweenParams params);
    /// The target jumps to the given values now and tweens back to the values it had.
    TweenHandle from(std::weak_ptr<Tweenable> target, TweenParams params);
    /// Stops for good; no onComplete. Cancelling an ended or absent tween does nothing.
    void cancel(const TweenHandle& t);
    /// A paused tween keeps its progress; resumed, it goes on without a jump. Pausing a
    /// paused tween or resuming a running one changes nothing.
    void pause(const TweenHandle& t);
    void resume(const TweenHandle& t);
    void cancelAll();

    /// Advances every tween to clock time `nowMs` (called once per frame).
    void step(double nowMs);
    /// Tweens not yet ended, paused ones included.
    size_t activeCount() const;
    /// Not yet ended (paused counts as running).
    bool running(const TweenHandle& t) const;

    /// Clock time used when starting tweens between steps.
    void setNow(double nowMs) { now_ = nowMs; }
    double now() const { return now_; }

private:
    friend class Tween;
    TweenHandle start(std::weak_ptr<Tweenable> target, TweenParams params, bool from);
    void compact();

    double now_ = 0;
    bool stepping_ = false;
    std::vector<TweenHandle> tweens_;
};

/// A handle an object holds for its tweens, each under a key (see KeyedOwner). Storing a
/// tween under a key in use cancels the one there (its onComplete never runs). The tweens
/// are paused, resumed and cancelled by key or all at once, and cancelled when the handle
/// goes.
class TweenOwner : public KeyedOwner<TweenService, Tween> {
public:
    using KeyedOwner::KeyedOwner;

    /// As TweenService::to and from, the tween stored under the key.
    TweenHandle to(std::weak_ptr<Tweenable> target, TweenParams params,
                   std::optional<Key> key = std::nullopt);
    TweenHandle from(std::weak_ptr<Tweenable> target, TweenParams params,
                     std::optional<Key> key = std::nullopt);
    /// Stores a tween started elsewhere under the key, cancelling a different one already
    /// there; a null handle just clears the key. Returns the key.
    Key add(const TweenHandle& tween, std::optional<Key> key = std::nullopt);
};

}  // namespace eng
