// Token buckets keyed by client address or player, in this process's memory. With several
// servers each keeps its own, so a client spread over n servers gets up to n times the
// limit: the limits are approximate by design and nothing else depends on them.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

namespace zen::server {

class RateLimit {
public:
    // `perMinute` requests a minute, with bursts of as many; 0 means unlimited.
    explicit RateLimit(int perMinute) : perMinute_(perMinute) {}
    // Takes one request for `key` at `nowMs`: 0 when allowed, otherwise the seconds to wait.
    int take(const std::string& key, int64_t nowMs);

private:
    struct Bucket {
        double tokens;
        int64_t at;
    };
    int perMinute_;
    std::mutex mutex_;
    std::unordered_map<std::string, Bucket> buckets_;
    int64_t lastSweep_ = 0;
};

}  // namespace zen::server
