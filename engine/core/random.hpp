// The shared uniform pseudo-random generator. Our own generator (xoshiro256**, seeded
// through splitmix64) so that a seed gives the same sequence on every platform.
#pragma once

#include <cstdint>

namespace eng {

class Random {
public:
    explicit Random(uint64_t seed = 1) { setSeed(seed); }
    void setSeed(uint64_t seed);
    uint64_t seed() const { return seed_; }
    uint64_t nextU64();
    /// Uniform in [0, 1).
    double next();
    /// Uniform whole number in [lo, hi], both included; lo when hi < lo.
    int range(int lo, int hi);
    /// Uniform whole number in [1, hi].
    int range(int hi) { return range(1, hi); }

private:
    uint64_t seed_ = 0;
    uint64_t s_[4] = {};
};

/// The one generator every module draws from: the current engine context's.
Random& rng();

}  // namespace eng
