/*
 * Reads whole regular files under a size limit. Both public functions open through one helper,
 * which either hands back a descriptor the caller must close or closes it itself and fills in the
 * problem text. One function returns that text, the other throws it with the path in front.
 */
#include "engine/core/file_read.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace eng {

namespace {

const char* kindOf(mode_t mode) {
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISFIFO(mode)) return "a named pipe";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a regular file";
}

/// An open descriptor of the regular file, or -1 with `problem` set.
int openRegular(const std::string& path, size_t maxBytes, std::string& problem) {
    // O_NONBLOCK matters for a named pipe, where a plain read-only open would wait for a writer
    // before its type could be checked.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        problem = errno == ENOENT ? "no such file" : std::string("cannot open it (") + std::strerror(errno) + ")";
        return -1;
    }
    struct stat st = {};
    // Looks at the open descriptor, not the path, so the file judged is the one later read.
    if (fstat(fd, &st) != 0) {
        problem = std::string("cannot look at it (") + std::strerror(errno) + ")";
    } else if (!S_ISREG(st.st_mode)) {
        problem = std::string("is ") + kindOf(st.st_mode) + ", not a regular file";
    } else if (static_cast<unsigned long long>(st.st_size) > maxBytes) {
        problem = "is larger than " + std::to_string(maxBytes) + " bytes";
    } else {
        return fd;
    }
    close(fd);
    return -1;
}

}  // namespace

std::string regularFileProblem(const std::string& path, size_t maxBytes) {
    std::string problem;
    const int fd = openRegular(path, maxBytes, problem);
    if (fd >= 0) close(fd);
    return problem;
}

std::string readRegularFile(const std::string& path, size_t maxBytes) {
    std::string problem;
    const int fd = openRegular(path, maxBytes, problem);
    if (fd < 0) throw FileReadError(path + ": " + problem);
    std::string out;
    char buf[1 << 16];
    for (;;) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            problem = std::string("cannot read it (") + std::strerror(errno) + ")";
            break;
        }
        if (n == 0) break;
        // Tested before appending, so the result never exceeds the limit; a file of exactly
        // maxBytes passes.
        if (out.size() + static_cast<size_t>(n) > maxBytes) {
            problem = "is larger than " + std::to_string(maxBytes) + " bytes";
            break;
        }
        out.append(buf, static_cast<size_t>(n));
    }
    // Read failures break out of the loop instead of throwing there, so that the descriptor is
    // closed first.
    close(fd);
    if (!problem.empty()) throw FileReadError(path + ": " + problem);
    return out;
}

}  // namespace eng
