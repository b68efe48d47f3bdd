// The service's calls through a real server process, on SQLite and on PostgreSQL: players,
// verified submissions, boards, the daily board, refusals of forged records and of bad
// requests, and rate limits.
#include "server_harness.hpp"

namespace zen::server::test {
namespace {

using ApiTest = ServerTest;

TEST_P(ApiTest, PlayersChooseAndChangeTheirNames) {
    auto server = start();
    Reply health = server->get("/v1/health");
    EXPECT_EQ(health.status, 200);
    EXPECT_EQ(health.body, (json{{"ok", true}, {"db", dbKindName(GetParam())}}));

    Reply created = server->send("POST", "/v1/players", json{{"name", "  Ada  "}});
    ASSERT_EQ(created.status, 201) << created.body;
    EXPECT_EQ(created.body["name"], "Ada");
    std::string token = created.body["token"];
    EXPECT_EQ(token.size(), 64u);

    for (const json& body : {json{{"name", ""}}, json{{"name", "   "}}, json{{"name", "ABCDEFGHIJKLMNOPQ"}},
                             json{{"name", "Ad\u200Ba"}}, json{{"name", "A\nda"}}, json{{"name", 7}}, json::object()}) {
        Reply r = server->send("POST", "/v1/players", body);
        EXPECT_EQ(r.status, 400) << body;
        EXPECT_EQ(r.body["error"]["code"], "bad_name") << body;
        EXPECT_FALSE(r.body["error"]["message"].get<std::string>().empty());
    }

    Reply renamed = server->send("PUT", "/v1/players/me", json{{"name", "Ada L."}}, token);
    EXPECT_EQ(renamed.status, 200);
    EXPECT_EQ(renamed.body, (json{{"player", created.body["player"]}, {"name", "Ada L."}}));
    EXPECT_EQ(server->send("PUT", "/v1/players/me", json{{"name", "\t"}}, token).body["error"]["code"], "bad_name");

    std::string forged = token;
    forged[0] = forged[0] == 'f' ? 'e' : 'f';
    for (const std::string& t : {std::string(), forged, std::string("not a token")}) {
        Reply r = server->send("PUT", "/v1/players/me", json{{"name", "Eve"}}, t);
        EXPECT_EQ(r.status, 401) << t;
        EXPECT_EQ(r.body["error"]["code"], "unauthorized");
    }
}

TEST_P(ApiTest, AVerifiedGameReachesTheBoardsOnce) {
    auto server = start();
    auto ada = server->createPlayer("Ada");
    // A name with JSON's special characters comes back as it was given.
    const std::string boName = "B\"o\\ <é>";
    auto bo = server->createPlayer(boName);
    json adaGame = playedRecord(11), boGame = playedRecord(12);
    int64_t adaScore = adaGame["score"], boScore = boGame["score"];
    ASSERT_NE(adaScore, boScore);

    Reply first = server->submit(ada.token, adaGame);
    ASSERT_EQ(first.status, 201) << first.body;
    EXPECT_EQ(first.body["new"], true);
    EXPECT_EQ(first.body["score"], adaScore);
    EXPECT_EQ(first.body["stage"], adaGame["stage"]);
    EXPECT_EQ(first.body["best"], (json{{"Sunwhirl", adaScore}, {"level", adaGame["stage"]}}));

    // The same record again is acknowledged and not counted twice.
    Reply again = server->submit(ada.token, adaGame);
    EXPECT_EQ(again.status, 200);
    EXPECT_EQ(again.body["new"], false);
    EXPECT_EQ(again.body["best"], first.body["best"]);

    ASSERT_EQ(server->submit(bo.token, boGame).status, 201);
    for (const char* scope : {"alltime", "today", "week"}) {
        Reply board = server->get(std::string("/v1/boards/Sunwhirl?scope=") + scope);
        ASSERT_EQ(board.status, 200) << board.body;
        ASSERT_EQ(board.body["rows"].size(), 2u) << scope;
        const json& top = board.body["rows"][0];
        EXPECT_EQ(top["rank"], 1);
        EXPECT_EQ(top["value"], std::max(adaScore, boScore));
        EXPECT_EQ(top["name"], adaScore > boScore ? "Ada" : boName);
        EXPECT_EQ(board.body["me"], nullptr);
    }
    // With a token: the player's own row and the rows around it.
    Reply mine = server->get("/v1/boards/Sunwhirl?limit=1", bo.token);
    EXPECT_EQ(mine.body["rows"].size(), 1u);
    EXPECT_EQ(mine.body["me"]["value"], boScore);
    EXPECT_EQ(mine.body["me"]["rank"], boScore > adaScore ? 1 : 2);
    ASSERT_EQ(mine.body["around"].size(), 2u);
    Reply level = server->get("/v1/boards/level?scope=alltime", ada.token);
    EXPECT_EQ(level.body["me"]["value"], adaGame["stage"]);
    EXPECT_EQ(server->get("/v1/boards/Sunwhirl?scope=daily").body["rows"].size(), 0u);

    struct Bad {
        std::string path;
        int status;
        std::string code;
    };
    for (const Bad& b : {Bad{"/v1/boards/Sunwhirl?limit=0", 400, "bad_limit"},
                         Bad{"/v1/boards/Sunwhirl?limit=101", 400, "bad_limit"},
                         Bad{"/v1/boards/Sunwhirl?limit=ten", 400, "bad_limit"},
                         Bad{"/v1/boards/Sunwhirl?scope=year", 400, "bad_scope"},
                         Bad{"/v1/boards/score", 404, "unknown_board"}}) {
        Reply r = server->get(b.path);
        EXPECT_EQ(r.status, b.status) << b.path;
        EXPECT_EQ(r.body["error"]["code"], b.code) << b.path;
    }
}

TEST_P(ApiTest, ForgedRecordsAreRefusedAndStoreNothing) {
    auto server = start();
    auto eve = server->createPlayer("Eve");
    const json real = playedRecord(21);
    ASSERT_GE(real["moves"].size(), 3u);

    struct Forgery {
        const char* what;
        json record;
        int status;
        const char* code;
    };
    std::vector<Forgery> forgeries;
    auto forge = [&](const char* what, int status, const char* code, auto&& change) {
        json r = real;
        change(r);
        forgeries.push_back({what, r, status, code});
    };
    forge("higher score claimed", 422, "not_verified", [](json& r) { r["score"] = r["score"].get<int64_t>() + 5; });
    forge("higher stage claimed", 422, "not_verified", [](json& r) { r["stage"] = r["stage"].get<int64_t>() + 1; });
    forge("a move changed", 422, "not_verified", [](json& r) {
        // A tap moved to an empty cell of the top row, which the first board never has empty
        // ... unless the game cleared it; any change that breaks the replay will do.
        r["moves"][1] = json::array({10, 11});
        r["moves"][0] = json::array({10, 11});
    });
    forge("moves cut short", 422, "not_verified", [](json& r) { r["moves"].erase(r["moves"].size() - 1); });
    forge("a move added after the end", 422, "not_verified",
          [](json& r) { r["moves"].push_back(r["moves"].back()); });
    forge("another seed", 422, "not_verified",
          [](json& r) { r["seed"] = std::to_string(std::stoull(r["seed"].get<std::string>()) + 1); });
    forge("seed as a number", 400, "bad_record", [](json& r) { r["seed"] = 21; });
    forge("version 2", 400, "bad_record", [](json& r) { r["version"] = 2; });
    forge("cell off the board", 400, "bad_record", [](json& r) { r["moves"][0] = json::array({11, 20}); });
    forge("missing score", 400, "bad_record", [](json& r) { r.erase("score"); });

    for (const Forgery& f : forgeries) {
        Reply r = server->submit(eve.token, f.record);
        EXPECT_EQ(r.status, f.status) << f.what << ": " << r.body;
        EXPECT_EQ(r.body["error"]["code"], f.code) << f.what;
        EXPECT_FALSE(r.body["error"]["message"].get<std::string>().empty()) << f.what;
    }
    // A running game (its record before the end) is not a finished one.
    model::GameModel running(21);
    json partial = json::parse(model::encodeRecord(running.record()));
    EXPECT_EQ(server->submit(eve.token, partial).body["error"]["code"], "not_verified");

    for (const char* board : {"/v1/boards/Sunwhirl", "/v1/boards/level"})
        EXPECT_TRUE(server->get(board).body["rows"].empty()) << board;
    // The real game still counts: the refusals left nothing behind that blocks it.
    EXPECT_EQ(server->submit(eve.token, real).status, 201);
}

TEST_P(ApiTest, TokensAndRecordsBelongToTheirPlayer) {
    auto server = start();
    auto ada = server->createPlayer("Ada");
    auto eve = server->createPlayer("Eve");
    json game = playedRecord(31);
    EXPECT_EQ(server->submit("", game).status, 401);
    EXPECT_EQ(server->submit(std::string(64, '0'), game).status, 401);
    ASSERT_EQ(server->submit(ada.token, game).status, 201);
    // Eve sends Ada's game as hers: refused, and Ada's row is unchanged.
    Reply copied = server->submit(eve.token, game);
    EXPECT_EQ(copied.status, 409);
    EXPECT_EQ(copied.body["error"]["code"], "already_claimed");
    Reply board = server->get("/v1/boards/Sunwhirl", eve.token);
    ASSERT_EQ(board.body["rows"].size(), 1u);
    EXPECT_EQ(board.body["rows"][0]["name"], "Ada");
    EXPECT_EQ(board.body["me"], nullptr);
}

TEST_P(ApiTest, TheDailyGameCountsOnceWithTodaysSeed) {
    auto server = start();
    Reply daily = server->get("/v1/daily");
    ASSERT_EQ(daily.status, 200);
    std::string date = daily.body["date"];
    EXPECT_EQ(date.size(), 10u);
    uint64_t seed = std::stoull(daily.body["seed"].get<std::string>());
    // Every server on the database announces the same seed.
    EXPECT_EQ(start()->get("/v1/daily").body, daily.body);

    auto ada = server->createPlayer("Ada");
    json first = playedRecord(seed, 0), second = playedRecord(seed, 5);
    ASSERT_NE(first, second);
    Reply r = server->submit(ada.token, first, date);
    ASSERT_EQ(r.status, 201) << r.body;
    EXPECT_EQ(r.body["daily"], true);
    r = server->submit(ada.token, second, date);
    ASSERT_EQ(r.status, 201) << r.body;
    EXPECT_EQ(r.body["daily"], false);
    Reply board = server->get("/v1/boards/Sunwhirl?scope=daily");
    ASSERT_EQ(board.body["rows"].size(), 1u);
    EXPECT_EQ(board.body["rows"][0]["value"], first["score"]);

    auto bo = server->createPlayer("Bo");
    Reply wrongSeed = server->submit(bo.token, playedRecord(seed + 1), date);
    EXPECT_EQ(wrongSeed.status, 422);
    EXPECT_EQ(wrongSeed.body["error"]["code"], "bad_daily");
    Reply wrongDay = server->submit(bo.token, playedRecord(seed, 9), "2001-01-01");
    EXPECT_EQ(wrongDay.body["error"]["code"], "bad_daily");
    EXPECT_EQ(server->submit(bo.token, playedRecord(seed, 9), json(5).dump()).status, 422);
}

TEST_P(ApiTest, BadRequestsGetAJsonErrorAndChangeNothing) {
    auto server = start();
    auto ada = server->createPlayer("Ada");
    json game = playedRecord(41);
    struct Case {
        const char* what;
        std::string body;
        std::string type;
        int status;
        const char* code;
    };
    const std::string recordText = game.dump();
    const Case cases[] = {
        {"not JSON", "{\"record\":", "application/json", 400, "bad_json"},
        {"duplicate key", "{\"record\":" + recordText + ",\"record\":" + recordText + "}", "application/json", 400,
         "bad_json"},
        {"NUL escaped", "{\"record\":" + recordText + ",\"x\":\"\\u0000\"}", "application/json", 400, "bad_json"},
        {"invalid UTF-8", "{\"record\":" + recordText + ",\"x\":\"\xFF\"}", "application/json", 400, "bad_json"},
        {"an array", "[" + recordText + "]", "application/json", 400, "bad_json"},
        {"record as a string", json{{"record", recordText}}.dump(), "application/json", 400, "bad_request"},
        {"no record", "{}", "application/json", 400, "bad_request"},
        {"daily as a number", "{\"record\":" + recordText + ",\"daily\":20261231}", "application/json", 400,
         "bad_request"},
        {"form body", "record=1", "application/x-www-form-urlencoded", 415, "bad_content_type"},
        {"over 64 KiB", "{\"record\":" + recordText + ",\"pad\":\"" + std::string(70000, 'a') + "\"}",
         "application/json", 413, "too_large"},
    };
    for (const Case& c : cases) {
        Reply r = server->raw("POST", "/v1/games", c.body, ada.token, c.type);
        EXPECT_EQ(r.status, c.status) << c.what << ": " << r.body;
        EXPECT_EQ(r.body["error"]["code"], c.code) << c.what;
    }
    Reply unknown = server->get("/v1/nothing");
    EXPECT_EQ(unknown.status, 404);
    EXPECT_EQ(unknown.body["error"]["code"], "not_found");
    EXPECT_TRUE(server->get("/v1/boards/Sunwhirl").body["rows"].empty());
    EXPECT_EQ(server->submit(ada.token, game).status, 201);
}

TEST_P(ApiTest, TooManyRequestsAreAskedToWait) {
    auto server = start({"--limit-players", "3", "--limit-games", "2"});
    std::vector<ServerProcess::NewPlayer> players;
    players.reserve(3);
    for (int i = 0; i < 3; ++i)
        players.push_back(server->createPlayer("P" + std::to_string(i)));
    Reply refused = server->send("POST", "/v1/players", json{{"name", "P3"}});
    EXPECT_EQ(refused.status, 429);
    EXPECT_EQ(refused.body["error"]["code"], "rate_limited");
    int wait = std::stoi(refused.headers.find("Retry-After")->second);
    EXPECT_GE(wait, 1);
    EXPECT_LE(wait, 20);

    // Two games a minute for a player; another player still has its own.
    EXPECT_EQ(server->submit(players[0].token, playedRecord(51)).status, 201);
    EXPECT_EQ(server->submit(players[0].token, playedRecord(52)).status, 201);
    Reply busy = server->submit(players[0].token, playedRecord(53));
    EXPECT_EQ(busy.status, 429);
    EXPECT_TRUE(busy.headers.count("Retry-After"));
    EXPECT_EQ(server->submit(players[1].token, playedRecord(53)).status, 201);
}

INSTANTIATE_TEST_SUITE_P(Db, ApiTest, ::testing::Values(DbKind::sqlite, DbKind::postgresql), dbParamName);

}  // namespace
}  // namespace zen::server::test
