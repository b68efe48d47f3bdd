/*
 * Runs tweens by interpolating the properties of weakly held targets each time the service is
 * stepped. `start` validates the parameters and appends a tween to `tweens_`; `step` then takes
 * each one through its checks, start values, easing and completion. Pause and held time add up in
 * `pausedTotal_`, which `elapsed` subtracts, so the curve only sees time spent moving. `finish`
 * merely marks a tween; `compact` erases marked ones, and only outside the step loop, since that
 * loop walks the vector by index. `TweenOwner` adds keys on top, cancelling whatever a new tween
 * replaces.
 */
#include "engine/tween/tween.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <utility>

#include "engine/core/error.hpp"

namespace eng {

const char* propName(Prop p) {
    switch (p) {
        case Prop::X: return "x";
        case Prop::Y: return "y";
        case Prop::XScale: return "xScale";
        case Prop::YScale: return "yScale";
        case Prop::Alpha: return "alpha";
        case Prop::Rotation: return "rotation";
    }
    return "?";
}

namespace {
// Frame times are sums of 1000/60: an end missed by rounding alone counts as reached.
constexpr double kClockTolerance = 1e-6;

void requireTime(double v, const char* what) {
    if (!std::isfinite(v) || v < 0)
        throw std::invalid_argument(std::string("tween ") + what + " must be a finite number >= 0, got " +
                                    std::to_string(v));
}

// Runs before a tween exists, so a rejected call leaves both the target and the list as they were.
// `now` is the service's clock; a `startAt` above it by no more than the tolerance passes here and
// is clamped in `start`.
void validate(const TweenParams& p, double now) {
    requireTime(p.time, "time");
    requireTime(p.delay, "delay");
    if (p.startAt && (!std::isfinite(*p.startAt) || *p.startAt > now + kClockTolerance))
        throw std::invalid_argument("tween start must be a finite clock time not after now (" + std::to_string(now) +
                                    "), got " + std::to_string(*p.startAt));
    for (int i = 0; i < kPropCount; ++i)
        if (p.to[i] && !std::isfinite(*p.to[i]))
            throw std::invalid_argument(std::string("tween value of ") + propName(static_cast<Prop>(i)) +
                                        " must be finite");
}
}  // namespace

// --- Tween ---

void Tween::finish() {
    finished_ = true;
    paused_ = false;
    params_.onComplete = nullptr;  // may hold the last reference to things that hold us
}

// Negative while the delay runs. Created at 100 with a delay of 200 and 50 ms paused, a tween is
// 50 ms into its curve at clock 400.
double Tween::elapsed(double now) const { return now - created_ - pausedTotal_ - params_.delay; }

void Tween::cancel() {
    if (finished_) return;
    finish();
    // During a step the vector must keep its indices, so a tween cancelled by a callback is only
    // marked and goes when the step ends.
    if (service_ && !service_->stepping_) service_->compact();
}

void Tween::pause() {
    if (finished_ || paused_) return;
    paused_ = true;
    // This is the time of the last step or `setNow`, not the wall clock, so a pause between frames
    // counts from the frame last shown.
    pausedAt_ = service_ ? service_->now_ : 0;
}

void Tween::resume() {
    if (finished_ || !paused_) return;
    paused_ = false;
    // A clock set back (tests resetting time) must not make the tween run ahead.
    if (service_) pausedTotal_ += std::max(0.0, service_->now_ - pausedAt_);
}

// --- TweenService ---

TweenService::~TweenService() {
    for (auto& t : tweens_) {
        t->finish();
        // Handles may outlive the service, so the pointer back to it must not stay behind.
        t->service_ = nullptr;
    }
}

TweenHandle TweenService::to(std::weak_ptr<Tweenable> target, TweenParams params) {
    return start(std::move(target), std::move(params), false);
}

TweenHandle TweenService::from(std::weak_ptr<Tweenable> target, TweenParams params) {
    return start(std::move(target), std::move(params), true);
}

TweenHandle TweenService::start(std::weak_ptr<Tweenable> target, TweenParams params, bool from) {
    validate(params, now_);
    auto t = std::make_shared<Tween>();
    t->service_ = this;
    t->target_ = std::move(target);
    t->params_ = std::move(params);
    // Clamped because validation lets `startAt` exceed the clock by the tolerance.
    t->created_ = std::min(t->params_.startAt.value_or(now_), now_);
    t->behind_ = stepping_ && t->created_ < now_;
    auto obj = t->target_.lock();
    if (!obj) {
        // An expired target gives a finished tween that never enters the list, with its
        // `onComplete` dropped.
        t->finish();
        return t;
    }
    if (from) {
        for (int i = 0; i < kPropCount; ++i) {
            if (!t->params_.to[i]) continue;
            const Prop p = static_cast<Prop>(i);
            const double home = obj->getProp(p);
            // With a current value of 100 and a given 20, the target jumps to 20 and the change is
            // 80, so it ends at 100 again. As a delta of -30 it jumps to 70 with a change of 30.
            // The jump happens at once, even if there is a delay.
            const double jump = t->params_.delta ? home + *t->params_.to[i] : *t->params_.to[i];
            t->begin_[i] = jump;
            t->change_[i] = home - jump;
            obj->setProp(p, jump);
        }
        // Keeps `step` from reading start values again, which would take the jumped-to value for
        // the origin.
        t->started_ = true;
    }
    tweens_.push_back(t);
    return t;
}

void TweenService::cancel(const TweenHandle& t) {
    if (t) t->cancel();
}

void TweenService::pause(const TweenHandle& t) {
    if (t) t->pause();
}

void TweenService::resume(const TweenHandle& t) {
    if (t) t->resume();
}

void TweenService::cancelAll() {
    for (auto& t : tweens_) t->finish();
    // Inside a step the entries stay, marked finished; the loop skips them and compacts at its
    // end.
    if (!stepping_) tweens_.clear();
}

size_t TweenService::activeCount() const {
    // Finished tweens can still sit in the vector during a step, so its size alone would count too
    // many.
    return static_cast<size_t>(
        std::count_if(tweens_.begin(), tweens_.end(), [](const TweenHandle& t) { return !t->finished_; }));
}

bool TweenService::running(const TweenHandle& t) const { return t && !t->finished_; }

void TweenService::compact() {
    std::erase_if(tweens_, [](const TweenHandle& t) { return t->finished_; });
}

void TweenService::step(double nowMs) {
    if (stepping_) throw std::logic_error("TweenService::step called from a tween callback");
    now_ = nowMs;
    stepping_ = true;
    // Tweens started by callbacks of this step are appended past `n` and wait for the next,
    // unless they are behind the clock; those are stepped now, and may append more.
    const size_t n = tweens_.size();
    // The size is read anew on each pass and elements are reached by index, because a callback may
    // append tweens and reallocate the vector.
    for (size_t i = 0; i < tweens_.size(); ++i) {
        TweenHandle t = tweens_[i];  // keeps it alive through its callback
        // With three tweens at the start, one appended at index 3 is passed over unless its clock
        // began before this step's time.
        if (t->finished_ || (i >= n && !t->behind_)) continue;
        t->behind_ = false;
        auto obj = t->target_.lock();
        // Comes before the pause check so that a paused tween whose target is gone is dropped too,
        // rather than staying in the list.
        if (!obj || !obj->inDisplay()) {
            t->finish();
            continue;
        }
        if (t->paused_) continue;
        // A held target stands still; on release the held time counts as paused.
        if (obj->held()) {
            if (t->heldSince_ < 0) t->heldSince_ = nowMs;
            continue;
        }
        if (t->heldSince_ >= 0) {
            t->pausedTotal_ += std::max(0.0, nowMs - t->heldSince_);
            t->heldSince_ = -1;
        }
        const double local = t->elapsed(nowMs);
        if (local < -kClockTolerance) continue;  // still in its delay
        const TweenParams& p = t->params_;
        if (!t->started_) {
            for (int k = 0; k < kPropCount; ++k) {
                if (!p.to[k]) continue;
                const double b = obj->getProp(static_cast<Prop>(k));
                t->begin_[k] = b;
                // Moving from 100 to 250 gives a change of 150; as a delta, 250 is itself the
                // change and the end is 350.
                t->change_[k] = p.delta ? *p.to[k] : *p.to[k] - b;
            }
            t->started_ = true;
        }
        // The end values are computed without the easing function, so the target lands on them
        // whatever the curve returns. A tween with zero time always ends here and never reaches
        // the easing call with a zero duration.
        if (local >= p.time - kClockTolerance) {
            for (int k = 0; k < kPropCount; ++k)
                if (p.to[k]) obj->setProp(static_cast<Prop>(k), t->begin_[k] + t->change_[k]);
            // Taken out before `finish` clears it. The tween is already marked completed and
            // finished when the callback runs, so cancelling it from there does nothing.
            std::function<void()> done = std::move(t->params_.onComplete);
            t->completed_ = true;
            t->finish();
            if (done) protectedCall(done, "tween onComplete");
            continue;
        }
        const Easing ease = p.easing ? p.easing : easing::linear;
        for (int k = 0; k < kPropCount; ++k)
            if (p.to[k]) obj->setProp(static_cast<Prop>(k), ease(local, t->begin_[k], t->change_[k], p.time));
    }
    stepping_ = false;
    compact();
}

// --- TweenOwner ---

TweenHandle TweenOwner::to(std::weak_ptr<Tweenable> target, TweenParams params, std::optional<Key> key) {
    // The service validates first: if it throws, `add` is not reached and the tween already under
    // the key keeps running.
    TweenHandle t = service_->to(std::move(target), std::move(params));
    add(t, std::move(key));
    return t;
}

TweenHandle TweenOwner::from(std::weak_ptr<Tweenable> target, TweenParams params, std::optional<Key> key) {
    // A tween under the same key is cancelled only afterwards, so the values to return to are
    // those it had reached mid-move.
    TweenHandle t = service_->from(std::move(target), std::move(params));
    add(t, std::move(key));
    return t;
}

Key TweenOwner::add(const TweenHandle& tween, std::optional<Key> key) {
    Key k = entries_.keyFor(std::move(key));
    // Storing a tween again under its own key must not cancel it, hence the comparison.
    if (auto old = entries_.get(k); old && old != tween) old->cancel();
    entries_.put(k, tween);
    return k;
}

}  // namespace eng
