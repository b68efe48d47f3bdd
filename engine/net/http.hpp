// The HTTP seam: a request goes out and its answer comes back later, on the engine's
// thread, from the frame that follows its arrival (`deliver`). Nothing here waits on the
// network: a platform's client does the transfer elsewhere (a worker thread on the
// desktop, the browser's fetch in a page) and wakes the frame loop when an answer is in.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace eng {

struct HttpRequest {
    std::string method = "GET";
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers = {};
    std::string body = {};
    double timeoutMs = 3000;  // the whole exchange, connection included
};

struct HttpResponse {
    int status = 0;     // the HTTP status; 0 when no answer came
    std::string body;
    std::string error;  // why no answer came (refused, timed out, ...); empty when one did

    bool answered() const { return error.empty(); }
};

using HttpHandler = std::function<void(const HttpResponse&)>;

class HttpClient {
public:
    virtual ~HttpClient() = default;
    /// Starts a request; `done` runs once, from `deliver`, with its answer or error. A
    /// client that goes first drops the handlers still waiting.
    virtual void send(HttpRequest request, HttpHandler done) = 0;
    /// Runs the handlers of every answer that has come in (engine thread).
    virtual void deliver() = 0;
    /// Requests sent whose handlers have not run yet.
    virtual size_t pending() const = 0;
    /// Blocks up to `ms` until every pending request has its answer in, then delivers them;
    /// whether none is left pending. For the headless driver only: a frame never waits.
    virtual bool settle(double ms) = 0;
};

}  // namespace eng
