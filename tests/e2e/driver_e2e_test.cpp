// The game binary run headless under the line driver, through two pipes: start-up to the
// menu, navigation, the store across a restart and after a damaged database, and bad input
// that is answered line by line while the game goes on.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "e2e/game_harness.hpp"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// One run of the game binary with --headless --driver, in the development simulator as
// the driver starts it by default.
using GameProcess = zen::e2e::GameRun;

class DriverE2ETest : public ::testing::Test {
protected:
    void SetUp() override {
        static int counter = 0;
        root = fs::temp_directory_path() / ("zen_e2e_" + std::to_string(getpid()) + "_" + std::to_string(++counter));
        fs::remove_all(root);
        fs::create_directories(root);
        data = root / "data";
    }
    void TearDown() override {
        if (HasFailure()) {
            std::ifstream log(root / "stderr.log");
            std::cerr << "---- game's standard error ----\n" << log.rdbuf() << "\n";
        }
        fs::remove_all(root);
    }
    std::unique_ptr<GameProcess> start(std::vector<std::string> extra = {}) {
        zen::e2e::RunOptions o;
        o.simulator = std::nullopt;
        o.extra = std::move(extra);
        return std::make_unique<GameProcess>(data, root / "stderr.log", o);
    }
    /// Runs the three start-up frames; the menu is then shown.
    static void toMenu(GameProcess& g) {
        g.ok({{"cmd", "frames"}, {"n", 3}});
        ASSERT_EQ(g.ok({{"cmd", "state"}})["screens"], json::array({"SCENE_MENU"}));
    }

    fs::path root, data;
};

TEST_F(DriverE2ETest, StartsUpToTheMenuOnTheThirdFrame) {
    auto g = start();
    json s = g->ok({{"cmd", "state"}});
    EXPECT_EQ(s["now_ms"], 0);
    EXPECT_EQ(s["screens"], json::array());
    g->ok({{"cmd", "frames"}, {"n", 2}});
    s = g->ok({{"cmd", "state"}});
    EXPECT_EQ(s["screens"], json::array()) << "the atlases load on the first two frames";
    EXPECT_EQ(s["scene"], nullptr);
    g->ok({{"cmd", "frames"}, {"n", 1}});
    s = g->ok({{"cmd", "state"}});
    EXPECT_EQ(s["scene"], "scene_menu");
    EXPECT_EQ(s["screens"], json::array({"SCENE_MENU"}));
    EXPECT_EQ(s["please_wait"], false);

    // The log covers start-up itself: on a first run the switches are stored and the ad
    // network is initialised before any frame.
    const json events = g->ok({{"cmd", "events"}})["events"];
    bool stored = false, adsInit = false, navStart = false;
    for (const auto& e : events) {
        if (e["kind"] == "store" && e["key"] == "music_enable" && e["t"] == 0) stored = true;
        if (e["kind"] == "ads" && e["call"] == "init" && e["t"] == 0) adsInit = true;
        if (e["kind"] == "nav" && e["event"] == "event_start") navStart = true;
    }
    EXPECT_TRUE(stored) << events.dump();
    EXPECT_TRUE(adsInit) << events.dump();
    EXPECT_TRUE(navStart) << events.dump();

    const json controls = g->ok({{"cmd", "controls"}})["controls"];
    EXPECT_TRUE(controls.contains("btn_play")) << controls.dump();

    g->ok({{"cmd", "quit"}});
    EXPECT_TRUE(g->noMoreOutput());
    EXPECT_EQ(g->exitCode(), 0);
}

// The full-screen background covers the whole visible area on every screen shape, phones
// taller than the picture included, and follows a resize.
TEST_F(DriverE2ETest, TheBackgroundCoversEveryScreenShape) {
    struct Case {
        const char* device;
        double contentW, contentH;  // the content area of that shape
    } cases[] = {{"640x960", 800, 1200}, {"1080x1920", 800, 1423}, {"1170x2532", 800, 1732},
                 {"1536x2048", 900, 1200}, {"1440x3200", 800, 1778}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device);
        fs::remove_all(data);
        auto g = start({"--device", c.device});
        toMenu(*g);
        const auto found = zen::e2e::findNodes(g->ok({{"cmd", "display"}})["tree"],
                                               [](const json& n) { return n.value("name", "") == "bkg_game"; });
        ASSERT_EQ(found.size(), 1u);
        const json& b = found[0];
        const double w = b["width"].get<double>() * b["xScale"].get<double>();
        const double h = b["height"].get<double>() * b["yScale"].get<double>();
        EXPECT_DOUBLE_EQ(b["xScale"].get<double>(), b["yScale"].get<double>()) << "grown evenly";
        EXPECT_LE(b["x"].get<double>() - w / 2, 0.5);
        EXPECT_GE(b["x"].get<double>() + w / 2, c.contentW - 0.5);
        EXPECT_LE(b["y"].get<double>() - h / 2, 0.5);
        EXPECT_GE(b["y"].get<double>() + h / 2, c.contentH - 0.5);
        EXPECT_GE(b["xScale"].get<double>(), 1.0) << "never shrunk";
        g->ok({{"cmd", "quit"}});
    }
}

TEST_F(DriverE2ETest, NavigatesBetweenScreensByTheirButtons) {
    auto g = start();
    toMenu(*g);
    g->ok({{"cmd", "advance"}, {"ms", 2000}});  // past the entrance
    auto tapAndSettle = [&](const char* button) {
        g->ok({{"cmd", "tap_control"}, {"name", button}});
        g->ok({{"cmd", "advance"}, {"ms", 2000}});
        return g->ok({{"cmd", "state"}});
    };
    json s = tapAndSettle("btn_setting");
    EXPECT_EQ(s["scene"], "scene_setting");
    EXPECT_EQ(s["screens"], json::array({"SCENE_SETTING"}));

    // The menu's second showing brings an interstitial behind the wait overlay, which
    // takes every touch until it closes by itself.
    s = tapAndSettle("btn_menu");
    EXPECT_EQ(s["scene"], "scene_menu");
    EXPECT_EQ(s["please_wait"], true);
    s = tapAndSettle("btn_play");
    EXPECT_EQ(s["screens"], json::array({"SCENE_MENU"})) << "the tap reached nothing";
    g->ok({{"cmd", "advance"}, {"ms", 2000}});
    ASSERT_EQ(g->ok({{"cmd", "state"}})["please_wait"], false);

    s = tapAndSettle("btn_play");
    EXPECT_EQ(s["scene"], "scene_game");
    EXPECT_EQ(s["screens"], json::array({"SCENE_GAME"}));
    EXPECT_TRUE(s.contains("grid") && s.contains("game")) << "the game screen shows its board";

    std::vector<std::string> nav;
    const json events = g->ok({{"cmd", "events"}})["events"];
    for (const auto& e : events)
        if (e["kind"] == "nav") nav.push_back(e["event"]);
    EXPECT_EQ(nav, (std::vector<std::string>{"event_start", "event_setting", "event_start", "event_play"}));
}

TEST_F(DriverE2ETest, OnlyFramesWithSomethingNewAreDrawn) {
    auto g = start();
    toMenu(*g);
    g->ok({{"cmd", "advance"}, {"ms", 3000}});  // past the entrance
    auto drawn = [&] { return g->ok({{"cmd", "state"}})["drawn_frames"].get<uint64_t>(); };
    const uint64_t settled = drawn();
    EXPECT_GT(settled, 3u);
    g->ok({{"cmd", "advance"}, {"ms", 5000}});
    EXPECT_EQ(drawn(), settled) << "the idle menu draws nothing";
    const fs::path shot = root / "menu.png";
    g->ok({{"cmd", "screenshot"}, {"path", shot.string()}});
    EXPECT_GT(fs::file_size(shot), 1000u) << "a screenshot draws the picture all the same";
    EXPECT_EQ(drawn(), settled);

    // The way to the game screen moves from its first frame: every frame is drawn.
    g->ok({{"cmd", "tap_control"}, {"name", "btn_play"}});
    g->ok({{"cmd", "frames"}, {"n", 10}});
    EXPECT_EQ(drawn(), settled + 10);
}

TEST_F(DriverE2ETest, AStoredValueSurvivesARestartOnTheSameFolder) {
    const json value = {{"11", {{"row", 11}, {"col", 1}, {"type", 3}}}, {"name", "zen"}, {"list", {1, 2, 3}}};
    {
        auto g = start();
        toMenu(*g);
        const json set = g->ok({{"cmd", "store_set"}, {"key", "e2e_value"}, {"value", value}});
        EXPECT_EQ(set["persisted"], true);
        g->ok({{"cmd", "quit"}});
        EXPECT_EQ(g->exitCode(), 0);
    }
    auto g = start();
    // The store is open before the first line is read.
    const json got = g->ok({{"cmd", "store_get"}, {"key", "e2e_value"}});
    EXPECT_EQ(got["value"], value);
    EXPECT_EQ(got["persisted"], value);
    // What the game itself stored on the first run is there too.
    EXPECT_EQ(g->ok({{"cmd", "store_get"}, {"key", "music_enable"}})["persisted"], 1);
}

// A second game on a data folder another game holds says so, with its own exit status,
// and changes nothing; once the first has ended, a game starts there again.
TEST_F(DriverE2ETest, ASecondGameOnTheSameFolderStopsAndChangesNothing) {
    auto first = start();
    toMenu(*first);
    EXPECT_EQ(first->ok({{"cmd", "store_set"}, {"key", "e2e_value"}, {"value", 1090}})["persisted"], true);
    auto listing = [this] {
        std::vector<std::pair<std::string, std::string>> files;
        for (const auto& e : fs::directory_iterator(data)) {
            std::ifstream in(e.path(), std::ios::binary);
            files.emplace_back(e.path().filename().string(), std::string(std::istreambuf_iterator<char>(in), {}));
        }
        std::sort(files.begin(), files.end());
        return files;
    };
    const auto before = listing();
    {
        auto second = start();
        EXPECT_EQ(second->exitCode(), 3);
        EXPECT_TRUE(second->noMoreOutput());
    }
    std::ifstream log(root / "stderr.log");
    const std::string err{std::istreambuf_iterator<char>(log), {}};
    EXPECT_NE(err.find("the game is already running on the data folder"), std::string::npos) << err;
    EXPECT_EQ(listing(), before);
    EXPECT_EQ(first->ok({{"cmd", "store_get"}, {"key", "e2e_value"}})["persisted"], 1090);
    EXPECT_EQ(first->quit(), 0);
    auto again = start();
    EXPECT_EQ(again->ok({{"cmd", "store_get"}, {"key", "e2e_value"}})["persisted"], 1090);
}

// Games started at the same moment on an empty folder: one runs, every other one says
// the game is already running, and the store that the one opens is sound.
TEST_F(DriverE2ETest, SimultaneousStartsOnAnEmptyFolderRunOneGame) {
    constexpr int kGames = 8;
    std::vector<std::unique_ptr<GameProcess>> games;
    games.reserve(kGames);
    for (int i = 0; i < kGames; ++i) games.push_back(start());
    int stopped = 0;
    GameProcess* running = nullptr;
    for (auto& g : games) {
        const std::optional<int> code = g->exitCode(3000);
        if (!code) {
            EXPECT_EQ(running, nullptr) << "a second game runs";
            running = g.get();
        } else {
            EXPECT_EQ(*code, 3);
            ++stopped;
        }
    }
    EXPECT_EQ(stopped, kGames - 1);
    ASSERT_NE(running, nullptr);
    toMenu(*running);
    EXPECT_EQ(running->ok({{"cmd", "store_set"}, {"key", "e2e_value"}, {"value", 7}})["persisted"], true);
    EXPECT_EQ(running->quit(), 0);
    for (const auto& e : fs::directory_iterator(data))
        EXPECT_EQ(e.path().filename().string().find(".corrupt"), std::string::npos) << e.path().filename();
}

// A script that is a folder, a device or a pipe is refused at once with the reason: it
// would never end as a file of lines does.
TEST_F(DriverE2ETest, AScriptThatIsNoRegularFileIsRefusedAtOnce) {
    ASSERT_EQ(mkfifo((root / "pipe").c_str(), 0644), 0);
    struct Case {
        std::string script;
        const char* reason;
    };
    const Case cases[] = {{root.string(), "is a directory"},
                          {"/dev/zero", "is a character device"},
                          {(root / "pipe").string(), "is a named pipe"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        const fs::path err = root / "script.err";
        const std::vector<std::string> args = {ZEN_TEST_BIN, "--headless", "--script", c.script, "--data-dir",
                                               data.string(), "--assets", ZEN_TEST_ASSETS};
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            const int fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd >= 0) dup2(fd, STDERR_FILENO);
            std::vector<char*> argv;
            argv.reserve(args.size() + 1);
            for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        int status = -1;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (waitpid(pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                FAIL() << "the game did not end";
            }
            usleep(10000);
        }
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
        std::ifstream in(err);
        const std::string said{std::istreambuf_iterator<char>(in), {}};
        EXPECT_NE(said.find("cannot read script " + c.script + ": " + c.reason), std::string::npos) << said;
    }
}

TEST_F(DriverE2ETest, ADamagedDatabaseIsSetAsideAndTheGameStarts) {
    fs::create_directories(data);
    {
        std::ofstream db(data / "zenbloc.db", std::ios::binary);
        db << "this is not a database file at all " << std::string(4096, '\x5a');
    }
    auto g = start();
    toMenu(*g);
    EXPECT_EQ(g->ok({{"cmd", "store_get"}, {"key", "HighScoreSetting_score"}})["value"], nullptr);
    EXPECT_EQ(g->ok({{"cmd", "store_set"}, {"key", "after_damage"}, {"value", 5}})["persisted"], true);
    EXPECT_EQ(g->ok({{"cmd", "store_get"}, {"key", "after_damage"}})["persisted"], 5);
    bool setAside = false;
    for (const auto& f : fs::directory_iterator(data))
        if (f.path().filename().string().rfind("zenbloc.db.corrupt-", 0) == 0) setAside = true;
    EXPECT_TRUE(setAside) << "the damaged file is kept beside the new one";
}

TEST_F(DriverE2ETest, ANamedPipeForTheStoreIsSetAsideAndStartUpDoesNotBlock) {
    fs::create_directories(data);
    ASSERT_EQ(mkfifo((data / "zenbloc.db").c_str(), 0644), 0);
    auto g = start({"--verbose"});
    toMenu(*g);  // a start-up blocked on the pipe fails here, at the harness's read timeout
    EXPECT_EQ(g->ok({{"cmd", "store_set"}, {"key", "after_pipe"}, {"value", 5}})["persisted"], true);
    EXPECT_TRUE(fs::is_fifo(data / "zenbloc.db.corrupt-1")) << "the pipe is kept aside";
    EXPECT_TRUE(fs::is_regular_file(data / "zenbloc.db"));
    std::ifstream log(root / "stderr.log");
    const std::string text{std::istreambuf_iterator<char>(log), {}};
    EXPECT_NE(text.find("named pipe"), std::string::npos) << text;
}

TEST_F(DriverE2ETest, AFileSizeLimitMakesAFailedWriteNotADeath) {
    zen::e2e::RunOptions o;
    o.simulator = std::nullopt;
    o.fileSizeLimit = 256 * 1024;  // room for the game's own records, not for a large value
    o.extra = {"--verbose"};
    GameProcess g(data, root / "stderr.log", o);
    toMenu(g);
    const json big = g.ask(json{{"cmd", "store_set"}, {"key", "big"}, {"value", std::string(600000, 'b')}});
    EXPECT_EQ(big.value("ok", false), true) << big.dump().substr(0, 200);
    EXPECT_EQ(big.value("persisted", true), false);
    const json got = g.ok({{"cmd", "store_get"}, {"key", "big"}});
    EXPECT_EQ(got["value"].get<std::string>().size(), 600000u) << "kept for the run";
    EXPECT_EQ(got["persisted"], nullptr);
    EXPECT_EQ(g.ok({{"cmd", "store_set"}, {"key", "small"}, {"value", 1}})["persisted"], true);
    g.ok({{"cmd", "quit"}});
    EXPECT_EQ(g.exitCode(), 0);
    std::ifstream log(root / "stderr.log");
    const std::string text{std::istreambuf_iterator<char>(log), {}};
    EXPECT_NE(text.find("cannot write key big"), std::string::npos) << text.substr(0, 2000);
}

TEST_F(DriverE2ETest, GarbageLinesAreEachAnsweredAndTheGameGoesOn) {
    auto g = start();
    const std::vector<std::string> garbage = {
        "hello",
        "{\"cmd\": \"frames\", \"n\": 1.5}",
        "[{\"cmd\": \"state\"}]",
        "{\"cmd\": \"fly\"}",
        std::string(200000, '['),
        "\xc3\x28",
        "{\"cmd\": \"store_set\", \"key\": \"bad key\", \"value\": 1}",
        "{\"cmd\": \"tap_cell\", \"col\": 3, \"row\": 12}",
    };
    for (const auto& line : garbage) {
        const json r = g->ask(line);
        EXPECT_EQ(r.value("ok", true), false) << line.substr(0, 60);
        EXPECT_FALSE(r.value("error", "").empty());
    }
    // A blank line gets no answer: the next answer belongs to the next request.
    ASSERT_TRUE(g->send(""));
    toMenu(*g);
    g->closeInput();
    EXPECT_TRUE(g->noMoreOutput());
    EXPECT_EQ(g->exitCode(), 0) << "end of input ends the game";
}

}  // namespace
