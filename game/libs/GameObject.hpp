// A GameObject is a Sprite that owns the tweens and timers it starts: stopping or
// destroying it cancels them all. It carries the display engine's tween set, the
// frame-stepped set (whose pause, resume and cancel operations win, so on a GameObject they
// act on the tweens started with startTransition) and the timer set, in that order.
#pragma once

#include "libs/Sprite.hpp"
#include "libs/extend/ExtendTransitionLib.hpp"
#include "libs/extend/TimerLib.hpp"
#include "libs/extend/TransitionLib.hpp"

namespace zen {

class GameObject : public Sprite, public ComponentTransitionSets, public TimerSet {
public:
    explicit GameObject(eng::TablePtr params = nullptr) : Sprite(std::move(params)) {}
    ~GameObject() override;

    /// Cancels every tween of the object (both sets), then every timer, then removes the
    /// view. No completion or timer callback runs afterwards.
    void destroy() override;
};

}  // namespace zen
