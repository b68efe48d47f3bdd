// The leaderboard server's binding over a scripted HTTP client: the player made on demand
// after the name panel, the outbox that keeps every record until the server acknowledges
// it (across restarts), one entry per finished game, refusals and retries, and boards.
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "flow_fixtures.hpp"
#include "libs/online/OnlineGames.hpp"

namespace zen::testing {
namespace {

using json = nlohmann::json;

/// Holds every request until the test answers it, then delivers as the platform would.
class ScriptedHttp : public eng::HttpClient {
public:
    // The handler is kept beside its request, so a test can look at the state while the request is
    // under way and choose the answer later.
    struct Sent {
        eng::HttpRequest request;
        eng::HttpHandler done;
    };
    // The handler is never called from here, so the code under test cannot get an answer inside
    // its own call to send().
    void send(eng::HttpRequest request, eng::HttpHandler done) override {
        waiting.push_back({std::move(request), std::move(done)});
        ++pending_;
    }
    // finish() calls the handlers directly, so no finished answers pile up to be handed out here.
    void deliver() override {}
    size_t pending() const override { return pending_; }
    // Waiting cannot bring an answer, since only the test gives them, so the time limit is
    // ignored.
    bool settle(double) override { return pending_ == 0; }

    /// Answers the oldest request; returns it.
    eng::HttpRequest answer(int status, const json& body) { return finish({status, body.dump(), ""}); }
    // Status 0 with an error text stands for a request that got no HTTP answer.
    eng::HttpRequest fail(const std::string& error = "timed out") { return finish({0, "", error}); }

    // Names are compared exactly, and the first match wins. A missing header and an empty one both
    // give an empty string.
    std::string header(const eng::HttpRequest& r, const std::string& name) const {
        for (const auto& [n, v] : r.headers)
            if (n == name) return v;
        return "";
    }

    std::deque<Sent> waiting;

private:
    eng::HttpRequest finish(const eng::HttpResponse& response) {
        // EXPECT does not end the function, and ASSERT cannot be used in one that returns a value.
        // The early return below keeps front() from being called on an empty deque, which is
        // undefined.
        EXPECT_FALSE(waiting.empty());
        if (waiting.empty()) return {};
        // The entry leaves the queue before its handler runs, because the handler may send the
        // next request at once. By then the queue holds only requests still without an answer.
        Sent s = std::move(waiting.front());
        waiting.pop_front();
        --pending_;
        s.done(response);
        return s.request;
    }
    size_t pending_ = 0;
};

const json kRecordA = {{"version", 1}, {"seed", "7"}, {"moves", {{5, 20}, {3, 18}}}, {"score", 120}, {"stage", 1}};
// Differs from the first record in seed, moves and score, so it counts as another game.
const json kRecordB = {{"version", 1}, {"seed", "8"}, {"moves", {{1, 20}}}, {"score", 20}, {"stage", 1}};
const json kPlayerMade = {{"player", 7}, {"token", "s3cret"}, {"name", "Ada"}};
const json kGameNew = {{"new", true}, {"score", 120}, {"stage", 1}, {"best", {{"Sunwhirl", 120}, {"level", 1}}}};

class OnlineGamesTest : public StoreTest {
protected:
    std::shared_ptr<OnlineGames> make() {
        OnlineGames::Hooks hooks;
        // Keeps the callback instead of calling it: the question stays open until the test calls
        // answerName with a name, or with nullopt to decline.
        hooks.askName = [this](auto answer) {
            ++asked;
            answerName = std::move(answer);
        };
        // Reads the member at the time of the call, so a test can change or reset `record` between
        // two submissions.
        hooks.lastRecord = [this] { return record; };
        return std::make_shared<OnlineGames>(setting_, http, "http://127.0.0.1:9/", std::move(hooks));
    }
    /// Logs in as Ada and lets the server make her.
    void logIn(OnlineGames& g) {
        // init() has to come first: answerName is set only by the askName hook, and calling an
        // empty std::function throws.
        g.init("gamecenter", [](const eng::GamesEvent&) {});
        answerName("Ada");
    }
    // Reads the outbox from the stored text and not from the object, so it shows what a restart
    // would find. A value never stored counts as an empty list.
    json outboxRecords() const {
        json out = json::array();
        const json box = json::parse(setting_->get(OnlineGames::kOutboxKey).asString("[]"));
        for (const json& e : box) out.push_back(e["record"]);
        return out;
    }

    ScriptedHttp http;
    int asked = 0;
    std::function<void(std::optional<std::string>)> answerName;
    std::optional<json> record = kRecordA;
};

TEST_F(OnlineGamesTest, LoginAsksForANameAndDecliningStaysLoggedOut) {
    auto g = make();
    std::vector<eng::GamesEvent> answers;
    g->init("gamecenter", [&](const eng::GamesEvent& e) { answers.push_back(e); });
    ASSERT_EQ(asked, 1);
    EXPECT_TRUE(g->nameAsked());
    answerName(std::nullopt);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_FALSE(answers[0].data);
    EXPECT_FALSE(g->playerName());
    EXPECT_TRUE(http.waiting.empty());  // nobody made on the server

    // Declining is not remembered as a refusal: the next login asks again.
    g->login(true, [&](const eng::GamesEvent& e) { answers.push_back(e); });
    ASSERT_EQ(asked, 2);
    answerName("   ");  // only blanks: declined too
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_TRUE(answers[1].isError);

    g->init("gamecenter", [&](const eng::GamesEvent& e) { answers.push_back(e); });
    answerName("  Ada  ");
    ASSERT_EQ(answers.size(), 3u);
    EXPECT_TRUE(answers[2].data);
    EXPECT_EQ(g->playerName(), "Ada");
    // Logged in: no more questions, the next login answers at once.
    g->login(true, [&](const eng::GamesEvent& e) { answers.push_back(e); });
    // The count stays at 3, so the login above was answered from the name already known.
    EXPECT_EQ(asked, 3);
    ASSERT_EQ(answers.size(), 4u);
    EXPECT_EQ(answers[3].type, "login");
    EXPECT_TRUE(answers[3].data);
}

TEST_F(OnlineGamesTest, LoggingInMakesThePlayerThenRecordsGoWithItsToken) {
    auto g = make();
    logIn(*g);  // the player is made on the server at once
    // The request that makes the player is still unanswered here, so there is no token yet and the
    // record has to wait in the outbox.
    g->submit("Sunwhirl", 120);
    const eng::HttpRequest made = http.answer(201, kPlayerMade);
    EXPECT_EQ(made.method, "POST");
    EXPECT_EQ(made.url, "http://127.0.0.1:9/v1/players");
    EXPECT_EQ(json::parse(made.body), json({{"name", "Ada"}}));
    EXPECT_EQ(http.header(made, "Authorization"), "");

    // No call separates the two answers: receiving the token is itself what sends the waiting
    // record.
    const eng::HttpRequest game = http.answer(201, kGameNew);
    EXPECT_EQ(game.url, "http://127.0.0.1:9/v1/games");
    EXPECT_EQ(json::parse(game.body), json({{"record", kRecordA}}));
    EXPECT_EQ(http.header(game, "Authorization"), "Bearer s3cret");
    EXPECT_EQ(g->outboxSize(), 0u);
    EXPECT_TRUE(http.waiting.empty());
}

TEST_F(OnlineGamesTest, OneFinishedGameIsOneEntryWhicheverBoardsItIsSubmittedTo) {
    auto g = make();
    logIn(*g);
    g->submit("Sunwhirl", 120);
    g->submit("level", 1);  // the same game, while its first submission is on its way
    // Both submissions carry the same record, and the outbox holds one entry for each game, not
    // for each board.
    EXPECT_EQ(g->outboxSize(), 1u);
    http.answer(201, kPlayerMade);
    http.answer(201, kGameNew);
    // The outbox is empty by now, so the repeat can be recognised only if the last acknowledged
    // game is remembered apart from it.
    g->submit("level", 1);  // the same game once acknowledged
    EXPECT_TRUE(http.waiting.empty());
    EXPECT_EQ(g->outboxSize(), 0u);
    record = kRecordB;
    g->submit("Sunwhirl", 20);
    // One request and not two: the token is already known, so the player is not made again.
    ASSERT_EQ(http.waiting.size(), 1u);
    EXPECT_EQ(json::parse(http.answer(201, kGameNew).body)["record"], kRecordB);
}

TEST_F(OnlineGamesTest, AnUnsentRecordSurvivesARestartAndGoesOutOnceTheServerAnswers) {
    {
        auto g = make();
        logIn(*g);
        g->submit("Sunwhirl", 120);
        http.fail("Couldn't connect to server");  // the player cannot be made yet
        // The record is already in the store although no request for it has gone out, which is
        // what lets it outlive the process.
        EXPECT_EQ(outboxRecords(), json::array({kRecordA}));
    }
    restart();  // killed: nothing but the store is left
    // The scripted client belongs to the fixture and outlives the restart, so requests left by the
    // first run are dropped here.
    http.waiting.clear();
    auto g = make();
    EXPECT_EQ(g->playerName(), "Ada");
    EXPECT_EQ(g->outboxSize(), 1u);
    // The name was saved but no token was ever received, so the flush has to make the player first
    // and send the record after that.
    g->flush();
    http.answer(201, kPlayerMade);
    EXPECT_EQ(json::parse(http.answer(201, kGameNew).body)["record"], kRecordA);
    EXPECT_EQ(g->outboxSize(), 0u);
    EXPECT_EQ(outboxRecords(), json::array());
}

TEST_F(OnlineGamesTest, AFailedSendIsRetriedLaterAndEveryAnswerDecidesTheRecordsFate) {
    struct Case {
        const char* what;
        int status;  // 0: no answer
        size_t left;  // records left in the outbox after the answer
        bool retried;  // sent again after the retry delay
    };
    // No answer, 503 and 429 say nothing about the record itself, so it stays for another try. 422
    // and 413 refuse the record, and sending the same one again would not help. A 200 with `new`
    // false means that the server already has it, which counts as acknowledged.
    const Case cases[] = {
        {"timed out", 0, 1, true},        {"server error", 503, 1, true}, {"too many", 429, 1, true},
        {"acknowledged repeat", 200, 0, false}, {"not verified", 422, 0, false}, {"too large", 413, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        setting_->set(OnlineGames::kOutboxKey, eng::Value());
        // Every case submits the same record, and a game already acknowledged is not sent again,
        // so the memory of the last one must go too.
        setting_->set("online_last_sent", eng::Value());
        // A stored player with a token skips the name question and the making of the player, so
        // the first request is the game itself.
        setting_->set(OnlineGames::kPlayerKey, json{{"name", "Ada"}, {"id", "7"}, {"token", "s3cret"}}.dump());
        http.waiting.clear();
        auto g = make();
        g->submit("Sunwhirl", 120);
        if (c.status == 0)
            http.fail();
        else
            http.answer(c.status, c.status < 300 ? json{{"new", false}}
                                                 : json{{"error", {{"code", "x"}, {"message", "y"}}}});
        EXPECT_EQ(g->outboxSize(), c.left);
        EXPECT_TRUE(http.waiting.empty());  // never at once: the server is busy or gone
        // Goes 100 ms past the first retry delay, enough for a retry that is due to show up in the
        // queue.
        eng::Runtime::get().advance(OnlineGames::kRetryFirstMs + 100);
        EXPECT_EQ(http.waiting.size(), c.retried ? 1u : 0u);
    }
}

TEST_F(OnlineGamesTest, AnUnknownTokenMakesThePlayerAgainAndResends) {
    setting_->set(OnlineGames::kPlayerKey, json{{"name", "Ada"}, {"id", "7"}, {"token", "old"}}.dump());
    auto g = make();
    g->submit("Sunwhirl", 120);
    // A 401 rejects the token and not the record. The record stays in the outbox, and the player
    // is made again under the saved name without a new question.
    http.answer(401, {{"error", {{"code", "unauthorized"}, {"message", "?"}}}});
    const eng::HttpRequest made = http.answer(201, kPlayerMade);
    EXPECT_EQ(made.url, "http://127.0.0.1:9/v1/players");
    EXPECT_EQ(http.header(http.answer(201, kGameNew), "Authorization"), "Bearer s3cret");
    EXPECT_EQ(g->outboxSize(), 0u);
}

TEST_F(OnlineGamesTest, ARefusedNameLogsThePlayerOutAgain) {
    auto g = make();
    logIn(*g);
    g->submit("Sunwhirl", 120);
    // This answers the request that makes the player, so it is the name that is given up and not
    // the record.
    http.answer(400, {{"error", {{"code", "bad_name"}, {"message", "?"}}}});
    EXPECT_FALSE(g->playerName());
    EXPECT_EQ(g->outboxSize(), 1u);  // the game waits for the next name
}

TEST_F(OnlineGamesTest, NoRecordNoSubmission) {
    record.reset();
    auto g = make();
    logIn(*g);
    // The player is made first, so the empty queue at the end can only come from the missing
    // record.
    http.answer(201, kPlayerMade);
    g->submit("Sunwhirl", 120);
    EXPECT_EQ(g->outboxSize(), 0u);
    EXPECT_TRUE(http.waiting.empty());
}

TEST_F(OnlineGamesTest, BoardsAreReadWithThePlayersRowOrAreOfflineWithoutAnAnswer) {
    setting_->set(OnlineGames::kPlayerKey, json{{"name", "Ada"}, {"id", "7"}, {"token", "s3cret"}}.dump());
    auto g = make();
    std::vector<std::optional<BoardPage>> pages;
    // Failed reads are kept as nullopt too, so `pages` has one element for each answered fetch, in
    // order.
    auto keep = [&](std::optional<BoardPage> p) { pages.push_back(std::move(p)); };
    g->fetchBoard("level", "today", keep);
    const eng::HttpRequest read = http.answer(
        200, {{"board", "level"},
              {"scope", "today"},
              {"rows", {{{"rank", 1}, {"name", "Bo"}, {"value", 9}}, {{"rank", 2}, {"name", "Ada"}, {"value", 4}}}},
              {"me", {{"rank", 2}, {"value", 4}}},
              {"around", json::array()}});
    EXPECT_EQ(read.url, "http://127.0.0.1:9/v1/boards/level?scope=today&limit=10");
    EXPECT_EQ(http.header(read, "Authorization"), "Bearer s3cret");
    EXPECT_LE(read.timeoutMs, 3000);
    g->fetchBoard("Sunwhirl", "alltime", keep);
    http.fail();
    g->fetchBoard("Sunwhirl", "alltime", keep);
    http.answer(500, {{"error", {{"code", "internal"}, {"message", "?"}}}});
    ASSERT_EQ(pages.size(), 3u);
    ASSERT_TRUE(pages[0]);
    ASSERT_EQ(pages[0]->rows.size(), 2u);
    EXPECT_EQ(pages[0]->rows[1].name, "Ada");
    ASSERT_TRUE(pages[0]->me);
    EXPECT_EQ(pages[0]->me->rank, 2);
    // No answer and a 500 both give no page at all, which a caller can tell from a board without
    // rows.
    EXPECT_FALSE(pages[1]);
    EXPECT_FALSE(pages[2]);
}

TEST(OnlineNames, AreTrimmedFreedOfControlsAndCutToTheLimitInCharacters) {
    const std::string longest(OnlineGames::kNameMost, 'a');
    // A control character is removed without leaving a blank, so "A\tda\n" becomes "Ada". In the
    // last case é takes two bytes, so kNameMost characters fill kNameMost + 1 bytes. Only the z is
    // cut; a limit counted in bytes would also lose the last a.
    const struct {
        std::string typed;
        std::optional<std::string> clean;
    } cases[] = {
        {"Ada", "Ada"},
        {"  Ada Lovelace ", "Ada Lovelace"},
        {"A\tda\n", "Ada"},
        {"", std::nullopt},
        {" \t ", std::nullopt},
        {longest + "bcd", longest},
        {std::string(OnlineGames::kNameMost, 'a').replace(0, 1, "\xc3\xa9") + "z",  // é counts once
         std::string(OnlineGames::kNameMost, 'a').replace(0, 1, "\xc3\xa9")},
    };
    for (const auto& c : cases) EXPECT_EQ(OnlineGames::cleanName(c.typed), c.clean) << c.typed;
}

}  // namespace
}  // namespace zen::testing
