/*
 * Refills a key's bucket by the time since its last call, then takes one token or returns the wait
 * for one, with the buckets guarded by one mutex.
 */
#include "RateLimit.hpp"

#include <algorithm>
#include <cmath>

namespace zen::server {

int RateLimit::take(const std::string& key, int64_t nowMs) {
    if (perMinute_ <= 0)
        return 0;
    const double perMs = perMinute_ / 60000.0;
    std::lock_guard lock(mutex_);
    // Full buckets carry no information; dropping them once a minute bounds the memory.
    if (nowMs - lastSweep_ > 60000) {
        std::erase_if(buckets_, [&](const auto& kv) {
            return kv.second.tokens + static_cast<double>(nowMs - kv.second.at) * perMs >= perMinute_;
        });
        lastSweep_ = nowMs;
    }
    auto [it, fresh] = buckets_.try_emplace(key, Bucket{static_cast<double>(perMinute_), nowMs});
    Bucket& b = it->second;
    if (!fresh) {
        // A clock that steps back adds nothing instead of draining the bucket.
        b.tokens = std::min<double>(perMinute_, b.tokens + static_cast<double>(std::max<int64_t>(0, nowMs - b.at)) * perMs);
        b.at = nowMs;
    }
    if (b.tokens >= 1.0) {
        b.tokens -= 1.0;
        return 0;
    }
    // At 30 a minute, an empty bucket waits 1 / 0.0005 / 1000 = 2 seconds.
    return std::max(1, static_cast<int>(std::ceil((1.0 - b.tokens) / perMs / 1000.0)));
}

}  // namespace zen::server
