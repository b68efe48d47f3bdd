// A game answering driver lines, either the game binary run with --headless --driver and
// spoken to through two pipes or the same game inside the test process on an engine context
// of its own, plus the few looks at its answers that whole-game stories keep needing: the
// board as a matrix, its groups, the texts of controls, the events seen so far.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "driver/Driver.hpp"
#include "driver/Options.hpp"
#include "engine/audio/audio.hpp"
#include "engine/sdl/headless_platform.hpp"
#include "engine/system/context.hpp"
#include "engine/system/runtime.hpp"
#include "init.hpp"

namespace zen::e2e {

namespace fs = std::filesystem;
using json = nlohmann::json;

struct RunOptions {
    std::string seed = "7";
    /// Off: as on a phone, an interstitial shows only when the network has one loaded.
    /// Empty: the driver's default (the development simulator).
    std::optional<bool> simulator = false;
    std::string model;   // empty: the driver's default
    std::string device;  // empty: the driver's default
    std::vector<std::string> extra;
    /// Largest file the game may write, in bytes (as ulimit -f sets it); none when unset.
    std::optional<rlim_t> fileSizeLimit;
};

/// A game answering driver lines, and the requests whole-game stories make of it.
class GameLink {
public:
    virtual ~GameLink() = default;

    /// One raw line, its one answer; a dead or silent game is a test failure and gives null.
    json ask(const std::string& line) {
        const std::optional<std::string> answer = exchange(line);
        if (!answer) return json();
        try {
            return json::parse(*answer);
        } catch (const json::parse_error&) {
            ADD_FAILURE() << "answer is not JSON: " << *answer;
            return json();
        }
    }
    json ask(const json& request) { return ask(request.dump()); }
    /// The same, expecting {"ok": true}.
    json ok(const json& request) {
        json r = ask(request);
        EXPECT_EQ(r.value("ok", false), true) << request.dump() << " -> " << r.dump();
        return r;
    }

    double frames(int n) { return ok({{"cmd", "frames"}, {"n", n}}).value("now_ms", -1.0); }
    double advance(double ms) { return ok({{"cmd", "advance"}, {"ms", ms}}).value("now_ms", -1.0); }
    json state() { return ok({{"cmd", "state"}}); }
    std::vector<std::string> screens() { return state().value("screens", std::vector<std::string>{}); }
    /// name -> control record of the topmost screen, or of `screen`.
    json controls(const std::string& screen = "") {
        json req = {{"cmd", "controls"}};
        if (!screen.empty()) req["screen"] = screen;
        return ok(req).value("controls", json::object());
    }
    std::string text(const std::string& control, const std::string& screen = "") {
        return controls(screen).value(control, json::object()).value("text", "<no text>");
    }
    void tapControl(const std::string& name, const std::string& screen = "") {
        json req = {{"cmd", "tap_control"}, {"name", name}};
        if (!screen.empty()) req["screen"] = screen;
        ok(req);
    }
    void tapCell(int col, int row) { ok({{"cmd", "tap_cell"}, {"col", col}, {"row", row}}); }
    void app(const std::string& event) { ok({{"cmd", "app"}, {"event", event}}); }
    json storeGet(const std::string& key) { return ok({{"cmd", "store_get"}, {"key", key}}); }
    void storeSet(const std::string& key, const json& value) {
        ok({{"cmd", "store_set"}, {"key", key}, {"value", value}});
    }
    json display() { return ok({{"cmd", "display"}}).value("tree", json()); }

    /// The events since the previous call (also kept in `seen()`).
    json events() {
        json fresh = ok({{"cmd", "events"}}).value("events", json::array());
        for (const auto& e : fresh) seen_.push_back(e);
        return fresh;
    }
    /// Every event fetched so far in this run, oldest first.
    const json& seen() const { return seen_; }

    /// Runs frames of `stepFrames` until `done` holds; false when `maxMs` pass first.
    bool advanceUntil(const std::function<bool()>& done, double maxMs, int stepFrames = 3) {
        const double until = frames(0) + maxMs;
        while (!done()) {
            if (frames(stepFrames) > until) return done();
        }
        return true;
    }

    /// The command line of a headless driven run on `dataDir`.
    static std::vector<std::string> argsFor(const fs::path& dataDir, const RunOptions& o) {
        std::vector<std::string> args = {ZEN_TEST_BIN, "--headless", "--driver", "--data-dir", dataDir.string(),
                                         "--assets",   ZEN_TEST_ASSETS, "--seed", o.seed,  "--wall-clock",
                                         "1700000000"};
        if (o.simulator) args.insert(args.end(), {"--simulator", *o.simulator ? "1" : "0"});
        if (!o.model.empty()) args.insert(args.end(), {"--model", o.model});
        if (!o.device.empty()) args.insert(args.end(), {"--device", o.device});
        args.insert(args.end(), o.extra.begin(), o.extra.end());
        return args;
    }

protected:
    /// Sends one line and gives its answer line; nothing (the failure already added) when
    /// the game does not take the line or does not answer.
    virtual std::optional<std::string> exchange(const std::string& line) = 0;

private:
    json seen_ = json::array();
};

/// The game binary run with --headless --driver, spoken to through two pipes.
class GameRun : public GameLink {
public:
    static constexpr int kTimeoutMs = 30000;

    GameRun(const fs::path& dataDir, const fs::path& errLog, const RunOptions& o = {}) {
        std::vector<std::string> args = argsFor(dataDir, o);
        int toChild[2], fromChild[2];
        if (pipe(toChild) != 0) throw std::runtime_error("pipe failed");
        if (pipe(fromChild) != 0) {
            close(toChild[0]);
            close(toChild[1]);
            throw std::runtime_error("pipe failed");
        }
        pid_ = fork();
        if (pid_ < 0) throw std::runtime_error("fork failed");
        if (pid_ == 0) {
            dup2(toChild[0], STDIN_FILENO);
            dup2(fromChild[1], STDOUT_FILENO);
            const int log = open(errLog.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
            if (log >= 0) dup2(log, STDERR_FILENO);
            for (int fd : {toChild[0], toChild[1], fromChild[0], fromChild[1]}) close(fd);
            if (o.fileSizeLimit) {
                const rlimit limit{*o.fileSizeLimit, *o.fileSizeLimit};
                if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
            }
            std::vector<char*> argv;
            argv.reserve(args.size());
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(toChild[0]);
        close(fromChild[1]);
        in_ = toChild[1];
        out_ = fromChild[0];
        signal(SIGPIPE, SIG_IGN);  // a game that died shows as a failed write, not our death
    }
    GameRun(const GameRun&) = delete;
    GameRun& operator=(const GameRun&) = delete;
    ~GameRun() override {
        if (in_ >= 0) close(in_);
        if (out_ >= 0) close(out_);
        if (pid_ > 0 && !reaped_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }

    /// Writes one raw line (a request, or anything else); false when the game reads no more.
    bool send(const std::string& line) {
        const std::string data = line + "\n";
        for (size_t done = 0; done < data.size();) {
            const ssize_t n = write(in_, data.data() + done, data.size() - done);
            if (n <= 0) return false;
            done += static_cast<size_t>(n);
        }
        return true;
    }
    /// Ends the process the hard way, the driver's `quit`; gives its exit status.
    std::optional<int> quit() {
        peakKiB_ = highWaterKiB();
        json r = ask(json{{"cmd", "quit"}});
        EXPECT_EQ(r.value("ok", false), true) << r.dump();
        return exitCode();
    }
    /// Sends the process a signal; false when it is gone.
    bool sendSignal(int sig) { return !reaped_ && kill(pid_, sig) == 0; }
    /// End of input, which ends the game as `quit` does.
    void closeInput() {
        if (in_ >= 0) close(in_);
        in_ = -1;
    }
    /// The exit status once the game has ended (waits up to `waitMs`), or nothing.
    std::optional<int> exitCode(int waitMs = kTimeoutMs) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
        while (!reaped_ && std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (wait4(pid_, &status, WNOHANG, &usage_) == pid_) {
                reaped_ = true;
                status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                break;
            }
            usleep(5000);
        }
        return reaped_ ? std::optional<int>(status_) : std::nullopt;
    }
    /// True when nothing more is written before the game ends.
    bool noMoreOutput() { return buffer_.empty() && !receive(); }
    /// Peak resident memory of the ended process, in KiB (0 while it runs).
    /// The game's own peak as `quit` found it; a child's usage record would also count
    /// the test process it was forked from.
    long peakRssKiB() const { return peakKiB_ > 0 ? peakKiB_ : (reaped_ ? usage_.ru_maxrss : 0); }

protected:
    std::optional<std::string> exchange(const std::string& line) override {
        if (!send(line)) {
            ADD_FAILURE() << "the game does not read any more: " << line.substr(0, 200);
            return std::nullopt;
        }
        std::optional<std::string> answer = receive();
        if (!answer) ADD_FAILURE() << "no answer to " << line.substr(0, 200);
        return answer;
    }

private:
    /// VmHWM of the running game (its peak resident memory since it started), or 0.
    long highWaterKiB() const {
        std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
        std::string line;
        while (std::getline(status, line))
            if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
        return 0;
    }
    std::optional<std::string> receive() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kTimeoutMs);
        for (;;) {
            if (auto nl = buffer_.find('\n'); nl != std::string::npos) {
                std::string line = buffer_.substr(0, nl);
                buffer_.erase(0, nl + 1);
                return line;
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return std::nullopt;
            pollfd p{out_, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
            char chunk[65536];
            const ssize_t n = read(out_, chunk, sizeof chunk);
            if (n <= 0) return std::nullopt;
            buffer_.append(chunk, static_cast<size_t>(n));
        }
    }
    pid_t pid_ = -1;
    int in_ = -1, out_ = -1;
    bool reaped_ = false;
    int status_ = -1;
    rusage usage_{};
    long peakKiB_ = 0;
    std::string buffer_;
};

/// The same game run inside this process, on an engine context of its own: the driver's
/// lines go straight to its line handler. Two of these one after the other must play alike.
class GameInProcess : public GameLink {
public:
    GameInProcess(const fs::path& dataDir, const RunOptions& o = {}) {
        std::vector<std::string> args = argsFor(dataDir, o);
        args.erase(args.begin());  // the program's name
        std::string error;
        if (!zen::parseOptions(args, options_, error)) throw std::invalid_argument(error);
        platform_ = std::make_unique<eng::HeadlessPlatform>(options_.deviceWidth, options_.deviceHeight);
        engine_.runOn(*platform_);
        driver_ = std::make_unique<zen::Driver>();  // before start-up, so its log sees start-up
        driver_->onQuit = [] {};
        zen::App::get().start(options_, *platform_);
    }
    ~GameInProcess() override {
        zen::App::get().shutdown();
        driver_.reset();
        eng::setAudio(nullptr);  // the platform's audio goes before the platform
    }

protected:
    std::optional<std::string> exchange(const std::string& line) override {
        std::optional<std::string> answer = driver_->handleLine(line);
        if (!answer) ADD_FAILURE() << "no answer to " << line.substr(0, 200);
        return answer;
    }

private:
    eng::Context engine_;  // first in, last out: everything below runs on it
    zen::StartOptions options_;
    std::unique_ptr<eng::HeadlessPlatform> platform_;
    std::unique_ptr<zen::Driver> driver_;
};

// ---- The board as the driver shows it ------------------------------------------------

/// matrix[col - 1][row - 11]: the block type at (col, row), 0 for empty.
using Matrix = std::vector<std::vector<int>>;

inline Matrix matrixOf(const json& state) {
    if (!state.contains("grid")) return {};
    return state["grid"]["matrix"].get<Matrix>();
}

inline int blockCount(const Matrix& m) {
    int n = 0;
    for (const auto& col : m)
        for (int t : col) n += t != 0;
    return n;
}

struct Group {
    int col = 0, row = 0;  // one cell of the group
    int size = 0;
};

/// Every group of two or more same-type blocks joined left, right, up or down.
inline std::vector<Group> groupsOf(const Matrix& m) {
    std::vector<Group> out;
    const int cols = static_cast<int>(m.size());
    if (cols == 0) return out;
    const int rows = static_cast<int>(m[0].size());
    std::vector<std::vector<bool>> seen(cols, std::vector<bool>(rows, false));
    for (int c = 0; c < cols; ++c)
        for (int r = 0; r < rows; ++r) {
            if (m[c][r] == 0 || seen[c][r]) continue;
            int size = 0;
            std::vector<std::pair<int, int>> todo{{c, r}};
            seen[c][r] = true;
            while (!todo.empty()) {
                auto [x, y] = todo.back();
                todo.pop_back();
                ++size;
                const int next[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
                for (const auto& [nx, ny] : next)
                    if (nx >= 0 && nx < cols && ny >= 0 && ny < rows && !seen[nx][ny] && m[nx][ny] == m[c][r]) {
                        seen[nx][ny] = true;
                        todo.push_back({nx, ny});
                    }
            }
            if (size >= 2) out.push_back({c + 1, r + 11, size});
        }
    return out;
}

/// The board record the game saves, from a matrix: 10 column records keyed "11" to "20".
inline json savedBoardOf(const Matrix& m) {
    json board = json::array();
    for (int c = 0; c < static_cast<int>(m.size()); ++c) {
        json column = json::object();
        for (int r = 0; r < static_cast<int>(m[c].size()); ++r) {
            const int row = r + 11;
            column[std::to_string(row)] =
                m[c][r] ? json{{"row", row}, {"col", c + 1}, {"type", m[c][r]}} : json::object();
        }
        board.push_back(column);
    }
    return board;
}

/// A settled board from its columns, each written bottom up ("123" is type 1 on row 20,
/// 2 on row 19, 3 on row 18); columns not given are empty.
inline Matrix boardFromColumns(const std::vector<std::string>& columns) {
    Matrix m(10, std::vector<int>(10, 0));
    for (size_t c = 0; c < columns.size() && c < 10; ++c)
        for (size_t i = 0; i < columns[c].size() && i < 10; ++i) m[c][9 - i] = columns[c][i] - '0';
    return m;
}

/// The stored form of a saved game holding one saved move.
inline json savedGameOf(const Matrix& board, int score, int level) {
    return {{"undos", json::array({{{"data", savedBoardOf(board)}, {"score", score}, {"level", level}}})},
            {"redos", json::array()}};
}

/// The board of a saved move as a matrix.
inline Matrix matrixOfSavedBoard(const json& board) {
    Matrix m(10, std::vector<int>(10, 0));
    if (!board.is_array()) return m;
    for (int c = 0; c < 10 && c < static_cast<int>(board.size()); ++c)
        for (int r = 0; r < 10; ++r) {
            const std::string key = std::to_string(r + 11);
            if (board[c].is_object() && board[c].contains(key) && board[c][key].contains("type"))
                m[c][r] = board[c][key]["type"].get<int>();
        }
    return m;
}

/// Every node of a display tree (depth first) for which `pick` holds.
inline void findNodes(const json& node, const std::function<bool(const json&)>& pick, std::vector<json>& out) {
    if (node.is_array()) {
        for (const auto& n : node) findNodes(n, pick, out);
        return;
    }
    if (!node.is_object()) return;
    if (pick(node)) out.push_back(node);
    if (node.contains("children")) findNodes(node["children"], pick, out);
}

inline std::vector<json> findNodes(const json& tree, const std::function<bool(const json&)>& pick) {
    std::vector<json> out;
    findNodes(tree, pick, out);
    return out;
}

}  // namespace zen::e2e
