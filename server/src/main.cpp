// zenbloc-server: the games service (players, replay-verified games, boards) and the web
// build's site on one origin.
#include <httplib.h>
#include <signal.h>

#include <unistd.h>

#include <atomic>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "Api.hpp"

namespace {

const char* kUsage =
    "usage: zenbloc-server [--port N] [--host ADDR] [--data-dir DIR] [--db postgresql://...] [--site DIR]\n"
    "                      [--threads N] [--limit-players N] [--limit-games N]\n"
    "  --port N           port to listen on (default 8080; 0 takes a free one)\n"
    "  --host ADDR        address to listen on (default 127.0.0.1; 0.0.0.0 for every interface)\n"
    "  --data-dir DIR     folder of the SQLite database (default zenbloc-server-data)\n"
    "  --db URL           a PostgreSQL connection string instead of SQLite\n"
    "  --site DIR         the web build served at / (default build-web/site when it exists)\n"
    "  --threads N        request threads, one per open connection (default 64)\n"
    "  --limit-players N  new players per address per minute (default 20; 0: no limit)\n"
    "  --limit-games N    games per player per minute, ten times that per address (default 60; 0: no limit)\n";

struct Options {
    int port = 8080;
    std::string host = "127.0.0.1";
    std::string dataDir = "zenbloc-server-data";
    std::string db;
    std::string site;
    bool siteGiven = false;
    int threads = 64;
    zen::server::ApiLimits limits;
};

bool parseInt(const char* text, int lo, int hi, int& out) {
    auto end = text + std::strlen(text);
    auto [p, ec] = std::from_chars(text, end, out);
    return ec == std::errc() && p == end && out >= lo && out <= hi;
}

bool parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            std::exit(0);
        }
        if (i + 1 >= argc) {
            std::fprintf(stderr, "zenbloc-server: %s needs a value\n", a.c_str());
            return false;
        }
        const char* v = argv[++i];
        bool ok = true;
        if (a == "--port")
            ok = parseInt(v, 0, 65535, o.port);
        else if (a == "--host")
            o.host = v;
        else if (a == "--data-dir")
            o.dataDir = v;
        else if (a == "--db")
            o.db = v;
        else if (a == "--site")
            o.site = v, o.siteGiven = true;
        else if (a == "--threads")
            ok = parseInt(v, 1, 1024, o.threads);
        else if (a == "--limit-players")
            ok = parseInt(v, 0, 1 << 30, o.limits.playersPerMinute);
        else if (a == "--limit-games")
            ok = parseInt(v, 0, 1 << 24, o.limits.gamesPerMinute);
        else {
            std::fprintf(stderr, "zenbloc-server: unknown option %s\n%s", a.c_str(), kUsage);
            return false;
        }
        if (!ok) {
            std::fprintf(stderr, "zenbloc-server: bad value for %s: %s\n", a.c_str(), v);
            return false;
        }
    }
    if (!o.db.empty() && o.db.rfind("postgresql://", 0) != 0 && o.db.rfind("postgres://", 0) != 0) {
        std::fprintf(stderr, "zenbloc-server: --db takes a postgresql:// connection string\n");
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    Options o;
    if (!parse(argc, argv, o))
        return 2;

    fs::path site;
    if (o.siteGiven || fs::is_directory("build-web/site")) {
        std::error_code ec;
        site = fs::canonical(o.siteGiven ? o.site : "build-web/site", ec);
        if (ec || !fs::is_directory(site)) {
            std::fprintf(stderr, "zenbloc-server: --site %s is not a folder\n", o.site.c_str());
            return 2;
        }
    }

    // Block the ending signals in every thread; one thread waits for them and stops the
    // server, which then finishes the requests in flight.
    sigset_t ending;
    sigemptyset(&ending);
    sigaddset(&ending, SIGTERM);
    sigaddset(&ending, SIGINT);
    pthread_sigmask(SIG_BLOCK, &ending, nullptr);
    signal(SIGPIPE, SIG_IGN);

    try {
        zen::server::Database db(o.db, o.dataDir);
        zen::server::Games games(db);
        games.migrate();
        zen::server::Api api(games, db.kind(), o.limits, site);

        httplib::Server server;
        server.new_task_queue = [n = o.threads] { return new httplib::ThreadPool(static_cast<size_t>(n)); };
        api.install(server);
        server.set_keep_alive_max_count(10000);
        server.set_tcp_nodelay(true);
        int port = o.port;
        if (port == 0) {
            port = server.bind_to_any_port(o.host);
        } else if (!server.bind_to_port(o.host, port)) {
            port = -1;
        }
        if (port < 0) {
            std::fprintf(stderr, "zenbloc-server: cannot listen on %s:%d\n", o.host.c_str(), o.port);
            return 1;
        }
        std::atomic<bool> signalled{false};
        std::thread waiter([&] {
            int sig = 0;
            sigwait(&ending, &sig);
            signalled = true;
            server.stop();
        });
        std::printf("listening on http://%s:%d\n", o.host == "0.0.0.0" ? "127.0.0.1" : o.host.c_str(), port);
        std::fflush(stdout);
        std::fprintf(stderr, "zenbloc-server: %s database, site %s\n", zen::server::dbKindName(db.kind()),
                     site.empty() ? "(none)" : site.string().c_str());
        server.listen_after_bind();
        bool clean = signalled;
        if (!clean) {
            std::fprintf(stderr, "zenbloc-server: the server stopped unexpectedly\n");
            kill(getpid(), SIGTERM);  // ends the waiter
        }
        waiter.join();
        std::fprintf(stderr, "zenbloc-server: stopped\n");
        return clean ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zenbloc-server: %s\n", e.what());
        return 1;
    }
}
