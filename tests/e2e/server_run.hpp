// The leaderboard server binary (zenbloc-server, beside the game binary) run on a free
// port over a SQLite folder, for the game's online stories; ended by SIGTERM.
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace zen::e2e {

// Starts a server process in the constructor, blocks until its first line of output gives the
// address, and keeps that address for url(). The child's standard output arrives through a pipe,
// whose read end stays open until stop(). The destructor calls stop(), so an explicit call is
// needed only to end the server sooner.
class ServerRun {
public:
    explicit ServerRun(const std::filesystem::path& dataDir) {
        const std::string bin = (std::filesystem::path(ZEN_TEST_BIN).parent_path() / "zenbloc-server").string();
        std::filesystem::create_directories(dataDir);
        int out[2];
        if (pipe(out) != 0) throw std::runtime_error("pipe failed");
        pid_ = fork();
        if (pid_ < 0) throw std::runtime_error("fork failed");
        if (pid_ == 0) {
            dup2(out[1], STDOUT_FILENO);
            close(out[0]);
            close(out[1]);
            const std::string dir = dataDir.string();
            execl(bin.c_str(), bin.c_str(), "--port", "0", "--data-dir", dir.c_str(), "--site", dir.c_str(),
                  static_cast<char*>(nullptr));
            // Reached only when execl fails; _exit skips the exit handlers and stdio buffers
            // copied from the test process.
            _exit(127);
        }
        // With this copy open, read would never report end of file after the child exits.
        close(out[1]);
        out_ = out[0];
        // "listening on http://127.0.0.1:PORT"
        std::string line;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < until) {
            pollfd p{out_, POLLIN, 0};
            // Waiting in 100 ms slices lets the loop recheck the deadline while the server is
            // silent.
            if (poll(&p, 1, 100) <= 0) continue;
            char c[256];
            const ssize_t n = read(out_, c, sizeof c);
            if (n <= 0) break;
            line.append(c, static_cast<size_t>(n));
        }
        const auto at = line.find("http://");
        if (at == std::string::npos) throw std::runtime_error("the server did not say where it listens: " + line);
        url_ = line.substr(at, line.find('\n', at) - at);
    }
    ~ServerRun() { stop(); }

    const std::string& url() const { return url_; }

    void stop() {
        // Makes a second call, such as the destructor's after an explicit stop(), do nothing.
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        close(out_);
    }

private:
    pid_t pid_ = -1;
    int out_ = -1;
    std::string url_;
};

}  // namespace zen::e2e
