/*
 * Takes an exclusive flock on a file in the folder during construction and keeps the outcome in
 * state_. That starts as Unavailable, so an early return only has to fill problem_. The descriptor
 * stays open as long as the object, because closing it gives up the lock.
 */
#include "engine/sdl/data_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace eng {

DataFolderLock::DataFolderLock(const std::filesystem::path& dir) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) {
        problem_ = "cannot create the folder " + dir.string() + " (" + ec.message() + ")";
        return;
    }
    const std::string file = (dir / kFileName).string();
    // Never through a link, never blocking on a pipe put in its place.
    fd_ = open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
    if (fd_ < 0) {
        problem_ = "cannot open " + file + " (" + std::strerror(errno) + ")";
        return;
    }
    if (flock(fd_, LOCK_EX | LOCK_NB) == 0) {
        state_ = State::Held;
    } else if (errno == EWOULDBLOCK) {
        // Another holder is an expected outcome, not a failure, so problem_ stays empty.
        state_ = State::Taken;
    } else {
        problem_ = "cannot lock " + file + " (" + std::strerror(errno) + ")";
    }
}

DataFolderLock::~DataFolderLock() {
    if (fd_ >= 0) close(fd_);
}

}  // namespace eng
