/*
 * Starts tweens in the stepped lane; the two entry points differ only in the direction they hand
 * to startTween, whose handle they return.
 */
#include "libs/extend/ExtendTransitionLib.hpp"

namespace zen {

eng::TweenHandle ExtendTransitionLib::to(const std::weak_ptr<eng::Tweenable>& target, const TweenDesc& desc) {
    return startTween(eng::TweenLane::Stepped, target, desc, TweenDirection::To);
}

eng::TweenHandle ExtendTransitionLib::from(const std::weak_ptr<eng::Tweenable>& target, const TweenDesc& desc) {
    return startTween(eng::TweenLane::Stepped, target, desc, TweenDirection::From);
}

}  // namespace zen
