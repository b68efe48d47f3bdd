// The headless line driver: reads JSON request lines and writes exactly one JSON response
// line per request (none for a blank line), on the virtual frame clock. It runs inside an
// already started application (zen::App); bad input of any kind gets an {"ok": false,
// "error": ...} answer and the driver goes on.
#pragma once

#include <cstddef>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "driver/LineReader.hpp"

namespace zen {

class Driver {
public:
    static constexpr size_t kMaxLineBytes = driver::kMaxLineBytes;
    static constexpr int kMaxDepth = 512;

    /// Turns the event log on and attaches the observers that report into it; addresses
    /// the game opens are recorded (and count as opened) while the driver lives.
    Driver();
    ~Driver();
    Driver(const Driver&) = delete;
    Driver& operator=(const Driver&) = delete;

    /// Answers request lines until end of input. End of input ends the process as `quit`
    /// does (onQuit); when onQuit returns, so does run, with the exit code 0. Once
    /// exitRequested holds (looked at after each line and at end of input), run sends the
    /// application its exit event, so that the game stores what it holds, and returns 0
    /// without onQuit.
    int run(std::istream& in, std::ostream& out);

    /// Whether the process was asked to exit (an exit signal); none by default.
    std::function<bool()> exitRequested;

    /// Answers one request line (without its line end); nothing for a blank line.
    std::optional<std::string> handleLine(std::string_view line);
    /// The answer to a line longer than kMaxLineBytes, which is skipped unread.
    static std::string tooLongAnswer();
    /// Set once a `quit` request has been answered.
    bool quitRequested() const { return quitRequested_; }

    /// What `quit` does once its response is written and flushed: by default ends the
    /// process at once (std::_Exit(0)), like a kill. Tests replace it.
    std::function<void()> onQuit;

private:
    struct Observers;

    void attachObservers();
    std::optional<std::string> answer(std::string_view line);

    std::unique_ptr<Observers> observers_;
    bool quitRequested_ = false;
    double touchStartX_ = 0, touchStartY_ = 0;  // where the current touch began
};

}  // namespace zen
