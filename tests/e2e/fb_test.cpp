// Facebook sharing over the driver's Facebook bridge: login on demand, the request queue,
// the extra login for missing permissions, the 10000 ms login limit, the post's answer
// interpreter and the outcome alerts.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "GameSetting.hpp"
#include "data/apprater_config.hpp"
#include "libs/FB.hpp"
#include "libs/FBUtil.hpp"
#include "libs/bridges/DriverBridges.hpp"
#include "services_fixtures.hpp"

namespace zen::testing {
namespace {

// The tests compare whole call records. Reading calls("fb") also empties the list, so each
// expectation sees just the calls made since the previous read.
const Json kLogin = {{"call", "login"}, {"permissions", {"public_profile"}}};
const Json kLoggedIn = {{"type", "session"}, {"phase", "login"}};
// The response stays raw text inside the answer, so turning it into success or failure is left to
// FB.
Json posted(const std::string& response) { return {{"type", "dialog"}, {"response", response}}; }

class FbTest : public ServicesTest {
protected:
    void SetUp() override {
        ServicesTest::SetUp();
        // FBUtil reaches the service through the shared instance, so the new FB has to be
        // installed before a test shares anything.
        fb = std::make_shared<FB>(std::make_shared<DriverFbBridge>(), setting_);
        FB::setShared(fb);
    }
    /// The titles of the alerts shown so far.
    static std::vector<std::string> outcomes() {
        // Titles pile up until closeAlerts() runs, so a test with two phases sees the alerts of
        // both.
        std::vector<std::string> titles;
        for (const auto& a : alerts()) titles.push_back(a.title);
        return titles;
    }
    // Builds the expected dialog call from the same configuration the post uses. A changed text
    // therefore keeps the tests passing, while a wrong key or a dropped field fails them.
    static Json feed() {
        const eng::Value config = GameSetting().getCommonConfig()->get("FBConfig");
        return {{"call", "dialog"},
                {"action", "feed"},
                {"params",
                 {{"name", config["name"].asString()},
                  {"caption", config["caption"].asString()},
                  {"description", config["description"].asString()},
                  {"link", apprater_config()->get("gamePage").asString()}}}};
    }

    std::shared_ptr<FB> fb;
    FBUtil util;
};

TEST_F(FbTest, ShareWithoutTokenLogsInThenPostsAndSaysSuccess) {
    util.post_to_wall();
    EXPECT_EQ(calls("fb"), std::vector<Json>{kLogin});
    // The answer sends the waiting post in the same call; the clock does not move before the
    // dialog call is checked.
    answer("fb", kLoggedIn);
    // The login mark is stored as the text "1", not as a number.
    EXPECT_EQ(persisted(FB::kDidLoginKey), eng::Value("1"));
    EXPECT_EQ(calls("fb"), std::vector<Json>{feed()});
    answer("fb", posted("fbconnect://success?PostID=123_456"));
    ASSERT_EQ(alerts().size(), 1u);
    EXPECT_EQ(alerts()[0].title, "Success");
    EXPECT_EQ(alerts()[0].message, "Message posted!");
    EXPECT_EQ(alerts()[0].buttons, std::vector<std::string>{"OK"});
    EXPECT_FALSE(fb->busy());

    // The token lasts: the next share goes straight to the dialog.
    util.post_to_wall();
    EXPECT_EQ(calls("fb"), std::vector<Json>{feed()});
}

TEST_F(FbTest, ShareWaitsBehindARunningLoginAndRunsAfterIt) {
    util.post_to_wall();
    auto second = util.buildPost();
    second->set("name", "second share");
    std::vector<bool> secondOutcome;
    // This callback records the error flag and shows no alert, so outcomes() below holds the first
    // share's title alone.
    fb->postToWall(second, [&](const FbOutcome& o) { secondOutcome.push_back(o.isError); });
    EXPECT_EQ(calls("fb"), std::vector<Json>{kLogin});  // one login only
    // The share that started the login is not counted as waiting, so two shares give a count of 1.
    EXPECT_EQ(fb->waitingCount(), 1u);
    answer("fb", kLoggedIn);
    EXPECT_EQ(calls("fb"), std::vector<Json>{feed()});  // the first share goes ahead of the waiting one
    answer("fb", posted("fbconnect://success?PostID=1"));
    EXPECT_EQ(outcomes(), std::vector<std::string>{"Success"});
    // Kept in a variable because a second read of calls() would come back empty, and both the size
    // and the name are checked.
    const auto next = calls("fb");
    ASSERT_EQ(next.size(), 1u);
    EXPECT_EQ(next[0]["params"]["name"], "second share");
    answer("fb", posted("fbconnect://success?PostID=2"));
    EXPECT_EQ(secondOutcome, std::vector<bool>{false});
}

TEST_F(FbTest, CancelledLoginFailsTheShareOnceAndEveryWaitingOne) {
    util.post_to_wall();
    // The answer carries no isError field; the phase alone has to make the share fail.
    answer("fb", {{"type", "session"}, {"phase", "loginCancelled"}});
    ASSERT_EQ(alerts().size(), 1u);
    EXPECT_EQ(alerts()[0].title, "Error");
    EXPECT_EQ(alerts()[0].message, "We could not post your message to Facebook");
    EXPECT_TRUE(persisted(FB::kDidLoginKey).isNil());
    EXPECT_FALSE(fb->busy());

    // With a second share waiting, both fail.
    calls("fb");
    util.post_to_wall();
    util.post_to_wall();
    answer("fb", {{"type", "session"}, {"phase", "loginFailed"}});
    // One title comes from the first phase and two from this one. A single failed login answers
    // both shares, and the waiting one does not start a login of its own.
    EXPECT_EQ(outcomes(), (std::vector<std::string>{"Error", "Error", "Error"}));
    EXPECT_EQ(calls("fb"), std::vector<Json>{kLogin});
    EXPECT_EQ(fb->waitingCount(), 0u);
}

TEST_F(FbTest, DialogAnswersAreInterpreted) {
    struct Case {
        Json answer;
        const char* outcome;
    };
    // A success address with an empty id or "(null)" still counts as an error. A set isError flag
    // also fails the share, while a real id or a JSON text with post_id succeeds.
    const Case cases[] = {
        {posted("fbconnect://success?PostID="), "Error"},
        {posted("fbconnect://success?PostID=(null)"), "Error"},
        {posted("The operation was cancelled by user."), "Error"},
        {{{"type", "dialog"}, {"isError", true}, {"response", "network down"}}, "Error"},
        {posted("fbconnect://success?PostID=42"), "Success"},
        {posted(R"({"post_id": "1_2"})"), "Success"},
    };
    // With the basic permission already in the token no login is made, so each case meets the
    // dialog answer alone.
    BridgeHub::get().setFbToken(std::vector<std::string>{"public_profile"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer.dump());
        closeAlerts();
        util.post_to_wall();
        EXPECT_EQ(calls("fb"), std::vector<Json>{feed()});
        answer("fb", c.answer);
        EXPECT_EQ(outcomes(), std::vector<std::string>{c.outcome});
    }
}

TEST_F(FbTest, InterpreterDecodesJsonAndNamesCancels) {
    // The interpreter works in place: it replaces the response text of the outcome it is given
    // with the decoded record.
    FbOutcome json{.isError = false, .type = "dialog", .phase = "", .response = R"({"post_id": "1_2"})"};
    FB::interpretPostResponse(json);
    EXPECT_FALSE(json.isError);
    EXPECT_EQ(json.response["post_id"], eng::Value("1_2"));

    FbOutcome cancel{.isError = false, .type = "dialog", .phase = "", .response = "fbconnect://success?PostID="};
    FB::interpretPostResponse(cancel);
    EXPECT_TRUE(cancel.isError);
    EXPECT_EQ(cancel.response, eng::Value("User cancelled"));

    // Response text that would pass as success by itself, PostID=9, must not clear an error flag
    // that is already set.
    FbOutcome error{.isError = true, .type = "dialog", .phase = "", .response = "fbconnect://success?PostID=9"};
    FB::interpretPostResponse(error);
    EXPECT_TRUE(error.isError);
}

TEST_F(FbTest, TokenWithoutBasicPermissionGetsOneExtraLogin) {
    for (const bool loginWorks : {true, false}) {
        SCOPED_TRACE(loginWorks ? "extra login granted" : "extra login failed");
        closeAlerts();
        // Set again in each round so that both begin with a token lacking public_profile, whatever
        // the first round's login did to it.
        BridgeHub::get().setFbToken(std::vector<std::string>{"email"});
        util.post_to_wall();
        EXPECT_EQ(calls("fb"), std::vector<Json>{kLogin});
        if (!loginWorks) {
            answer("fb", {{"type", "session"}, {"phase", "loginFailed"}, {"isError", true}});
            EXPECT_EQ(outcomes(), std::vector<std::string>{"Error"});
            EXPECT_TRUE(calls("fb").empty());  // no second attempt
            continue;
        }
        answer("fb", kLoggedIn);
        EXPECT_EQ(calls("fb"), std::vector<Json>{feed()});
        answer("fb", posted("fbconnect://success?PostID=7"));
        EXPECT_EQ(outcomes(), std::vector<std::string>{"Success"});
    }
}

TEST_F(FbTest, LoginWithoutAnswerFailsAfter10000MsAndALateAnswerIsIgnored) {
    util.post_to_wall();
    // Drops the login call so that the empty check at the end covers what the late answer might
    // send.
    calls("fb");
    // The two steps stop at 9980 ms and 10020 ms, just on either side of the limit.
    eng::Runtime::get().advance(FB::kLoginTimeoutMs - 20);
    EXPECT_TRUE(alerts().empty());
    EXPECT_TRUE(fb->busy());
    eng::Runtime::get().advance(40);
    EXPECT_EQ(outcomes(), std::vector<std::string>{"Error"});
    EXPECT_FALSE(fb->busy());

    // A late answer must not store the login mark, send the abandoned post or raise a second
    // alert.
    answer("fb", kLoggedIn);  // the late answer
    EXPECT_TRUE(persisted(FB::kDidLoginKey).isNil());
    EXPECT_TRUE(calls("fb").empty());
    EXPECT_EQ(alerts().size(), 1u);
}

TEST_F(FbTest, AnsweredLoginStopsItsTimeLimit) {
    util.post_to_wall();
    answer("fb", kLoggedIn);
    // At 30000 ms a login timer still running would have failed the share. With the dialog
    // unanswered, FB simply stays busy.
    eng::Runtime::get().advance(3 * FB::kLoginTimeoutMs);  // the dialog has no limit
    EXPECT_TRUE(alerts().empty());
    EXPECT_TRUE(fb->busy());
}

TEST_F(FbTest, FailingCallbackDoesNotStopTheQueue) {
    BridgeHub::get().setFbToken(std::vector<std::string>{"public_profile"});
    // The throwing callback belongs to the running share and shows no alert, so the one "Success"
    // proves that the share queued behind it was still sent and answered.
    fb->postToWall(util.buildPost(), [](const FbOutcome&) { throw std::runtime_error("boom"); });
    util.post_to_wall();
    answer("fb", posted("fbconnect://success?PostID=1"));
    answer("fb", posted("fbconnect://success?PostID=2"));
    EXPECT_EQ(outcomes(), std::vector<std::string>{"Success"});
}

TEST_F(FbTest, PostWithoutItsTextsFailsAtOnce) {
    auto post = util.buildPost();
    // A number where text is required is refused before any login or dialog call, and the callback
    // runs before postToWall returns.
    post->set("caption", 3);
    std::optional<FbOutcome> got;
    fb->postToWall(post, [&](const FbOutcome& o) { got = o; });
    ASSERT_TRUE(got);
    EXPECT_TRUE(got->isError);
    EXPECT_EQ(got->response, eng::Value("a Facebook post needs a text 'caption'"));
    EXPECT_TRUE(calls("fb").empty());
    EXPECT_FALSE(fb->busy());

    // No Facebook service in the build: the player still hears of it.
    FB::setShared(nullptr);
    FBUtil().post_to_wall();
    EXPECT_EQ(outcomes(), std::vector<std::string>{"Error"});
}

TEST_F(FbTest, AnswersOfTheWrongKindOrWithNothingWaitingAreIgnoredOrRefused) {
    // deliver() returns its refusal as text. The second refusal below comes from the answer's type
    // field, even though a login is waiting by then.
    EXPECT_EQ(BridgeHub::get().deliver("fb", kLoggedIn), "no fb call waits for an answer");
    util.post_to_wall();
    EXPECT_EQ(BridgeHub::get().deliver("fb", {{"type", "feed"}}), "field 'type' must be \"session\" or \"dialog\"");
    // An answer of a known kind that does not match the waiting call must not use up that call, so
    // the login is still pending afterwards.
    answer("fb", posted("fbconnect://success?PostID=1"));  // a dialog answer while a login waits
    EXPECT_TRUE(fb->busy());
    EXPECT_TRUE(alerts().empty());
}

}  // namespace
}  // namespace zen::testing
