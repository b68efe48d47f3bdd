/*
 * Turns a TweenDesc into the engine's parameters and starts the tween on the shared tween service.
 * A Curve looks its name up when it is built, so a bad name fails there and not when the tween
 * starts.
 */
#include "libs/extend/TransitionLib.hpp"

#include <stdexcept>
#include <utility>

#include "engine/system/frame_services.hpp"

namespace zen {

// --- Curve and TweenDesc ---

Curve::Curve(std::string_view name) : fn_(eng::easing::byName(name)), name_(name) {
    if (!fn_) throw std::invalid_argument("unknown easing curve \"" + name_ + "\"");
}

std::optional<double>& TweenDesc::value(eng::Prop p) {
    // The const overload does the lookup; casting const away is allowed because this overload runs
    // only on a non-const TweenDesc.
    return const_cast<std::optional<double>&>(std::as_const(*this).value(p));
}

const std::optional<double>& TweenDesc::value(eng::Prop p) const {
    switch (p) {
        case eng::Prop::X: return x;
        case eng::Prop::Y: return y;
        case eng::Prop::XScale: return xScale;
        case eng::Prop::YScale: return yScale;
        case eng::Prop::Alpha: return alpha;
        case eng::Prop::Rotation: return rotation;
    }
    throw std::invalid_argument("unknown tween property");
}

eng::TweenParams TweenDesc::params(const std::weak_ptr<eng::Tweenable>& target) const {
    eng::TweenParams p;
    // Relies on the Prop values running from 0 to kPropCount - 1, since value() throws for one it
    // does not list.
    for (int i = 0; i < eng::kPropCount; ++i) p.to[i] = value(static_cast<eng::Prop>(i));
    p.time = time;
    p.delay = delay;
    p.easing = transition.easing();
    p.delta = delta;
    p.startAt = startAt;
    // The target is captured weakly, so a waiting tween does not keep it alive through its own
    // callback.
    if (onComplete)
        p.onComplete = [done = onComplete, target] {
            // The engine completes a tween only while its target lives.
            if (auto t = target.lock()) done(t);
        };
    return p;
}

eng::TweenHandle TransitionLib::to(const std::weak_ptr<eng::Tweenable>& target, const TweenDesc& desc) {
    return eng::tweens().to(target, desc.params(target));
}

eng::TweenHandle TransitionLib::from(const std::weak_ptr<eng::Tweenable>& target, const TweenDesc& desc) {
    return eng::tweens().from(target, desc.params(target));
}

TransitionSet::TransitionSet() : owner_(eng::tweens()) {}

}  // namespace zen
