// The browser's HTTP client: the page's fetch, with an abort at the request's time limit.
// Answers come back from the browser's event loop and wait in a queue until a frame hands
// them over; while one waits, the runtime's wake query asks for that frame.
#pragma once

#include <deque>
#include <map>

#include "engine/net/http.hpp"

namespace eng {

class WebHttpClient : public HttpClient {
public:
    WebHttpClient();
    ~WebHttpClient() override;
    WebHttpClient(const WebHttpClient&) = delete;
    WebHttpClient& operator=(const WebHttpClient&) = delete;

    void send(HttpRequest request, HttpHandler done) override;
    void deliver() override;
    size_t pending() const override { return waiting_.size() + ready_.size(); }
    /// A page cannot block: delivers what has come in.
    bool settle(double ms) override;

    /// The browser's answer to request `id` (from the page's script).
    void answered(int id, HttpResponse response);

private:
    struct Ready {
        HttpHandler done;
        HttpResponse response;
    };
    std::map<int, HttpHandler> waiting_;
    std::deque<Ready> ready_;
    int nextId_ = 1;
    int wakeQuery_ = 0;
};

}  // namespace eng
