// Stores opened at the same moment by several processes on one data folder: the schema is
// made once, no process takes the new file for a damaged one, every value each acknowledged
// is there afterwards, and a writer queued behind others waits for its turn.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/value.hpp"
#include "engine/storage/kv_store.hpp"

namespace fs = std::filesystem;

namespace {

/// Runs `child(i)` in `count` processes let go at the same moment; a child succeeds when
/// it returns true. Returns how many did not.
int failuresAtOnce(int count, const std::function<bool(int)>& child) {
    int gate[2];
    if (pipe(gate) != 0) return count;
    std::vector<pid_t> children;
    for (int i = 0; i < count; ++i) {
        const pid_t pid = fork();
        if (pid < 0) break;
        if (pid == 0) {
            close(gate[1]);
            char c;
            [[maybe_unused]] ssize_t n = read(gate[0], &c, 1);  // all go at once: the gate closes
            _exit(child(i) ? 0 : 1);
        }
        children.push_back(pid);
    }
    close(gate[0]);
    close(gate[1]);
    int failures = count - static_cast<int>(children.size());
    for (pid_t pid : children) {
        int status = -1;
        waitpid(pid, &status, 0);
        if (!(WIFEXITED(status) && WEXITSTATUS(status) == 0)) ++failures;
    }
    return failures;
}

std::string key(int i) { return "k" + std::to_string(i); }

struct StoreConcurrency : ::testing::Test {
    const fs::path root = fs::temp_directory_path() / ("zen_store_race_" + std::to_string(getpid()));
    void TearDown() override { fs::remove_all(root); }
};

TEST_F(StoreConcurrency, SimultaneousStartsOnAnEmptyFolderSetNothingAsideAndLoseNothing) {
    constexpr int kRounds = 10, kProcesses = 12;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const fs::path dir = root / std::to_string(round);
        EXPECT_EQ(failuresAtOnce(kProcesses,
                                 [&](int i) {
                                     eng::KvStore store(dir);
                                     return store.isPersistent() && store.set(key(i), i);
                                 }),
                  0)
            << "stores that did not acknowledge their value";
        for (const auto& e : fs::directory_iterator(dir))
            EXPECT_EQ(e.path().filename().string().find(".corrupt"), std::string::npos) << e.path().filename();
        eng::KvStore store(dir);
        for (int i = 0; i < kProcesses; ++i) EXPECT_EQ(store.get(key(i)).asNumber(-1), i) << i;
    }
}

// Each writer holds the lock for a long commit (a slow disk, a loaded machine): together
// twice as long as a writer waits for a lock that does not move.
TEST_F(StoreConcurrency, AWriterQueuedBehindLongCommitsWaitsForItsTurn) {
    constexpr int kProcesses = 10;
    constexpr auto kHold = std::chrono::milliseconds(400);
    static_assert(kProcesses * 400 >= 2 * eng::KvStore::kBusyStallMs);
    const fs::path dir = root / "queue";
    EXPECT_EQ(failuresAtOnce(kProcesses,
                             [&](int i) {
                                 eng::KvStore store(dir);
                                 {
                                     const eng::Store::Batch commit(store);
                                     if (!store.set(key(i), i)) return false;
                                     std::this_thread::sleep_for(kHold);
                                 }
                                 return store.persisted(key(i)).asNumber(-1) == i;
                             }),
              0)
        << "writers whose value did not reach the file";
    eng::KvStore store(dir);
    for (int i = 0; i < kProcesses; ++i) EXPECT_EQ(store.get(key(i)).asNumber(-1), i) << i;
}

// A holder that never lets go: the writer behind it gives up, keeping its value for the run.
TEST_F(StoreConcurrency, AWriterBehindAStuckTransactionGivesUpAndKeepsItsValue) {
    eng::KvStore holder(root);
    const eng::Store::Batch stuck(holder);
    ASSERT_TRUE(holder.set("held", 1));
    eng::KvStore writer(root);
    ASSERT_TRUE(writer.isPersistent()) << "opening needs no write lock when the table is there";
    EXPECT_FALSE(writer.set("late", 2));
    EXPECT_EQ(writer.get("late").asNumber(-1), 2);
    EXPECT_TRUE(writer.persisted("late").isNil());
}

}  // namespace
