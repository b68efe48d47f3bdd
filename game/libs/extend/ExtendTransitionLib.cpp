#include "libs/extend/ExtendTransitionLib.hpp"

#include "engine/core/services.hpp"

namespace zen {

eng::TweenHandle ExtendTransitionLib::to(const std::weak_ptr<eng::Tweenable>& target, const TweenDesc& desc) {
    return startTween(eng::stepTweens(), target, desc, TweenDirection::To);
}

eng::TweenHandle ExtendTransitionLib::from(const std::weak_ptr<eng::Tweenable>& target, const TweenDesc& desc) {
    return startTween(eng::stepTweens(), target, desc, TweenDirection::From);
}

ExtendTransitionSet::~ExtendTransitionSet() { extendTransitions.cancelAll(); }

eng::Key ExtendTransitionSet::startTransition(const eng::Key& key, const eng::TweenHandle& tween) {
    return extendTransitions.put(key, tween);
}

int64_t ExtendTransitionSet::startTransition(const eng::TweenHandle& tween) {
    return extendTransitions.put(std::nullopt, tween).number();
}

}  // namespace zen
