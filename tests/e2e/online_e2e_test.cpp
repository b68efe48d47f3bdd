// The game binary as the leaderboard server's client, against small loopback endpoints:
// logging in through the name panel from the menu's trophy (which asks the platform for
// text entry at its name box while it shows), declining it, and a server that accepts and
// never answers, which shows "offline" in time and never holds a frame; then against the
// real server: the outbox, the boards, and the daily game, also across a restart.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>

#include "engine/curl/curl_http.hpp"
#include "game/model_play.hpp"
#include "game_harness.hpp"
#include "libs/online/OnlineGames.hpp"
#include "model/Record.hpp"
#include "server_run.hpp"
#include "support/fake_http.hpp"

namespace zen::e2e {
namespace {

using zen::testing::FakeHttp;
using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

class OnlineStory : public ::testing::Test {
protected:
    void SetUp() override {
        static int counter = 0;
        root = fs::temp_directory_path() / ("zen_online_" + std::to_string(getpid()) + "_" + std::to_string(++counter));
        fs::remove_all(root);
        fs::create_directories(root);
    }
    void TearDown() override {
        if (HasFailure()) {
            std::ifstream log(root / "stderr.log");
            std::cerr << "---- game's standard error ----\n" << log.rdbuf() << "\n";
        }
        fs::remove_all(root);
    }
    /// The game with `--server server` (none: without the option, the saved server).
    std::unique_ptr<GameRun> start(const std::optional<std::string>& server) {
        RunOptions o;
        o.model = "iPhone";  // the login of the first board opened asks at once
        if (server) o.extra = {"--server", *server};
        auto g = std::make_unique<GameRun>(root / "data", root / "stderr.log", o);
        g->advance(3000);  // loading, then the menu
        // From the fourth start on, the rating prompt may open over the menu: later.
        if (!g->state()["alerts"].empty()) g->ok({{"cmd", "alert"}, {"button", 2}});
        return g;
    }
    /// From the menu's trophy to the name panel.
    void openTrophy(GameRun& g) {
        g.tapControl("btn_highscore");
        g.advance(500);
        ASSERT_TRUE(g.state().value("name_panel", false));
    }
    fs::path root;
};

TEST_F(OnlineStory, TheNamePanelTakesTypedTextAndDecliningItStaysLoggedOut) {
    FakeHttp server([](const FakeHttp::Received&) { return FakeHttp::Answer{200, R"({"rows":[],"me":null})"}; });
    auto g = start(server.url());
    EXPECT_EQ(g->state()["player"], nullptr);
    EXPECT_EQ(g->state()["outbox"], 0);
    openTrophy(*g);
    // Text entry at the name's box, as wide as the name may grow, for at most the
    // characters the server takes.
    const json box = g->state()["text_input"];
    ASSERT_TRUE(box.is_object()) << box;
    const json name = g->controls("SCENE_NAME")["txt_name"];
    EXPECT_GT(name["x"].get<double>(), box["x"].get<double>());
    EXPECT_LT(name["x"].get<double>(), box["x"].get<double>() + box["w"].get<double>());
    EXPECT_GT(name["y"].get<double>(), box["y"].get<double>());
    EXPECT_LT(name["y"].get<double>(), box["y"].get<double>() + box["h"].get<double>());
    EXPECT_GE(box["w"].get<double>(), 300);
    EXPECT_EQ(box["max_chars"], OnlineGames::kNameMost);
    g->ok({{"cmd", "key"}, {"name", "escape"}});
    g->advance(500);
    json s = g->state();
    EXPECT_FALSE(s.value("name_panel", true));
    EXPECT_EQ(s["text_input"], nullptr);  // declined: the entry is over
    EXPECT_EQ(s["player"], nullptr);
    EXPECT_EQ(g->screens(), std::vector<std::string>{"SCENE_MENU"});  // nothing is shown

    g->tapControl("btn_highscore");  // again: the refused login's alert, and the panel once more
    g->advance(500);
    s = g->state();
    ASSERT_EQ(s["alerts"].size(), 1u);
    g->ok({{"cmd", "alert"}, {"button", 1}});
    g->advance(100);
    ASSERT_TRUE(g->state().value("name_panel", false));
    EXPECT_TRUE(g->ok({{"cmd", "text"}, {"text", "Ad"}}).value("handled", false));
    g->ok({{"cmd", "text"}, {"text", "a"}});
    g->ok({{"cmd", "key"}, {"name", "enter"}});
    g->advance(500);
    s = g->state();
    EXPECT_EQ(s["player"], "Ada");
    EXPECT_FALSE(s.value("name_panel", true));
    EXPECT_EQ(s["text_input"], nullptr);
    EXPECT_EQ(g->screens().back(), "SCENE_BOARDS");
    EXPECT_EQ(g->storeGet("online_server")["persisted"], server.url());
}

TEST_F(OnlineStory, ARotationKeepsTheTypedNameAndMovesItsEntryWithThePanel) {
    FakeHttp server([](const FakeHttp::Received&) { return FakeHttp::Answer{200, R"({"rows":[],"me":null})"}; });
    auto g = start(server.url());
    openTrophy(*g);
    g->ok({{"cmd", "text"}, {"text", "Ada"}});
    const json before = g->state()["text_input"];
    ASSERT_TRUE(before.is_object()) << before;
    g->ok({{"cmd", "resize"}, {"width", 960}, {"height", 640}});
    g->advance(500);
    const json s = g->state();
    ASSERT_TRUE(s.value("name_panel", false));
    const json& after = s["text_input"];
    ASSERT_TRUE(after.is_object()) << after;
    EXPECT_NE(after["x"], before["x"]);  // the landscape panel stands elsewhere
    EXPECT_EQ(g->controls("SCENE_NAME")["txt_name"]["text"], "Ada_");
    g->ok({{"cmd", "text"}, {"text", "m"}});
    g->ok({{"cmd", "key"}, {"name", "enter"}});
    g->advance(500);
    EXPECT_EQ(g->state()["player"], "Adam");
}

TEST_F(OnlineStory, TheServerIsSavedForLaterRunsUntilForgottenThenTheDriversBridgeIsBack) {
    FakeHttp server([](const FakeHttp::Received&) { return FakeHttp::Answer{201, R"({"player":1,"token":"t"})"}; });
    {
        auto g = start(server.url());
        openTrophy(*g);
        g->ok({{"cmd", "text"}, {"text", "Ada"}});
        g->ok({{"cmd", "key"}, {"name", "enter"}});
        g->advance(500);
        EXPECT_EQ(g->quit(), 0);
    }
    {
        auto g = start(std::nullopt);
        EXPECT_EQ(g->state()["player"], "Ada");  // the saved server's binding
        g->tapControl("btn_highscore");
        g->advance(500);
        EXPECT_EQ(g->screens().back(), "SCENE_BOARDS");
        EXPECT_EQ(g->quit(), 0);
    }
    auto g = start("");
    EXPECT_EQ(g->state()["player"], nullptr);
    EXPECT_FALSE(g->controls("SCENE_MENU").contains("btn_daily"));  // the daily board is the server's
    g->events();
    g->tapControl("btn_highscore");
    g->advance(500);
    EXPECT_EQ(g->screens().back(), "SCENE_MENU");
    EXPECT_EQ(g->state()["name_panel"], false);
    bool asked = false;  // the driver's games bridge has the call
    for (const json& e : g->events())
        asked |= e.value("kind", "") == "games" && e.value("call", "") == "init";
    EXPECT_TRUE(asked);
}

TEST_F(OnlineStory, ASilentServerShowsOfflineInTimeAndNeverHoldsAFrame) {
    FakeHttp silent(nullptr);  // accepts and never answers
    auto g = start(silent.url());
    openTrophy(*g);
    g->ok({{"cmd", "text"}, {"text", "Ada"}});
    const auto asked = Clock::now();
    g->ok({{"cmd", "key"}, {"name", "enter"}});
    g->advance(400);
    EXPECT_EQ(g->text("txt_status", "SCENE_BOARDS"), "Loading...");
    // While the board's request hangs, every frame runs at once: a second of frames takes
    // far less than a frame's budget each.
    double busiest = 0;
    for (int i = 0; i < 60; ++i) {
        const auto t = Clock::now();
        g->ok({{"cmd", "frames"}, {"n", 1}});
        busiest = std::max(busiest, msSince(t));
    }
    std::cout << "[ online ] busiest frame while the server hangs: " << busiest << " ms\n";
    EXPECT_LT(busiest, 1000.0 / 60);
    EXPECT_EQ(g->ok({{"cmd", "net_wait"}, {"ms", 5000}})["pending"], 0);
    g->ok({{"cmd", "frames"}, {"n", 2}});
    EXPECT_LT(msSince(asked), 3000);
    EXPECT_EQ(g->text("txt_status", "SCENE_BOARDS"), "offline");
    EXPECT_GE(silent.received().size(), 1u);
}

/// A whole game played by a fixed policy from `seed`, as the game would record it.
json playedRecord(uint64_t seed) {
    zen::model::GameModel game(seed);
    model_play::play(game);
    return json::parse(zen::model::encodeRecord(game.record()));
}

/// One GET of the server's API, answered within 5 s.
json serverGet(const std::string& url) {
    eng::CurlHttpClient http;
    std::optional<eng::HttpResponse> got;
    http.send({.url = url, .timeoutMs = 5000}, [&](const eng::HttpResponse& r) { got = r; });
    http.settle(6000);
    if (!got || !got->answered() || got->status != 200) return nullptr;
    return json::parse(got->body, nullptr, false);
}

class ServerStory : public OnlineStory {
protected:
    /// Plays the game on screen to its game-over screen, the largest group first (or the
    /// smallest), then lets the game-over screen make its submissions.
    static void playToTheEnd(GameRun& g, bool largest) {
        for (int step = 0; step < 600; ++step) {
            const std::vector<std::string> shown = g.screens();
            if (std::find(shown.begin(), shown.end(), "SCENE_GAMEOVER") != shown.end()) break;
            const auto groups = groupsOf(matrixOf(g.state()));
            if (!groups.empty()) {
                auto bySize = [](const Group& a, const Group& b) { return a.size < b.size; };
                const Group pick = largest ? *std::max_element(groups.begin(), groups.end(), bySize)
                                           : *std::min_element(groups.begin(), groups.end(), bySize);
                g.tapCell(pick.col, pick.row);
            }
            g.advance(700);
        }
        ASSERT_EQ(g.screens().back(), "SCENE_GAMEOVER");
        g.advance(3000);
    }
    /// Pops `n` groups of the game on screen, the largest first.
    static void popLargest(GameRun& g, int n) {
        for (int i = 0; i < n; ++i) {
            const auto groups = groupsOf(matrixOf(g.state()));
            ASSERT_FALSE(groups.empty());
            const Group pick =
                *std::max_element(groups.begin(), groups.end(), [](const Group& a, const Group& b) { return a.size < b.size; });
            g.tapCell(pick.col, pick.row);
            g.advance(700);
        }
    }
    /// From the menu to today's daily game, dealt.
    static void startDaily(GameRun& g) {
        g.tapControl("btn_daily");
        EXPECT_EQ(g.ok({{"cmd", "net_wait"}, {"ms", 10000}})["pending"], 0);
        g.advance(3000);
        ASSERT_EQ(g.screens().back(), "SCENE_GAME");
    }
    /// From the menu to the saved game, played on to its game-over screen; its record.
    static json finishSavedGame(GameRun& g) {
        g.tapControl("btn_play");
        g.advance(3000);
        playToTheEnd(g, true);
        return g.ok({{"cmd", "record"}})["record"];
    }
    /// Logs in as Ada from the menu and closes the boards panel.
    void logInFromMenu(GameRun& g) {
        openTrophy(g);
        g.ok({{"cmd", "text"}, {"text", "Ada"}});
        g.ok({{"cmd", "key"}, {"name", "enter"}});
        g.advance(1500);
        g.ok({{"cmd", "key"}, {"name", "escape"}});
        g.advance(1000);
        ASSERT_EQ(g.screens(), std::vector<std::string>{"SCENE_MENU"});
    }
    /// The game on `server` with `outbox` put in its store, as finished games left it;
    /// killed once the store holds them.
    void leaveInOutbox(const std::string& server, const json& records) {
        auto g = start(server);
        json box = json::array();
        for (const json& r : records) box.push_back({{"record", r}});
        g->storeSet("online_outbox", box.dump());
        EXPECT_EQ(g->quit(), 0);
    }
    /// The game on `server` until every request has its answer; its state then.
    json runUntilSent(const std::string& server) {
        auto g = start(server);
        EXPECT_EQ(g->ok({{"cmd", "net_wait"}, {"ms", 10000}})["pending"], 0);
        g->ok({{"cmd", "frames"}, {"n", 2}});
        json s = g->state();
        EXPECT_EQ(g->quit(), 0);
        return s;
    }
};

TEST_F(ServerStory, AGameLeftUnsentArrivesOnceWithThePlayersNameAndALowerOneLeavesTheBest) {
    json high = playedRecord(7), low = playedRecord(8);
    if (high["score"] < low["score"]) std::swap(high, low);
    ASSERT_LT(low["score"], high["score"]);

    // Logged in while the server is down: the name is kept, the player is made later.
    {
        auto g = start(FakeHttp::refusedUrl());
        openTrophy(*g);
        g->ok({{"cmd", "text"}, {"text", "Ada"}});
        g->ok({{"cmd", "key"}, {"name", "enter"}});
        g->advance(500);
        EXPECT_EQ(g->state()["player"], "Ada");
        EXPECT_EQ(g->quit(), 0);
    }
    leaveInOutbox(FakeHttp::refusedUrl(), json::array({high}));

    ServerRun server(root / "server");
    json s = runUntilSent(server.url());
    EXPECT_EQ(s["player"], "Ada");
    EXPECT_EQ(s["outbox"], 0);
    const std::string board = server.url() + "/v1/boards/Sunwhirl?scope=alltime";
    const json rows = serverGet(board).value("rows", json::array());
    ASSERT_EQ(rows.size(), 1u) << rows;
    EXPECT_EQ(rows[0]["name"], "Ada");
    EXPECT_EQ(rows[0]["value"], high["score"]);

    // A second run sends nothing again; a lower game is sent and leaves the best.
    EXPECT_EQ(runUntilSent(server.url())["outbox"], 0);
    leaveInOutbox(server.url(), json::array({low}));
    EXPECT_EQ(runUntilSent(server.url())["outbox"], 0);
    const json after = serverGet(board).value("rows", json::array());
    ASSERT_EQ(after.size(), 1u) << after;
    EXPECT_EQ(after[0]["value"], high["score"]);
}

TEST_F(ServerStory, TheBoardsPanelShowsThePlayersRowFromTheServer) {
    const json record = playedRecord(7);
    ServerRun server(root / "server");
    {
        auto g = start(server.url());
        openTrophy(*g);
        g->ok({{"cmd", "text"}, {"text", "Ada"}});
        g->ok({{"cmd", "key"}, {"name", "enter"}});
        g->advance(500);
        g->ok({{"cmd", "net_wait"}, {"ms", 10000}});
        EXPECT_EQ(g->quit(), 0);
    }
    leaveInOutbox(server.url(), json::array({record}));
    runUntilSent(server.url());
    auto g = start(server.url());
    g->tapControl("btn_highscore");  // logged in: the panel opens at once
    g->advance(500);
    EXPECT_EQ(g->ok({{"cmd", "net_wait"}, {"ms", 10000}})["pending"], 0);
    g->advance(100);
    EXPECT_EQ(g->text("txt_row1_name", "SCENE_BOARDS"), "Ada");
    EXPECT_EQ(g->text("txt_row1_value", "SCENE_BOARDS"), std::to_string(record["score"].get<int64_t>()));
    EXPECT_EQ(g->text("txt_me", "SCENE_BOARDS"), "You: No. 1   " + std::to_string(record["score"].get<int64_t>()));
    EXPECT_EQ(g->text("txt_status", "SCENE_BOARDS"), "");
}

TEST_F(ServerStory, ASeededGamePlayedToItsEndPutsItsNewBestOnTheBoardWithTheName) {
    ServerRun server(root / "server");
    auto g = start(server.url());
    ASSERT_NO_FATAL_FAILURE(logInFromMenu(*g));
    g->tapControl("btn_play");
    g->advance(3000);
    ASSERT_NO_FATAL_FAILURE(playToTheEnd(*g, true));
    const json record = g->ok({{"cmd", "record"}})["record"];
    ASSERT_TRUE(record.is_object());
    EXPECT_EQ(g->ok({{"cmd", "net_wait"}, {"ms", 10000}})["pending"], 0);
    g->ok({{"cmd", "frames"}, {"n", 2}});
    EXPECT_EQ(g->state()["outbox"], 0);
    const json rows = serverGet(server.url() + "/v1/boards/Sunwhirl?scope=alltime").value("rows", json::array());
    ASSERT_EQ(rows.size(), 1u) << rows;
    EXPECT_EQ(rows[0]["name"], "Ada");
    EXPECT_EQ(rows[0]["value"], record["score"]);
    const json stages = serverGet(server.url() + "/v1/boards/level?scope=alltime").value("rows", json::array());
    ASSERT_EQ(stages.size(), 1u) << stages;
    EXPECT_EQ(stages[0]["value"], record["stage"]);
}

TEST_F(ServerStory, TheDailyBoardDealsTodaysSeedAndCountsTheDaysFirstGameOnly) {
    ServerRun server(root / "server");
    const json today = serverGet(server.url() + "/v1/daily");
    ASSERT_TRUE(today.is_object());
    auto g = start(server.url());
    ASSERT_NO_FATAL_FAILURE(logInFromMenu(*g));
    // Two games of the same deal, the largest groups first, then the smallest: the daily
    // board keeps the first, the all-time board the better of the two.
    json firstScore, bestScore;
    for (bool largest : {true, false}) {
        SCOPED_TRACE(largest ? "first daily game" : "second daily game");
        g->tapControl("btn_daily");
        EXPECT_EQ(g->ok({{"cmd", "net_wait"}, {"ms", 10000}})["pending"], 0);
        g->advance(3000);
        ASSERT_NO_FATAL_FAILURE(playToTheEnd(*g, largest));
        const json record = g->ok({{"cmd", "record"}})["record"];
        EXPECT_EQ(record["seed"], today["seed"]);
        if (largest) firstScore = bestScore = record["score"];
        else bestScore = std::max(bestScore.get<int64_t>(), record["score"].get<int64_t>());
        EXPECT_EQ(g->ok({{"cmd", "net_wait"}, {"ms", 10000}})["pending"], 0);
        g->ok({{"cmd", "frames"}, {"n", 2}});
        EXPECT_EQ(g->state()["outbox"], 0);
        const json rows = serverGet(server.url() + "/v1/boards/Sunwhirl?scope=daily").value("rows", json::array());
        ASSERT_EQ(rows.size(), 1u) << rows;
        EXPECT_EQ(rows[0]["name"], "Ada");
        EXPECT_EQ(rows[0]["value"], firstScore);
        const json all = serverGet(server.url() + "/v1/boards/Sunwhirl?scope=alltime").value("rows", json::array());
        ASSERT_EQ(all.size(), 1u) << all;
        EXPECT_EQ(all[0]["value"], bestScore);
        g->tapControl("btn_home_gameover");
        g->advance(2000);
    }
}

// Killed in the middle of the daily game and started again the same day: the saved game
// goes on as that day's daily game, and the daily board counts it once.
TEST_F(ServerStory, ADailyGameKilledMidwayAndFinishedAfterARestartCountsOnTheDailyBoardOnce) {
    ServerRun server(root / "server");
    const json today = serverGet(server.url() + "/v1/daily");
    ASSERT_TRUE(today.is_object());
    {
        auto g = start(server.url());
        ASSERT_NO_FATAL_FAILURE(logInFromMenu(*g));
        ASSERT_NO_FATAL_FAILURE(startDaily(*g));
        ASSERT_NO_FATAL_FAILURE(popLargest(*g, 3));
        EXPECT_EQ(g->quit(), 0);
    }
    json record;
    {
        auto g = start(server.url());
        record = finishSavedGame(*g);
        ASSERT_FALSE(HasFailure());
        ASSERT_TRUE(record.is_object());
        EXPECT_EQ(record["seed"], today["seed"]);
        EXPECT_GT(record["moves"].size(), 3u);
        EXPECT_EQ(g->ok({{"cmd", "net_wait"}, {"ms", 10000}})["pending"], 0);
        g->ok({{"cmd", "frames"}, {"n", 2}});
        EXPECT_EQ(g->state()["outbox"], 0);
        EXPECT_EQ(g->quit(), 0);
    }
    EXPECT_EQ(runUntilSent(server.url())["outbox"], 0);  // nothing goes again
    const json rows = serverGet(server.url() + "/v1/boards/Sunwhirl?scope=daily").value("rows", json::array());
    ASSERT_EQ(rows.size(), 1u) << rows;
    EXPECT_EQ(rows[0]["name"], "Ada");
    EXPECT_EQ(rows[0]["value"], record["score"]);
}

// A daily game dealt on one day and finished after a restart on a later one is still the
// game of the day it was dealt on: the client sends it tagged with that day. The server no
// longer counts it on a daily board; the game still counts everywhere else.
TEST_F(ServerStory, ADailyGameResumedOnALaterDayGoesWithItsOwnDayAndStillCountsAsAGame) {
    ServerRun server(root / "server");
    const json today = serverGet(server.url() + "/v1/daily");
    ASSERT_TRUE(today.is_object());
    // The server's clock is its own: the day the game was dealt on is made an earlier one
    // in the saved game instead, as a night between the kill and the restart leaves it.
    const std::string dealtOn = "2020-02-29";
    {
        auto g = start(server.url());
        ASSERT_NO_FATAL_FAILURE(logInFromMenu(*g));
        ASSERT_NO_FATAL_FAILURE(startDaily(*g));
        ASSERT_NO_FATAL_FAILURE(popLargest(*g, 3));
        const json saved = json::parse(g->storeGet("GameDaily")["persisted"].get<std::string>());
        EXPECT_EQ(saved, (json{{"date", today["date"]}, {"seed", today["seed"]}}));
        g->storeSet("GameDaily", json{{"date", dealtOn}, {"seed", today["seed"]}}.dump());
        EXPECT_EQ(g->quit(), 0);
    }
    json record;
    {
        // Finished while the server is away: the outbox keeps it with its day.
        auto g = start(FakeHttp::refusedUrl());
        record = finishSavedGame(*g);
        ASSERT_FALSE(HasFailure());
        ASSERT_TRUE(record.is_object());
        EXPECT_EQ(record["seed"], today["seed"]);
        const json box = json::parse(g->storeGet("online_outbox")["persisted"].get<std::string>());
        ASSERT_EQ(box.size(), 1u) << box;
        EXPECT_EQ(box[0]["record"], record);
        EXPECT_EQ(box[0]["daily"], dealtOn);
        EXPECT_EQ(g->quit(), 0);
    }
    EXPECT_EQ(runUntilSent(server.url())["outbox"], 0);
    const json all = serverGet(server.url() + "/v1/boards/Sunwhirl?scope=alltime").value("rows", json::array());
    ASSERT_EQ(all.size(), 1u) << all;
    EXPECT_EQ(all[0]["name"], "Ada");
    EXPECT_EQ(all[0]["value"], record["score"]);
    EXPECT_EQ(serverGet(server.url() + "/v1/boards/Sunwhirl?scope=daily").value("rows", json::array()).size(), 0u);
}

}  // namespace
}  // namespace zen::e2e
