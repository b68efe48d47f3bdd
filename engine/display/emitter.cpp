#include "engine/display/emitter.hpp"
#include "engine/system/context.hpp"

#include "engine/core/file_paths.hpp"
#include "engine/core/log.hpp"
#include "engine/core/random.hpp"

namespace eng {

namespace {
std::string& assetRoot() { return Context::current().particleAssetRoot; }

// Effects draw their seeds from a generator of their own, so that bursts never shift the
// game's shared sequence (deals, wobbles) and a run stays reproducible.
Random& effectRng() { return Context::current().effectRng; }

}  // namespace

ParticleDescCache& particleDescCache() { return Context::current().particleDescs; }

void setParticleAssetRoot(std::string root) { assetRoot() = std::move(root); }

std::shared_ptr<Emitter> Emitter::create(std::shared_ptr<const ParticleDesc> desc, double x, double y) {
    auto e = std::make_shared<Emitter>();
    // Particles live in the emitter's own coordinates: the source sits at its origin.
    e->sys_ = std::make_unique<ParticleSystem>(std::move(desc), 0.0, 0.0, effectRng().nextU64());
    e->setPosition(x, y);
    e->name = "emitter";
    // The stage keeps a weak pointer only, so the caller must insert the emitter or hold the
    // result for it to live on.
    stage().trackAnimated(e);
    return e;
}

std::shared_ptr<const ParticleDesc> particleDescFor(const std::string& path, std::string& error) {
    const bool inRoot = !assetRoot().empty() && !(!path.empty() && path[0] == '/');
    const std::string full = inRoot ? assetRoot() + "/" + path : path;
    // A path the cache holds passed this check when it was first read; the check resolves
    // the path on the file system, which a burst of emitters would repeat for nothing.
    if (inRoot && !particleDescCache().holds(full) && !liesWithin(assetRoot(), full)) {
        error = "it leads outside the asset folder";
        return nullptr;
    }
    auto desc = particleDescCache().get(full);
    if (!desc) error = particleDescCache().lastError();
    return desc;
}

std::shared_ptr<Emitter> Emitter::fromFile(const std::string& path, double x, double y) {
    std::string error;
    auto desc = particleDescFor(path, error);
    if (!desc) {
        log::error("particle effect " + path + " cannot be played: " + error);
        return nullptr;
    }
    auto e = create(std::move(desc), x, y);
    e->name = path;
    return e;
}

// Milliseconds since the previous frame (0 on the first).
static double frameDelta(double& last, double nowMs) {
    // A negative clock marks that no frame has come yet: calls at 1000 and 1016 return 0, then 16.
    if (last < 0) last = nowMs;
    const double dt = nowMs - last;
    last = nowMs;
    return dt;
}

void Emitter::advance(double nowMs) {
    if (const double dt = frameDelta(last_, nowMs); dt > 0) sys_->step(dt);
    // Stays last, since removal can drop the parent's shared pointer to this object.
    if (sys_->finished()) removeSelf();
}

void Emitter::hold(double nowMs) {
    // After an advance at 1000 and holds up to 5000, an advance at 5016 steps 16 ms. Before the
    // first advance the mark stays negative, so that advance still counts as the first.
    if (last_ >= 0) last_ = nowMs;
}

std::shared_ptr<Confetti> Confetti::create(ConfettiParams params) {
    auto c = std::make_shared<Confetti>();
    c->sys_ = std::make_unique<ConfettiSystem>(std::move(params), effectRng().nextU64());
    c->anchorX = c->anchorY = 0;
    c->name = "confetti";
    stage().trackAnimated(c);
    return c;
}

void Confetti::advance(double nowMs) {
    // Unlike an emitter, confetti that has finished is not removed here.
    if (const double dt = frameDelta(last_, nowMs); dt > 0) sys_->step(dt);
}

void Confetti::hold(double nowMs) {
    if (last_ >= 0) last_ = nowMs;
}

}  // namespace eng
