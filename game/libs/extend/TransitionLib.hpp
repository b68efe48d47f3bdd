// The game's tween description and the per-object tween set over the display engine's
// tweens (eng::tweens()).
//
// TweenDesc is the record every caller fills, most simply with designated initializers:
//     zen::TweenDesc{.x = 100, .y = 40, .time = 1000, .transition = "outBack"}
// `transition` takes an easing function or a curve's Penner name; an unknown name throws
// std::invalid_argument at once.
//
// TransitionSet is a mixin giving an object a keyed set of its own tweens: `transitions`
// holds them without owning them, so a tween that has ended drops out. A new anonymous entry
// takes the next free number (one more than the count of consecutive entries from 1). A
// keyed start cancels the tween already under the key (its onComplete never runs).
// Destroying the set cancels its tweens, since their callbacks usually refer to the object.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/value.hpp"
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

/// Starts a tween on `engine`: `to` from the target's current values to the described
/// ones, or `from` the described values back to the current ones.
enum class TweenDirection { To, From };
eng::TweenHandle startTween(eng::TweenService& engine, const std::weak_ptr<eng::Tweenable>& target,
                            const TweenDesc& desc, TweenDirection direction);

namespace TransitionLib {
/// Tweens of the display engine (eng::tweens()).
eng::TweenHandle to(const std::weak_ptr<eng::Tweenable>& target, const TweenDesc& desc);
eng::TweenHandle from(const std::weak_ptr<eng::Tweenable>& target, const TweenDesc& desc);
}  // namespace TransitionLib

/// Keyed tween handles held without ownership; finished tweens count as absent. Shared by
/// the tween sets of both engines.
class TweenMap {
public:
    /// Stores the handle under the key, or under the next free number when there is none;
    /// a different tween already under the key is cancelled. Returns the key.
    eng::Key put(std::optional<eng::Key> key, const eng::TweenHandle& tween);
    /// The running tween under the key, or null.
    eng::TweenHandle get(const eng::Key& key) const;
    bool contains(const eng::Key& key) const { return get(key) != nullptr; }
    /// Running tweens held (paused ones included).
    size_t size() const;
    int64_t nextFreeNumber() const;

    void pause(const eng::Key& key);
    void resume(const eng::Key& key);
    /// Cancels the tween under the key, if any, and removes the entry.
    void cancel(const eng::Key& key);
    void pauseAll();
    void resumeAll();
    /// Cancels every tween and empties the map.
    void cancelAll();

    const std::map<eng::Key, std::weak_ptr<eng::Tween>>& entries() const { return entries_; }

private:
    void prune();
    std::map<eng::Key, std::weak_ptr<eng::Tween>> entries_;
};

/// pause, resume and cancel by key and all at once, over the TweenMap that `Set` names
/// through its tweenMap(); both tween sets take these operations from here.
template <class Set>
class TransitionOps {
public:
    /// Freezes or continues the stored tween, if any.
    void pauseTransition(const eng::Key& key) { map().pause(key); }
    void resumeTransition(const eng::Key& key) { map().resume(key); }
    void pauseAllTransitions() { map().pauseAll(); }
    void resumeAllTransitions() { map().resumeAll(); }
    /// Cancels the stored tween (no onComplete) and removes its entry.
    void cancelTransition(const eng::Key& key) { map().cancel(key); }
    void cancelAllTransitions() { map().cancelAll(); }

protected:
    ~TransitionOps() = default;

private:
    TweenMap& map() { return static_cast<Set&>(*this).tweenMap(); }
};

class TransitionSet : public TransitionOps<TransitionSet> {
public:
    TransitionSet() = default;
    TransitionSet(const TransitionSet&) = delete;
    TransitionSet& operator=(const TransitionSet&) = delete;
    virtual ~TransitionSet();

    /// Starts a tween of the target to the described values under the key (or the next
    /// free number), cancelling the one already there. Returns the key.
    eng::Key transitionTo(const std::weak_ptr<eng::Tweenable>& target, const TweenDesc& desc,
                          std::optional<eng::Key> key = std::nullopt);
    /// The same, but the target jumps to the described values and tweens back.
    eng::Key transitionFrom(const std::weak_ptr<eng::Tweenable>& target, const TweenDesc& desc,
                            std::optional<eng::Key> key = std::nullopt);
    /// Stores a tween started elsewhere, cancelling the one already under the key.
    eng::Key addTransitionHandle(const eng::TweenHandle& tween, std::optional<eng::Key> key = std::nullopt);

    TweenMap transitions;

private:
    friend class TransitionOps<TransitionSet>;
    TweenMap& tweenMap() { return transitions; }
};

}  // namespace zen
