/*
 * Runs the child processes, temporary folders and PostgreSQL servers that the tests stand on. A
 * Process spawns a program, optionally with pipes on its input and output, and kills and reaps it
 * at the latest when destroyed. The Postgres code uses it to run initdb and pg_ctl. A server is
 * either started once per test process and stopped at its exit, or started for a whole run by
 * startRun(), which leaves a state file that shared() reads in each test process and stopRun()
 * uses to clean up. Tests then get databases of their own on that one server.
 */
#include "support.hpp"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <system_error>

#include "Db.hpp"

// POSIX leaves this declaration to the program. It is handed to the spawn so that children get the
// tests' environment.
extern char** environ;

namespace zen::server::test {
namespace fs = std::filesystem;

TempDir::TempDir() {
    std::string pattern = (fs::temp_directory_path() / "zen-server-test-XXXXXX").string();
    // mkdtemp replaces the X's in the string itself, so pattern holds the real name only after the
    // call.
    if (!mkdtemp(pattern.data()))
        throw std::system_error(errno, std::generic_category(), "mkdtemp");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code form does not throw on a file that cannot be removed, which matters in a
    // destructor.
    fs::remove_all(path_, ec);
}

// Order matters here: pipes first, then the spawn, then closing the child's ends in this process,
// and only then the check of the result.
Process::Process(const std::vector<std::string>& argv, bool captureStdout, bool quietStderr, bool pipeStdin) {
    // Pointers into argv's own strings, which outlive the spawn. The list has to end with a null
    // pointer.
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    int fds[2] = {-1, -1};
    if (captureStdout) {
        // Close-on-exec keeps both ends out of other children. One that inherited the write end
        // would hold the pipe open, and the reader would not see the end of output. The copy that
        // dup2 makes for this child does stay open.
        if (pipe2(fds, O_CLOEXEC) != 0)
            throw std::system_error(errno, std::generic_category(), "pipe");
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    }
    int ins[2] = {-1, -1};
    if (pipeStdin) {
        if (pipe2(ins, O_CLOEXEC) != 0)
            throw std::system_error(errno, std::generic_category(), "pipe");
        posix_spawn_file_actions_adddup2(&actions, ins[0], 0);
    }
    if (quietStderr)
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // Names without a slash, such as runuser, are looked up in PATH. The error comes back as the
    // result and not in errno.
    int rc = posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (captureStdout) {
        // This process must drop its copy of the write end, or reading would not reach end of file
        // after the child exits.
        close(fds[1]);
        out_ = fds[0];
    }
    if (pipeStdin) {
        close(ins[0]);
        in_ = ins[1];
    }
    if (rc != 0)
        throw std::system_error(rc, std::generic_category(), "spawn " + argv[0]);
}

Process::~Process() {
    if (in_ >= 0) {
        close(in_);
        in_ = -1;
    }
    // A child that was not waited for is killed and then reaped, so neither a running process nor
    // a zombie stays behind.
    if (!reaped_ && pid_ > 0) {
        ::kill(pid_, SIGKILL);
        wait();
    }
    if (out_ >= 0)
        close(out_);
    if (in_ >= 0)
        close(in_);
}

void Process::writeLine(const std::string& line) {
    std::string text = line + "\n";
    size_t done = 0;
    // A pipe may take only part of the text at a time, so writing goes on from where it stopped.
    while (done < text.size()) {
        ssize_t n = write(in_, text.data() + done, text.size() - done);
        if (n <= 0)
            throw std::system_error(errno, std::generic_category(), "write to a child");
        done += static_cast<size_t>(n);
    }
}

// Returns one line without its newline, and an empty string on timeout, end of output or error. A
// blank line looks the same to the caller. Bytes after the newline stay in buffer_ for the next
// call, as does an unfinished line.
std::string Process::readLine(std::chrono::milliseconds timeout) {
    // One deadline for the whole call, so output that trickles in without a newline cannot extend
    // the wait.
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (auto nl = buffer_.find('\n'); nl != std::string::npos) {
            std::string line = buffer_.substr(0, nl);
            buffer_.erase(0, nl + 1);
            return line;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || out_ < 0)
            return "";
        pollfd p{out_, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0)
            return "";
        char buf[4096];
        ssize_t n = read(out_, buf, sizeof buf);
        if (n <= 0)
            return "";
        buffer_.append(buf, static_cast<size_t>(n));
    }
}

void Process::signal(int sig) {
    // Once reaped, the number may belong to another process, so nothing is sent.
    if (!reaped_)
        ::kill(pid_, sig);
}

// Reaps the child once and remembers the result, so it may be called again. An exit gives its code
// and a death by signal 128 plus the number: SIGKILL, 9, gives 137.
int Process::wait() {
    if (!reaped_) {
        int st = 0;
        while (waitpid(pid_, &st, 0) < 0 && errno == EINTR) {
        }
        reaped_ = true;
        status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    }
    return status_;
}

int run(const std::vector<std::string>& argv, bool quiet) {
    Process p(argv, quiet, quiet);
    // Reading the output away keeps a talkative child from blocking on a full pipe. Without quiet
    // nothing is captured, and the loop ends at once.
    while (!p.readLine(std::chrono::minutes(2)).empty()) {
    }
    return p.wait();
}

int freePort() {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port in the zeroed address is 0, so the system picks a free one, and getsockname reads
    // it back. Closing the socket frees it for the server to take.
    if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) throw std::runtime_error("no loopback port to bind");
    socklen_t len = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    close(s);
    return ntohs(a.sin_port);
}

std::vector<std::string> Postgres::asOwner(std::vector<std::string> argv) const {
    // PostgreSQL refuses to run as root, so a root user runs its tools as postgres: "initdb -D x"
    // becomes "runuser -u postgres -- initdb -D x".
    if (geteuid() != 0)
        return argv;
    argv.insert(argv.begin(), {"runuser", "-u", "postgres", "--"});
    return argv;
}

// An empty result means not found, with the reason in why. ZEN_PG_BIN takes the place of the
// default folder.
std::string Postgres::findBin(std::string& why) {
    const char* env = std::getenv("ZEN_PG_BIN");
    std::string bin = env ? env : "/usr/lib/postgresql/15/bin";
    if (!fs::exists(fs::path(bin) / "initdb") || !fs::exists(fs::path(bin) / "pg_ctl")) {
        why = "PostgreSQL 15's initdb and pg_ctl are not in " + bin + " (install Debian's postgresql)";
        return "";
    }
    return bin;
}

void Postgres::startIn(const fs::path& folder) {
    fs::path data = folder / "data";
    if (geteuid() == 0) {
        passwd* owner = getpwnam("postgres");
        if (!owner)
            throw std::runtime_error("running as root and there is no postgres user to run PostgreSQL");
        // The folder was made by root for root alone, and postgres has to create the data, socket
        // and log in it.
        if (chown(folder.c_str(), owner->pw_uid, owner->pw_gid) != 0)
            throw std::system_error(errno, std::generic_category(), "chown");
    }
    // Logins need no password, which matches the URLs made by url(). Skipping the sync saves time
    // on data that is thrown away.
    if (run(asOwner({bin_ + "/initdb", "-D", data.string(), "-A", "trust", "-U", "zen", "--no-sync", "-E", "UTF8"})) != 0)
        throw std::runtime_error("initdb failed");
    // Another test process may take the same free port first: then try another.
    for (int attempt = 0;; ++attempt) {
        port_ = freePort();
        // The Unix socket goes into the folder too, so servers do not meet in a common place.
        std::string opts = "-p " + std::to_string(port_) + " -k " + folder.string() +
                           " -c listen_addresses=127.0.0.1 -c max_connections=300 -c shared_buffers=128MB";
        // With -w the command returns once the server accepts connections, so callers can connect
        // straight away.
        if (run(asOwner({bin_ + "/pg_ctl", "-D", data.string(), "-o", opts, "-l", (folder / "log").string(), "-w",
                         "start"})) == 0)
            break;
        // The fifth failure ends it; the cause is then probably not the port.
        if (attempt == 4)
            throw std::runtime_error("pg_ctl start failed");
    }
}

void Postgres::stopIn(const fs::path& folder) const {
    // The immediate mode skips a proper shutdown, since the folder is deleted afterwards.
    run(asOwner({bin_ + "/pg_ctl", "-D", (folder / "data").string(), "-m", "immediate", "-w", "stop"}));
}

Postgres* Postgres::shared(std::string& why) {
    static std::unique_ptr<Postgres> instance;
    static std::string failure;
    // Both outcomes are remembered: later calls get the same server, or the same reason, without
    // another search.
    if (instance || !failure.empty()) {
        why = failure;
        return instance.get();
    }
    auto pg = std::unique_ptr<Postgres>(new Postgres());
    // The run's server, when a fixture started one.
    if (const char* state = std::getenv("ZEN_TEST_POSTGRES")) {
        std::ifstream in(state);
        // Reads the first two lines that startRun() wrote. std::ws skips the newline after the
        // port, or getline would return an empty rest of line. started_ is not set, so this
        // process does not stop a server that others share.
        if (in >> pg->port_ >> std::ws && std::getline(in, pg->bin_)) {
            instance = std::move(pg);
            return instance.get();
        }
    }
    pg->bin_ = findBin(failure);
    if (pg->bin_.empty()) {
        why = failure;
        return nullptr;
    }
    pg->dir_ = std::make_unique<TempDir>();
    pg->startIn(pg->dir_->path());
    // Set only after a successful start; it tells the destructor that this object has a server to
    // stop.
    pg->started_ = true;
    instance = std::move(pg);
    // Stopped at exit, also when a test fails.
    std::atexit([] { instance.reset(); });
    return instance.get();
}

bool Postgres::startRun(const fs::path& state, std::string& why) {
    stopRun(state);  // a server left by a run that was killed
    Postgres pg;
    pg.bin_ = findBin(why);
    if (pg.bin_.empty())
        return false;
    // Not a TempDir, because the folder has to outlive this function and the process that calls
    // it; stopRun() removes it.
    std::string pattern = (fs::temp_directory_path() / "zen-server-pg-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::system_error(errno, std::generic_category(), "mkdtemp");
    const fs::path folder = pattern;
    pg.startIn(folder);
    std::ofstream out(state);
    out << pg.port_ << "\n" << pg.bin_ << "\n" << folder.string() << "\n";
    // Without the state file nobody could find the server again, so it is stopped and its folder
    // removed before the error is reported.
    if (!out.flush()) {
        pg.stopIn(folder);
        fs::remove_all(folder);
        throw std::runtime_error("cannot write " + state.string());
    }
    return true;
}

void Postgres::stopRun(const fs::path& state) {
    std::ifstream in(state);
    Postgres pg;
    std::string port, folder;
    // A missing or incomplete file means there is nothing to stop, which lets startRun() call this
    // first on a clean machine.
    if (!std::getline(in, port) || !std::getline(in, pg.bin_) || !std::getline(in, folder) || folder.empty())
        return;
    pg.stopIn(folder);
    std::error_code ec;
    fs::remove_all(folder, ec);
    fs::remove(state, ec);
}

// The reference is to a member that the next call overwrites, so a caller that keeps a URL has to
// copy it.
const std::string& Postgres::url(const std::string& database) const {
    lastUrl_ = "postgresql://zen@127.0.0.1:" + std::to_string(port_) + "/" + database;
    return lastUrl_;
}

std::string Postgres::createDatabase() {
    // Named for the process too: the test processes of a run share one server.
    std::string name = "t" + std::to_string(getpid()) + "_" + std::to_string(++databases_);
    // A database is created from a connection to an existing one, and initdb always makes
    // "postgres".
    auto c = openPostgres(url("postgres"));
    c->script("CREATE DATABASE " + name);
    return url(name);
}

Postgres::~Postgres() {
    // Runs before dir_ is destroyed, so the server is down before its files go.
    if (started_)
        stopIn(dir_->path());
}

}  // namespace zen::server::test
