// Stores opened at the same moment by several processes on one empty data folder: the
// schema is made once, no process takes the new file for a damaged one, and every value
// each acknowledged is there afterwards.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/value.hpp"
#include "engine/storage/kv_store.hpp"

namespace fs = std::filesystem;

namespace {

TEST(StoreConcurrency, SimultaneousStartsOnAnEmptyFolderSetNothingAsideAndLoseNothing) {
    constexpr int kRounds = 10, kProcesses = 12;
    const fs::path root = fs::temp_directory_path() / ("zen_store_race_" + std::to_string(getpid()));
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const fs::path dir = root / std::to_string(round);
        fs::remove_all(dir);
        int gate[2];
        ASSERT_EQ(pipe(gate), 0);
        std::vector<pid_t> children;
        for (int i = 0; i < kProcesses; ++i) {
            const pid_t pid = fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                close(gate[1]);
                char c;
                [[maybe_unused]] ssize_t n = read(gate[0], &c, 1);  // all go at once: the gate closes
                int status = 1;
                {
                    eng::KvStore store(dir);
                    if (store.isPersistent() && store.set("k" + std::to_string(i), i)) status = 0;
                }
                _exit(status);
            }
            children.push_back(pid);
        }
        close(gate[0]);
        close(gate[1]);
        for (pid_t pid : children) {
            int status = -1;
            waitpid(pid, &status, 0);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a store did not acknowledge its value";
        }
        for (const auto& e : fs::directory_iterator(dir))
            EXPECT_EQ(e.path().filename().string().find(".corrupt"), std::string::npos) << e.path().filename();
        eng::KvStore store(dir);
        for (int i = 0; i < kProcesses; ++i) EXPECT_EQ(store.get("k" + std::to_string(i)).asNumber(-1), i) << i;
    }
    fs::remove_all(root);
}

}  // namespace
