// The command line of the game binary: good lines and what they set, bad lines and the
// option their message names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/Options.hpp"

using zen::StartOptions;

namespace {

using Args = std::vector<std::string>;

// The window is the released desktop game unless --simulator says otherwise; headless runs
// keep the simulator default.
TEST(Options, TheWindowIsAReleaseUnlessTheSimulatorIsAskedFor) {
    struct Case {
        std::vector<std::string> args;
        bool simulator;
    };
    // An empty line and an explicit 0 must end the same way, though only the second one names the
    // option.
    for (const Case& c : {Case{{}, false}, Case{{"--simulator", "1"}, true}, Case{{"--simulator", "0"}, false}}) {
        StartOptions o;
        std::string error;
        ASSERT_TRUE(zen::parseOptions(c.args, o, error)) << error;
        // `simulator` is true before parsing, so after "--simulator 1" it looks the same as when
        // the option was never given. The value alone cannot tell the two apart: parsing has to
        // note that the option was there for this call to switch only the default off.
        zen::applyWindowDefaults(o);
        // The message takes args[1], the option's value, which does not exist for the empty line.
        EXPECT_EQ(o.simulator, c.simulator) << (c.args.empty() ? "no options" : c.args[1]);
    }
}

TEST(Options, DefaultsWithNoArguments) {
    StartOptions o;
    std::string error;
    ASSERT_TRUE(zen::parseOptions({}, o, error)) << error;
    EXPECT_FALSE(o.headless);
    EXPECT_FALSE(o.driver);
    EXPECT_EQ(o.deviceWidth, 640);
    EXPECT_EQ(o.deviceHeight, 960);
    EXPECT_TRUE(o.simulator);
    // These optionals stay empty without their option, so a caller can tell "not given" from a
    // given 0 or an empty text.
    EXPECT_FALSE(o.seed.has_value());
    EXPECT_FALSE(o.wallClock.has_value());
    EXPECT_FALSE(o.adUnitInterstitial.has_value());
    EXPECT_TRUE(o.dataDir.empty());
}

TEST(Options, GoodLinesSetWhatTheyName) {
    struct Case {
        Args args;
        // A plain function pointer is enough because the lambdas below capture nothing; one with a
        // capture would not convert to it.
        bool (*check)(const StartOptions&);
    };
    // The sides 16 and 16384 are the smallest and largest accepted, as 15 and 16385 are refused in
    // the test of bad lines. The largest seed here is 2^63 - 1. An empty value is a real value for
    // --ad-unit-interstitial and --server: it sets the field to an empty text instead of leaving
    // it unset.
    const std::vector<Case> cases = {
        {{"--headless", "--driver"}, [](const StartOptions& o) { return o.headless && o.driver; }},
        {{"--headless", "--script", "run.txt"}, [](const StartOptions& o) { return o.script == "run.txt"; }},
        {{"--headless", "--render", "board", "out.png"},
         [](const StartOptions& o) { return o.renderWhat == "board" && o.renderOut == "out.png"; }},
        {{"--data-dir", "saves"}, [](const StartOptions& o) { return o.dataDir == "saves"; }},
        {{"--assets", "assets"}, [](const StartOptions& o) { return o.assetsDir == "assets"; }},
        {{"--seed", "0"}, [](const StartOptions& o) { return o.seed == 0u; }},
        {{"--seed", "9223372036854775807"}, [](const StartOptions& o) { return o.seed == 9223372036854775807u; }},
        {{"--device", "768x1024"}, [](const StartOptions& o) { return o.deviceWidth == 768 && o.deviceHeight == 1024; }},
        {{"--device", "16x16384"}, [](const StartOptions& o) { return o.deviceWidth == 16 && o.deviceHeight == 16384; }},
        {{"--model", "Kindle Fire"}, [](const StartOptions& o) { return o.model == "Kindle Fire"; }},
        {{"--simulator", "0"}, [](const StartOptions& o) { return !o.simulator; }},
        {{"--simulator", "1"}, [](const StartOptions& o) { return o.simulator; }},
        {{"--wall-clock", "1700000000"}, [](const StartOptions& o) { return o.wallClock == 1700000000; }},
        {{"--wall-clock", "-5"}, [](const StartOptions& o) { return o.wallClock == -5; }},
        {{"--ad-unit-interstitial", ""},
         [](const StartOptions& o) { return o.adUnitInterstitial.has_value() && o.adUnitInterstitial->empty(); }},
        {{"--ad-unit-interstitial", "unit-7"}, [](const StartOptions& o) { return o.adUnitInterstitial == "unit-7"; }},
        {{"--verbose", "--help"}, [](const StartOptions& o) { return o.verbose && o.help; }},
        {{"--server", "http://127.0.0.1:8080"}, [](const StartOptions& o) { return o.server == "http://127.0.0.1:8080"; }},
        {{"--server", "https://boards.example"}, [](const StartOptions& o) { return o.server == "https://boards.example"; }},
        {{"--server", ""}, [](const StartOptions& o) { return o.server == ""; }},  // forgets the saved one
        {{}, [](const StartOptions& o) { return !o.server; }},                    // keeps the saved one
        {{"-h"}, [](const StartOptions& o) { return o.help; }},
        // A later option of the same name wins.
        {{"--seed", "1", "--seed", "2"}, [](const StartOptions& o) { return o.seed == 2u; }},
    };
    for (const auto& c : cases) {
        // Fresh options for each case, so a field set by one line cannot make the check of a later
        // one pass.
        StartOptions o;
        std::string error;
        std::string line;
        for (const auto& a : c.args) line += a + " ";
        // A refused line ends the whole test here, since checking options that were not fully
        // parsed would only add misleading failures. The check below lets the loop go on.
        ASSERT_TRUE(zen::parseOptions(c.args, o, error)) << line << "-> " << error;
        EXPECT_TRUE(c.check(o)) << line;
    }
}

TEST(Options, BadLinesAreRefusedNamingTheOption) {
    struct Case {
        Args args;
        // Looked up as a substring. Where a case gives just the option, the rest of the wording is
        // free to change.
        std::string error;  // part of the message
    };
    // Some lines are well formed but still refused: --driver without --headless, and --render with
    // a first value it does not know. 99999999999999999999 is larger than 2^64 - 1, so the number
    // parser has to notice the overflow and not wrap around. For --device both sides must be
    // there, joined by one small x, with nothing after the second number.
    const std::vector<Case> cases = {
        {{"--fly"}, "unknown option '--fly'"},
        {{"headless"}, "unknown option 'headless'"},
        {{"--driver"}, "add --headless"},
        {{"--data-dir"}, "--data-dir needs a value"},
        {{"--seed"}, "--seed needs a value"},
        {{"--seed", "-1"}, "--seed"},
        {{"--seed", "12abc"}, "--seed"},
        {{"--seed", ""}, "--seed"},
        {{"--seed", "99999999999999999999"}, "--seed"},
        {{"--device", "640"}, "--device"},
        {{"--device", "640x"}, "--device"},
        {{"--device", "x960"}, "--device"},
        {{"--device", "640X960"}, "--device"},
        {{"--device", "15x960"}, "--device"},
        {{"--device", "640x16385"}, "--device"},
        {{"--device", "640x960x2"}, "--device"},
        {{"--device", "-640x960"}, "--device"},
        {{"--simulator", "yes"}, "--simulator takes 0 or 1"},
        {{"--simulator", "2"}, "--simulator takes 0 or 1"},
        {{"--wall-clock", "now"}, "--wall-clock"},
        {{"--wall-clock", "1.5"}, "--wall-clock"},
        {{"--render", "atlas"}, "--render"},
        {{"--render", "menu", "out.png"}, "--render takes atlas or board"},
        {{"--model"}, "--model needs a value"},
        {{"--server"}, "--server needs a value"},
        {{"--server", "127.0.0.1:8080"}, "--server takes an http:// or https:// address"},
        {{"--server", "file:///etc/passwd"}, "--server takes an http:// or https:// address"},
        {{"--server", "http://a b"}, "--server takes an http:// or https:// address"},
        {{"--server", "http://a\r\nHost: b"}, "--server takes an http:// or https:// address"},
    };
    for (const auto& c : cases) {
        StartOptions o;
        std::string error;
        std::string line;
        for (const auto& a : c.args) line += a + " ";
        // EXPECT and not ASSERT, so one line accepted by mistake does not hide the results of the
        // others.
        EXPECT_FALSE(zen::parseOptions(c.args, o, error)) << line;
        // A line accepted without a message fails here as well, because nothing can be found in an
        // empty text.
        EXPECT_NE(error.find(c.error), std::string::npos) << line << "-> " << error;
    }
}

TEST(Options, UsageListsEveryOption) {
    const std::string usage = zen::usageText();
    // The list is written by hand and not taken from the parser, so an option is checked only once
    // its name is added here.
    for (const char* opt : {"--headless", "--driver", "--script", "--render", "--data-dir", "--assets", "--seed",
                            "--device", "--model", "--simulator", "--wall-clock", "--ad-unit-interstitial",
                            "--verbose", "--help"})
        EXPECT_NE(usage.find(opt), std::string::npos) << opt;
}

}  // namespace
