// The generator each stage's board is dealt from, fixed so that any implementation deals
// the same boards from a game's seed:
//
//   mix(z):   z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9
//             z = (z ^ (z >> 27)) * 0x94D049BB133111EB
//             return z ^ (z >> 31)
//   start:    state = seed ^ mix(stage * 0x9E3779B97F4A7C15)      (all arithmetic mod 2^64)
//   next():   state += 0x9E3779B97F4A7C15; return mix(state)     (SplitMix64)
//   type:     r = next() until r < 2^64 - (2^64 mod 5) (rejection); type = 1 + r mod 5
//
// One type per visible cell, column 10 first and in each column row 20 first.
#pragma once

#include <cstdint>
#include <limits>

namespace zen::model {

class DealStream {
public:
    static constexpr uint64_t kGamma = 0x9E3779B97F4A7C15ULL;

    static constexpr uint64_t mix(uint64_t z) {
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }

    /// The stream of one stage of the game with this seed.
    constexpr DealStream(uint64_t seed, int64_t stage) : state_(seed ^ mix(static_cast<uint64_t>(stage) * kGamma)) {}

    constexpr uint64_t next() {
        state_ += kGamma;
        return mix(state_);
    }

    /// Uniform whole number in [lo, hi], both included (lo when hi <= lo), by rejection.
    constexpr int range(int lo, int hi) {
        if (hi <= lo) return lo;
        const uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(hi) - lo) + 1;
        const uint64_t max = std::numeric_limits<uint64_t>::max();
        const uint64_t limit = max - (max % span + 1) % span;  // r <= limit is unbiased
        uint64_t r = next();
        while (r > limit) r = next();
        return lo + static_cast<int>(r % span);
    }

private:
    uint64_t state_;
};

}  // namespace zen::model
