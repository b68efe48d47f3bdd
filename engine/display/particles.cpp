/*
 * Turns JSON effect descriptions into checked values and runs two particle simulations, each from
 * its own seeded generator. A description goes from file text through parseParticleDesc into
 * ParticleDescCache, which hands it out as shared and constant; a ParticleSystem then plays it,
 * while ConfettiSystem works from plain parameters. Both split a step given in milliseconds into
 * short pieces, and each piece first ages, removes and moves what is alive and then releases new
 * entries. In both, live_ holds what is drawn and state_ the hidden motion data under the same
 * index, so the two lists must grow and shrink together.
 */
#include "engine/display/particles.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "engine/core/file_read.hpp"
#include "engine/core/log.hpp"

namespace eng {

namespace {

using nlohmann::json;

constexpr double kDegToRad = M_PI / 180.0;
constexpr int kMaxParticlesLimit = 10000;  // one emitter; guards against absurd files
constexpr double kSubstep = 1.0 / 60.0;    // s: long frames are split for a steady course

/// The largest magnitude each number field may have; a larger one is clamped, with a log
/// line naming the field. Far beyond any effect worth drawing, small enough that sizes,
/// positions and their products stay finite and drawable.
struct FieldLimit {
    const char* key;
    double max;
};
// Keys must be spelled exactly as the parser asks for them, since a key that matches no entry
// silently gets kDefaultFieldLimit. The limits bound the magnitude, so they hold for negative
// values as well.
constexpr FieldLimit kFieldLimits[] = {
    {"maxParticles", kMaxParticlesLimit},
    {"startParticleSize", 1024},         {"startParticleSizeVariance", 1024},
    {"finishParticleSize", 1024},        {"finishParticleSizeVariance", 1024},
    {"particleLifespan", 60},            {"particleLifespanVariance", 60},
    {"duration", 3600},                  {"speed", 10000},
    {"speedVariance", 10000},            {"gravityx", 100000},
    {"gravityy", 100000},                {"radialAcceleration", 100000},
    {"radialAccelVariance", 100000},     {"tangentialAcceleration", 100000},
    {"tangentialAccelVariance", 100000}, {"maxRadius", 10000},
    {"maxRadiusVariance", 10000},        {"minRadius", 10000},
    {"minRadiusVariance", 10000},        {"sourcePositionVariancex", 10000},
    {"sourcePositionVariancey", 10000},  {"angle", 36000},
    {"angleVariance", 36000},            {"rotatePerSecond", 36000},
    {"rotatePerSecondVariance", 36000},  {"rotationStart", 36000},
    {"rotationStartVariance", 36000},    {"rotationEnd", 36000},
    {"rotationEndVariance", 36000},
};
/// Any other number field (whole numbers and fractions are checked further by kind).
constexpr double kDefaultFieldLimit = 1e6;

double fieldLimit(std::string_view key) {
    for (const FieldLimit& l : kFieldLimits)
        if (key == l.key) return l.max;
    return kDefaultFieldLimit;
}

std::string fmtNumber(double v) {
    std::ostringstream o;
    o << v;
    return o.str();
}

/// Reads the fields of one description, naming the file and the key in every error.
class FieldReader {
public:
    FieldReader(const json& j, const std::string& source) : j_(j), source_(source) {}

    // Being [[noreturn]], it lets the readers below use a value right after a failed check has
    // called it, without a branch of their own.
    [[noreturn]] void fail(const std::string& what) const { throw ParticleDescError(source_ + ": " + what); }

    // A fallback covers only an absent key: a field that is present with the wrong type fails even
    // when it is optional. The fallback is returned as it is, without the clamp. A value that is
    // too large is pulled to its limit and keeps its sign, so a speed of -25000 becomes -10000
    // with a warning.
    double number(const char* key, std::optional<double> fallback = std::nullopt) const {
        auto it = j_.find(key);
        if (it == j_.end()) {
            if (!fallback) fail(std::string("missing field \"") + key + "\"");
            return *fallback;
        }
        if (!it->is_number()) fail(std::string("field \"") + key + "\" must be a number");
        double v = it->get<double>();
        if (!std::isfinite(v)) fail(std::string("field \"") + key + "\" must be a finite number");
        const double limit = fieldLimit(key);
        if (std::fabs(v) > limit) {
            const double kept = std::copysign(limit, v);
            log::warn(source_ + ": field \"" + key + "\" is " + fmtNumber(v) + "; clamped to " + fmtNumber(kept));
            v = kept;
        }
        return v;
    }

    // The minimum is checked after number() has clamped, so too large a value is only warned about
    // while too small a one rejects the description.
    double atLeast(const char* key, double min, std::optional<double> fallback = std::nullopt) const {
        double v = number(key, fallback);
        if (v < min) fail(std::string("field \"") + key + "\" must be at least " + fmtNumber(min) + " (got " + fmtNumber(v) + ")");
        return v;
    }

    double variance(const char* key) const { return atLeast(key, 0.0, 0.0); }

    // Compares the value rather than the JSON type, so 5.0 passes as 5 and 5.5 fails.
    int wholeNumber(const char* key, std::optional<double> fallback = std::nullopt) const {
        double v = number(key, fallback);
        if (v != std::floor(v) || std::fabs(v) > 1e9) fail(std::string("field \"") + key + "\" must be a whole number (got " + fmtNumber(v) + ")");
        return static_cast<int>(v);
    }

    double unit(const char* key, std::optional<double> fallback = std::nullopt) const {
        double v = number(key, fallback);
        if (v < 0 || v > 1) fail(std::string("field \"") + key + "\" must lie in 0..1 (got " + fmtNumber(v) + ")");
        return v;
    }

    // The four base channels are required, while a variance that is absent counts as 0. Both must
    // lie in 0..1.
    ParticleRgba color(const std::string& prefix, bool isVariance) const {
        ParticleRgba c;
        double* parts[] = {&c.r, &c.g, &c.b, &c.a};
        const char* names[] = {"Red", "Green", "Blue", "Alpha"};
        for (int i = 0; i < 4; ++i) {
            std::string key = prefix + names[i] + (isVariance ? "Variance" : "");
            *parts[i] = isVariance ? unit(key.c_str(), 0.0) : unit(key.c_str());
        }
        return c;
    }

    // The accepted range 0x300..0x308 is 768..776 in decimal, as files write it; the parser's
    // default 771 is 0x303 and falls inside.
    int blendFactor(const char* key, int fallback) const {
        int v = wholeNumber(key, fallback);
        // GL_ZERO, GL_ONE, GL_SRC_COLOR .. GL_SRC_ALPHA_SATURATE.
        if (v != 0 && v != 1 && (v < 0x300 || v > 0x308)) fail(std::string("field \"") + key + "\" is not a blend factor (got " + std::to_string(v) + ")");
        return v;
    }

    std::string text(const char* key) const {
        auto it = j_.find(key);
        if (it == j_.end()) fail(std::string("missing field \"") + key + "\"");
        if (!it->is_string()) fail(std::string("field \"") + key + "\" must be a text");
        return it->get<std::string>();
    }

private:
    // Both members are references, so the JSON value and the source name must outlive the reader.
    // parseParticleDesc keeps both alive for the whole parse.
    const json& j_;
    const std::string& source_;
};

/// The texture name must stay inside the description's folder.
std::string resolveTexture(const FieldReader& r, const std::string& name, const std::string& source) {
    if (name.empty()) r.fail("field \"textureFileName\" is empty");
    // The check works on the text of the name and touches no file. Any ".." component is refused,
    // even in "a/../b.png", while a name such as "a..b.png" passes because its dots are not a
    // component of their own. With the source "fx/win.json" the name "spark.png" becomes
    // "fx/spark.png".
    std::filesystem::path p(name);
    if (p.is_absolute() || name.front() == '/' || name.front() == '\\' || p.has_root_name()) {
        r.fail("field \"textureFileName\" must be a path relative to the description's folder");
    }
    for (const auto& part : p) {
        if (part == "..") r.fail("field \"textureFileName\" must not leave the description's folder");
    }
    std::filesystem::path dir = std::filesystem::path(source).parent_path();
    return dir.empty() ? p.generic_string() : (dir / p).generic_string();
}

/// Calls fn with the step split into pieces of at most kSubstep seconds.
template <class Fn>
void inSubsteps(double dtMs, Fn&& fn) {
    // A step of 40 ms gives pieces of 16.67, 16.67 and 6.67 ms. A zero or negative step calls fn
    // not once, and the tiny threshold below keeps a rounding remainder from causing an extra,
    // nearly empty piece.
    double left = std::max(0.0, dtMs) / 1000.0;
    while (left > 1e-12) {
        double dt = std::min(left, kSubstep);
        fn(dt);
        left -= dt;
    }
}

/// Removes entry i of two parallel lists by moving the last entries into its place.
template <class A, class B>
void swapRemove(std::vector<A>& a, std::vector<B>& b, size_t i) {
    // Takes constant time at the price of order: removing entry 1 of A B C D leaves A D C. The
    // lists must be equally long and i must be valid; the caller has to look at index i again,
    // since another entry now sits there.
    a[i] = a.back();
    a.pop_back();
    b[i] = b.back();
    b.pop_back();
}

double lerp(double a, double b, double t) { return a + (b - a) * t; }
float clamp01(double v) { return static_cast<float>(std::clamp(v, 0.0, 1.0)); }

}  // namespace

// Checks everything before returning, so a caller gets either a complete description or a
// ParticleDescError for the first problem found. Fields are read one by one in the order below,
// which decides the problem reported when there are several.
ParticleDesc parseParticleDesc(std::string_view text, const std::string& source) {
    json j;
    try {
        j = json::parse(text);
    } catch (const json::exception& e) {  // a syntax error, or a number beyond a double
        throw ParticleDescError(source + ": not valid JSON (" + e.what() + ")");
    }
    // On an array or a plain value every lookup would come up empty, and the error would
    // misleadingly blame a missing field.
    if (!j.is_object()) throw ParticleDescError(source + ": a particle description must be a JSON object");

    FieldReader r(j, source);
    ParticleDesc d;
    d.source = source;
    const int type = r.wholeNumber("emitterType");
    if (type != 0 && type != 1) r.fail("field \"emitterType\" must be 0 (gravity) or 1 (radial), got " + std::to_string(type));
    d.emitterType = static_cast<ParticleDesc::EmitterType>(type);

    // number() has already clamped the count: 20000 arrives here as 10000 with a warning, whereas
    // 0 or a negative count is refused.
    d.maxParticles = r.wholeNumber("maxParticles");
    if (d.maxParticles < 1 || d.maxParticles > kMaxParticlesLimit) {
        r.fail("field \"maxParticles\" must lie in 1.." + std::to_string(kMaxParticlesLimit) + " (got " + std::to_string(d.maxParticles) + ")");
    }
    d.duration = r.number("duration");
    // -1 is a marker that a double holds exactly, so the direct comparison is sound; -0.5 is
    // neither a marker nor a length and fails.
    if (d.duration < 0 && d.duration != -1) r.fail("field \"duration\" must be -1 (endless) or at least 0 (got " + fmtNumber(d.duration) + ")");
    d.particleLifespan = r.number("particleLifespan");
    if (d.particleLifespan <= 0) r.fail("field \"particleLifespan\" must be greater than 0 (got " + fmtNumber(d.particleLifespan) + ")");
    d.particleLifespanVariance = r.variance("particleLifespanVariance");

    // The emitter type decides which fields are required: angle and speed for gravity, maxRadius
    // for radial. The other type may leave them out and gets 0.
    const bool gravity = d.emitterType == ParticleDesc::EmitterType::Gravity;
    d.angle = gravity ? r.number("angle") : r.number("angle", 0.0);
    d.angleVariance = r.variance("angleVariance");
    d.sourcePositionVariancex = r.variance("sourcePositionVariancex");
    d.sourcePositionVariancey = r.variance("sourcePositionVariancey");

    d.speed = gravity ? r.number("speed") : r.number("speed", 0.0);
    d.speedVariance = r.variance("speedVariance");
    d.gravityx = r.number("gravityx", 0.0);
    d.gravityy = r.number("gravityy", 0.0);
    d.radialAcceleration = r.number("radialAcceleration", 0.0);
    d.radialAccelVariance = r.variance("radialAccelVariance");
    d.tangentialAcceleration = r.number("tangentialAcceleration", 0.0);
    d.tangentialAccelVariance = r.variance("tangentialAccelVariance");

    d.maxRadius = gravity ? r.atLeast("maxRadius", 0.0, 0.0) : r.atLeast("maxRadius", 0.0);
    d.maxRadiusVariance = r.variance("maxRadiusVariance");
    d.minRadius = r.atLeast("minRadius", 0.0, 0.0);
    d.minRadiusVariance = r.variance("minRadiusVariance");
    d.rotatePerSecond = r.number("rotatePerSecond", 0.0);
    d.rotatePerSecondVariance = r.variance("rotatePerSecondVariance");

    d.startParticleSize = r.atLeast("startParticleSize", 0.0);
    d.startParticleSizeVariance = r.variance("startParticleSizeVariance");
    d.finishParticleSize = r.number("finishParticleSize");
    if (d.finishParticleSize < 0 && d.finishParticleSize != -1) {
        r.fail("field \"finishParticleSize\" must be -1 (the start size) or at least 0 (got " + fmtNumber(d.finishParticleSize) + ")");
    }
    d.finishParticleSizeVariance = r.variance("finishParticleSizeVariance");
    d.rotationStart = r.number("rotationStart", 0.0);
    d.rotationStartVariance = r.variance("rotationStartVariance");
    d.rotationEnd = r.number("rotationEnd", 0.0);
    d.rotationEndVariance = r.variance("rotationEndVariance");

    d.startColor = r.color("startColor", false);
    d.startColorVariance = r.color("startColor", true);
    d.finishColor = r.color("finishColor", false);
    d.finishColorVariance = r.color("finishColor", true);

    d.blendFuncSource = r.blendFactor("blendFuncSource", 1);
    d.blendFuncDestination = r.blendFactor("blendFuncDestination", 771);

    d.textureFileName = r.text("textureFileName");
    d.texturePath = resolveTexture(r, d.textureFileName, source);
    return d;
}

// Read failures are rethrown as ParticleDescError, so a caller meets the same error type for an
// unreadable file as for a bad description.
ParticleDesc loadParticleDesc(const std::string& path) {
    std::string body;
    try {
        body = readRegularFile(path, kMaxParticleFileBytes);
    } catch (const FileReadError& e) {
        throw ParticleDescError(std::string(e.what()) + "; no particle description read");
    }
    return parseParticleDesc(body, path);
}

// Turns every standard exception into an empty result. `error` may be null; otherwise it is
// cleared on success, so that no older message remains in it.
std::optional<ParticleDesc> tryLoadParticleDesc(const std::string& path, std::string* error) {
    try {
        auto d = loadParticleDesc(path);
        if (error) error->clear();
        return d;
    } catch (const std::exception& e) {
        if (error) *error = e.what();
        return std::nullopt;
    }
}

// Failures are stored too, as an entry with a null description and its message, so a broken file
// is read and logged once however often it is asked for. A file corrected later is therefore not
// picked up while its entry exists.
std::shared_ptr<const ParticleDesc> ParticleDescCache::get(const std::string& path) {
    auto it = entries_.find(path);
    if (it == entries_.end()) {
        Entry e;
        if (auto d = tryLoadParticleDesc(path, &e.error)) e.desc = std::make_shared<const ParticleDesc>(std::move(*d));
        else log::error("particles: " + e.error);
        it = entries_.emplace(path, std::move(e)).first;
    }
    // Set on hits as well, so the message belongs to the latest call and is empty after a success.
    lastError_ = it->second.error;
    return it->second.desc;
}

// ---- ParticleSystem

ParticleSystem::ParticleSystem(std::shared_ptr<const ParticleDesc> desc, double x, double y, uint64_t seed)
    : desc_(std::move(desc)), x_(x), y_(y), rng_(seed) {
    if (!desc_) throw std::invalid_argument("ParticleSystem needs a description");
    // spawn() runs only below maxParticles, so with this space reserved neither list has to
    // reallocate while the effect plays.
    live_.reserve(static_cast<size_t>(desc_->maxParticles));
    state_.reserve(static_cast<size_t>(desc_->maxParticles));
}

// Moves the source for later spawns only; a living particle keeps the start point it recorded when
// it was born.
void ParticleSystem::setPosition(double x, double y) {
    x_ = x;
    y_ = y;
}

void ParticleSystem::step(double dtMs) {
    inSubsteps(dtMs, [this](double dt) { substep(dt); });
}

void ParticleSystem::substep(double dt) {
    const ParticleDesc& d = *desc_;
    // Move the live particles; the dead leave by swapping with the last.
    for (size_t i = 0; i < live_.size();) {
        // `s` refers into state_ and is stale once swapRemove has run. The loop then continues
        // without raising i, so that the entry moved into this place is aged in this piece too.
        State& s = state_[i];
        s.age += dt;
        if (s.age >= s.life) {
            swapRemove(live_, state_, i);
            continue;
        }
        Particle& p = live_[i];
        if (d.emitterType == ParticleDesc::EmitterType::Gravity) {
            // The direction runs from the recorded source centre to the particle. At the centre
            // itself it has no direction, and dividing by a length near 0 would blow up, so there
            // only gravity acts.
            double rx = p.x - s.startX, ry = p.y - s.startY;
            double len = std::hypot(rx, ry);
            if (len > 1e-9) {
                rx /= len;
                ry /= len;
            } else {
                rx = ry = 0;
            }
            // Tangential is a quarter turn counter-clockwise as seen on screen (y down).
            double ax = rx * s.radialAccel + ry * s.tangentialAccel + d.gravityx;
            double ay = ry * s.radialAccel - rx * s.tangentialAccel - d.gravityy;
            // Velocity changes first and the position then uses the new velocity. Swapping the two
            // would alter the course of every effect.
            s.vx += ax * dt;
            s.vy += ay * dt;
            p.x += s.vx * dt;
            p.y += s.vy * dt;
        } else {
            // Angle 0 puts the particle left of its start point and 90 degrees below it, so a
            // positive speed turns it counter-clockwise on screen. The radius stops at 0, because
            // a negative one would carry the particle out on the opposite side.
            s.angle += s.degreesPerSecond * kDegToRad * dt;
            s.radius = std::max(0.0, s.radius + s.radiusDelta * dt);
            p.x = s.startX - std::cos(s.angle) * s.radius;
            p.y = s.startY + std::sin(s.angle) * s.radius;
        }
        apply(s, p);
        ++i;
    }

    // Comes after the movement loop, so living particles play out once emission has ended, and a
    // new particle is first shown at its birthplace.
    if (!emitting_) return;
    // Emission runs for the duration only, also inside a step that crosses its end.
    double active = dt;
    // With a duration of 0.1 s, 0.09 s elapsed and a piece of 0.0167 s, only 0.01 s still counts
    // towards emission.
    if (!d.endless()) active = std::clamp(d.duration - elapsed_, 0.0, dt);
    // The fraction left over is carried on: at 100 particles per second, pieces of 1/60 s add 1.67
    // each and release 1, 2 and 2 particles.
    emitCounter_ += active * d.emissionRate();
    while (emitCounter_ >= 1.0) {
        // Counted down even when the list is full, so the missed particles are dropped instead of
        // piling up and bursting out once room is free.
        emitCounter_ -= 1.0;
        if (live_.size() < static_cast<size_t>(d.maxParticles)) spawn();
    }
    elapsed_ += dt;
    if (!d.endless() && elapsed_ >= d.duration) emitting_ = false;
}

void ParticleSystem::spawn() {
    const ParticleDesc& d = *desc_;
    // Maps a draw from 0..1 to -v..v. It draws even when v is 0, and since the order of the calls
    // ties each draw to a property, reordering them changes what a given seed produces.
    auto var = [this](double v) { return v * (rng_.next() * 2.0 - 1.0); };
    State s;
    s.life = d.particleLifespan + var(d.particleLifespanVariance);
    // The draws below happen for every particle, so a short-lived one does not shift
    // the sequence of the next.
    double px = x_ + var(d.sourcePositionVariancex);
    double py = y_ + var(d.sourcePositionVariancey);
    double a = (d.angle + var(d.angleVariance)) * kDegToRad;
    double speed = d.speed + var(d.speedVariance);
    s.radialAccel = d.radialAcceleration + var(d.radialAccelVariance);
    s.tangentialAccel = d.tangentialAcceleration + var(d.tangentialAccelVariance);
    s.size0 = std::max(0.0, d.startParticleSize + var(d.startParticleSizeVariance));
    // With the -1 marker the particle keeps its own varied start size for life. That path makes
    // one draw fewer, but it does so for every particle of the description, so the sequence stays
    // even.
    s.size1 = d.finishParticleSize < 0 ? s.size0 : std::max(0.0, d.finishParticleSize + var(d.finishParticleSizeVariance));
    s.rot0 = d.rotationStart + var(d.rotationStartVariance);
    s.rot1 = d.rotationEnd + var(d.rotationEndVariance);
    auto color = [&](const ParticleRgba& base, const ParticleRgba& v) {
        // A braced list is evaluated left to right, which fixes the draws in the order r, g, b, a;
        // plain function arguments would leave the order open.
        return ParticleRgba{clamp01(base.r + var(v.r)), clamp01(base.g + var(v.g)), clamp01(base.b + var(v.b)),
                            clamp01(base.a + var(v.a))};
    };
    s.c0 = color(d.startColor, d.startColorVariance);
    s.c1 = color(d.finishColor, d.finishColorVariance);
    double radius0 = d.maxRadius + var(d.maxRadiusVariance);
    double radius1 = d.minRadius + var(d.minRadiusVariance);
    double dps = d.rotatePerSecond + var(d.rotatePerSecondVariance);
    ++emitted_;
    // A lifespan of 1 with a variance of 2 can give a life below 0. Such a particle counts as
    // emitted but is never stored, which also keeps the divisions by life here and in apply() away
    // from 0.
    if (s.life <= 0) return;

    Particle p;
    p.x = px;
    p.y = py;
    // For gravity the start point is the source centre, not the particle's scattered birthplace,
    // so radial acceleration pushes away from the centre. The radial branch below replaces it with
    // the birthplace, which each particle circles.
    s.startX = x_;
    s.startY = y_;
    if (d.emitterType == ParticleDesc::EmitterType::Gravity) {
        s.vx = std::cos(a) * speed;
        s.vy = -std::sin(a) * speed;  // y up in the description
    } else {
        s.angle = a;
        s.radius = std::max(0.0, radius0);
        // Starts from the clamped radius so that the end radius is met exactly at the end of life:
        // from 100 to 0 in 2 s is -50 per second.
        s.radiusDelta = (radius1 - s.radius) / s.life;
        s.degreesPerSecond = dps;
        s.startX = px;
        s.startY = py;
        p.x = px - std::cos(a) * s.radius;
        p.y = py + std::sin(a) * s.radius;
    }
    apply(s, p);
    live_.push_back(p);
    state_.push_back(s);
}

// Sets looks only, never the position, from the share of life used up. A size going from 20 to 0
// over 2 s is 15 at age 0.5. Life must be above 0, which spawn() ensures.
void ParticleSystem::apply(State& s, Particle& p) const {
    double t = std::clamp(s.age / s.life, 0.0, 1.0);
    p.size = std::max(0.0, lerp(s.size0, s.size1, t));
    p.rotation = lerp(s.rot0, s.rot1, t);
    p.r = clamp01(lerp(s.c0.r, s.c1.r, t));
    p.g = clamp01(lerp(s.c0.g, s.c1.g, t));
    p.b = clamp01(lerp(s.c0.b, s.c1.b, t));
    p.a = clamp01(lerp(s.c0.a, s.c1.a, t));
}

// ---- ConfettiSystem

ConfettiSystem::ConfettiSystem(ConfettiParams params, uint64_t seed) : params_(std::move(params)), rng_(seed) {
    // spawn() picks a palette index up to size() - 1, so an empty palette must not get past this
    // point.
    if (params_.palette.empty()) {
        params_.palette = {{0.95, 0.42, 0.36, 1}, {0.96, 0.72, 0.18, 1}, {0.18, 0.75, 0.56, 1},
                           {0.24, 0.55, 0.91, 1}, {0.61, 0.42, 0.88, 1}, {1.0, 1.0, 1.0, 1}};
    }
    params_.width = std::max(0.0, params_.width);
    params_.height = std::max(0.0, params_.height);
    params_.piecesPerSecond = std::max(0.0, params_.piecesPerSecond);
    // life is a divisor in spawn(), and capping the variance at 90 percent of it keeps every
    // piece's life positive: a life of 2 s allows at most 1.8, so lives from 0.2 to 3.8 s.
    params_.life = std::max(0.1, params_.life);
    params_.lifeVariance = std::clamp(params_.lifeVariance, 0.0, params_.life * 0.9);
}

void ConfettiSystem::start() {
    // A second start while running must not reset the counter, or repeated calls would each add a
    // piece. Beginning at 1 releases the first piece in the very next substep, however low the
    // rate is.
    if (running_) return;
    running_ = true;
    emitCounter_ = 1;
}

// Leaves running_ alone, so a running system goes on releasing pieces after it.
void ConfettiSystem::clear() {
    live_.clear();
    state_.clear();
}

void ConfettiSystem::step(double dtMs) {
    inSubsteps(dtMs, [this](double dt) { substep(dt); });
}

void ConfettiSystem::substep(double dt) {
    // Pieces start one piece height above the top and are dropped two below the area, so that they
    // do not vanish while still in view.
    const double bottom = params_.top + params_.height + 2 * params_.pieceHeight;
    constexpr double kFade = 0.3;  // s of fading out at the end of a piece's life
    for (size_t i = 0; i < live_.size();) {
        State& s = state_[i];
        ConfettiPiece& p = live_[i];
        s.age += dt;
        if (s.age >= s.life || p.y > bottom) {
            swapRemove(live_, state_, i);
            continue;
        }
        p.flip = std::cos(s.flipFreq * s.age + s.flipPhase);
        // A piece lying flat catches more air and falls slower.
        double fall = s.fall * (0.7 + 0.3 * std::fabs(p.flip));
        p.y += fall * dt;
        // x is computed afresh from age while y adds up step by step, because the fall speed
        // changes with the flip.
        p.x = s.baseX + s.drift * s.age + s.swayAmp * std::sin(s.swayFreq * s.age + s.swayPhase);
        p.rotation += s.spin * dt;
        // With a life of 3 s and an age of 2.85 s, 0.15 / 0.3 gives half opacity.
        p.a = static_cast<float>(std::clamp((s.life - s.age) / kFade, 0.0, 1.0));
        ++i;
    }
    // Stopping only ends the release; pieces already in the air have been moved above and go on
    // falling.
    if (!running_) return;
    emitCounter_ += dt * params_.piecesPerSecond;
    while (emitCounter_ >= 1.0) {
        emitCounter_ -= 1.0;
        spawn();
    }
}

// The fall speed is scaled to the area: a height of 600, a piece height of 10 and a life of 4 s
// give 620 / 3.56, about 174 units per second before the random factor. The flutter slows that to
// about 155 on average, which covers the 620 units in 4 s.
void ConfettiSystem::spawn() {
    auto uniform = [this](double lo, double hi) { return lo + (hi - lo) * rng_.next(); };
    State s;
    s.life = params_.life + uniform(-1, 1) * params_.lifeVariance;
    s.baseX = params_.left + uniform(0, params_.width);
    s.drift = uniform(-0.04, 0.04) * params_.width;
    s.swayAmp = uniform(0.3, 1.2) * params_.pieceWidth * 2;
    s.swayFreq = uniform(2.0, 4.5);
    s.swayPhase = uniform(0, 2 * M_PI);
    s.spin = uniform(-240, 240);
    s.flipFreq = uniform(4.0, 9.0);
    s.flipPhase = uniform(0, 2 * M_PI);
    // Fast enough to cross the area within the piece's life (the mean of the flutter
    // factor below is about 0.89).
    s.fall = (params_.height + 2 * params_.pieceHeight) / (params_.life * 0.89) * uniform(0.9, 1.15);

    ConfettiPiece p;
    p.width = params_.pieceWidth * uniform(0.8, 1.2);
    p.height = params_.pieceHeight * uniform(0.8, 1.2);
    // Uses the formulas of substep() at age 0, here and for flip below, so that a piece does not
    // jump on its first move.
    p.x = s.baseX + s.swayAmp * std::sin(s.swayPhase);
    p.y = params_.top - params_.pieceHeight;  // just above the top edge
    p.rotation = uniform(0, 360);
    p.flip = std::cos(s.flipPhase);
    const ParticleRgba& c = params_.palette[static_cast<size_t>(rng_.range(0, static_cast<int>(params_.palette.size()) - 1))];
    p.r = clamp01(c.r);
    p.g = clamp01(c.g);
    p.b = clamp01(c.b);
    p.a = clamp01(c.a);
    live_.push_back(p);
    state_.push_back(s);
}

}  // namespace eng
