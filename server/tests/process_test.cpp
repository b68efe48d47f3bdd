// The server as a process: the site it serves, ending on SIGTERM, surviving SIGKILL without
// losing an acknowledged game, and three servers on one PostgreSQL agreeing.
#include <signal.h>

#include <atomic>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "server_harness.hpp"

namespace zen::server::test {
namespace {

namespace fs = std::filesystem;

// Creates the parent folders and replaces a file that already exists. The stream is a temporary,
// so it is flushed and closed when the statement ends, and a request made afterwards finds the
// whole text.
void writeFile(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

// The site is written before the server starts and then changed under the running server, so the
// test covers both the first read of the page and its later release and removal.
TEST(ServerSite, ServesTheSiteFolderAndNothingOutsideIt) {
    TempDir dir;
    fs::path site = dir.path() / "site";
    writeFile(site / "index.html", "<!doctype html>\n<head>\n<title>game</title>\n");
    writeFile(site / "plain.html", "<!doctype html>\n<head>\n<title>game</title>\n");
    writeFile(site / "zenbloc.js", "js");
    writeFile(site / "zenbloc.wasm", "wasm");
    writeFile(site / "sw.js", "worker");
    writeFile(site / "img" / "icon.png", "png");
    writeFile(dir.path() / "secret.txt", "secret");
    // The link's own path lies inside the site folder but its target does not, so checking the
    // requested path alone would not be enough to refuse it.
    fs::create_symlink(dir.path() / "secret.txt", site / "link.txt");
    ServerProcess server({"--data-dir", (dir.path() / "data").string(), "--site", site.string()});
    auto c = server.client();

    struct Served {
        const char* path;
        const char* body;
        const char* type;
    };
    // The game's page carries the server's mark in its head; other pages are as they are.
    const char* marked = "<!doctype html>\n<head>\n<meta name=\"zenbloc-server\" content=\"/\">\n<title>game</title>\n";
    for (const Served& s : {Served{"/", marked, "text/html; charset=utf-8"},
                            Served{"/index.html", marked, "text/html; charset=utf-8"},
                            Served{"/plain.html", "<!doctype html>\n<head>\n<title>game</title>\n",
                                   "text/html; charset=utf-8"},
                            Served{"/zenbloc.js", "js", "text/javascript; charset=utf-8"},
                            Served{"/zenbloc.wasm", "wasm", "application/wasm"},
                            Served{"/img/icon.png", "png", "image/png"}}) {
        auto r = c->Get(s.path);
        ASSERT_TRUE(r) << s.path;
        EXPECT_EQ(r->status, 200) << s.path;
        EXPECT_EQ(r->body, s.body) << s.path;
        EXPECT_EQ(r->get_header_value("Content-Type"), s.type) << s.path;
        // Ordinary files carry no caching header. The worker script below is the exception:
        // no-cache makes a browser ask the server again before it uses a stored copy.
        EXPECT_FALSE(r->has_header("Cache-Control")) << s.path;
    }
    auto worker = c->Get("/sw.js");
    ASSERT_TRUE(worker);
    EXPECT_EQ(worker->get_header_value("Cache-Control"), "no-cache");

    // The page is marked once and kept; a new release of it is read and marked again, and
    // a removed page is gone.
    writeFile(site / "index.html", "<!doctype html>\n<head>\n<title>game, released again</title>\n");
    for (const char* path : {"/", "/index.html"}) {
        auto r = c->Get(path);
        ASSERT_TRUE(r) << path;
        EXPECT_EQ(r->body, "<!doctype html>\n<head>\n<meta name=\"zenbloc-server\" content=\"/\">\n"
                           "<title>game, released again</title>\n")
            << path;
    }
    fs::remove(site / "index.html");
    auto removed = c->Get("/");
    ASSERT_TRUE(removed);
    EXPECT_EQ(removed->status, 404);

    // Plain and percent-encoded parent steps, steps that start from a real subfolder, the link, a
    // missing file and a name with an encoded NUL byte. Each must still get an answer: a dropped
    // connection fails the test too.
    for (const char* path : {"/../secret.txt", "/%2e%2e/secret.txt", "/img/../../secret.txt", "/link.txt",
                             "/missing.html", "/img/%00.png"}) {
        auto r = c->Get(path);
        ASSERT_TRUE(r) << path;
        EXPECT_NE(r->status, 200) << path;
        EXPECT_EQ(r->body.find("secret"), std::string::npos) << path;
    }
    // The API is not shadowed by the site.
    EXPECT_EQ(server.get("/v1/health").status, 200);
}

// Submits distinct played games from several threads until told to stop, keeping the
// record and player of every acknowledged one.
struct Acknowledged {
    std::string token;
    json record;
};

// Load for the tests that end a server in the middle of its work. The threads start in the
// constructor and run until join() or until the server stops answering. They use the server object
// by reference, so it has to outlive this one.
class Submitter {
public:
    // The players are all created before the first thread starts. The threads read players_
    // without the lock, and a push_back beside them could move its elements.
    Submitter(const ServerProcess& server, int threads, uint64_t seedBase) {
        for (int t = 0; t < threads; ++t)
            players_.push_back(server.createPlayer("T" + std::to_string(t)));
        for (int t = 0; t < threads; ++t) {
            threads_.emplace_back([this, &server, t, seedBase] {
                auto client = server.client();
                for (uint64_t n = 0; !stop_; ++n) {
                    // Each thread has its own range of 100000 seeds, so no two threads play the
                    // same game. With a base of 1000, thread 2 starts at 201000 and goes up by one
                    // per game.
                    json record = playedRecord(seedBase + static_cast<uint64_t>(t) * 100000 + n);
                    httplib::Headers h{{"Authorization", "Bearer " + players_[static_cast<size_t>(t)].token}};
                    auto r = client->Post("/v1/games", h, json{{"record", record}}.dump(), "application/json");
                    // No answer is not an error here: the game may or may not have been stored, so
                    // it is not noted as acknowledged and the thread ends.
                    if (!r)
                        break;  // the server is gone
                    // Taken only once the answer is in. Held around the request, it would send the
                    // games one at a time and leave nothing in parallel to interrupt.
                    std::lock_guard lock(mutex_);
                    // Each game is new, so 201 is the one right answer. Even a 200 goes to the
                    // errors, because it would mean the server already knew the game.
                    if (r->status == 201)
                        acknowledged_.push_back({players_[static_cast<size_t>(t)].token, record});
                    else
                        errors_.push_back(std::to_string(r->status) + " " + r->body);
                }
            });
        }
    }
    // Safe to call while the threads run; acknowledged_ itself is read directly only after join().
    size_t count() {
        std::lock_guard lock(mutex_);
        return acknowledged_.size();
    }
    // A thread sees stop_ before its next game, so one already sent is still answered and noted.
    // When this returns nothing writes to the two public vectors any more.
    void join() {
        stop_ = true;
        for (auto& t : threads_)
            t.join();
        // Emptied so that the destructor does not join the same threads again.
        threads_.clear();
    }
    // Covers leaving a test early, after a failed ASSERT or an exception: destroying a std::thread
    // that was not joined ends the whole test program.
    ~Submitter() {
        if (!threads_.empty())
            join();
    }
    std::vector<Acknowledged> acknowledged_;
    std::vector<std::string> errors_;

private:
    std::vector<ServerProcess::NewPlayer> players_;
    std::vector<std::thread> threads_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
};

// Polls for at most 60 seconds, so a stuck server fails the test instead of hanging it. The
// submitter keeps going, so there may be more than n games by the time this returns.
void waitFor(Submitter& s, size_t n) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (s.count() < n && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_GE(s.count(), n);
}

using ProcessTest = ServerTest;

// Everything acknowledged before the kill is sent again to a new server on the same database,
// whose answers show whether the games were kept.
TEST_P(ProcessTest, AKilledServerLosesNoAcknowledgedGame) {
    std::vector<Acknowledged> acked;
    {
        auto server = start();
        Submitter submitter(*server, 6, 1000);
        waitFor(submitter, 60);
        // The six threads are still sending, so the signal is likely to land in the middle of
        // requests. SIGKILL cannot be caught, so the server gets no chance to save anything on its
        // way out.
        server->process().signal(SIGKILL);
        // Process::wait() reports a death by signal as 128 plus its number, here 137. Another
        // value would mean the server had ended by itself.
        EXPECT_EQ(server->process().wait(), 128 + SIGKILL);
        submitter.join();
        EXPECT_TRUE(submitter.errors_.empty()) << submitter.errors_.front();
        // Copied out because the submitter and the dead server's object go at the end of this
        // block, before the second server starts.
        acked = submitter.acknowledged_;
    }
    auto again = start();
    for (const Acknowledged& a : acked) {
        Reply r = again->submit(a.token, a.record);
        // 200 means the game was already there. A lost one would be taken as new and answered with
        // 201.
        ASSERT_EQ(r.status, 200) << r.body;
        EXPECT_EQ(r.body["new"], false);
        // At least, not equal: the player's best may come from another of the thread's games.
        EXPECT_GE(r.body["best"]["Sunwhirl"].get<int64_t>(), a.record["score"].get<int64_t>());
    }
}

TEST_P(ProcessTest, SigtermEndsTheServerAfterTheRequestsInFlight) {
    auto server = start();
    Submitter submitter(*server, 6, 2000);
    waitFor(submitter, 30);
    server->process().signal(SIGTERM);
    // A normal exit with code 0. A server that did not handle the signal would be killed by it and
    // give 143.
    EXPECT_EQ(server->process().wait(), 0);
    submitter.join();
    // Every request either got its whole answer or found the server gone, never an error.
    EXPECT_TRUE(submitter.errors_.empty()) << submitter.errors_.front();
    auto again = start();
    // Same check as after a kill: an answer given while shutting down must also stand for a stored
    // game.
    for (const Acknowledged& a : submitter.acknowledged_)
        ASSERT_EQ(again->submit(a.token, a.record).status, 200);
}

INSTANTIATE_TEST_SUITE_P(Db, ProcessTest, ::testing::Values(DbKind::sqlite, DbKind::postgresql), dbParamName);

// The same games sent to three servers on one PostgreSQL at once, every game to every
// server: each is counted once, and all three read the same boards.
TEST(ThreeServers, OnOnePostgresCountEachGameOnceAndAgree) {
    std::string why;
    Postgres* pg = Postgres::shared(why);
    if (!pg)
        GTEST_SKIP() << why;
    std::string url = pg->createDatabase();
    std::vector<std::unique_ptr<ServerProcess>> servers;
    servers.reserve(3);
    for (int i = 0; i < 3; ++i)
        servers.push_back(std::make_unique<ServerProcess>(std::vector<std::string>{"--db", url}));

    // Twelve players with four games make 48 records, each sent to three servers: 144 submissions
    // from 36 threads.
    constexpr int kPlayers = 12, kGames = 4;
    std::vector<ServerProcess::NewPlayer> players;
    std::vector<std::vector<json>> games(kPlayers);
    std::map<std::string, int64_t> bestScore, bestStage;
    for (int p = 0; p < kPlayers; ++p) {
        // Players are registered on the servers in turn but later play on all three, so a token
        // issued by one has to be accepted by the others.
        players.push_back(servers[static_cast<size_t>(p) % 3]->createPlayer("Player " + std::to_string(p)));
        for (int g = 0; g < kGames; ++g) {
            // Steps of 10 per player leave room for the four games, so the seeds never meet:
            // player 2's last game uses 5023.
            games[static_cast<size_t>(p)].push_back(playedRecord(uint64_t{5000} + static_cast<uint64_t>(p) * 10 + static_cast<uint64_t>(g), 3));
            const json& r = games[static_cast<size_t>(p)].back();
            // A name not yet in the map starts at 0, so the first game sets the value.
            bestScore[players.back().name] = std::max(bestScore[players.back().name], r["score"].get<int64_t>());
            bestStage[players.back().name] = std::max(bestStage[players.back().name], r["stage"].get<int64_t>());
        }
    }
    std::mutex mutex;
    std::map<std::string, std::vector<int>> statuses;  // record -> the three answers
    std::vector<std::thread> threads;
    for (int s = 0; s < 3; ++s) {
        for (int p = 0; p < kPlayers; ++p) {
            // A player's three threads send the same list in the same order, so the same record
            // tends to reach the servers at nearly the same moment, which is the race to be
            // tested.
            threads.emplace_back([&, s, p] {
                for (const json& record : games[static_cast<size_t>(p)]) {
                    Reply r = servers[static_cast<size_t>(s)]->submit(players[static_cast<size_t>(p)].token, record);
                    std::lock_guard lock(mutex);
                    statuses[record.dump()].push_back(r.status);
                }
            });
        }
    }
    for (auto& t : threads)
        t.join();
    for (auto& [record, answers] : statuses) {
        // A multiset because it is open which server comes first: one must answer 201 and the
        // other two 200. A failed connection gives 0 and shows up here as well.
        std::multiset<int> got(answers.begin(), answers.end());
        EXPECT_EQ(got, (std::multiset<int>{200, 200, 201})) << record;
    }
    for (const char* board : {"Sunwhirl", "level"}) {
        for (const char* scope : {"alltime", "today", "week"}) {
            // The limit is above the number of players, so the list is the complete board and can
            // be checked against the bests worked out here.
            std::string path = std::string("/v1/boards/") + board + "?scope=" + scope + "&limit=100";
            json first = servers[0]->get(path).body;
            ASSERT_EQ(first["rows"].size(), static_cast<size_t>(kPlayers)) << path;
            auto& best = std::string(board) == "Sunwhirl" ? bestScore : bestStage;
            // Works out the ranks again from the values: a new value takes its position, an equal
            // one keeps the rank before it. For 900, 800, 800, 700 that gives 1, 2, 2, 4. The -1
            // differs from any score, so the first row sets a rank.
            int64_t rank = 0, previous = -1;
            for (size_t i = 0; i < first["rows"].size(); ++i) {
                const json& row = first["rows"][i];
                EXPECT_EQ(row["value"], best[row["name"]]) << path << " " << row;
                if (row["value"] != previous)
                    rank = static_cast<int64_t>(i) + 1;
                previous = row["value"];
                EXPECT_EQ(row["rank"], rank) << path;
            }
            for (int s = 1; s < 3; ++s)
                EXPECT_EQ(servers[static_cast<size_t>(s)]->get(path).body, first) << path;
            // Each player's own rank (from the counts) agrees with the list.
            for (const auto& p : players) {
                // The token makes the server add the player's own entry, which is compared with
                // one plus the rows that are strictly higher.
                json page = servers[2]->get(path, p.token).body;
                int64_t above = 0;
                for (const json& row : first["rows"])
                    above += row["value"].get<int64_t>() > page["me"]["value"].get<int64_t>();
                EXPECT_EQ(page["me"]["rank"], above + 1) << path << " " << p.name;
            }
        }
    }
}

}  // namespace
}  // namespace zen::server::test
