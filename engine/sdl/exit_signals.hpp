// The desktop's exit signals: SIGTERM, SIGINT and SIGHUP (kill PID, Ctrl+C, a logout) ask
// the application to exit as closing its window does. The handler only records the signal
// and writes one byte to a pipe; the loop that sees it runs the exit event, so the game
// stores what it holds before the process ends. SIGKILL cannot be caught and keeps the
// last stored state.
#pragma once

#include <streambuf>

namespace eng {

/// Installs the handlers (once; later calls do nothing). Called before SDL starts, which
/// then leaves the handlers in place.
void catchExitSignals();

/// The exit signal received (the first one), or 0.
int exitSignal();

/// Standard input as a stream buffer that ends, as at end of input, once an exit signal
/// arrives: a blocked read wakes up for it. Reads the descriptor directly, unbuffered by
/// stdio.
class SignalAwareInput : public std::streambuf {
public:
    explicit SignalAwareInput(int fd = 0) : fd_(fd) {}

protected:
    int_type underflow() override;

private:
    int fd_;
    char buf_[1 << 16];
};

}  // namespace eng
