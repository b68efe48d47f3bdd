/*
 * Sends HTTP requests through the page's `fetch` and holds the answers until `deliver` hands them
 * to their handlers. `send` files the handler in `waiting_` under a new id; when the fetch ends,
 * the script calls `zen_web_http_done`, and `answered` moves the handler with its response to
 * `ready_`. Handlers therefore run from `deliver`, not from the browser's callback.
 */
#include "engine/web/web_http.hpp"

#include <emscripten.h>

#include <string>

#include "engine/system/runtime.hpp"

namespace {
eng::WebHttpClient* current = nullptr;  // the page's one client
}

extern "C" {
/// Called by the page's script when a request ends.
EMSCRIPTEN_KEEPALIVE void zen_web_http_done(int id, int status, const char* body, const char* error) {
    // Both texts are copied into strings here, because the script frees its buffers as soon as
    // this call returns. With no client left, the answer is dropped.
    if (current) current->answered(id, {status, body ? body : "", error ? error : ""});
}
}

// headers: "Name: value" lines.
EM_JS(void, zen_web_fetch, (int id, const char* methodPtr, const char* urlPtr, const char* headersPtr,
                            const char* bodyPtr, int timeoutMs), {
    const method = UTF8ToString(methodPtr), url = UTF8ToString(urlPtr);
    const headers = {};
    for (const line of UTF8ToString(headersPtr).split("\n")) {
        const at = line.indexOf(": ");
        // "Accept: text/html" splits at 6 into name and value; the empty piece after the last
        // newline gives -1 and is skipped.
        if (at > 0) headers[line.slice(0, at)] = line.slice(at + 2);
    }
    const body = method === "GET" || method === "HEAD" ? undefined : UTF8ToString(bodyPtr);
    const abort = new AbortController();
    const timer = setTimeout(() => abort.abort(), timeoutMs);
    const copy = (str) => {
        const n = lengthBytesUTF8(str) + 1, p = _malloc(n);
        stringToUTF8(str, p, n);
        return p;
    };
    const done = (status, text, error) => {
        clearTimeout(timer);
        const t = copy(text), e = copy(error);
        _zen_web_http_done(id, status, t, e);
        _free(t);
        _free(e);
    };
    fetch(url, {method, headers, body, signal: abort.signal, cache: "no-store"})
        .then((r) => r.text().then((text) => done(r.status, text, "")))
        .catch((e) => done(0, "", abort.signal.aborted ? "timed out" : String(e && e.message || e || "failed")));
});

namespace eng {

WebHttpClient::WebHttpClient() {
    current = this;
    // An answer in the queue needs a frame to hand it over.
    wakeQuery_ = Runtime::get().onWakeQuery([this]() -> std::optional<double> {
        if (ready_.empty()) return std::nullopt;
        return Runtime::get().clockNow();
    });
}

WebHttpClient::~WebHttpClient() {
    // A client created later may have taken the slot, and must stay registered.
    if (current == this) current = nullptr;
    // The query captures `this`, so it must not outlive the client.
    Runtime::get().remove(wakeQuery_);
}

void WebHttpClient::send(HttpRequest request, HttpHandler done) {
    const int id = nextId_++;
    std::string headers;
    for (const auto& [name, value] : request.headers) headers += name + ": " + value + "\n";
    waiting_[id] = std::move(done);
    zen_web_fetch(id, request.method.c_str(), request.url.c_str(), headers.c_str(), request.body.c_str(),
                  static_cast<int>(request.timeoutMs));
}

void WebHttpClient::answered(int id, HttpResponse response) {
    const auto it = waiting_.find(id);
    // An id that is not waiting is ignored, so a handler is queued at most once.
    if (it == waiting_.end()) return;
    ready_.push_back({std::move(it->second), std::move(response)});
    waiting_.erase(it);
}

void WebHttpClient::deliver() {
    std::deque<Ready> now;
    // Swapping first lets a handler send requests or call `deliver` again without disturbing this
    // loop; answers queued meanwhile wait for the next call.
    now.swap(ready_);
    for (auto& r : now)
        if (r.done) r.done(r.response);
}

bool WebHttpClient::settle(double) {
    deliver();
    // False while requests are still out, including those the handlers just sent; the time limit
    // is not used.
    return pending() == 0;
}

}  // namespace eng
