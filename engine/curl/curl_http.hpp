// The desktop's HTTP client over libcurl's multi interface, on a worker thread of its own
// (started by the first request).
// The worker runs every transfer; answers wait in a queue until the engine's thread
// delivers them, and `wake` (called on the worker) tells the frame loop one is in.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "engine/net/http.hpp"

namespace eng {

class CurlHttpClient : public HttpClient {
public:
    /// `wake` is called on the worker thread after each answer arrives; it must be safe to
    /// call from there (pushing an event to the window's queue, say).
    explicit CurlHttpClient(std::function<void()> wake = {});
    /// Stops the worker; transfers in flight are abandoned and their handlers never run.
    ~CurlHttpClient() override;
    CurlHttpClient(const CurlHttpClient&) = delete;
    CurlHttpClient& operator=(const CurlHttpClient&) = delete;

    void send(HttpRequest request, HttpHandler done) override;
    void deliver() override;
    size_t pending() const override { return pending_; }
    bool settle(double ms) override;

private:
    struct Job;
    void run();

    std::function<void()> wake_;
    std::mutex mutex_;
    std::condition_variable answered_;
    std::deque<std::unique_ptr<Job>> queued_;    // sent, not yet started by the worker
    std::deque<std::unique_ptr<Job>> finished_;  // answered, waiting for delivery
    bool stopping_ = false;
    void* multi_ = nullptr;  // the CURLM handle
    size_t pending_ = 0;     // engine thread only
    std::thread worker_;
};

}  // namespace eng
