// A GameObject is a Sprite that owns the tweens and timers it starts: stopping or
// destroying it cancels them all. It holds three sets: `transitions`, `extendTransitions`
// (the board's moves, started with ExtendTransitionLib) and `timers`. The tween
// operations it offers itself act on `extendTransitions`, the set its components fill with
// startTransition; everything else is reached through the members.
#pragma once

#include "libs/Sprite.hpp"
#include "libs/extend/ExtendTransitionLib.hpp"
#include "libs/extend/TimerLib.hpp"
#include "libs/extend/TransitionLib.hpp"

namespace zen {

class GameObject : public Sprite {
public:
    explicit GameObject(eng::TablePtr params = nullptr) : Sprite(std::move(params)) {}
    ~GameObject() override;

    TransitionSet transitions;
    TransitionSet extendTransitions;
    TimerSet timers;

    // What the components and the game screen call on themselves and on each other: the
    // move tweens' set, and timers.
    eng::Key startTransition(const eng::Key& key, const eng::TweenHandle& tween) {
        return extendTransitions.startTransition(key, tween);
    }
    int64_t startTransition(const eng::TweenHandle& tween) {
        return extendTransitions.startTransition(tween);
    }
    void cancelTransition(const eng::Key& key) { extendTransitions.cancelTransition(key); }
    void cancelAllTransitions() { extendTransitions.cancelAllTransitions(); }
    int64_t startTimer(double delayMs, TimerListener fn, int count = 1) {
        return timers.startTimer(delayMs, std::move(fn), count);
    }
    eng::Key startTimer(const eng::Key& key, double delayMs, TimerListener fn, int count = 1) {
        return timers.startTimer(key, delayMs, std::move(fn), count);
    }
    /// Every tween of the object (both sets), then every timer; no completion or timer
    /// callback runs afterwards.
    void stopTweensAndTimers();

    /// stopTweensAndTimers, then removes the view.
    void destroy() override;
};

}  // namespace zen
