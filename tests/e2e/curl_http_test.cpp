// The desktop HTTP client against a real loopback endpoint: answers come back only through
// `deliver` on the calling thread, and a refused or silent server ends in an error within
// the request's time limit instead of a wait.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "engine/curl/curl_http.hpp"
#include "support/fake_http.hpp"

namespace {

using eng::CurlHttpClient;
using eng::HttpRequest;
using eng::HttpResponse;
using zen::testing::FakeHttp;
using Clock = std::chrono::steady_clock;

TEST(CurlHttp, SendsMethodHeadersAndBodyAndDeliversTheAnswerOnTheCallersThread) {
    // The answer wraps the request body, so {"name":"Ada"} has to come back as
    // {"echo":{"name":"Ada"}}; that one string checks the body in both directions.
    FakeHttp server([](const FakeHttp::Received& r) { return FakeHttp::Answer{201, "{\"echo\":" + r.body + "}"}; });
    // Atomic because the wake callback counts on the worker thread while this thread polls the
    // value below.
    std::atomic<int> wakes{0};
    CurlHttpClient http([&] { ++wakes; });
    std::optional<HttpResponse> got;
    std::thread::id ranOn;
    http.send({.method = "POST", .url = server.url() + "/v1/players", .headers = {{"Authorization", "Bearer t0k"}},
               .body = "{\"name\":\"Ada\"}"},
              [&](const HttpResponse& r) {
                  got = r;
                  ranOn = std::this_thread::get_id();
              });
    // A request counts as pending until its handler has run, even if the answer is already queued,
    // so this check does not race with the server.
    EXPECT_EQ(http.pending(), 1u);
    EXPECT_TRUE(http.settle(5000));
    ASSERT_TRUE(got);
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    EXPECT_TRUE(got->answered()) << got->error;
    EXPECT_EQ(got->status, 201);
    EXPECT_EQ(got->body, "{\"echo\":{\"name\":\"Ada\"}}");
    // The wake follows the answer into the queue, from the worker.
    for (int i = 0; i < 500 && wakes.load() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_GE(wakes.load(), 1);
    const auto seen = server.received();
    ASSERT_EQ(seen.size(), 1u);
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test on the request line.
    EXPECT_EQ(seen[0].head.rfind("POST /v1/players HTTP/1.1", 0), 0u) << seen[0].head;
    EXPECT_NE(seen[0].head.find("Authorization: Bearer t0k"), std::string::npos);
}

TEST(CurlHttp, HandlersRunOnlyFromDeliver) {
    FakeHttp server([](const FakeHttp::Received&) { return FakeHttp::Answer{200, "{}"}; });
    CurlHttpClient http;
    int calls = 0;
    http.send({.url = server.url() + "/v1/health"}, [&](const HttpResponse&) { ++calls; });
    const auto until = Clock::now() + std::chrono::seconds(5);
    while (server.received().empty() && Clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The server has seen the request, but the answer may still be on its way. The pause lets it
    // reach the queue, so zero calls means it was held back, and the single deliver() below finds
    // it.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(http.pending(), 1u);
    http.deliver();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(http.pending(), 0u);
}

TEST(CurlHttp, AFailedExchangeEndsInAnErrorWithinItsTimeLimit) {
    FakeHttp silent(nullptr);  // accepts, never answers
    struct Case {
        const char* what;
        std::string url;
    };
    // Each case ends without an HTTP status for a different reason: no connection, a connection
    // with no reply, and a URL of another scheme.
    for (const Case& c : {Case{"refused", FakeHttp::refusedUrl()}, Case{"silent", silent.url()},
                          Case{"not http", "file:///etc/passwd"}}) {
        SCOPED_TRACE(c.what);
        CurlHttpClient http;
        std::optional<HttpResponse> got;
        const auto start = Clock::now();
        http.send({.url = c.url + "/v1/health", .timeoutMs = 400}, [&](const HttpResponse& r) { got = r; });
        // Settling may take up to 5 s, longer than the 1.5 s allowed below, so a client that
        // overruns its 400 ms limit is still measured and fails on the elapsed time.
        EXPECT_TRUE(http.settle(5000));
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        ASSERT_TRUE(got);
        EXPECT_FALSE(got->answered());
        EXPECT_EQ(got->status, 0);
        EXPECT_LT(ms, 1500);
    }
}

TEST(CurlHttp, GoingFirstDropsTheHandlersOfRequestsInFlight) {
    FakeHttp silent(nullptr);
    int calls = 0;
    const auto start = Clock::now();
    {
        // The inner block destroys the client while its request is open. The counter and the
        // server are declared outside it, so both outlive the client and the handler's reference
        // stays valid.
        CurlHttpClient http;
        http.send({.url = silent.url(), .timeoutMs = 60000}, [&](const HttpResponse&) { ++calls; });
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(calls, 0);
    // With a request limit of 60 s, ending in under 2 s shows that destruction gives up the
    // transfer instead of waiting for it.
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - start).count(), 2.0);
}

}  // namespace
