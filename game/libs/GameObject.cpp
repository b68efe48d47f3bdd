#include "libs/GameObject.hpp"

namespace zen {

// Callbacks of pending tweens and timers usually refer to the object.
GameObject::~GameObject() { stopTweensAndTimers(); }

void GameObject::stopTweensAndTimers() {
    extendTransitions.cancelAllTransitions();
    transitions.cancelAllTransitions();
    timers.stopAllTimers();
}

void GameObject::destroy() {
    stopTweensAndTimers();
    Sprite::destroy();
}

}  // namespace zen
