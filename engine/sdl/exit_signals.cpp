/*
 * Turns an exit signal into a number to poll and a byte in a pipe that wakes a blocked poll(). The
 * handler and underflow() share gSignal and gWake, and the pipe has to exist before the handler
 * that writes to it is installed.
 */
#include "engine/sdl/exit_signals.hpp"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace eng {

namespace {

volatile std::sig_atomic_t gSignal = 0;
int gWake[2] = {-1, -1};  // read end, write end

extern "C" void onExitSignal(int sig) {
    if (gSignal == 0) gSignal = sig;
    // write() may change errno, and the interrupted code may be about to read its own.
    const int saved = errno;
    const char byte = 1;
    // A full pipe already wakes its reader; the result does not matter.
    [[maybe_unused]] const ssize_t n = write(gWake[1], &byte, 1);
    errno = saved;
}

}  // namespace

void catchExitSignals() {
    if (gWake[0] >= 0) return;
    if (pipe2(gWake, O_CLOEXEC | O_NONBLOCK) != 0) {
        gWake[0] = gWake[1] = -1;
        return;  // no way to wake a blocked read: the signals keep their default
    }
    struct sigaction sa = {};
    sa.sa_handler = onExitSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) sigaction(sig, &sa, nullptr);
}

int exitSignal() { return gSignal; }

SignalAwareInput::int_type SignalAwareInput::underflow() {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    for (;;) {
        if (gSignal != 0) return traits_type::eof();
        pollfd fds[2] = {{fd_, POLLIN, 0}, {gWake[0], POLLIN, 0}};
        const int ready = poll(fds, gWake[0] >= 0 ? 2 : 1, -1);
        if (ready < 0) {
            if (errno == EINTR) continue;
            return traits_type::eof();
        }
        if (gSignal != 0) return traits_type::eof();
        // Any event counts, a hang-up too: read() then gives the bytes left, or 0 for the end.
        if (fds[0].revents == 0) continue;
        const ssize_t n = read(fd_, buf_, sizeof buf_);
        // Nothing to read yet on a non-blocking descriptor: back to poll() instead of ending the
        // stream.
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) return traits_type::eof();
        setg(buf_, buf_, buf_ + n);
        return traits_type::to_int_type(*gptr());
    }
}

}  // namespace eng
