// The frame-stepped tweens the board components start for their moves, under their own
// names: the same tweens of the one tween service as TransitionLib's, kept by an object in a
// TransitionSet of its own (`extendTransitions` on a GameObject), filled with
// startTransition. Curves are named by text ("outBack") or given as functions alike.
#pragma once

#include "libs/extend/TransitionLib.hpp"

namespace zen::ExtendTransitionLib {
/// `to` and `from` as in TransitionLib.
inline eng::TweenHandle to(const std::weak_ptr<eng::Tweenable>& target, const TweenDesc& desc) {
    return TransitionLib::to(target, desc);
}
inline eng::TweenHandle from(const std::weak_ptr<eng::Tweenable>& target, const TweenDesc& desc) {
    return TransitionLib::from(target, desc);
}
}  // namespace zen::ExtendTransitionLib
