// The headless line driver in-process: one answer per request line whatever the line holds,
// the checks of every field, the clock, input through hit-testing, the store round trip in
// the driver's JSON convention, the event log, alerts, bridges and the looking commands.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "../engine/audio_fixtures.hpp"
#include "Setting.hpp"
#include "driver/BridgeHub.hpp"
#include "driver/Driver.hpp"
#include "driver/DriverEvents.hpp"
#include "driver/DriverHooks.hpp"
#include "driver/GameReadout.hpp"
#include "driver/LineReader.hpp"
#include "engine/audio/audio.hpp"
#include "engine/core/value.hpp"
#include "engine/render/backend.hpp"
#include "engine/scene/screen_manager.hpp"
#include "engine/system/platform.hpp"
#include "engine/system/runtime.hpp"
#include "libs/event/EventBus.hpp"

namespace fs = std::filesystem;
using nlohmann::json;
using zen::BridgeHub;
using zen::Driver;
using zen::DriverEvents;
using zen::Setting;

namespace {

// Reserves the whole result up front, since the tests use this to build lines longer than the
// driver's limit.
std::string repeat(const std::string& s, size_t n) {
    std::string out;
    out.reserve(s.size() * n);
    for (size_t i = 0; i < n; ++i) out += s;
    return out;
}

// Gives a test its own driver over an empty store folder, and the ways to talk to it: ask() for a
// single line, ok() and refused() for a line whose outcome is known, and runLines() for a whole
// input through the read loop. The tests count on the runtime's clock and frame count starting
// from zero.
class DriverTest : public ::testing::Test {
protected:
    void SetUp() override {
        static int counter = 0;
        // The process id keeps test programs running side by side apart, and the counter keeps
        // tests within one process apart. The folder is still removed before use, because an
        // earlier process may have had the same id and left its files.
        dir = fs::temp_directory_path() / ("zen_driver_" + std::to_string(getpid()) + "_" + std::to_string(++counter));
        fs::remove_all(dir);
        Setting::openShared(dir);
        driver = std::make_unique<Driver>();
        // Quitting is only counted here, so a test can see how often it was asked for while the
        // test program goes on.
        driver->onQuit = [this] { ++quits; };
    }
    void TearDown() override {
        // Undoes SetUp in reverse: the driver goes before the store it reads and writes, and the
        // folder is removed once nothing has it open.
        driver.reset();
        Setting::closeShared();
        fs::remove_all(dir);
    }

    /// The answer to one line, parsed.
    json ask(const std::string& line) {
        auto r = driver->handleLine(line);
        if (!r) {
            ADD_FAILURE() << "no answer to " << line;
            return json();
        }
        // In run() the answers are told apart by their line ends, so a line end inside one answer
        // would put all the later ones out of step.
        EXPECT_EQ(r->find('\n'), std::string::npos) << "an answer is one line";
        return json::parse(*r);
    }
    json ok(const std::string& line) {
        json r = ask(line);
        // The default is the opposite of what is expected, here false and in refused() true, so an
        // answer without an "ok" field fails in both helpers.
        EXPECT_EQ(r.value("ok", false), true) << line << " -> " << r.dump();
        return r;
    }
    /// The error of a line that must be refused.
    std::string refused(const std::string& line) {
        json r = ask(line);
        EXPECT_EQ(r.value("ok", true), false) << line << " -> " << r.dump();
        // An error must be there, be a text and say something. The callers then look for a part of
        // the wording in the returned message.
        EXPECT_TRUE(r.contains("error") && r["error"].is_string() && !r["error"].get<std::string>().empty())
            << line;
        return r.value("error", "");
    }
    /// Runs the driver over a whole input; every answer line parsed.
    std::vector<json> runLines(const std::string& input) {
        // Unlike ask(), this goes through the driver's own line reading, so line ends, blank
        // lines, the length limit and the end of input are covered as well. An output line that is
        // not JSON makes json::parse throw, which fails the test.
        std::istringstream in(input);
        std::ostringstream out;
        EXPECT_EQ(driver->run(in, out), 0);
        std::vector<json> answers;
        std::istringstream lines(out.str());
        for (std::string l; std::getline(lines, l);) answers.push_back(json::parse(l));
        return answers;
    }

    fs::path dir;
    std::unique_ptr<Driver> driver;
    int quits = 0;
};

// ---- lines ----

TEST_F(DriverTest, EveryGarbageLineGetsOneErrorAndTheDriverGoesOn) {
    // The string with a NUL is given its length of 26, because building it from a plain literal
    // would stop at the NUL and lose the rest. The two nested entries are balanced, so it is their
    // depth, 600 and 513 levels, that gets them refused.
    const std::vector<std::string> garbage = {
        "not json",
        "{",
        "}",
        "[1, 2]",
        "42",
        "\"frames\"",
        "null",
        "{} {}",
        "{\"cmd\": \"frames\", \"n\": 1} trailing",
        "{\"cmd\": \"frames\", \"n\": 1}{\"cmd\": \"frames\", \"n\": 1}",
        "{\"n\": 1}",
        "{\"cmd\": 1}",
        "{\"cmd\": null}",
        "{\"cmd\": \"\"}",
        "{\"cmd\": \"jump\"}",
        "\xff\xfe{}",
        "{\"cmd\": \"frames\", \"n\": 1, \"x\": \"\xc0\xaf\"}",  // overlong UTF-8
        "{\"cmd\": \"frames\", \"n\": 1, \"x\": \"\xed\xa0\x80\"}",  // a surrogate
        std::string("{\"cmd\": \"frames\",\0 \"n\": 1}", 26),
        repeat("[", 600) + repeat("]", 600),
        repeat("{\"a\":", 513) + "1" + repeat("}", 513),
        "{\"cmd\": \"frames\", \"n\": 1",
        "{\"cmd\": \"advance\", \"ms\": 1e400}",  // beyond a double
    };
    const std::string good = "{\"cmd\": \"frames\", \"n\": 1}";
    std::string input;
    // A good request of one frame follows each bad line, so the answers alternate: the error for
    // garbage line i is at 2 * i and the good answer at 2 * i + 1.
    for (const auto& g : garbage) input.append(g).append("\n").append(good).append("\n");
    // Blank lines get no answer at all.
    input += "\n   \n\t\r\n\r\n";
    input += good;  // a last line without a line end still counts

    const std::vector<json> answers = runLines(input);
    // Two answers for each garbage line and one for the unterminated last line: 23 garbage lines
    // give 47. This is an ASSERT because the loop below indexes by that count.
    ASSERT_EQ(answers.size(), garbage.size() * 2 + 1);
    for (size_t i = 0; i < garbage.size(); ++i) {
        const json& bad = answers[2 * i];
        EXPECT_EQ(bad["ok"], false) << "line " << i << ": " << bad.dump();
        EXPECT_FALSE(bad.value("error", "").empty()) << i;
        const json& next = answers[2 * i + 1];
        EXPECT_EQ(next["ok"], true) << "after line " << i;
        EXPECT_NEAR(next["now_ms"].get<double>(), (i + 1) * eng::Runtime::kFrameMs, 1e-6);
    }
    EXPECT_EQ(answers.back()["ok"], true);
    EXPECT_EQ(quits, 1) << "end of input ends as quit does";
}

TEST_F(DriverTest, LineErrorsSayWhatIsWrong) {
    struct Case {
        std::string line;
        std::string error;  // part of the message
    };
    // Lines holding a NUL are given with their length. The plain request is 25 bytes, so 26 takes
    // in a NUL at its end and 33 the NUL and the seven letters after it. Without the length the
    // first two would shrink to a valid request and be accepted.
    const std::vector<Case> cases = {
        {"\xff{}", "UTF-8"},
        {repeat("[", 513) + repeat("]", 513), "deeper than 512"},
        {"[1]", "one JSON object"},
        {"{\"cmd\": \"frames\", \"n\": 1} x", "not one JSON value"},
        {"{}", "missing field 'cmd'"},
        {"{\"cmd\": true}", "'cmd' must be a text"},
        {"{\"cmd\": \"jump\"}", "unknown command 'jump'"},
        {"{\"cmd\": \"frames\", \"n\": 1, \"m\": 2}", "unknown field 'm'"},
        // Exactly one JSON object: nothing before it, after it, or named twice in it.
        {"\xEF\xBB\xBF{\"cmd\": \"frames\", \"n\": 1}", "byte-order mark"},
        {std::string("{\"cmd\": \"frames\", \"n\": 1}\0", 26), "NUL byte"},
        {std::string("{\"cmd\": \"frames\", \"n\": 1}\0garbage", 33), "NUL byte"},
        {std::string("{\"cmd\": \"fra\0mes\", \"n\": 1}", 26), "NUL byte"},
        {"{\"cmd\":\"frames\",\"n\":1,\"n\":2}", "field 'n' twice"},
        {"{\"cmd\":\"frames\",\"cmd\":\"frames\",\"n\":1}", "field 'cmd' twice"},
        {"{\"cmd\":\"store_set\",\"key\":\"k\",\"value\":[{\"a\":1},{\"b\":{\"c\":1,\"c\":2}}]}", "field 'c' twice"},
    };
    for (const auto& c : cases) EXPECT_NE(refused(c.line).find(c.error), std::string::npos) << c.line;
    // The same name in sibling objects is no repetition.
    ok("{\"cmd\":\"store_set\",\"key\":\"k\",\"value\":[{\"a\":1},{\"a\":{\"a\":2}}]}");
}

TEST_F(DriverTest, NestingIsCountedOutsideStringsOnly) {
    // 512 levels: the request object and 511 lists inside its value.
    const std::string deepest = "{\"cmd\": \"store_set\", \"key\": \"deep\", \"value\": " + repeat("[", 511) + "1" +
                                repeat("]", 511) + "}";
    // Just at the limit and accepted. The 513 lists in LineErrorsSayWhatIsWrong are one level too
    // many.
    ok(deepest);
    // Brackets inside a text (escaped quotes included) are not nesting.
    ok("{\"cmd\": \"store_set\", \"key\": \"s\", \"value\": \"\\\"" + repeat("[{", 600) + "\"}");
    // The stored text is one quote followed by 600 bracket pairs, so the 1200 brackets would be
    // far over the limit if they were counted.
    EXPECT_EQ(ok("{\"cmd\": \"store_get\", \"key\": \"s\"}")["value"], "\"" + repeat("[{", 600));

    struct Case {
        std::string text;
        int depth;
    };
    // The result is the deepest level reached, not the number of brackets. In "]]][" the closing
    // brackets with nothing open do not take the count below zero, so the last bracket gives 1. In
    // the last case the escaped backslash does not escape the quote after it, so the text ends
    // there and the inner list counts, giving 2.
    const std::vector<Case> cases = {
        {"", 0},          {"{}", 1},          {"[[],[[]]]", 3},      {"\"[[[\"", 0},
        {"\"\\\"[[\"", 0}, {"]]][", 1},       {"{\"a\":\"}\"}", 1},  {"[\"\\\\\",[]]", 2},
    };
    for (const auto& c : cases) EXPECT_EQ(zen::driver::nestingDepth(c.text, 512), c.depth) << c.text;
    // One past the limit is enough to know that a line is too deep, so the count need not follow
    // 100000 brackets.
    EXPECT_EQ(zen::driver::nestingDepth(repeat("[", 100000), 512), 513) << "stops counting past the limit";
}

TEST_F(DriverTest, OverlongLineIsAnsweredOnceAndSkippedWhole) {
    const std::string good = "{\"cmd\": \"frames\", \"n\": 1}";
    // Exactly the limit is still read: a request padded with spaces.
    std::string atLimit = good;
    // The spaces go in right after the opening brace, where JSON allows them. Their number is the
    // limit less the request's own length, so the line comes out at exactly kMaxLineBytes.
    atLimit.insert(1, Driver::kMaxLineBytes - good.size(), ' ');
    ASSERT_EQ(atLimit.size(), Driver::kMaxLineBytes);
    // One byte more is refused, and what follows on that line is not taken as requests.
    std::string tooLong = repeat(good, Driver::kMaxLineBytes / good.size() + 1);

    const std::vector<json> answers = runLines(atLimit + "\n" + tooLong + "\n" + good + "\n");
    ASSERT_EQ(answers.size(), 3u);
    EXPECT_EQ(answers[0]["ok"], true);
    EXPECT_EQ(answers[1]["ok"], false);
    EXPECT_NE(answers[1]["error"].get<std::string>().find("longer than"), std::string::npos);
    EXPECT_EQ(answers[2]["ok"], true);
    // Two frames: one from the padded request and one from the last. The overlong line, full of
    // frame requests, adds none.
    EXPECT_NEAR(answers[2]["now_ms"].get<double>(), 2 * eng::Runtime::kFrameMs, 1e-6);
}

TEST_F(DriverTest, QuitAnswersThenEndsWithoutReadingFurther) {
    const std::vector<json> answers = runLines(
        "{\"cmd\": \"frames\", \"n\": 2}\n{\"cmd\": \"quit\"}\n{\"cmd\": \"frames\", \"n\": 5}\n");
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[1], json({{"ok", true}}));
    EXPECT_EQ(quits, 1);
    // The request for five frames after quit is neither answered nor run; otherwise the count
    // would be 7.
    EXPECT_EQ(eng::Runtime::get().frameCount(), 2u);
    // An extra field is refused for quit as for other commands, even though quit takes none of its
    // own.
    EXPECT_NE(refused("{\"cmd\": \"quit\", \"now\": true}").find("unknown field"), std::string::npos);
}

// ---- fields ----

TEST_F(DriverTest, EveryFieldIsChecked) {
    struct Case {
        std::string line;
        std::string error;  // part of the message
    };
    // Some bad values get different messages although they break the same rule. 1000001 is a whole
    // number out of range and is told the range, while 18446744073709551615, the largest unsigned
    // 64-bit value, is told that a whole number is needed. 1.0 is refused because it is written as
    // a fraction. For tap_cell the ranges are checked before the board, so column 0 is told its
    // range and only column 1, row 11 gets as far as "no board".
    const std::vector<Case> cases = {
        // counts: JSON integers from 0 to 1 000 000
        {R"({"cmd": "frames"})", "missing field 'n'"},
        {R"({"cmd": "frames", "n": true})", "whole number"},
        {R"({"cmd": "frames", "n": 2.5})", "whole number"},
        {R"({"cmd": "frames", "n": 1.0})", "whole number"},
        {R"({"cmd": "frames", "n": 1e20})", "whole number"},
        {R"({"cmd": "frames", "n": -1})", "whole number"},
        {R"({"cmd": "frames", "n": 1000001})", "from 0 to 1000000"},
        {R"({"cmd": "frames", "n": 10000000})", "from 0 to 1000000"},
        {R"({"cmd": "frames", "n": 18446744073709551615})", "whole number"},
        {R"({"cmd": "frames", "n": "3"})", "whole number"},
        {R"({"cmd": "frames", "n": null})", "whole number"},
        // times: finite numbers from 0 to one hour
        {R"({"cmd": "advance"})", "missing field 'ms'"},
        {R"({"cmd": "advance", "ms": -0.5})", "from 0 to 3600000 (one hour)"},
        {R"({"cmd": "advance", "ms": 3600000.5})", "from 0 to 3600000 (one hour)"},
        {R"({"cmd": "advance", "ms": 10000000})", "from 0 to 3600000 (one hour)"},
        {R"({"cmd": "advance", "ms": 1e400})", "number overflow"},
        {R"({"cmd": "advance", "ms": false})", "from 0 to 3600000 (one hour)"},
        {R"({"cmd": "advance", "ms": "10"})", "from 0 to 3600000 (one hour)"},
        // input
        {R"({"cmd": "touch", "phase": "pressed", "x": 1, "y": 1})", "one of began, moved, ended, cancelled"},
        {R"({"cmd": "touch", "phase": "began", "y": 1})", "missing field 'x'"},
        {R"({"cmd": "touch", "phase": 1, "x": 1, "y": 1})", "must be a text"},
        {R"({"cmd": "tap", "x": "1", "y": 1})", "finite number"},
        {R"({"cmd": "tap", "x": 1, "y": 1e999})", "number overflow"},
        {R"({"cmd": "tap_control"})", "missing field 'name'"},
        {R"({"cmd": "tap_control", "name": "btn_play", "screen": 3})", "must be a text"},
        {R"({"cmd": "tap_cell", "col": 0, "row": 11})", "from 1 to 10"},
        {R"({"cmd": "tap_cell", "col": 11, "row": 11})", "from 1 to 10"},
        {R"({"cmd": "tap_cell", "col": 1, "row": 10})", "from 11 to 20"},
        {R"({"cmd": "tap_cell", "col": 1, "row": 21})", "from 11 to 20"},
        {R"({"cmd": "tap_cell", "col": 1.5, "row": 11})", "whole number"},
        {R"({"cmd": "tap_cell", "col": 1, "row": 11})", "no board"},
        {R"({"cmd": "key"})", "missing field 'name'"},
        {R"({"cmd": "key", "name": ""})", "name a key"},
        {R"({"cmd": "app", "event": "sleep"})", "one of suspend, resume, exit"},
        {R"({"cmd": "wall_clock"})", "exactly one of 'set' and 'add'"},
        {R"({"cmd": "wall_clock", "set": 1, "add": 1})", "exactly one of 'set' and 'add'"},
        {R"({"cmd": "wall_clock", "set": 1.5})", "whole number"},
        {R"({"cmd": "wall_clock", "add": "1"})", "whole number"},
        // store keys: 1 to 64 letters, digits, underscores
        {R"({"cmd": "store_get"})", "missing field 'key'"},
        {R"({"cmd": "store_get", "key": ""})", "store key"},
        {R"({"cmd": "store_get", "key": "a-b"})", "store key"},
        {R"({"cmd": "store_get", "key": "a b"})", "store key"},
        {R"({"cmd": "store_get", "key": "schlüssel"})", "store key"},
        {R"({"cmd": "store_get", "key": ")" + std::string(65, 'k') + "\"}", "store key"},
        {R"({"cmd": "store_get", "key": 11})", "must be a text"},
        {R"({"cmd": "store_set", "key": "a.b", "value": 1})", "store key"},
        {R"({"cmd": "store_set", "key": "ab"})", "missing field 'value'"},
        // arranging
        {R"({"cmd": "alert", "button": 0})", "whole number"},
        {R"({"cmd": "alert", "button": -1})", "whole number"},
        {R"({"cmd": "alert", "button": 1})", "no alert is open"},
        {R"({"cmd": "bridge", "service": "twitter", "event": {}})", "one of ads, games, fb"},
        {R"({"cmd": "bridge", "service": "ads"})", "exactly one of"},
        {R"({"cmd": "bridge", "service": "ads", "event": {}, "loaded": true})", "exactly one of"},
        {R"({"cmd": "bridge", "service": "ads", "event": []})", "must be an object"},
        {R"({"cmd": "bridge", "service": "ads", "event": {"phase": "loaded"}})", "no bridge for ads"},
        {R"({"cmd": "bridge", "service": "games", "loaded": true})", "arrangement of the ads service"},
        {R"({"cmd": "bridge", "service": "ads", "loaded": 1})", "true or false"},
        {R"({"cmd": "bridge", "service": "ads", "token": null})", "arrangement of the fb service"},
        {R"({"cmd": "bridge", "service": "fb", "token": ["email"]})", "permissions"},
        {R"({"cmd": "bridge", "service": "fb", "token": {"permissions": [1]}})", "must be a text"},
        // looking without a started game
        {R"({"cmd": "controls"})", "no screen is shown"},
        {R"({"cmd": "tap_control", "name": "btn_play"})", "no screen is shown"},
        {R"({"cmd": "screenshot", "path": "x.png"})", "not started"},
        {R"({"cmd": "screenshot", "path": ""})", "name a file"},
        {R"({"cmd": "state", "verbose": true})", "unknown field 'verbose'"},
    };
    for (const auto& c : cases) {
        const std::string error = refused(c.line);
        EXPECT_NE(error.find(c.error), std::string::npos) << c.line << " -> " << error;
    }
    // Checked once after the whole table, so a single frame run by one of the refused lines would
    // show up here.
    EXPECT_EQ(eng::Runtime::get().frameCount(), 0u) << "a refused request does nothing";
}

// ---- time ----

TEST_F(DriverTest, FramesAndAdvanceMoveTheVirtualClock) {
    EXPECT_EQ(ok(R"({"cmd": "frames", "n": 0})")["now_ms"], 0.0);
    // Three frames make 50 ms, so a frame is a sixtieth of a second. That is not a round number in
    // milliseconds, hence the tolerance here and below.
    EXPECT_NEAR(ok(R"({"cmd": "frames", "n": 3})")["now_ms"].get<double>(), 50.0, 1e-9);
    EXPECT_NEAR(ok(R"({"cmd": "advance", "ms": 0})")["now_ms"].get<double>(), 50.0, 1e-9);
    // At least the time asked for, in whole frames.
    const double t = ok(R"({"cmd": "advance", "ms": 100})")["now_ms"].get<double>();
    // The clock stood at 50, so 100 more must reach 150, less a little for rounding in the summed
    // frame times. The upper bound allows less than one whole frame beyond that.
    EXPECT_GE(t, 150.0 - 1e-6);
    EXPECT_LT(t, 150.0 + eng::Runtime::kFrameMs);
    // Three frames from the first request and six from the advance, since six frames are exactly
    // 100 ms. Rounding in the sum must not cost a seventh frame.
    EXPECT_EQ(eng::Runtime::get().frameCount(), 9u);

    // Frames run the frame listeners, as in the window build.
    int entered = 0;
    eng::Runtime::get().onEnterFrame([&](double) { ++entered; });
    ok(R"({"cmd": "frames", "n": 4})");
    EXPECT_EQ(entered, 4);
    // Nine frames before and four now. Asking for the state does not move the clock.
    EXPECT_NEAR(ok(R"({"cmd": "state"})")["now_ms"].get<double>(), 13 * eng::Runtime::kFrameMs, 1e-6);
}

TEST_F(DriverTest, WallClockIsSetAndMovedWithoutTheFrameClock) {
    // The three requests follow on from each other: 1700000000, a day of 86400 seconds forward,
    // then 400 back, ending at 1700086000. The platform is asked afterwards, to show that the
    // answers are the time the game sees.
    EXPECT_EQ(ok(R"({"cmd": "wall_clock", "set": 1700000000})")["wall_clock"], 1700000000);
    EXPECT_EQ(ok(R"({"cmd": "wall_clock", "add": 86400})")["wall_clock"], 1700086400);
    EXPECT_EQ(ok(R"({"cmd": "wall_clock", "add": -400})")["wall_clock"], 1700086000);
    EXPECT_EQ(eng::Platform::get().wallClock(), 1700086000);
    EXPECT_EQ(eng::Runtime::get().now(), 0.0);
    // The largest signed 64-bit number ends in 5807 and this one in 5000, which leaves room for
    // 807 more. Adding 1000 does not fit, so the sum has to be checked before the clock is
    // touched.
    ok(R"({"cmd": "wall_clock", "set": 9223372036854775000})");
    EXPECT_NE(refused(R"({"cmd": "wall_clock", "add": 1000})").find("64-bit"), std::string::npos);
    EXPECT_EQ(eng::Platform::get().wallClock(), 9223372036854775000) << "an overflowing add changes nothing";
}

// ---- input ----

/// A screen with a few controls, shown by a screen manager on the stage.
class DriverScreenTest : public DriverTest {
protected:
    // The base goes first, so the driver exists before the screen is set up. The hook then gives
    // the driver this fixture's screen manager, which is how the controls and tap_control commands
    // find what is shown.
    void SetUp() override {
        DriverTest::SetUp();
        screens = std::make_unique<eng::ScreenManager>();
        eng::stage().insert(screens->layer());
        zen::driverHooks().screens = [this] { return screens.get(); };
        // The scene is built when it is first asked for, so play, title and hidden stay null until
        // gotoScene below has run this function. The tests use them straight away, so SetUp must
        // end with that call.
        screens->registerScene("SCENE_MENU", [this] {
            auto s = std::make_shared<eng::Scene>();
            play = eng::RectShape::create(200, 100);
            play->name = "btn_play";
            play->setPosition(400, 600);
            // Returning true takes the touch. The phase names are kept in order, so a test can
            // compare the whole sequence.
            play->setTouchListener([this](const eng::TouchEvent& e) {
                touches.push_back(eng::phaseName(e.phase));
                return true;
            });
            auto box = eng::Group::create();  // controls may sit inside plain groups
            box->setPosition(100, 50);
            title = eng::Text::create("Zenbloc", "as_50", 50);
            title->name = "lbl_title";
            box->insert(title);
            hidden = eng::RectShape::create(10, 10);
            hidden->name = "btn_hidden";
            hidden->isVisible = false;
            box->insert(hidden);
            auto decoration = eng::RectShape::create(5, 5);  // not a control
            s->view()->insert(play);
            s->view()->insert(box);
            s->view()->insert(decoration);
            return s;
        });
        screens->gotoScene("SCENE_MENU");
    }
    void TearDown() override {
        // The hook holds a pointer to this fixture and reads screens, so it is cleared before
        // screens is released and before the base lets go of the driver.
        zen::driverHooks() = {};
        screens.reset();
        DriverTest::TearDown();
    }
    std::unique_ptr<eng::ScreenManager> screens;
    // Filled in by the scene function in SetUp, and shared with the display tree, so a test can
    // change a control after it is shown.
    std::shared_ptr<eng::RectShape> play, hidden;
    std::shared_ptr<eng::Text> title;
    std::vector<std::string> touches;
};

TEST_F(DriverScreenTest, TouchesGoThroughHitTesting) {
    // A tap is a began and an ended at the same point. The second tap, at 10, 10, misses the
    // rectangle and is still answered with ok, because ok means that the touch was sent and not
    // that something took it.
    ok(R"({"cmd": "tap", "x": 400, "y": 600})");
    ok(R"({"cmd": "tap", "x": 10, "y": 10})");  // nothing there
    EXPECT_EQ(touches, (std::vector<std::string>{"began", "ended"}));

    touches.clear();
    eng::TouchEvent last;
    // This takes the place of the fixture's listener, so a phase is still noted once, and it also
    // keeps the last event for the checks on the start point. Those read last, which must stay
    // alive while the requests below run.
    play->setTouchListener([&](const eng::TouchEvent& e) {
        touches.push_back(eng::phaseName(e.phase));
        last = e;
        return true;
    });
    // The point lies to the left of and above the control's position of 400, 600 and still hits
    // it, so the position is not its top left corner.
    ok(R"({"cmd": "touch", "phase": "began", "x": 350, "y": 580})");
    ok(R"({"cmd": "touch", "phase": "moved", "x": 360, "y": 590})");
    // The last event is the move to 360, 590, but its start is still where the touch began.
    EXPECT_EQ(last.xStart, 350);
    EXPECT_EQ(last.yStart, 580);
    ok(R"({"cmd": "touch", "phase": "cancelled", "x": 360, "y": 590})");
    EXPECT_EQ(touches, (std::vector<std::string>{"began", "moved", "cancelled"}));
}

TEST_F(DriverScreenTest, ControlsAreListedAndTappedByName) {
    const json r = ok(R"({"cmd": "controls"})");
    EXPECT_EQ(r["screen"], "SCENE_MENU");
    const json& c = r["controls"];
    // The scene holds a box and a rectangle without names as well. They are not listed, and the
    // controls inside the box are, so three remain.
    ASSERT_EQ(c.size(), 3u) << c.dump();
    EXPECT_EQ(c["btn_play"]["kind"], "rect");
    EXPECT_DOUBLE_EQ(c["btn_play"]["x"].get<double>(), 400);
    EXPECT_DOUBLE_EQ(c["btn_play"]["y"].get<double>(), 600);
    EXPECT_DOUBLE_EQ(c["btn_play"]["width"].get<double>(), 200);
    EXPECT_DOUBLE_EQ(c["btn_play"]["height"].get<double>(), 100);
    EXPECT_EQ(c["btn_play"]["alpha"], 1.0);
    EXPECT_EQ(c["btn_play"]["visible"], true);
    EXPECT_FALSE(c["btn_play"].contains("text"));
    EXPECT_EQ(c["lbl_title"]["kind"], "text");
    EXPECT_EQ(c["lbl_title"]["text"], "Zenbloc");
    EXPECT_DOUBLE_EQ(c["lbl_title"]["x"].get<double>(), 100) << "content coordinates through the group";
    // A hidden control is still listed, with its flag. It is only tapping it that is refused, as
    // the table below shows.
    EXPECT_EQ(c["btn_hidden"]["visible"], false);

    const json tapped = ok(R"({"cmd": "tap_control", "name": "btn_play"})");
    EXPECT_EQ(tapped["screen"], "SCENE_MENU");
    EXPECT_EQ(touches, (std::vector<std::string>{"began", "ended"}));

    struct Case {
        std::string line, error;
    };
    // In the third case btn_play does exist on the shown screen, but the request names another
    // one, and that is refused rather than tapped where it happens to be found.
    const std::vector<Case> cases = {
        {R"({"cmd": "tap_control", "name": "btn_nothing"})", "no control 'btn_nothing' on SCENE_MENU"},
        {R"({"cmd": "tap_control", "name": "btn_hidden"})", "is not visible"},
        {R"({"cmd": "tap_control", "name": "btn_play", "screen": "SCENE_GAME"})", "'SCENE_GAME' is not shown"},
        {R"({"cmd": "controls", "screen": "SCENE_PAUSE"})", "'SCENE_PAUSE' is not shown"},
    };
    for (const auto& k : cases) EXPECT_NE(refused(k.line).find(k.error), std::string::npos) << k.line;

    // A hidden group hides what it holds.
    title->parent()->isVisible = false;
    // The title's own flag has not been changed. The answer takes in the groups above it, so it
    // tells whether the control can be seen.
    EXPECT_EQ(ok(R"({"cmd": "controls", "screen": "SCENE_MENU"})")["controls"]["lbl_title"]["visible"], false);
}

TEST_F(DriverScreenTest, ATapUnderAnOverlayAnswersOkAndReachesNothing) {
    // Something on top that takes every touch, as the wait overlay does.
    auto cover = eng::RectShape::create(2000, 2000);
    cover->setPosition(400, 600);
    cover->setTouchListener([](const eng::TouchEvent&) { return true; });
    // Inserted after the screen layer, so it lies above it on the stage and gets the touch first.
    eng::stage().insert(cover);
    // The control itself is visible and on the shown screen, which is all that the command checks.
    // The touch then goes through hit-testing like any other and ends at the cover.
    ok(R"({"cmd": "tap_control", "name": "btn_play"})");
    EXPECT_TRUE(touches.empty());
}

TEST_F(DriverScreenTest, TapCellWithoutAGameScreenSaysThereIsNoBoard) {
    EXPECT_NE(refused(R"({"cmd": "tap_cell", "col": 1, "row": 11})").find("no board"), std::string::npos);
    // The request is refused before a touch is made, so nothing reaches the button even though a
    // screen is up.
    EXPECT_TRUE(touches.empty());
}

TEST_F(DriverTest, KeysAndApplicationEventsReachTheRuntime) {
    std::vector<std::string> keys, system;
    // The answer's "handled" is what this listener returns: true for "back" and false for "menu".
    // One key request sends a down and then an up, so two requests give four entries.
    eng::Runtime::get().onKey([&](const eng::KeyEvent& e) {
        keys.push_back(e.keyName + ":" + e.phase);
        return e.keyName == "back";
    });
    eng::Runtime::get().onSystem([&](const eng::SystemEvent& e) { system.push_back(e.type); });
    EXPECT_EQ(ok(R"({"cmd": "key", "name": "back"})")["handled"], true);
    EXPECT_EQ(ok(R"({"cmd": "key", "name": "menu"})")["handled"], false);
    EXPECT_EQ(keys, (std::vector<std::string>{"back:down", "back:up", "menu:down", "menu:up"}));
    // The short names in the request become the runtime's own event types, in the order sent:
    // "suspend" arrives as applicationSuspend.
    for (const char* e : {"suspend", "resume", "exit"}) ok(std::string(R"({"cmd": "app", "event": ")") + e + "\"}");
    EXPECT_EQ(system, (std::vector<std::string>{"applicationSuspend", "applicationResume", "applicationExit"}));
}

// ---- the store ----

TEST_F(DriverTest, StoreValuesRoundTripInTheDriversConvention) {
    // A saved board: 10 column records with number keys written "11".."20".
    json board = json::array();
    for (int c = 1; c <= 10; ++c) {
        json col = json::object();
        for (int r = 11; r <= 20; ++r) col[std::to_string(r)] = {{"row", r}, {"col", c}, {"type", 1 + (r + c) % 5}};
        // The last column is replaced by an empty object, which must come back as an object and
        // not as an empty list. The comparison with the board below would notice the difference.
        if (c == 10) col = json::object();  // an empty column record
        board.push_back(col);
    }
    struct Case {
        const char* key;
        json value;
    };
    // The lists are built with json::array because nlohmann's brace lists turn into an object when
    // every entry is a pair that starts with a text. That rule is used on purpose for "record".
    const std::vector<Case> cases = {
        {"HighScoreSetting_score", 12345},
        {"ratio", 0.25},
        {"negative", -3},
        {"name", "Zenbloc \xe2\x98\x85"},
        {"flag", true},
        {"list", json::array({1, "two", false, json::array({3})})},
        {"record", {{"a", 1}, {"b", {{"c", "d"}}}}},
        {"MoveData", board},
    };
    for (const auto& c : cases) {
        const json set = ok(json({{"cmd", "store_set"}, {"key", c.key}, {"value", c.value}}).dump());
        // The word "persisted" has two meanings. In the answer to store_set it is a flag that the
        // value was written; in the answer to store_get it is the value the file holds.
        EXPECT_EQ(set["persisted"], true) << c.key;
        const json got = ok(json({{"cmd", "store_get"}, {"key", c.key}}).dump());
        EXPECT_EQ(got["value"], c.value) << c.key;
        EXPECT_EQ(got["persisted"], c.value) << c.key;
    }

    // The game reads number keys, not texts that look like numbers.
    const eng::Value stored = Setting::shared()->get("MoveData");
    ASSERT_TRUE(stored.isTable());
    EXPECT_EQ(stored.asTable()->length(), 10);
    // The saved board is a list counted from 1, so this is the first column. Its row keys were
    // sent as texts, since JSON has no other kind, and have to be numbers here: 11 is found and
    // "11" is not. The type of row 11 is 1 + 12 % 5, which is 3.
    const eng::Value col1 = stored[1];
    EXPECT_TRUE(col1.asTable()->has(eng::Key(11)));
    EXPECT_FALSE(col1.asTable()->has(eng::Key("11")));
    EXPECT_EQ(col1[11]["type"].asNumber(), 1 + (11 + 1) % 5);

    // A restart on the same folder reads what was written.
    Setting::closeShared();
    // Opening the store again drops what the run held in memory, so the values read next can only
    // come from the folder. The driver stays the same one and works with whichever store is open.
    Setting::openShared(dir);
    for (const auto& c : cases)
        EXPECT_EQ(ok(json({{"cmd", "store_get"}, {"key", c.key}}).dump())["value"], c.value) << c.key;

    // Null deletes; an absent key reads null.
    ok(R"({"cmd": "store_set", "key": "flag", "value": null})");
    // The whole answer is compared, so "persisted" must be null too: the value is gone from the
    // file as well as from the run.
    EXPECT_EQ(ok(R"({"cmd": "store_get", "key": "flag"})"),
              json({{"ok", true}, {"value", nullptr}, {"persisted", nullptr}}));
    EXPECT_EQ(ok(R"({"cmd": "store_get", "key": "never_stored"})")["value"], nullptr);
}

// Records of very many keys, set and read back from a fresh start: the request's object,
// the stored text and the answer keep every key and value. The round trip's growth with
// the number of keys is measured by BM_DriverStore*RoundTrip.
TEST_F(DriverTest, RecordsOfManyKeysAreSetAndReadBack) {
    struct Case {
        const char* name;
        std::function<std::string(int)> keyOf;
    };
    // The number keys run 2, 9, 16 and so on up to 699995. They begin past 1 and have gaps, so the
    // record cannot be taken for a list and must come back as an object with the same keys.
    const Case cases[] = {{"text keys", [](int i) { return "key" + std::to_string(i); }},
                          {"sparse number keys", [](int i) { return std::to_string(i * 7 + 2); }}};
    constexpr int kKeys = 100000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        json record = json::object();
        for (int i = 0; i < kKeys; ++i) record[c.keyOf(i)] = i;
        EXPECT_EQ(ok(json({{"cmd", "store_set"}, {"key", "big"}, {"value", record}}).dump())["persisted"], true);
        // Reopening makes the store read its text again, so the answer below does not come from
        // the table that was just set.
        Setting::closeShared();
        Setting::openShared(dir);
        const json got = ok(R"({"cmd": "store_get", "key": "big"})");
        EXPECT_EQ(got["value"], record);
        EXPECT_EQ(got["persisted"], record);
    }
}

TEST_F(DriverTest, StoreGetTellsTheRunsValueFromTheFilesValue) {
    // A table the game changed in place after storing it: the run sees the change, a
    // restart would not.
    auto t = eng::Table::list({1, 2});
    Setting::shared()->set("scores", t);
    // Nothing is stored after this push. The store still holds the same table, which now has three
    // entries, while the file was written when there were two.
    t->push(3);
    const json r = ok(R"({"cmd": "store_get", "key": "scores"})");
    EXPECT_EQ(r["value"], json::array({1, 2, 3}));
    EXPECT_EQ(r["persisted"], json::array({1, 2}));
}

TEST_F(DriverTest, StoreCommandsWithoutAStoreAreRefused) {
    // TearDown closes the store once more, so closeShared() has to accept being called when none
    // is open.
    Setting::closeShared();
    EXPECT_NE(refused(R"({"cmd": "store_get", "key": "a"})").find("not open"), std::string::npos);
    EXPECT_NE(refused(R"({"cmd": "store_set", "key": "a", "value": 1})").find("not open"), std::string::npos);
}

// ---- the event log ----

TEST_F(DriverTest, EventsAreStampedReportedOnceAndCleared) {
    // Moves the clock off zero, so that the stamps checked below cannot be right by being left at
    // their default.
    ok(R"({"cmd": "frames", "n": 2})");
    // The "t" passed here must not replace the log's own time. The first event is compared as a
    // whole below and carries a number there.
    DriverEvents::push("ads", {{"call", "init"}, {"network", "admob"}, {"t", "ignored"}});
    ok(R"({"cmd": "store_set", "key": "sound_enable", "value": 0})");
    auto payload = eng::Table::record({{"count", 3}});
    zen::EventBus::shared()->notify("joinBlocks", payload);
    eng::Platform::get().showAlert("Success", "Message posted!", {"OK"});
    EXPECT_TRUE(eng::Platform::get().openURL("market://details?id=zen")) << "an address opens by being recorded";

    const std::string raw = *driver->handleLine(R"({"cmd": "events"})");
    // The raw text is checked because parsing into nlohmann::json sorts the keys, so the order in
    // which they were written can be seen only here.
    EXPECT_EQ(raw.rfind(R"({"ok":true,"events":[{"t":)", 0), 0u) << "each event opens with its time, then its kind";
    const json r = json::parse(raw);
    const json& e = r["events"];
    // One event each from the push, the store command, the signal, the alert and the address, in
    // the order in which they happened.
    ASSERT_EQ(e.size(), 5u) << e.dump();
    const double t = 2 * eng::Runtime::kFrameMs;
    for (const auto& ev : e) EXPECT_NEAR(ev["t"].get<double>(), t, 1e-9);
    // The time is copied from the answer itself, because it has already been compared with a
    // tolerance above and an exact number here could fail on rounding.
    EXPECT_EQ(e[0], json({{"t", e[0]["t"]}, {"kind", "ads"}, {"call", "init"}, {"network", "admob"}}));
    EXPECT_EQ(e[1]["kind"], "store");
    EXPECT_EQ(e[1]["key"], "sound_enable");
    EXPECT_EQ(e[2]["kind"], "signal");
    EXPECT_EQ(e[2]["name"], "joinBlocks");
    EXPECT_EQ(e[2]["payload"], json({{"count", 3}}));
    EXPECT_EQ(e[3], json({{"t", e[3]["t"]},
                          {"kind", "alert"},
                          {"title", "Success"},
                          {"message", "Message posted!"},
                          {"buttons", {"OK"}}}));
    EXPECT_EQ(e[4]["url"], "market://details?id=zen");
    EXPECT_NE(raw.find(R"(,"kind":"ads","call":"init")"), std::string::npos);
    EXPECT_EQ(ok(R"({"cmd": "events"})")["events"], json::array()) << "reading clears the log";
}

TEST_F(DriverTest, TheLogIsOffWithoutADriver) {
    driver.reset();
    DriverEvents::push("ads", {{"call", "hide"}});
    zen::EventBus::shared()->notify("no_more_move", eng::Table::make());
    EXPECT_EQ(DriverEvents::size(), 0u);
    // Needed so that ok() has a driver to ask. It starts with an empty log, so nothing from the
    // time without a driver turns up in it.
    driver = std::make_unique<Driver>();
    EXPECT_EQ(ok(R"({"cmd": "events"})")["events"], json::array());
}

TEST_F(DriverTest, AFullLogDropsItsOldestAndSaysSo) {
    // The events are numbered from 0 and there are five too many, so 0 to 4 are dropped and the
    // first one left is number 5.
    for (size_t i = 0; i < DriverEvents::kMaxEntries + 5; ++i) DriverEvents::push("sound", {{"n", i}});
    const json r = ok(R"({"cmd": "events"})");
    EXPECT_EQ(r["dropped"], 5);
    ASSERT_EQ(r["events"].size(), DriverEvents::kMaxEntries);
    EXPECT_EQ(r["events"][0]["n"], 5);
    // Reading starts the count of dropped events again, and with none dropped the field is left
    // out instead of being 0.
    EXPECT_FALSE(ok(R"({"cmd": "events"})").contains("dropped"));
}

// ---- alerts and bridges ----

TEST_F(DriverTest, AlertsAreShownInStateAndPressedByButton) {
    std::vector<int> pressed;
    eng::Platform::get().showAlert("Rate", "Like it?", {"Yes", "Later", "No"}, [&](int b) { pressed.push_back(b); });
    // Adding 10 tells the two alerts apart in the shared list: button 1 of this one is noted as
    // 11, button 3 of the first as 3.
    eng::Platform::get().showAlert("Opp!", "Something break", {"OK"}, [&](int b) { pressed.push_back(10 + b); });
    const json s = ok(R"({"cmd": "state"})");
    // The state lists the alerts oldest first, while pressing acts on the newest, the last in the
    // list.
    ASSERT_EQ(s["alerts"].size(), 2u);
    EXPECT_EQ(s["alerts"][0], json({{"title", "Rate"}, {"message", "Like it?"}, {"buttons", {"Yes", "Later", "No"}}}));
    EXPECT_EQ(s["alerts"][1]["title"], "Opp!");

    // The newest alert has only "OK", so button 2 is refused although the older one has three. The
    // refusal leaves the alert open, and the next request can still press it.
    EXPECT_NE(refused(R"({"cmd": "alert", "button": 2})").find("has 1 button"), std::string::npos);
    ok(R"({"cmd": "alert", "button": 1})");  // the newest first
    ok(R"({"cmd": "alert", "button": 3})");
    EXPECT_EQ(pressed, (std::vector<int>{11, 3}));
    EXPECT_EQ(ok(R"({"cmd": "state"})")["alerts"], json::array());
}

TEST_F(DriverTest, BridgeAnswersGoToTheServicesHandler) {
    std::vector<nlohmann::json> got;
    // The handler answers with nothing when it takes the event, or with the reason why not. The
    // driver turns a reason into an error, with "bridge: " in front of it.
    BridgeHub::get().setHandler("games", [&](const nlohmann::json& e) -> std::optional<std::string> {
        got.push_back(e);
        if (e.value("type", "") == "submit") return "nothing waits for a submit answer";
        return std::nullopt;
    });
    ok(R"({"cmd": "bridge", "service": "games", "event": {"type": "login", "data": true}})");
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], nlohmann::json({{"type", "login"}, {"data", true}}));
    EXPECT_EQ(refused(R"({"cmd": "bridge", "service": "games", "event": {"type": "submit"}})"),
              "bridge: nothing waits for a submit answer");
    EXPECT_NE(refused(R"({"cmd": "bridge", "service": "fb", "event": {"type": "session"}})").find("no bridge for fb"),
              std::string::npos);

    // These arrangements are kept by the hub itself and need no handler: no bridge for ads or fb
    // is set up in this test.
    ok(R"({"cmd": "bridge", "service": "ads", "loaded": true})");
    EXPECT_TRUE(BridgeHub::get().adsLoaded());
    ok(R"({"cmd": "bridge", "service": "fb", "token": {"permissions": ["public_profile", "email"]}})");
    EXPECT_EQ(BridgeHub::get().fbToken(), (std::vector<std::string>{"public_profile", "email"}));
    // Permissions are added to those already there. "email" is not repeated, and the new one goes
    // at the end.
    BridgeHub::get().addFbPermissions({"email", "publish_actions"});
    EXPECT_EQ(BridgeHub::get().fbToken(), (std::vector<std::string>{"public_profile", "email", "publish_actions"}));
    // A null token means logged out. The hub then holds no token at all, which is different from
    // one with an empty list of permissions.
    ok(R"({"cmd": "bridge", "service": "fb", "token": null})");
    EXPECT_FALSE(BridgeHub::get().fbToken().has_value());
}

// ---- looking ----

TEST_F(DriverTest, StateCarriesTheBoardAndGameOnlyWhenThereIsAGame) {
    json s = ok(R"({"cmd": "state"})");
    EXPECT_EQ(s["scene"], nullptr);
    EXPECT_EQ(s["screens"], json::array());
    EXPECT_EQ(s["please_wait"], false);
    EXPECT_FALSE(s.contains("grid"));
    EXPECT_FALSE(s.contains("game"));
    EXPECT_EQ(s["cursor"], nullptr);
    EXPECT_EQ(s["highlight"], nullptr);

    // There is no game in this test, so the board's readout is called directly with a table made
    // by hand. An empty table does not show whether it is a list or a record, so the readout has
    // to decide that the blocks are a list.
    auto g = eng::Table::record({{"state", "GridStateDefault"}, {"x", 60}, {"alpha", 1}});
    g->set("blocks", eng::Table::make());  // every block gone
    const json board = zen::GameReadout::boardJson(eng::Value(g));
    EXPECT_EQ(board["state"], "GridStateDefault");
    EXPECT_EQ(board["blocks"], json::array()) << "the block list stays a list when empty";
}

TEST_F(DriverTest, DisplayDescribesTheWholeTree) {
    auto layer = eng::Group::create();
    layer->name = "screens";
    layer->setPosition(10, 20);
    auto label = eng::Text::create("42", "as_60", 60);
    label->setPosition(5, 5);
    label->rotation = 15;
    label->alpha = 0.5;
    layer->insert(label);
    eng::SheetDesc desc;
    // Two frames side by side, each 68 square. They are counted from 1, so frame 2 below is the
    // one named "2", and the image takes its width of 68 from it.
    desc.frames = {{"1", 0, 0, 68, 68}, {"2", 68, 0, 68, 68}};
    auto sheet = std::make_shared<eng::ImageSheet>("img/sheet_game.png", desc);
    auto block = eng::Image::fromSheet(sheet, 2);
    block->isVisible = false;
    layer->insert(block);
    auto sprite = eng::SpriteObject::create(sheet, {{"burst", 1, 2, 100, 1}});
    sprite->setSequence("burst");
    layer->insert(sprite);
    eng::stage().insert(layer);

    const json tree = ok(R"({"cmd": "display"})")["tree"];
    EXPECT_EQ(tree["kind"], "group");
    // The tree starts at the stage itself, so the layer inserted above is its only child.
    ASSERT_EQ(tree["children"].size(), 1u);
    const json& l = tree["children"][0];
    EXPECT_EQ(l["name"], "screens");
    EXPECT_EQ(l["x"], 10.0);
    ASSERT_EQ(l["children"].size(), 3u);
    const json& t = l["children"][0];
    EXPECT_EQ(t["kind"], "text");
    EXPECT_EQ(t["name"], "as_60") << "a text without a name is named by its font";
    EXPECT_EQ(t["text"], "42");
    // Positions are given in content coordinates: 10 from the layer and 5 from the label give 15,
    // and 20 and 5 give 25.
    EXPECT_DOUBLE_EQ(t["x"].get<double>(), 15);
    EXPECT_DOUBLE_EQ(t["y"].get<double>(), 25);
    EXPECT_EQ(t["rotation"], 15.0);
    EXPECT_EQ(t["alpha"], 0.5);
    EXPECT_FALSE(t.contains("children"));
    EXPECT_EQ(l["children"][1]["name"], "2") << "an image of a sheet is named by its frame";
    EXPECT_EQ(l["children"][1]["visible"], false);
    EXPECT_EQ(l["children"][1]["width"], 68.0);
    EXPECT_EQ(l["children"][2]["kind"], "sprite");
    EXPECT_EQ(l["children"][2]["sequence"], "burst");
    // The sprite has been given its sequence but has not been played, so it stands on the first
    // frame.
    EXPECT_EQ(l["children"][2]["frame"], 1);
}

TEST_F(DriverTest, AudioListsEveryChannelTheLayerKnows) {
    // A fresh silent layer has no channels, whatever was played before, so the list must start out
    // empty.
    eng::setAudio(eng::createSilentAudio());
    EXPECT_EQ(ok(R"({"cmd": "audio"})")["channels"], json::array());
    const fs::path wav = dir / "kill.wav";
    fs::create_directories(dir);
    {
        const auto bytes = audio_fixtures::wavBytes({});
        // The stream is a temporary that is flushed and closed at the end of this statement, so
        // the file is complete when loadSound reads it.
        std::ofstream(wav, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
    }
    auto sound = eng::audio().loadSound(wav.string());
    ASSERT_TRUE(sound);
    // The answer's "key" is this name, not the path of the file.
    sound->setName("s_kill");
    const int ch = eng::audio().play(sound, {.volume = 0.5});
    const json channels = ok(R"({"cmd": "audio"})")["channels"];
    ASSERT_EQ(channels.size(), 1u);
    EXPECT_EQ(channels[0], json({{"channel", ch},
                                 {"key", "s_kill"},
                                 {"playing", true},
                                 {"paused", false},
                                 {"volume", 0.5},
                                 {"stream", false}}));
    // The audio layer is shared by the whole process, so the one made for this test is taken out
    // again at the end.
    eng::setAudio(nullptr);
}

TEST_F(DriverTest, ScreenshotWritesAPngOrSaysWhyNot) {
    // Stands in for the renderer: a picture 2 wide and 3 high with four bytes to a pixel, 24 bytes
    // in all.
    zen::driverHooks().capture = [] {
        eng::PixelBuffer px;
        px.width = 2;
        px.height = 3;
        px.rgba.assign(2 * 3 * 4, 200);
        return px;
    };
    fs::create_directories(dir);
    const std::string path = (dir / "shot.png").string();
    EXPECT_EQ(ok(json({{"cmd", "screenshot"}, {"path", path}}).dump())["path"], path);
    std::ifstream in(path, std::ios::binary);
    char sig[8] = {};
    in.read(sig, 8);
    // A PNG file opens with an eight-byte signature whose second to fourth bytes are these
    // letters, hence the step over the first byte.
    EXPECT_EQ(std::string(sig + 1, 3), "PNG");
    // The folders on the way do not exist and are not created for it. The error has to name the
    // file that could not be written.
    const std::string bad = (dir / "no" / "such" / "folder" / "shot.png").string();
    EXPECT_NE(refused(json({{"cmd", "screenshot"}, {"path", bad}}).dump()).find("shot.png"), std::string::npos);
    // Only a regular file, or a new one: a pipe would never answer, a device would take
    // the picture into another stream.
    const std::string pipe = (dir / "pipe.png").string();
    ASSERT_EQ(mkfifo(pipe.c_str(), 0644), 0);
    for (const std::string& odd : {pipe, std::string("/dev/stdout"), std::string("/dev/null"), dir.string()}) {
        const std::string error = refused(json({{"cmd", "screenshot"}, {"path", odd}}).dump());
        EXPECT_NE(error.find("not a regular file"), std::string::npos) << odd << " -> " << error;
    }
    // The refused pipe is still a pipe, so the driver neither removed it nor put a file in its
    // place.
    EXPECT_EQ(fs::status(pipe).type(), fs::file_type::fifo);
}

}  // namespace
