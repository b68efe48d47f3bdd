#include "libs/GameObject.hpp"

namespace zen {

GameObject::~GameObject() {
    // Callbacks of pending tweens and timers usually refer to the object.
    ExtendTransitionSet::cancelAllTransitions();
    TransitionSet::cancelAllTransitions();
    stopAllTimers();
}

void GameObject::destroy() {
    ExtendTransitionSet::cancelAllTransitions();
    TransitionSet::cancelAllTransitions();
    stopAllTimers();
    Sprite::destroy();
}

}  // namespace zen
