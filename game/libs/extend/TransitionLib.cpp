#include "libs/extend/TransitionLib.hpp"

#include <stdexcept>
#include <utility>

#include "engine/core/services.hpp"
#include "libs/extend/TimerLib.hpp"

namespace zen {

// --- Curve and TweenDesc ---

Curve::Curve(std::string_view name) : fn_(eng::easing::byName(name)), name_(name) {
    if (!fn_) throw std::invalid_argument("unknown easing curve \"" + name_ + "\"");
}

std::optional<double>& TweenDesc::value(eng::Prop p) {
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
    for (int i = 0; i < eng::kPropCount; ++i) p.to[i] = value(static_cast<eng::Prop>(i));
    p.time = time;
    p.delay = delay;
    p.easing = transition.easing();
    p.delta = delta;
    p.startAt = startAt;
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

// --- TransitionSet ---

namespace {
eng::TweenHandle liveTween(const std::weak_ptr<eng::Tween>& w) {
    auto t = w.lock();
    return t && t->running() ? t : nullptr;
}
}  // namespace

TransitionSet::TransitionSet() : owner_(eng::tweens()) {}

TransitionSet::~TransitionSet() { cancelAllTransitions(); }

void TransitionSet::prune() {
    std::erase_if(entries_, [](const auto& e) { return !liveTween(e.second); });
}

int64_t TransitionSet::nextFreeNumber() const {
    return zen::nextFreeNumber([this](const eng::Key& k) { return contains(k); });
}

eng::Key TransitionSet::transitionTo(const std::weak_ptr<eng::Tweenable>& target, const TweenDesc& desc,
                                     std::optional<eng::Key> key) {
    return addTransitionHandle(TransitionLib::to(target, desc), std::move(key));
}

eng::Key TransitionSet::transitionFrom(const std::weak_ptr<eng::Tweenable>& target, const TweenDesc& desc,
                                       std::optional<eng::Key> key) {
    return addTransitionHandle(TransitionLib::from(target, desc), std::move(key));
}

eng::Key TransitionSet::addTransitionHandle(const eng::TweenHandle& tween, std::optional<eng::Key> key) {
    prune();
    const eng::Key k = key ? *key : eng::Key(nextFreeNumber());
    if (auto old = get(k); old && old != tween) old->cancel();
    if (tween) {
        owner_.adopt(tween);
        entries_[k] = tween;
    } else {
        entries_.erase(k);
    }
    return k;
}

eng::TweenHandle TransitionSet::get(const eng::Key& key) const {
    auto it = entries_.find(key);
    return it == entries_.end() ? nullptr : liveTween(it->second);
}

size_t TransitionSet::size() const {
    size_t n = 0;
    for (const auto& [key, w] : entries_) n += liveTween(w) != nullptr;
    return n;
}

void TransitionSet::pauseTransition(const eng::Key& key) {
    if (auto t = get(key)) t->pause();
}

void TransitionSet::resumeTransition(const eng::Key& key) {
    if (auto t = get(key)) t->resume();
}

void TransitionSet::cancelTransition(const eng::Key& key) {
    auto it = entries_.find(key);
    if (it == entries_.end()) return;
    auto t = it->second.lock();
    entries_.erase(it);
    if (t) t->cancel();
}

void TransitionSet::pauseAllTransitions() {
    for (const auto& [key, w] : entries_)
        if (auto t = liveTween(w)) t->pause();
}

void TransitionSet::resumeAllTransitions() {
    for (const auto& [key, w] : entries_)
        if (auto t = liveTween(w)) t->resume();
}

void TransitionSet::cancelAllTransitions() {
    // Taken out first: cancelling releases callbacks, whose captures may reach this set. A
    // stored tween another set took over since is still cancelled through its entry.
    for (const auto& [key, w] : std::exchange(entries_, {}))
        if (auto t = w.lock()) t->cancel();
    owner_.cancelAll();
}

}  // namespace zen
