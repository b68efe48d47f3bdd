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

eng::TweenHandle startTween(eng::TweenService& engine, const std::weak_ptr<eng::Tweenable>& target,
                            const TweenDesc& desc, TweenDirection direction) {
    return direction == TweenDirection::To ? engine.to(target, desc.params(target))
                                           : engine.from(target, desc.params(target));
}

eng::TweenHandle TransitionLib::to(const std::weak_ptr<eng::Tweenable>& target, const TweenDesc& desc) {
    return startTween(eng::tweens(), target, desc, TweenDirection::To);
}

eng::TweenHandle TransitionLib::from(const std::weak_ptr<eng::Tweenable>& target, const TweenDesc& desc) {
    return startTween(eng::tweens(), target, desc, TweenDirection::From);
}

// --- TweenMap ---

namespace {
eng::TweenHandle liveTween(const std::weak_ptr<eng::Tween>& w) {
    auto t = w.lock();
    return t && t->running() ? t : nullptr;
}
}  // namespace

void TweenMap::prune() {
    std::erase_if(entries_, [](const auto& e) { return !liveTween(e.second); });
}

int64_t TweenMap::nextFreeNumber() const {
    return zen::nextFreeNumber([this](const eng::Key& k) { return contains(k); });
}

eng::Key TweenMap::put(std::optional<eng::Key> key, const eng::TweenHandle& tween) {
    prune();
    const eng::Key k = key ? *key : eng::Key(nextFreeNumber());
    if (auto old = get(k); old && old != tween) old->cancel();
    if (tween)
        entries_[k] = tween;
    else
        entries_.erase(k);
    return k;
}

eng::TweenHandle TweenMap::get(const eng::Key& key) const {
    auto it = entries_.find(key);
    return it == entries_.end() ? nullptr : liveTween(it->second);
}

size_t TweenMap::size() const {
    size_t n = 0;
    for (const auto& [key, w] : entries_) n += liveTween(w) != nullptr;
    return n;
}

void TweenMap::pause(const eng::Key& key) {
    if (auto t = get(key)) t->pause();
}

void TweenMap::resume(const eng::Key& key) {
    if (auto t = get(key)) t->resume();
}

void TweenMap::cancel(const eng::Key& key) {
    auto it = entries_.find(key);
    if (it == entries_.end()) return;
    auto t = it->second.lock();
    entries_.erase(it);
    if (t) t->cancel();
}

void TweenMap::pauseAll() {
    for (const auto& [key, w] : entries_)
        if (auto t = liveTween(w)) t->pause();
}

void TweenMap::resumeAll() {
    for (const auto& [key, w] : entries_)
        if (auto t = liveTween(w)) t->resume();
}

void TweenMap::cancelAll() {
    // Taken out first: cancelling releases callbacks, whose captures may reach this map.
    for (const auto& [key, w] : std::exchange(entries_, {}))
        if (auto t = w.lock()) t->cancel();
}

// --- TransitionSet ---

TransitionSet::~TransitionSet() { transitions.cancelAll(); }

eng::Key TransitionSet::transitionTo(const std::weak_ptr<eng::Tweenable>& target, const TweenDesc& desc,
                                     std::optional<eng::Key> key) {
    return transitions.put(std::move(key), TransitionLib::to(target, desc));
}

eng::Key TransitionSet::transitionFrom(const std::weak_ptr<eng::Tweenable>& target, const TweenDesc& desc,
                                       std::optional<eng::Key> key) {
    return transitions.put(std::move(key), TransitionLib::from(target, desc));
}

eng::Key TransitionSet::addTransitionHandle(const eng::TweenHandle& tween, std::optional<eng::Key> key) {
    return transitions.put(std::move(key), tween);
}

}  // namespace zen
