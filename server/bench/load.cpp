// A load client for zenbloc-server: submits distinct played games (real records that
// verify) from many connections, either as fast as the server answers or at a fixed total
// rate, and prints the rate reached and the latency percentiles. At a fixed rate a
// request's latency counts from the moment it was due, so a slow answer also counts
// against the requests queued behind it.
//
//   zenbloc-server-load --port N [--connections C] [--seconds S] [--rate R] [--players P]
//                       [--seed-base B]
// prints: rate=<answers/s> p50=<ms> p99=<ms> sent_p99=<ms> ok=<n> errors=<n>
// (sent_p99: from the moment the request was sent, which leaves out the client's own
// lateness in sending it)
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "Autoplay.hpp"

using Clock = std::chrono::steady_clock;

int main(int argc, char** argv) {
    int port = 0, connections = 32, players = 256;
    double seconds = 10, rate = 0;
    uint64_t seedBase = 1;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string a = argv[i];
        const char* v = argv[i + 1];
        if (a == "--port")
            port = std::atoi(v);
        else if (a == "--connections")
            connections = std::atoi(v);
        else if (a == "--seconds")
            seconds = std::atof(v);
        else if (a == "--rate")
            rate = std::atof(v);
        else if (a == "--players")
            players = std::atoi(v);
        else if (a == "--seed-base")
            seedBase = std::stoull(v);
    }
    if (port <= 0 || connections <= 0 || players <= 0) {
        std::fprintf(stderr, "usage: zenbloc-server-load --port N [--connections C] [--seconds S] [--rate R]\n");
        return 2;
    }

    // Enough distinct games for the run, played beforehand on every core.
    size_t games = static_cast<size_t>((rate > 0 ? rate : 6000) * seconds * 1.2) + 100;
    std::vector<std::string> bodies(games);
    {
        std::vector<std::thread> makers;
        unsigned n = std::max(1u, std::thread::hardware_concurrency() / 2);
        for (unsigned t = 0; t < n; ++t)
            makers.emplace_back([&, t] {
                for (size_t i = t; i < games; i += n)
                    bodies[i] = "{\"record\":" +
                                zen::model::encodeRecord(zen::server::autoplay(seedBase + i, i + 1)) + "}";
            });
        for (auto& m : makers)
            m.join();
    }
    std::vector<std::string> tokens;
    {
        httplib::Client c("127.0.0.1", port);
        for (int p = 0; p < players; ++p) {
            auto r = c.Post("/v1/players", "{\"name\":\"Load " + std::to_string(p) + "\"}", "application/json");
            if (!r || r->status != 201) {
                std::fprintf(stderr, "cannot create players (%d)\n", r ? r->status : 0);
                return 1;
            }
            tokens.push_back(nlohmann::json::parse(r->body)["token"]);
        }
    }

    std::atomic<size_t> next{0};
    std::mutex mutex;
    std::vector<double> latencies, sentLatencies;
    size_t ok = 0, errors = 0;
    auto start = Clock::now();
    auto end = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    std::vector<std::thread> workers;
    workers.reserve(static_cast<size_t>(connections));
    for (int w = 0; w < connections; ++w) {
        workers.emplace_back([&, w] {
            httplib::Client c("127.0.0.1", port);
            c.set_keep_alive(true);
            c.set_tcp_nodelay(true);
            std::vector<double> mine, mineSent;
            size_t myOk = 0, myErrors = 0;
            // At a fixed rate, connection w sends requests w, w + C, w + 2C, ... of a schedule.
            double interval = rate > 0 ? connections / rate : 0;
            for (size_t k = 0;; ++k) {
                auto due = rate > 0 ? start + std::chrono::duration_cast<Clock::duration>(
                                                  std::chrono::duration<double>((k + w / double(connections)) * interval))
                                    : Clock::now();
                if (due >= end)
                    break;
                std::this_thread::sleep_until(due);
                size_t i = next++;
                if (i >= bodies.size())
                    break;
                httplib::Headers h{{"Authorization", "Bearer " + tokens[i % tokens.size()]}};
                auto sent = Clock::now();
                auto r = c.Post("/v1/games", h, bodies[i], "application/json");
                auto done = Clock::now();
                if (r && r->status == 201)
                    ++myOk;
                else
                    ++myErrors;
                mine.push_back(std::chrono::duration<double, std::milli>(done - std::min(due, sent)).count());
                mineSent.push_back(std::chrono::duration<double, std::milli>(done - sent).count());
            }
            std::lock_guard lock(mutex);
            latencies.insert(latencies.end(), mine.begin(), mine.end());
            sentLatencies.insert(sentLatencies.end(), mineSent.begin(), mineSent.end());
            ok += myOk;
            errors += myErrors;
        });
    }
    for (auto& w : workers)
        w.join();
    double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    auto pct = [](std::vector<double>& v, double p) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[std::min(v.size() - 1, size_t(v.size() * p))];
    };
    std::printf("rate=%.0f p50=%.2f p99=%.2f sent_p99=%.2f ok=%zu errors=%zu\n", ok / elapsed, pct(latencies, 0.5),
                pct(latencies, 0.99), pct(sentLatencies, 0.99), ok, errors);
    return errors == 0 ? 0 : 1;
}
