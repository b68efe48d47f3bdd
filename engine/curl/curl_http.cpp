#include "engine/curl/curl_http.hpp"

#include <curl/curl.h>

#include <chrono>
#include <stdexcept>
#include <vector>

namespace eng {

namespace {

constexpr size_t kMaxBody = 1 << 20;  // an answer larger than this is refused

size_t collect(char* data, size_t size, size_t n, void* user) {
    auto& body = *static_cast<std::string*>(user);
    if (body.size() + size * n > kMaxBody) return 0;  // aborts the transfer
    body.append(data, size * n);
    return size * n;
}

struct CurlGlobal {
    CurlGlobal() {
        if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) throw std::runtime_error("libcurl failed to start");
    }
};

}  // namespace

struct CurlHttpClient::Job {
    HttpRequest request;
    HttpHandler done;
    HttpResponse response;
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;

    ~Job() {
        if (headers) curl_slist_free_all(headers);
        if (easy) curl_easy_cleanup(easy);
    }

    /// Sets the transfer up; false (with the error set) when libcurl cannot take it.
    bool prepare() {
        easy = curl_easy_init();
        if (!easy) {
            response.error = "cannot start a transfer";
            return false;
        }
        for (const auto& [name, value] : request.headers)
            headers = curl_slist_append(headers, (name + ": " + value).c_str());
        const long timeout = request.timeoutMs < 1 ? 1L : static_cast<long>(request.timeoutMs);
        curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str());
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, timeout);
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, timeout);
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, collect);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, &response.body);
        if (request.method != "GET" && request.method != "HEAD") {
            curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.body.data());
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
        }
        curl_easy_setopt(easy, CURLOPT_PRIVATE, this);
        return true;
    }

    void finish(CURLcode code) {
        if (code == CURLE_OK) {
            long status = 0;
            curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
            response.status = static_cast<int>(status);
        } else {
            response.status = 0;
            response.body.clear();
            response.error = code == CURLE_OPERATION_TIMEDOUT ? "timed out" : curl_easy_strerror(code);
        }
    }
};

CurlHttpClient::CurlHttpClient(std::function<void()> wake) : wake_(std::move(wake)) {
    static CurlGlobal global;
    multi_ = curl_multi_init();
    if (!multi_) throw std::runtime_error("libcurl: cannot create a transfer set");
}

CurlHttpClient::~CurlHttpClient() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    if (worker_.joinable()) {
        curl_multi_wakeup(static_cast<CURLM*>(multi_));
        worker_.join();
    }
    curl_multi_cleanup(static_cast<CURLM*>(multi_));
}

void CurlHttpClient::send(HttpRequest request, HttpHandler done) {
    auto job = std::make_unique<Job>();
    job->request = std::move(request);
    job->done = std::move(done);
    {
        std::lock_guard lock(mutex_);
        queued_.push_back(std::move(job));
    }
    ++pending_;
    // The worker starts with the first request: a run that never goes online has none.
    if (!worker_.joinable()) worker_ = std::thread([this] { run(); });
    curl_multi_wakeup(static_cast<CURLM*>(multi_));
}

void CurlHttpClient::run() {
    auto* multi = static_cast<CURLM*>(multi_);
    std::vector<std::unique_ptr<Job>> running;
    for (;;) {
        std::vector<std::unique_ptr<Job>> failed;
        {
            std::lock_guard lock(mutex_);
            if (stopping_) break;
            while (!queued_.empty()) {
                std::unique_ptr<Job> job = std::move(queued_.front());
                queued_.pop_front();
                if (job->prepare() && curl_multi_add_handle(multi, job->easy) == CURLM_OK)
                    running.push_back(std::move(job));
                else
                    failed.push_back(std::move(job));
            }
        }
        int still = 0;
        curl_multi_perform(multi, &still);
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
            if (msg->msg != CURLMSG_DONE) continue;
            CURL* easy = msg->easy_handle;
            const CURLcode code = msg->data.result;
            curl_multi_remove_handle(multi, easy);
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
                std::lock_guard lock(mutex_);
                for (auto& job : failed) finished_.push_back(std::move(job));
            }
            answered_.notify_all();
            if (wake_) wake_();
        }
        curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
    for (auto& job : running) curl_multi_remove_handle(multi, job->easy);
}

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
        answered_.wait_until(lock, until, [this] { return finished_.size() >= pending_; });
    }
    deliver();
    return pending_ == 0;
}

}  // namespace eng
