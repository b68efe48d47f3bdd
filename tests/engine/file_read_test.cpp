// Reading outside files: a regular file within its limit is read whole; anything else is
// refused at once with the reason, without blocking on a pipe or filling memory from a
// device.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/core/file_read.hpp"
#include "engine/display/particles.hpp"

namespace fs = std::filesystem;

namespace {

// Gives each test a fresh folder with a ten-byte file and a named pipe. The folder is removed
// before it is made, because a pipe left by an earlier process with the same id would make mkfifo
// fail.
class FileReadTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("zen_file_read_" + std::to_string(getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        std::ofstream(dir / "ten.txt") << "0123456789";
        ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0644), 0);
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
};

TEST_F(FileReadTest, OnlyRegularFilesWithinTheLimitAreRead) {
    // The limit is inclusive: ten bytes pass with a limit of 10, and the table below has the same
    // file refused with 9.
    EXPECT_EQ(eng::readRegularFile((dir / "ten.txt").string(), 10), "0123456789");
    EXPECT_EQ(eng::regularFileProblem((dir / "ten.txt").string(), 10), "");
    struct Case {
        std::string path;
        size_t limit;
        const char* problem;
    };
    const Case cases[] = {
        {(dir / "ten.txt").string(), 9, "is larger than 9 bytes"},
        {(dir / "absent").string(), 100, "no such file"},
        {dir.string(), 100, "is a directory"},
        {(dir / "pipe").string(), 100, "is a named pipe"},
        {"/dev/zero", 1u << 30, "is a character device"},
    };
    // Both functions must give the same reason: regularFileProblem returns it, and readRegularFile
    // throws it behind the path and a colon.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_NE(eng::regularFileProblem(c.path, c.limit).find(c.problem), std::string::npos);
        try {
            eng::readRegularFile(c.path, c.limit);
            // Reached only if the read returned. It records the failure without leaving the loop,
            // so the remaining cases still run.
            ADD_FAILURE() << "read";
        } catch (const eng::FileReadError& e) {
            const std::string what = e.what();
            EXPECT_EQ(what.rfind(c.path + ": ", 0), 0u) << what;
            EXPECT_NE(what.find(c.problem), std::string::npos) << what;
        }
    }
}

TEST_F(FileReadTest, AParticleFileThatIsADeviceOrAPipeIsRefused) {
    // Opening a pipe that has no writer blocks a plain reader, and /dev/zero has no end, so a
    // loader that read first and checked later would hang here.
    for (const std::string& path : {std::string("/dev/zero"), (dir / "pipe").string(), dir.string()}) {
        SCOPED_TRACE(path);
        std::string error;
        EXPECT_FALSE(eng::tryLoadParticleDesc(path, &error));
        EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
    }
}

}  // namespace
