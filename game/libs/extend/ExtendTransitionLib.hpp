// Tweens of the frame-stepped lane of the engine's tween service, which the board components
// use for their moves; an object keeps them in a TransitionSet of its own
// (`extendTransitions` on a GameObject), filled with startTransition.
//
// The curves are named by text: a TweenDesc's `transition` given as "outBack" works in both
// lanes alike.
#pragma once

#include "libs/extend/TransitionLib.hpp"

namespace zen::ExtendTransitionLib {
/// Frame-stepped tweens, `to` and `from` as in TransitionLib.
eng::TweenHandle to(const std::weak_ptr<eng::Tweenable>& target, const TweenDesc& desc);
eng::TweenHandle from(const std::weak_ptr<eng::Tweenable>& target, const TweenDesc& desc);
}  // namespace zen::ExtendTransitionLib
