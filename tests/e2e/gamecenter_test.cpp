// The leaderboard service over the driver's games bridge: login on demand on Android
// (initialise, then log in) and on iOS (initialise every time), failures, the iOS alert,
// and score submissions to the platform's leaderboard ids.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "GameSetting.hpp"
#include "libs/GameCenter.hpp"
#include "libs/bridges/DriverBridges.hpp"
#include "services_fixtures.hpp"

namespace zen::testing {
namespace {

// The expected "games" calls are matched as whole JSON objects, so an extra or missing field fails
// the comparison just as a wrong call does.
const Json kShow = {{"call", "show"}, {"scope", "AllTime"}};
const Json kLogin = {{"call", "login"}, {"userInitiated", true}};
// The provider tells the platforms apart: the tests expect "google" on Android and "gamecenter" on
// iOS.
Json init(const char* provider) { return {{"call", "init"}, {"provider", provider}}; }

class GameCenterTest : public ServicesTest {
protected:
    // The device is set before the service is built, and each call replaces the bridge, so a
    // service starts with no calls waiting from an earlier one. The fixture shares ownership of
    // the bridge so that a test can ask it how many calls still wait.
    std::unique_ptr<GameCenter> make(bool ios) {
        device(ios ? "iPhone OS" : "Android", false);
        bridge = std::make_shared<DriverGamesBridge>();
        return std::make_unique<GameCenter>(bridge, ios);
    }
    std::shared_ptr<DriverGamesBridge> bridge;
};

TEST_F(GameCenterTest, AndroidFirstTapInitialisesLogsInThenShowsAndTheSecondShowsAtOnce) {
    auto gc = make(false);
    EXPECT_TRUE(calls("games").empty());  // nothing logs in at start-up
    gc->showLeaderboard();
    EXPECT_EQ(calls("games"), std::vector<Json>{init("google")});
    answer("games", {{"type", "init"}});
    EXPECT_TRUE(gc->hasInitialized);
    // Reading the calls also uses them up: the init checked above is not listed again, so each
    // expectation covers just what was sent since the previous read.
    EXPECT_EQ(calls("games"), std::vector<Json>{kLogin});
    answer("games", {{"type", "login"}});
    EXPECT_TRUE(gc->isLoggedIn);
    EXPECT_EQ(calls("games"), std::vector<Json>{kShow});

    // Both flags are set by now, so this tap adds a single show with no init or login before it.
    gc->showLeaderboard();
    EXPECT_EQ(calls("games"), std::vector<Json>{kShow});
    EXPECT_TRUE(alerts().empty());
}

TEST_F(GameCenterTest, AndroidRetriesWhatFailed) {
    auto gc = make(false);
    gc->showLeaderboard();
    answer("games", {{"type", "init"}, {"isError", true}});
    EXPECT_FALSE(gc->hasInitialized);
    EXPECT_EQ(calls("games"), std::vector<Json>{init("google")});  // dropped silently

    gc->showLeaderboard();  // initialises again
    EXPECT_EQ(calls("games"), std::vector<Json>{init("google")});
    answer("games", {{"type", "init"}});
    // A failed login leaves the initialisation standing, which is why the next tap starts at the
    // login, whereas the failed init above forced a new init.
    answer("games", {{"type", "login"}, {"isError", true}});
    EXPECT_FALSE(gc->isLoggedIn);
    EXPECT_EQ(calls("games"), std::vector<Json>{kLogin});

    gc->showLeaderboard();  // initialised: only the login
    EXPECT_EQ(calls("games"), std::vector<Json>{kLogin});
    answer("games", {{"type", "login"}});
    // Three taps end in one show: the taps whose login failed were dropped, not queued up behind
    // the successful one.
    EXPECT_EQ(calls("games"), std::vector<Json>{kShow});
    EXPECT_TRUE(alerts().empty());
}

TEST_F(GameCenterTest, IosWithoutASignedInPlayerAlertsOnTheSecondTapAndSignsInAgain) {
    auto gc = make(true);
    gc->showLeaderboard();
    EXPECT_EQ(calls("games"), std::vector<Json>{init("gamecenter")});
    // The call itself succeeds here, but false means that no player is signed in. That sets
    // ios_user_cancel, and the alert is held back until the next tap finds the flag set.
    answer("games", {{"type", "init"}, {"data", false}});
    EXPECT_TRUE(gc->ios_user_cancel);
    EXPECT_FALSE(gc->isLoggedIn);
    EXPECT_TRUE(alerts().empty());
    EXPECT_TRUE(calls("games").empty());

    gc->showLeaderboard();
    ASSERT_EQ(alerts().size(), 1u);
    EXPECT_EQ(alerts()[0].title, "GameCenter");
    EXPECT_EQ(alerts()[0].message,
              "Player is not signed in or cancel login dialog. Go to Settings>Game Center to login again.");
    EXPECT_EQ(alerts()[0].buttons, std::vector<std::string>{"Got it!"});
    // The alert does not hold up the new sign-in.
    EXPECT_EQ(calls("games"), std::vector<Json>{init("gamecenter")});
    // On iOS a true answer to init is the login itself, so no separate login call comes before the
    // show, and the flag is cleared.
    answer("games", {{"type", "init"}, {"data", true}});
    EXPECT_TRUE(gc->isLoggedIn);
    EXPECT_FALSE(gc->ios_user_cancel);
    EXPECT_EQ(calls("games"), std::vector<Json>{kShow});
}

TEST_F(GameCenterTest, IosInitialisesOnEveryLogin) {
    auto gc = make(true);
    gc->login();
    gc->login();
    // The extra parentheses keep the preprocessor from splitting the macro's arguments at the
    // comma inside the braces.
    EXPECT_EQ(calls("games"), (std::vector<Json>{init("gamecenter"), init("gamecenter")}));
    // An answer without a player of another type changes nothing.
    answer("games", {{"type", "login"}});
    EXPECT_FALSE(gc->ios_user_cancel);
    EXPECT_FALSE(gc->isLoggedIn);
}

TEST_F(GameCenterTest, NewBestScoreAloneSubmitsOnlyToTheBestScoreBoard) {
    for (const bool ios : {false, true}) {
        SCOPED_TRACE(ios ? "iOS" : "Android");
        // A new service for each platform starts logged out, so both passes go through the waiting
        // path first.
        auto gc = make(ios);
        // The id is looked up after make() has set the device, and it must not be empty, or the
        // comparison below could match a submission without a board.
        const std::string board = GameSetting().getLeaderBoardId("Sunwhirl").asString();
        ASSERT_FALSE(board.empty());
        const Json submit = {{"call", "submit"}, {"category", board}, {"value", 12345}};
        gc->setHighScoreByCategory(12345, "Sunwhirl");
        // Logged out: the submission waits for the login.
        EXPECT_EQ(calls("games"), std::vector<Json>{init(ios ? "gamecenter" : "google")});
        if (ios) {
            answer("games", {{"type", "init"}, {"data", true}});
        } else {
            answer("games", {{"type", "init"}});
            EXPECT_EQ(calls("games"), std::vector<Json>{kLogin});
            answer("games", {{"type", "login"}});
        }
        // Exactly one submit is expected, so a second one to another board would fail here.
        EXPECT_EQ(calls("games"), std::vector<Json>{submit});
        // Logged in: at once.
        gc->setHighScoreByCategory(12345, "Sunwhirl");
        EXPECT_EQ(calls("games"), std::vector<Json>{submit});
    }
}

TEST_F(GameCenterTest, SubmissionsDroppedOnAFailedLoginOrAnUnknownBoard) {
    auto gc = make(false);
    gc->setHighScoreByCategory(7, "level");
    answer("games", {{"type", "init"}, {"isError", true}});
    gc->setHighScoreByCategory(7, "no_such_board");
    // The frames give a delayed retry or submission the chance to show up before the single read
    // below, which covers both calls: one init in total means that the unknown board did not even
    // start a login.
    frames(3);
    EXPECT_EQ(calls("games"), std::vector<Json>{init("google")});  // never retried, never submitted
}

TEST_F(GameCenterTest, AnswersGoToTheOldestWaitingCallAndBadOnesAreRefused) {
    auto gc = make(false);
    // These answers go straight to the hub because the test needs the refusal text that deliver()
    // returns.
    EXPECT_EQ(BridgeHub::get().deliver("games", {{"type", "init"}}), "no games call waits for an answer");
    gc->showLeaderboard();
    EXPECT_EQ(BridgeHub::get().deliver("games", {{"type", "begin"}}), "field 'type' must be \"init\" or \"login\"");
    EXPECT_EQ(BridgeHub::get().deliver("games", {{"type", "init"}, {"data", 1}}),
              "field 'data' must be true or false");
    EXPECT_EQ(bridge->waiting(), 1u);  // a refused answer consumes nothing
    answer("games", {{"type", "init"}});
    // The count is 1 again but for a different call: the init was consumed and its success sent
    // the login, 1 - 1 + 1.
    EXPECT_EQ(bridge->waiting(), 1u);  // the login it started
}

}  // namespace
}  // namespace zen::testing
