// Particle effects as plain data for a renderer: emitter descriptions read from JSON
// files (the common emitter key set: "maxParticles", "particleLifespan", "speed",
// "startColorRed", ...), a deterministic simulation of one emitter, and falling confetti.
//
// Coordinates: the simulations report screen coordinates (x right, y down), in the
// units of the emitter position. Descriptions use the authoring tools' convention:
// angles counter-clockwise from the right with 90 pointing up, and gravity with y up
// (a negative "gravityy" pulls particles down the screen). Particle rotation is in
// degrees, clockwise on screen, as the display's.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/core/random.hpp"

namespace eng {

/// A description that could not be read; the message names the file and the field.
class ParticleDescError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct ParticleRgba {
    double r = 0, g = 0, b = 0, a = 0;
};

struct ParticleDesc {
    enum class EmitterType { Gravity = 0, Radial = 1 };

    std::string source;           // where it was read from, for messages
    std::string textureFileName;  // as written in the file
    std::string texturePath;      // resolved against the description's folder

    EmitterType emitterType = EmitterType::Gravity;
    int maxParticles = 0;
    double duration = 0;  // s; -1: emits until stopped
    double particleLifespan = 0, particleLifespanVariance = 0;  // s
    double angle = 0, angleVariance = 0;                         // degrees
    double sourcePositionVariancex = 0, sourcePositionVariancey = 0;

    // Gravity emitters.
    double speed = 0, speedVariance = 0;
    double gravityx = 0, gravityy = 0;
    double radialAcceleration = 0, radialAccelVariance = 0;
    double tangentialAcceleration = 0, tangentialAccelVariance = 0;

    // Radial emitters: particles circle the source while the radius shrinks from
    // maxRadius to minRadius.
    double maxRadius = 0, maxRadiusVariance = 0, minRadius = 0, minRadiusVariance = 0;
    double rotatePerSecond = 0, rotatePerSecondVariance = 0;

    double startParticleSize = 0, startParticleSizeVariance = 0;
    double finishParticleSize = 0, finishParticleSizeVariance = 0;  // -1: keeps the start size
    double rotationStart = 0, rotationStartVariance = 0, rotationEnd = 0, rotationEndVariance = 0;
    ParticleRgba startColor, startColorVariance, finishColor, finishColorVariance;

    int blendFuncSource = 1;         // GL_ONE
    int blendFuncDestination = 771;  // GL_ONE_MINUS_SRC_ALPHA

    /// Particles per second: a full emitter keeps maxParticles alive.
    double emissionRate() const { return maxParticles / particleLifespan; }
    bool endless() const { return duration < 0; }
    /// Longest time a particle can live, s.
    double longestLife() const { return particleLifespan + particleLifespanVariance; }
};

/// Parses a description from JSON text; `source` names it in error messages. Required:
/// "maxParticles", "duration", "particleLifespan", "emitterType", "startParticleSize",
/// "finishParticleSize", the eight start and finish colour keys, "textureFileName",
/// and "speed" and "angle" (gravity) or "maxRadius" (radial). Every other key defaults
/// to 0 (blend functions to 1 and 771). Throws ParticleDescError.
ParticleDesc parseParticleDesc(std::string_view json, const std::string& source);
/// Reads and parses a file; the texture path is resolved against the file's folder.
ParticleDesc loadParticleDesc(const std::string& path);
/// Never throws: nullopt and the message in `error` for a missing or bad file.
std::optional<ParticleDesc> tryLoadParticleDesc(const std::string& path, std::string* error = nullptr);

/// Each description read once and then shared; a file that fails is logged once and
/// gives nullptr from then on.
class ParticleDescCache {
public:
    std::shared_ptr<const ParticleDesc> get(const std::string& path);
    /// Whether `path` was read (or tried) before, so that get(path) touches no file.
    bool holds(const std::string& path) const { return entries_.count(path) != 0; }
    /// The error of the last failed path, empty after a success.
    const std::string& lastError() const { return lastError_; }
    void clear() { entries_.clear(); }

private:
    struct Entry {
        std::shared_ptr<const ParticleDesc> desc;
        std::string error;
    };
    std::unordered_map<std::string, Entry> entries_;
    std::string lastError_;
};

/// One live particle as a renderer needs it: centre, size (diameter), rotation, colour.
struct Particle {
    double x = 0, y = 0, size = 0, rotation = 0;
    float r = 1, g = 1, b = 1, a = 1;
};

/// One emitter at a position, stepped by the caller's clock. Emits at
/// maxParticles / particleLifespan per second while its duration runs (never more than
/// maxParticles alive), the first particle at the first step, then lets the last
/// particles die out. Same description, seed and steps give the same particles.
class ParticleSystem {
public:
    ParticleSystem(std::shared_ptr<const ParticleDesc> desc, double x, double y, uint64_t seed);

    /// Moves the source; particles already out keep their own course.
    void setPosition(double x, double y);
    double x() const { return x_; }
    double y() const { return y_; }

    void step(double dtMs);
    /// Stops emitting now; live particles play out.
    void stop() { emitting_ = false; }
    bool emitting() const { return emitting_; }
    /// True once emission has ended and the last particle has died.
    bool finished() const { return !emitting_ && live_.empty(); }
    double elapsedMs() const { return elapsed_ * 1000.0; }
    uint64_t emittedCount() const { return emitted_; }

    const std::vector<Particle>& particles() const { return live_; }
    const ParticleDesc& desc() const { return *desc_; }

private:
    struct State {
        double age = 0, life = 0;
        double startX = 0, startY = 0;  // source at emission, for radial and tangential pulls
        double vx = 0, vy = 0;
        double radialAccel = 0, tangentialAccel = 0;
        double angle = 0, degreesPerSecond = 0, radius = 0, radiusDelta = 0;  // radial emitters
        double size0 = 0, size1 = 0, rot0 = 0, rot1 = 0;
        ParticleRgba c0, c1;
    };
    void substep(double dt);
    void spawn();
    void apply(State& s, Particle& p) const;

    std::shared_ptr<const ParticleDesc> desc_;
    double x_, y_;
    Random rng_;
    double elapsed_ = 0;  // s
    double emitCounter_ = 1;  // the first particle leaves at once
    bool emitting_ = true;
    uint64_t emitted_ = 0;
    std::vector<Particle> live_;
    std::vector<State> state_;  // parallel to live_
};

/// Coloured paper pieces released along a line just above the top of an area, falling
/// down it while they sway, spin and flip, each for about two seconds.
struct ConfettiParams {
    double left = 0, top = 0, width = 640, height = 960;  // the area, content units
    double piecesPerSecond = 20;  // a couple every tenth of a second
    double life = 2.0, lifeVariance = 0.3;  // s
    double pieceWidth = 10, pieceHeight = 16;
    std::vector<ParticleRgba> palette;  // empty: a bright default set
};

struct ConfettiPiece {
    double x = 0, y = 0;  // centre, screen coordinates
    double width = 0, height = 0;
    double rotation = 0;  // degrees, clockwise
    double flip = 1;      // -1..1: apparent width factor as the piece turns over
    float r = 1, g = 1, b = 1, a = 1;
};

class ConfettiSystem {
public:
    ConfettiSystem(ConfettiParams params, uint64_t seed);

    /// Begins (again) to release pieces, the first at the next step; a new system
    /// starts stopped.
    void start();
    /// No more pieces; those falling go on.
    void stop() { running_ = false; }
    /// Removes every piece at once.
    void clear();
    bool running() const { return running_; }
    bool finished() const { return !running_ && live_.empty(); }

    void step(double dtMs);
    const std::vector<ConfettiPiece>& pieces() const { return live_; }
    const ConfettiParams& params() const { return params_; }

private:
    struct State {
        double age = 0, life = 0;
        double baseX = 0, drift = 0;
        double swayAmp = 0, swayFreq = 0, swayPhase = 0;
        double fall = 0, spin = 0, flipFreq = 0, flipPhase = 0;
    };
    void substep(double dt);
    void spawn();

    ConfettiParams params_;
    Random rng_;
    bool running_ = false;
    double emitCounter_ = 0;
    std::vector<ConfettiPiece> live_;
    std::vector<State> state_;
};

}  // namespace eng
