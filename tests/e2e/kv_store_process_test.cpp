// The persistent key-value store under faults that need a process of their own: a write
// the file system refuses, and a writer killed mid-write.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <thread>

#include "engine/kv_store_fixtures.hpp"
#include "engine/storage/kv_store.hpp"

namespace fs = std::filesystem;
using eng::KvStore;
using eng::Table;
using eng::Value;
using kv_store_fixtures::exactEqual;
using kv_store_fixtures::KvStoreTest;

// A write the file system refuses (here: the file may not grow, as on a full disk) keeps
// the value for the run and leaves the file as it was. Runs in a child process because
// the size limit holds for the whole process.
TEST_F(KvStoreTest, AFailedWriteKeepsTheValueInMemoryAndTheFileIntact) {
    { KvStore(dir).set("small", 1); }
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        auto fail = [](int step, const char* what) {
            std::fprintf(stderr, "child step %d failed: %s\n", step, what);
            std::_Exit(step);
        };
        KvStore store(dir);
        bool observed = true;
        store.setWriteObserver([&](const std::string&, bool persisted) { observed = persisted; });
        signal(SIGXFSZ, SIG_IGN);
        const auto size = static_cast<rlim_t>(fs::file_size(dbPath()));
        rlimit limit{size, size};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) fail(1, "setrlimit");
        auto big = Table::record({{"blob", std::string(300000, 'b')}});
        if (store.set("big", big)) fail(2, "set reported success");
        if (observed) fail(3, "observer told of a persisted write");
        if (store.get("big").asTable() != big) fail(4, "value not kept in memory");
        if (!store.persisted("big").isNil()) fail(5, "file holds the failed write");
        if (store.persisted("small").asNumber() != 1) fail(6, "file lost the earlier value");
        std::_Exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "child ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    auto store = open();
    EXPECT_TRUE(store->get("big").isNil());
    EXPECT_EQ(store->get("small").asNumber(), 1);
    EXPECT_FALSE(fs::exists(dir / "zenbloc.db.corrupt-1"));
}

// A writer killed at a random moment leaves a store that opens cleanly, in which every key
// holds a complete value from a committed write, and no acknowledged write is lost.
TEST_F(KvStoreTest, AWriterKilledMidWriteLeavesOnlyCommittedValues) {
    constexpr int kKeys = 4;
    auto record = [](int64_t seq) {
        auto items = Table::make();
        for (int64_t i = 0; i < seq % 40 + 1; ++i) items->push(static_cast<double>(seq * 31 + i) / 7.0);
        return Value(Table::record({{"seq", static_cast<double>(seq)},
                                    {"items", items},
                                    {"text", std::string(static_cast<size_t>(seq % 97) * 50, 'a' + seq % 26)}}));
    };
    std::mt19937 gen(7);
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        fs::remove_all(dir);
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(fds[0]);
            KvStore store(dir);
            for (int64_t seq = 1;; ++seq) {
                if (!store.set("k" + std::to_string(seq % kKeys), record(seq))) std::_Exit(3);
                if (write(fds[1], &seq, sizeof seq) != sizeof seq) std::_Exit(4);
            }
        }
        close(fds[1]);
        int64_t acknowledged = 0;
        ASSERT_EQ(read(fds[0], &acknowledged, sizeof acknowledged), static_cast<ssize_t>(sizeof acknowledged));
        std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 40000)(gen)));
        kill(pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself, status " << status;
        int64_t seq = 0;
        while (read(fds[0], &seq, sizeof seq) == static_cast<ssize_t>(sizeof seq)) acknowledged = seq;
        close(fds[0]);

        logs.clear();
        KvStore store(dir);
        EXPECT_TRUE(store.isPersistent());
        for (int k = 0; k < kKeys; ++k) {
            Value v = store.get("k" + std::to_string(k));
            // The last acknowledged write of this key, and the one write that may have
            // committed without being acknowledged.
            int64_t lastAck = acknowledged - ((acknowledged - k) % kKeys + kKeys) % kKeys;
            if (v.isNil()) {
                EXPECT_LE(lastAck, 0) << "key k" << k << " lost";
                continue;
            }
            const int64_t stored = v["seq"].asInt(-1);
            EXPECT_TRUE(stored == lastAck || (stored == acknowledged + 1 && stored % kKeys == k))
                << "key k" << k << " holds " << stored << ", acknowledged up to " << acknowledged;
            EXPECT_TRUE(exactEqual(v, record(stored))) << "key k" << k << " holds a partial value";
        }
        EXPECT_FALSE(fs::exists(dir / "zenbloc.db.corrupt-1"));
        EXPECT_TRUE(logs.empty()) << logs.front();
    }
}
