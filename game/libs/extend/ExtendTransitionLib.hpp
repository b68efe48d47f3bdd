// Tweens of the frame-stepped tween engine (eng::stepTweens()) and the per-object set that
// tracks them, used by the board components.
//
// The engine names its curves by text: a TweenDesc's `transition` given as "outBack" works
// with both engines alike.
//
// Board components combine three sets: the TransitionLib set, then this one, then the timer
// set. The frame-stepped set comes second, so on a component pauseTransition,
// resumeTransition, cancelTransition and their *All* forms act on the tweens started with
// startTransition. ComponentTransitionSets is that combination: its using-declarations make
// the frame-stepped operations the ones found by name, while the TransitionLib ones stay
// reachable as TransitionSet::cancelAllTransitions() and so on. A component then derives
// from ComponentTransitionSets and TimerSet, whose names do not overlap.
#pragma once

#include <cstdint>

#include "libs/extend/TransitionLib.hpp"

namespace zen {

namespace ExtendTransitionLib {
/// Frame-stepped tweens (eng::stepTweens()), `to` and `from` as in TransitionLib.
eng::TweenHandle to(const std::weak_ptr<eng::Tweenable>& target, const TweenDesc& desc);
eng::TweenHandle from(const std::weak_ptr<eng::Tweenable>& target, const TweenDesc& desc);
}  // namespace ExtendTransitionLib

class ExtendTransitionSet : public TransitionOps<ExtendTransitionSet> {
public:
    ExtendTransitionSet() = default;
    ExtendTransitionSet(const ExtendTransitionSet&) = delete;
    ExtendTransitionSet& operator=(const ExtendTransitionSet&) = delete;
    virtual ~ExtendTransitionSet();

    /// Cancels the tween already under the key, stores the new one there, returns the key.
    eng::Key startTransition(const eng::Key& key, const eng::TweenHandle& tween);
    /// Stores the tween under the next free whole number and returns it.
    int64_t startTransition(const eng::TweenHandle& tween);
    // pauseTransition, resumeTransition, cancelTransition and the *All* forms come from
    // TransitionOps and act on `extendTransitions`.

    TweenMap extendTransitions;

private:
    friend class TransitionOps<ExtendTransitionSet>;
    TweenMap& tweenMap() { return extendTransitions; }
};

/// The TransitionLib set with the frame-stepped set layered over it (see above).
class ComponentTransitionSets : public TransitionSet, public ExtendTransitionSet {
public:
    using ExtendTransitionSet::cancelAllTransitions;
    using ExtendTransitionSet::cancelTransition;
    using ExtendTransitionSet::pauseAllTransitions;
    using ExtendTransitionSet::pauseTransition;
    using ExtendTransitionSet::resumeAllTransitions;
    using ExtendTransitionSet::resumeTransition;
};

}  // namespace zen
