// What the renderer needs of a display object of kind Emitter or Confetti: the particle
// data of its simulation. Such an object derives from DisplayObject and from this; the
// particles are in the object's own coordinates (origin at its position).
#pragma once

#include "engine/display/particles.hpp"

namespace eng {

class ParticleSource {
public:
    virtual ~ParticleSource() = default;
    /// An emitter's simulation, or nullptr.
    virtual const ParticleSystem* particleSystem() const { return nullptr; }
    /// A confetti effect, or nullptr.
    virtual const ConfettiSystem* confettiSystem() const { return nullptr; }
};

}  // namespace eng
