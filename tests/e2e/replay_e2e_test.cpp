// `zenbloc --replay FILE` through the real binary: one verdict line on standard output and
// exit status 0 only for a record that verifies, with no assets, window or store.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "model/GameModel.hpp"
#include "model/Record.hpp"
#include "tests/game/model_play.hpp"

namespace fs = std::filesystem;

namespace {

// Starts the built binary as a child process, captures what it prints and compares that with
// verdicts worked out in this process through the model library. One played game is recorded and
// written to a temporary folder both as it is and with a raised score, beside inputs that hold no
// readable record. runBinary takes the arguments in and brings the output and exit status back,
// and the test loop checks both for each case.
struct RunResult {
    std::string out;
    int status = -1;
};

// Runs the binary with these arguments and no other; standard error is dropped.
RunResult runBinary(const std::vector<std::string>& args) {
    std::vector<std::string> all{ZEN_TEST_BIN};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    argv.reserve(all.size() + 1);
    // The pointers lead into the strings held by all, so all must not grow or change from here
    // until execv.
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(pipeFds[1], STDOUT_FILENO);
        close(pipeFds[0]);
        close(pipeFds[1]);
        execv(argv[0], argv.data());
        _exit(127);
    }
    // The parent gives up its write end too; while it stayed open, read would wait for ever
    // instead of reporting the end of the output.
    close(pipeFds[1]);
    RunResult run;
    char buf[4096];
    // The pipe is drained before waitpid, since a child blocked on a full pipe would not exit.
    for (ssize_t n; (n = read(pipeFds[0], buf, sizeof buf)) > 0;) run.out.append(buf, static_cast<size_t>(n));
    close(pipeFds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

TEST(ReplayCommand, PrintsTheVerdictAndExitsZeroOnlyWhenItVerifies) {
    const fs::path dir = fs::temp_directory_path() / ("zen_replay_" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    zen::model::GameModel game(31);
    model_play::play(game);
    const zen::model::GameRecord finished = game.record();
    zen::model::GameRecord claimed = finished;
    claimed.score += 100;

    struct Case {
        const char* name;
        std::string file;      // written into dir unless empty
        std::string contents;
        int status;
        std::string line;      // the whole line, or a part of it
    };
    // The expected line comes from the same library calls on the unaltered record, so a change of
    // wording in the verdict needs no edit here.
    const std::string okLine = zen::model::verdictJson(zen::model::verifyRecord(finished));
    const std::vector<Case> cases = {
        {"a finished game", "good.json", zen::model::encodeRecord(finished) + "\n", 0, okLine},
        {"a higher score claimed", "claimed.json", zen::model::encodeRecord(claimed), 1, R"(claims score)"},
        {"damaged text", "damaged.json", R"({"version":1,"seed":"31","moves":[[1,2)", 1, R"("move":null)"},
        {"too large", "large.json", std::string(zen::model::kMaxRecordBytes + 1, ' '), 1, "larger than"},
        {"a folder", "", "", 1, "not a regular file"},
        {"no file", "", "", 1, "no such file"},
    };
    for (const Case& c : cases) {
        // An empty file name leaves the folder itself as the path, which is the input of the
        // folder case.
        fs::path path = dir / c.file;
        if (!c.file.empty()) std::ofstream(path, std::ios::binary) << c.contents;
        if (std::string(c.name) == "no file") path = dir / "missing.json";
        const RunResult run = runBinary({"--replay", path.string()});
        EXPECT_EQ(run.status, c.status) << c.name << ": " << run.out;
        ASSERT_FALSE(run.out.empty()) << c.name;
        EXPECT_EQ(run.out.back(), '\n') << c.name;
        // The first newline being the last character proves that one line was printed.
        EXPECT_EQ(run.out.find('\n'), run.out.size() - 1) << c.name << ": one line";
        if (c.status == 0) {
            EXPECT_EQ(run.out, c.line + "\n") << c.name;
        } else {
            EXPECT_NE(run.out.find(R"({"ok":false,"error":")"), std::string::npos) << c.name << ": " << run.out;
            EXPECT_NE(run.out.find(c.line), std::string::npos) << c.name << ": " << run.out;
        }
    }
    fs::remove_all(dir);
}

}  // namespace
