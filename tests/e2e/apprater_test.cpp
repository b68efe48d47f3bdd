// The rating prompt across restarts: counting starts and days on a controllable wall
// clock, the three answers, a dismissed prompt, a reset by configuration version, the
// game's page on every platform, and nothing opened without one.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/apprater_config.hpp"
#include "libs/apprater.hpp"
#include "services_fixtures.hpp"

namespace zen::testing {
namespace {

// Plays a series of application starts against one saved record and checks when the rating prompt
// appears and what each answer leaves behind. start() builds a new AppRater, which counts the
// start and may raise the alert; press() then answers it, and later() moves the wall clock between
// starts. Results are read from the persisted record, the alerts and the list of opened pages. The
// values of Answer are the 1-based positions of the alert's buttons, so they must follow the order
// No, Later, Yes.
enum Answer { kNo = 1, kLater = 2, kYes = 3 };

constexpr const char* kPage = "https://zenbloc.example/aurelian/";

/// The built-in configuration with a game page to rate on.
eng::TablePtr withPage(const std::string& page = kPage) {
    // The page is set on the table built here; the last test relies on apprater_config() naming
    // none.
    auto config = makeAppraterConfig();
    config->set("gamePage", page);
    return config;
}

class AppRaterTest : public ServicesTest {
protected:
    void SetUp() override {
        ServicesTest::SetUp();
        // Tests that build an AppRater without calling start() rely on this hook to record opened
        // pages.
        eng::Platform::get().onUrlOpened = [this](const std::string& url) { urls.push_back(url); };
    }

    /// One application start (after a restart, except for the first); true when it prompted.
    bool start() {
        // The order matters: restart first, then set the hook again, and construct the AppRater
        // last, since its constructor may already prompt.
        if (started_) restart();
        eng::Platform::get().onUrlOpened = [this](const std::string& url) { urls.push_back(url); };
        started_ = true;
        rater = std::make_unique<AppRater>(setting_, withPage());
        // Any alert on show counts as a prompt, so none may be left over from an earlier start.
        const bool shown = !alerts().empty();
        EXPECT_EQ(shown, rater->prompted());
        return shown;
    }
    // A failed ASSERT here leaves this helper, not the calling test, which runs on with the
    // failure recorded.
    void press(Answer a) { ASSERT_TRUE(eng::Platform::get().pressAlertButton(a)); }
    void later(int64_t seconds) { eng::Platform::get().addWallClock(seconds); }
    // Reads what was saved rather than the rater's memory, so a change that was not written shows
    // up.
    int64_t field(const char* name) { return persisted(AppRater::kKey)[name].asInt(); }
    bool toRate() { return persisted(AppRater::kKey)["toRate"].asBool(); }

    std::unique_ptr<AppRater> rater;
    std::vector<std::string> urls;
    bool started_ = false;
};

TEST_F(AppRaterTest, FirstStartsCountUpAndTheFourthPrompts) {
    struct Case {
        int start;
        int64_t timesUsed;
        bool prompt;
    };
    // The first start already stores 2, so the fourth stores 5 and reaches timesToWait.
    for (const Case c : {Case{1, 2, false}, Case{2, 3, false}, Case{3, 4, false}, Case{4, 5, true}}) {
        SCOPED_TRACE("start " + std::to_string(c.start));
        // The first hour passes before the first start, hence the start date of kDay0 + kHour
        // below. The fourth start comes three hours after it, so the day limit plays no part.
        later(kHour);  // all on the day of the first start
        EXPECT_EQ(start(), c.prompt);
        EXPECT_EQ(field("timesUsed"), c.timesUsed);
    }
    EXPECT_EQ(field("startDate"), kDay0 + kHour);
    EXPECT_EQ(field("version"), 1);
    EXPECT_EQ(field("timesToWait"), 5);
    EXPECT_EQ(field("daysToWait"), 1);
    const eng::Alert& a = alerts().back();
    EXPECT_EQ(a.title, "Thank you for playing game");
    EXPECT_EQ(a.message, "Rate this game, please?");
    EXPECT_EQ(a.buttons, (std::vector<std::string>{"No", "Later", "Yes"}));
}

TEST_F(AppRaterTest, SecondStartAWholeDayLaterPrompts) {
    EXPECT_FALSE(start());
    later(23 * kHour);
    EXPECT_FALSE(start());  // not yet a whole day
    later(3 * kHour);
    // The count is 4, still under 5, so the day limit alone brings this prompt: either limit is
    // enough.
    EXPECT_TRUE(start());  // 26 hours after the first start
    EXPECT_EQ(field("timesUsed"), 4);
}

TEST_F(AppRaterTest, LaterMovesBothLimitsButNotTheStartDate) {
    for (int i = 1; i <= 3; ++i) EXPECT_FALSE(start());
    EXPECT_TRUE(start());
    press(kLater);
    EXPECT_EQ(field("timesToWait"), 10);
    EXPECT_EQ(field("daysToWait"), 2);
    EXPECT_EQ(field("startDate"), kDay0);
    // The clock stands still and these starts store 6 to 9, below the new limit of 10.
    for (int s = 5; s <= 8; ++s) EXPECT_FALSE(start()) << "start " << s;
    EXPECT_TRUE(start());  // the ninth: timesUsed reaches 10
}

TEST_F(AppRaterTest, LaterComesBackTwoWholeDaysAfterTheFirstStart) {
    for (int i = 1; i <= 3; ++i) EXPECT_FALSE(start());
    EXPECT_TRUE(start());
    press(kLater);
    later(47 * kHour);
    // 47 hours make one whole day, short of the two required; 49 hours make two.
    EXPECT_FALSE(start());
    later(2 * kHour);
    EXPECT_TRUE(start());
}

TEST_F(AppRaterTest, AWeekLaterEveryStartPromptsUntilTheDaysCatchUp) {
    EXPECT_FALSE(start());
    later(7 * 24 * kHour);
    // Days elapsed 7: each "Later" adds one day; prompts while daysToWait <= 7.
    for (int64_t daysToWait = 2; daysToWait <= 8; ++daysToWait) {
        // The day limit causes these prompts: the count goes from 3 to 9 while timesToWait is 5 at
        // the first and 35 at the last.
        ASSERT_TRUE(start()) << "daysToWait " << daysToWait - 1;
        press(kLater);
        EXPECT_EQ(field("daysToWait"), daysToWait);
    }
    // Starts counted: 8; timesToWait 5 + 7 * 5 = 40, daysToWait 8 > 7 days.
    EXPECT_FALSE(start());
}

TEST_F(AppRaterTest, NoEndsAllPromptsButTheRateButtonStillOpensTheStorePage) {
    device("Android", false);
    for (int i = 1; i <= 3; ++i) start();
    ASSERT_TRUE(start());
    press(kNo);
    EXPECT_FALSE(toRate());
    later(30 * 24 * kHour);
    for (int i = 0; i < 10; ++i) EXPECT_FALSE(start());
    EXPECT_EQ(field("timesUsed"), 5);  // the count stopped
    EXPECT_TRUE(urls.empty());
    // The button works although toRate is off; that flag silences prompts, not the link.
    rater->openRateLink();
    EXPECT_EQ(urls, std::vector<std::string>{kPage});
}

TEST_F(AppRaterTest, YesOpensTheStorePageAndEndsPrompts) {
    device("iPhone OS", false);
    for (int i = 1; i <= 3; ++i) start();
    ASSERT_TRUE(start());
    press(kYes);
    EXPECT_EQ(urls, std::vector<std::string>{kPage});
    EXPECT_FALSE(toRate());
    EXPECT_FALSE(start());
}

TEST_F(AppRaterTest, RateButtonBeforeAnyPromptEndsFuturePrompts) {
    start();
    rater->openRateLink();
    EXPECT_FALSE(toRate());
    later(5 * 24 * kHour);
    // Five days and up to seven starts would pass both limits, so the quiet comes from toRate.
    for (int i = 0; i < 6; ++i) EXPECT_FALSE(start());
}

TEST_F(AppRaterTest, DismissedPromptChangesNothingAndComesBackNextStart) {
    for (int i = 1; i <= 3; ++i) start();
    ASSERT_TRUE(start());
    eng::Platform::get().cancelAlert(alerts().back().id);
    EXPECT_TRUE(toRate());
    EXPECT_EQ(field("timesToWait"), 5);
    // The limit is still 5 and the count is now 6, so the prompt returns at once.
    EXPECT_TRUE(start());
    EXPECT_EQ(field("timesUsed"), 6);
}

TEST_F(AppRaterTest, RecordOfAnotherVersionOrDamagedIsStartedAfresh) {
    struct Case {
        const char* what;
        eng::Value stored;
    };
    // Each record would betray itself if kept: 40 uses would become 41 instead of 2.
    const Case cases[] = {
        {"version 0", eng::Table::record({{"startDate", kDay0 - 90 * 24 * kHour},
                                          {"timesUsed", 40},
                                          {"version", 0},
                                          {"daysToWait", 1},
                                          {"timesToWait", 5},
                                          {"toRate", false}})},
        {"not a record", "garbage"},
        {"missing toRate", eng::Table::record({{"startDate", kDay0},
                                               {"timesUsed", 40},
                                               {"version", 1},
                                               {"daysToWait", 1},
                                               {"timesToWait", 5}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        setting_->set(AppRater::kKey, c.stored);
        // Makes start() skip restart(), so the new AppRater reads the record just put into
        // setting_.
        started_ = false;
        EXPECT_FALSE(start());
        EXPECT_EQ(field("timesUsed"), 2);
        EXPECT_EQ(field("startDate"), kDay0);
        EXPECT_EQ(field("version"), 1);
        EXPECT_TRUE(toRate());
    }
}

TEST_F(AppRaterTest, TheGamesPageIsTheSameOnEveryPlatform) {
    for (const char* platform : {"Android", "iPhone OS", "Linux"}) {
        SCOPED_TRACE(platform);
        device(platform, false);
        urls.clear();
        // Replaces the record left by the previous platform's pass.
        setting_->set(AppRater::kKey, eng::Value());
        AppRater r(setting_, withPage());
        r.openRateLink();
        EXPECT_EQ(urls, std::vector<std::string>{kPage});
        EXPECT_FALSE(persisted(AppRater::kKey)["toRate"].asBool());  // stored in every case
        EXPECT_EQ(r.gamePage(), kPage);
    }
}

// The built-in configuration names no page: opening it opens nothing.
TEST_F(AppRaterTest, WithoutAGamePageNothingIsOpened) {
    EXPECT_EQ(AppRater::gamePageOf(apprater_config()), "");
    AppRater r(setting_);
    r.openRateLink();
    EXPECT_TRUE(urls.empty());
    // A fresh record has toRate on, so openRateLink() turned it off even with no page to open.
    EXPECT_FALSE(persisted(AppRater::kKey)["toRate"].asBool());
}

}  // namespace
}  // namespace zen::testing
