// The game's tween description, the display tweens (TransitionLib) and the per-object tween
// set, all over the engine's one tween service (eng::tweens()).
//
// TweenDesc is the record every caller fills, most simply with designated initializers:
//     zen::TweenDesc{.x = 100, .y = 40, .time = 1000, .transition = "outBack"}
// `transition` takes an easing function or a curve's Penner name; an unknown name throws
// std::invalid_argument at once.
//
// TransitionSet is the game's face of an engine TweenOwner: a keyed set of an object's own
// tweens, which the object holds as a member (`transitions`; board components hold a second
// one, `extendTransitions`, for their moves). It holds them without keeping them alive, so a
// tween that has ended drops out. A new anonymous entry takes the next free number (one more
// than the count of consecutive entries from 1). A keyed start cancels the tween already
// under the key (its onComplete never runs). Destroying the set cancels its tweens (their
// callbacks usually refer to the object).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/key.hpp"
#include "engine/tween/tween.hpp"

namespace zen {

/// An easing curve given by function or by name; empty means linear.
class Curve {
public:
    Curve() = default;
    Curve(std::nullptr_t) {}
    Curve(eng::Easing fn) : fn_(fn) {}
    /// Throws std::invalid_argument for a name eng::easing::byName does not know.
    Curve(const char* name) : Curve(std::string_view(name)) {}
    Curve(std::string_view name);

    eng::Easing easing() const { return fn_; }
    /// The name it was given by, or empty.
    const std::string& name() const { return name_; }

private:
    eng::Easing fn_ = nullptr;
    std::string name_;
};

using TweenCompletion = std::function<void(const std::shared_ptr<eng::Tweenable>& target)>;

// Every member has an initializer, so designated initializers may leave any out.
struct TweenDesc {
    std::optional<double> x{}, y{}, xScale{}, yScale{}, alpha{}, rotation{};
    double time = 500;
    double delay = 0;
    Curve transition{};
    bool delta = false;
    TweenCompletion onComplete{};  // called with the target when the tween reaches its end
    std::optional<double> startAt{};  // clock time it counts from; none: now

    std::optional<double>& value(eng::Prop p);
    const std::optional<double>& value(eng::Prop p) const;
    /// The engine's parameters for tweening `target`.
    eng::TweenParams params(const std::weak_ptr<eng::Tweenable>& target) const;
};

namespace TransitionLib {
/// `to` tweens from the target's current values to the described ones; `from` makes the
/// target jump to the described values and tween back to the current ones.
eng::TweenHandle to(const std::weak_ptr<eng::Tweenable>& target, const TweenDesc& desc);
eng::TweenHandle from(const std::weak_ptr<eng::Tweenable>& target, const TweenDesc& desc);
}  // namespace TransitionLib

class TransitionSet {
public:
    TransitionSet();

    /// Starts a tween of the target to the described values under the key (or the next
    /// free number), cancelling the one already there. Returns the key.
    eng::Key transitionTo(const std::weak_ptr<eng::Tweenable>& target, const TweenDesc& desc,
                          std::optional<eng::Key> key = std::nullopt) {
        return owner_.add(TransitionLib::to(target, desc), std::move(key));
    }
    /// The same, but the target jumps to the described values and tweens back.
    eng::Key transitionFrom(const std::weak_ptr<eng::Tweenable>& target, const TweenDesc& desc,
                            std::optional<eng::Key> key = std::nullopt) {
        return owner_.add(TransitionLib::from(target, desc), std::move(key));
    }
    /// Stores a tween started elsewhere under the key (or the next free number), cancelling
    /// a different one already there; a null handle just clears the key. Returns the key.
    eng::Key addTransitionHandle(const eng::TweenHandle& tween,
                                 std::optional<eng::Key> key = std::nullopt) {
        return owner_.add(tween, std::move(key));
    }
    /// addTransitionHandle under a key, or under the next free number, which it returns.
    eng::Key startTransition(const eng::Key& key, const eng::TweenHandle& tween) {
        return owner_.add(tween, key);
    }
    int64_t startTransition(const eng::TweenHandle& tween) { return owner_.add(tween).number(); }

    /// Freezes or continues the stored tween, if any.
    void pauseTransition(const eng::Key& key) { owner_.pause(key); }
    void resumeTransition(const eng::Key& key) { owner_.resume(key); }
    void pauseAllTransitions() { owner_.pauseAll(); }
    void resumeAllTransitions() { owner_.resumeAll(); }
    /// Cancels the stored tween (no onComplete), if any, and removes its entry.
    void cancelTransition(const eng::Key& key) { owner_.cancel(key); }
    /// Cancels every tween of the set and empties it.
    void cancelAllTransitions() { owner_.cancelAll(); }

    /// The running tween under the key, or null.
    eng::TweenHandle get(const eng::Key& key) const { return owner_.get(key); }
    bool contains(const eng::Key& key) const { return owner_.contains(key); }
    /// Running tweens held (paused ones included).
    size_t size() const { return owner_.size(); }

private:
    eng::TweenOwner owner_;
};

}  // namespace zen
