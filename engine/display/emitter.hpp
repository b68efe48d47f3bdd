// Display objects that play particle effects: an emitter plays one burst from an emitter
// description and removes itself from the display once its particles have died out; a
// confetti object releases paper pieces over an area while it runs. Both move with the
// frame clock and expose their simulation to the renderer.
#pragma once

#include <memory>
#include <string>

#include "engine/display/display.hpp"
#include "engine/display/particles.hpp"
#include "engine/render/particle_source.hpp"

namespace eng {

class Emitter : public DisplayObject, public Animated, public ParticleSource {
public:
    Kind kind() const override { return Kind::Emitter; }
    /// An emitter at (x, y) of its parent, from a shared description.
    static std::shared_ptr<Emitter> create(std::shared_ptr<const ParticleDesc> desc, double x, double y);
    /// Loads the description through the run's cache (each file read once).
    /// Returns null, with a log line, when the file cannot be read.
    static std::shared_ptr<Emitter> fromFile(const std::string& path, double x, double y);

    const ParticleSystem* particleSystem() const override { return sys_.get(); }
    void advance(double nowMs) override;
    void hold(double nowMs) override;
    bool finished() const { return sys_->finished(); }
    bool moving() const override { return !finished(); }

private:
    std::unique_ptr<ParticleSystem> sys_;
    double last_ = -1;
};

/// The cache of emitter descriptions shared by every Emitter::fromFile.
ParticleDescCache& particleDescCache();
/// Folder that relative description paths are resolved against (the asset folder).
void setParticleAssetRoot(std::string root);
/// The description of an effect file (relative to that folder, or absolute) through the
/// cache; null with `error` set when it cannot be read or leads outside the folder.
std::shared_ptr<const ParticleDesc> particleDescFor(const std::string& path, std::string& error);

class Confetti : public DisplayObject, public Animated, public ParticleSource {
public:
    Kind kind() const override { return Kind::Confetti; }
    static std::shared_ptr<Confetti> create(ConfettiParams params);

    const ConfettiSystem* confettiSystem() const override { return sys_.get(); }
    ConfettiSystem& system() { return *sys_; }
    void start() { sys_->start(); }
    void stop() { sys_->stop(); }
    void advance(double nowMs) override;
    void hold(double nowMs) override;
    bool moving() const override { return !sys_->finished(); }

private:
    std::unique_ptr<ConfettiSystem> sys_;
    double last_ = -1;
};

}  // namespace eng
