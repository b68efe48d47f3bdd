/*
 * Draws pseudo-random numbers from four words of state: setSeed() fills them, nextU64() advances
 * them, and next() and range() shape its output.
 */
#include "engine/core/random.hpp"

namespace eng {
namespace {
uint64_t splitmix(uint64_t& x) {
    uint64_t z = (x += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}
uint64_t rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
}  // namespace

void Random::setSeed(uint64_t seed) {
    seed_ = seed;
    uint64_t x = seed;
    // x moves on with each call and splitmix is one-to-one, so at most one word is zero; an
    // all-zero state would give nothing but zeros.
    for (auto& s : s_) s = splitmix(x);
}

uint64_t Random::nextU64() {
    const uint64_t result = rotl(s_[1] * 5, 7) * 9;
    const uint64_t t = s_[1] << 17;
    s_[2] ^= s_[0];
    s_[3] ^= s_[1];
    s_[1] ^= s_[2];
    s_[0] ^= s_[3];
    s_[2] ^= t;
    s_[3] = rotl(s_[3], 45);
    return result;
}

double Random::next() { return static_cast<double>(nextU64() >> 11) * 0x1.0p-53; }

int Random::range(int lo, int hi) {
    if (hi <= lo) return lo;
    const uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(hi) - lo) + 1;
    // Rejection sampling keeps the draw exactly uniform.
    const uint64_t limit = UINT64_MAX - UINT64_MAX % span;
    // For range(1, 6) span is 6 and UINT64_MAX % 6 is 3, so the top four values are redrawn.
    uint64_t r;
    do r = nextU64();
    while (r >= limit);
    return lo + static_cast<int>(r % span);
}

}  // namespace eng
