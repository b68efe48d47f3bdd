/*
 * Sends HTTP requests through libcurl on one worker thread and hands the answers back on the
 * caller's. A Job travels from send() through queued_ to run(), which drives the transfers, then
 * through finished_ to deliver(), which calls the handler. mutex_ guards both queues and
 * stopping_. multi_ is set and tested outside the lock, so send(), deliver() and settle() belong
 * on one thread. Failures travel the same path as answers, as a response with its error set.
 */
#include "engine/curl/curl_http.hpp"

#include <curl/curl.h>
#include <dlfcn.h>

#include <chrono>
#include <stdexcept>
#include <vector>

namespace eng {

namespace {

constexpr size_t kMaxBody = 1 << 20;  // an answer larger than this is refused

// Called by libcurl for each piece of the body. A body of 1,040,000 bytes and a piece of 16,384
// would make 1,056,384, over the 1,048,576 allowed, so the transfer fails and finish() clears what
// had arrived.
size_t collect(char* data, size_t size, size_t n, void* user) {
    auto& body = *static_cast<std::string*>(user);
    if (body.size() + size * n > kMaxBody) return 0;  // aborts the transfer
    body.append(data, size * n);
    return size * n;
}

// libcurl is loaded with the first request, not with the program: a run that never goes
// online maps none of it (nor its TLS and protocol libraries).
struct CurlApi {
    // Each type must match libcurl's own function, because bind() casts whatever address it finds.
    CURLcode (*global_init)(long);
    CURL* (*easy_init)();
    void (*easy_cleanup)(CURL*);
    CURLcode (*easy_setopt)(CURL*, CURLoption, ...);
    CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...);
    const char* (*easy_strerror)(CURLcode);
    curl_slist* (*slist_append)(curl_slist*, const char*);
    void (*slist_free_all)(curl_slist*);
    CURLM* (*multi_init)();
    CURLMcode (*multi_cleanup)(CURLM*);
    CURLMcode (*multi_add_handle)(CURLM*, CURL*);
    CURLMcode (*multi_remove_handle)(CURLM*, CURL*);
    CURLMcode (*multi_perform)(CURLM*, int*);
    CURLMsg* (*multi_info_read)(CURLM*, int*);
    CURLMcode (*multi_poll)(CURLM*, curl_waitfd[], unsigned int, int, int*);
    CURLMcode (*multi_wakeup)(CURLM*);
};

// F is taken from the field, so one template fills all of them; false means the library lacks the
// symbol.
template <class F>
bool bind(void* lib, const char* name, F& fn) {
    fn = reinterpret_cast<F>(dlsym(lib, name));
    return fn != nullptr;
}

/// The loaded and started libcurl; throws std::runtime_error when there is none.
const CurlApi& curl() {
    // Runs once, even with several threads calling. A failure is remembered too: later calls throw
    // again without another attempt to load.
    static const CurlApi* api = [] () -> const CurlApi* {
        // RTLD_NOW resolves symbols here, so a broken library fails at loading and not in the
        // middle of a transfer.
        void* lib = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
        if (!lib) return nullptr;
        static CurlApi a;
        const bool ok = bind(lib, "curl_global_init", a.global_init) && bind(lib, "curl_easy_init", a.easy_init) &&
                        bind(lib, "curl_easy_cleanup", a.easy_cleanup) && bind(lib, "curl_easy_setopt", a.easy_setopt) &&
                        bind(lib, "curl_easy_getinfo", a.easy_getinfo) &&
                        bind(lib, "curl_easy_strerror", a.easy_strerror) &&
                        bind(lib, "curl_slist_append", a.slist_append) &&
                        bind(lib, "curl_slist_free_all", a.slist_free_all) &&
                        bind(lib, "curl_multi_init", a.multi_init) && bind(lib, "curl_multi_cleanup", a.multi_cleanup) &&
                        bind(lib, "curl_multi_add_handle", a.multi_add_handle) &&
                        bind(lib, "curl_multi_remove_handle", a.multi_remove_handle) &&
                        bind(lib, "curl_multi_perform", a.multi_perform) &&
                        bind(lib, "curl_multi_info_read", a.multi_info_read) &&
                        bind(lib, "curl_multi_poll", a.multi_poll) && bind(lib, "curl_multi_wakeup", a.multi_wakeup);
        // The global start-up has to succeed before any other libcurl call.
        if (!ok || a.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) return nullptr;
        return &a;
    }();
    if (!api) throw std::runtime_error("libcurl (libcurl.so.4) cannot be loaded");
    return *api;
}

}  // namespace

// One request on its way, with the libcurl objects it owns. libcurl keeps pointers to the request
// body, the header list and response.body, so a Job is held by unique_ptr: moving it between
// queues leaves those addresses alone.
struct CurlHttpClient::Job {
    HttpRequest request;
    HttpHandler done;
    HttpResponse response;
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;

    // The easy handle must have left the multi handle by now. The null tests also keep curl() from
    // throwing here for a job that failed because libcurl could not be loaded.
    ~Job() {
        if (headers) curl().slist_free_all(headers);
        if (easy) curl().easy_cleanup(easy);
    }

    /// Sets the transfer up; false (with the error set) when libcurl cannot take it.
    bool prepare() {
        easy = curl().easy_init();
        if (!easy) {
            response.error = "cannot start a transfer";
            return false;
        }
        for (const auto& [name, value] : request.headers) {
            std::string line = name;
            line += ": ";
            line += value;
            // libcurl copies the line, so the local string may go.
            headers = curl().slist_append(headers, line.c_str());
        }
        // At least 1 ms, because libcurl reads a total timeout of 0 as no limit.
        const long timeout = request.timeoutMs < 1 ? 1L : static_cast<long>(request.timeoutMs);
        curl().easy_setopt(easy, CURLOPT_URL, request.url.c_str());
        curl().easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str());
        curl().easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
        // Keeps libcurl from using signals for timeouts, which does not suit a worker thread.
        curl().easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl().easy_setopt(easy, CURLOPT_TIMEOUT_MS, timeout);
        curl().easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, timeout);
        curl().easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
        curl().easy_setopt(easy, CURLOPT_WRITEFUNCTION, collect);
        curl().easy_setopt(easy, CURLOPT_WRITEDATA, &response.body);
        // POSTFIELDS alone would make this a POST; the custom method set above replaces the verb,
        // so a PUT keeps its body. The explicit size lets the body hold zero bytes.
        if (request.method != "GET" && request.method != "HEAD") {
            curl().easy_setopt(easy, CURLOPT_POSTFIELDS, request.body.data());
            curl().easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
        }
        curl().easy_setopt(easy, CURLOPT_PRIVATE, this);
        return true;
    }

    // A 404 still counts as CURLE_OK and keeps its status and body. Status 0 marks a transfer that
    // failed, and its partial body is dropped.
    void finish(CURLcode code) {
        if (code == CURLE_OK) {
            long status = 0;
            curl().easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
            response.status = static_cast<int>(status);
        } else {
            response.status = 0;
            response.body.clear();
            response.error = code == CURLE_OPERATION_TIMEDOUT ? "timed out" : curl().easy_strerror(code);
        }
    }
};

CurlHttpClient::CurlHttpClient(std::function<void()> wake) : wake_(std::move(wake)) {}

// Wakes the worker out of its poll and joins it before the multi handle it uses is cleaned up.
// Without multi_ no worker was ever started. Requests not yet delivered are dropped without
// calling their handlers.
CurlHttpClient::~CurlHttpClient() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    if (!multi_) return;
    curl().multi_wakeup(static_cast<CURLM*>(multi_));
    worker_.join();
    curl().multi_cleanup(static_cast<CURLM*>(multi_));
}

void CurlHttpClient::send(HttpRequest request, HttpHandler done) {
    auto job = std::make_unique<Job>();
    job->request = std::move(request);
    job->done = std::move(done);
    ++pending_;
    // libcurl and the worker start with the first request: a run that never goes online
    // loads neither libcurl's TLS nor a thread.
    if (!multi_) {
        try {
            multi_ = curl().multi_init();
        } catch (const std::runtime_error& e) {
            job->response.error = e.what();
        }
        if (multi_) {
            // multi_ is already set when the thread starts, as run() reads it first thing.
            worker_ = std::thread([this] { run(); });
        } else {
            if (job->response.error.empty()) job->response.error = "libcurl: cannot create a transfer set";
            std::lock_guard lock(mutex_);
            // The handler hears of the failure from deliver(), like any other, and not inside
            // send().
            finished_.push_back(std::move(job));
            return;
        }
    }
    {
        std::lock_guard lock(mutex_);
        queued_.push_back(std::move(job));
    }
    // Works from another thread, and also when the worker is not polling yet: its next poll then
    // returns at once, so the new job does not wait out the second.
    curl().multi_wakeup(static_cast<CURLM*>(multi_));
}

// The worker's loop: take queued jobs, advance the transfers, hand over what ended, then sleep
// until there is more to do.
void CurlHttpClient::run() {
    auto* multi = static_cast<CURLM*>(multi_);
    std::vector<std::unique_ptr<Job>> running;
    for (;;) {
        // Collects every job that is over in this pass, successful ones included.
        std::vector<std::unique_ptr<Job>> failed;
        {
            std::lock_guard lock(mutex_);
            if (stopping_) break;
            while (!queued_.empty()) {
                std::unique_ptr<Job> job = std::move(queued_.front());
                queued_.pop_front();
                if (job->prepare() && curl().multi_add_handle(multi, job->easy) == CURLM_OK)
                    running.push_back(std::move(job));
                else
                    failed.push_back(std::move(job));
            }
        }
        int still = 0;
        curl().multi_perform(multi, &still);
        int left = 0;
        while (CURLMsg* msg = curl().multi_info_read(multi, &left)) {
            if (msg->msg != CURLMSG_DONE) continue;
            // Copied out first, because the message is no longer valid once its handle is removed.
            CURL* easy = msg->easy_handle;
            const CURLcode code = msg->data.result;
            curl().multi_remove_handle(multi, easy);
            for (auto it = running.begin(); it != running.end(); ++it) {
                if ((*it)->easy != easy) continue;
                (*it)->finish(code);
                failed.push_back(std::move(*it));
                running.erase(it);
                break;
            }
        }
        if (!failed.empty()) {
            {
                // The lock is released before the notice and wake_, so neither makes others wait
                // on it. wake_ runs on this worker thread.
                std::lock_guard lock(mutex_);
                for (auto& job : failed) finished_.push_back(std::move(job));
            }
            answered_.notify_all();
            if (wake_) wake_();
        }
        // Returns early on socket activity, a libcurl timeout or a wakeup; otherwise after one
        // second.
        curl().multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
    // Unfinished handles must leave the multi handle before their Jobs clean them up on return.
    for (auto& job : running) curl().multi_remove_handle(multi, job->easy);
}

// Takes the whole queue under the lock and calls handlers without it, so a handler may call
// send(). Answers arriving meanwhile wait for the next call.
void CurlHttpClient::deliver() {
    std::deque<std::unique_ptr<Job>> ready;
    {
        std::lock_guard lock(mutex_);
        ready.swap(finished_);
    }
    for (auto& job : ready) {
        --pending_;
        if (job->done) job->done(job->response);
    }
}

bool CurlHttpClient::settle(double ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double, std::milli>(ms);
    {
        std::unique_lock lock(mutex_);
        // With nothing pending this returns at once. With 3 pending and 2 finished when time runs
        // out, those 2 are delivered and the result is false.
        answered_.wait_until(lock, until, [this] { return finished_.size() >= pending_; });
    }
    deliver();
    // Also false when a handler has just sent a new request.
    return pending_ == 0;
}

}  // namespace eng
