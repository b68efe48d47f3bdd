// What the service's tests share: temporary folders, child processes, and a PostgreSQL 15
// of their own started in a temporary folder.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace zen::server::test {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// A child process; its standard output can be read line by line.
class Process {
public:
    Process(const std::vector<std::string>& argv, bool captureStdout, bool quietStderr = false,
            bool pipeStdin = false);
    ~Process();
    Process(const Process&) = delete;
    pid_t pid() const { return pid_; }
    // The next line of its output, or "" at its end or after `timeout`.
    std::string readLine(std::chrono::milliseconds timeout = std::chrono::seconds(30));
    // Writes one line to its standard input (with `pipeStdin`).
    void writeLine(const std::string& line);
    void signal(int sig);
    int wait();  // the exit status, or 128 + the signal that ended it

private:
    pid_t pid_ = -1;
    int out_ = -1;
    int in_ = -1;
    std::string buffer_;
    bool reaped_ = false;
    int status_ = 0;
};

// Runs a command to its end; its exit status.
int run(const std::vector<std::string>& argv, bool quiet = true);

// The PostgreSQL server of the test processes. Under ctest, one server for the whole run: a
// fixture starts it (`zen_test_postgres up`) and names the file that holds its port and
// folder in ZEN_TEST_POSTGRES. Otherwise one per test process, started on first use in a
// temporary folder and stopped at exit. When the tests run as root it runs as the
// `postgres` user, which owns its folder.
class Postgres {
public:
    // The shared instance, or nullptr when the PostgreSQL binaries are absent (with why).
    static Postgres* shared(std::string& why);
    // A new empty database on it, named for this process; its connection string.
    std::string createDatabase();
    const std::string& binDir() const { return bin_; }
    const std::string& url(const std::string& database) const;
    std::vector<std::string> asOwner(std::vector<std::string> argv) const;
    ~Postgres();

    // The run's server for `zen_test_postgres`: started in a new temporary folder, which
    // `state` names with its port; stopped and removed by `stopRun`. False (with why) when
    // the binaries are absent: the test processes then start their own and skip as they do.
    static bool startRun(const std::filesystem::path& state, std::string& why);
    static void stopRun(const std::filesystem::path& state);

private:
    Postgres() = default;
    // Where PostgreSQL's binaries are, or "" (with why) when they are absent.
    static std::string findBin(std::string& why);
    // initdb and start in `folder` (owned by the `postgres` user when root); sets port_.
    void startIn(const std::filesystem::path& folder);
    void stopIn(const std::filesystem::path& folder) const;
    std::string bin_;
    std::unique_ptr<TempDir> dir_;  // the process's own server's folder; none when attached
    int port_ = 0;
    int databases_ = 0;
    bool started_ = false;
    mutable std::string lastUrl_;
};

int freePort();

}  // namespace zen::server::test
