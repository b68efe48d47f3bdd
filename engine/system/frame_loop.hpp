// The loop of a platform that owns its thread: frames at 60 per second while something
// moves, paced without drift on the runtime's clock, and no frames at all while nothing
// does. Then it waits for input, up to the time the next timer or other wake source is
// due. A host that cannot block (it calls us once per display frame) steps it without
// waiting; an iteration with nothing due and no input then runs no frame.
#pragma once

#include <functional>
#include <optional>

#include "engine/system/runtime.hpp"

namespace eng {

class FrameClient;

/// One frame of `client` for a platform that shows its pictures: the runtime's frame, then
/// a forced picture when `forceDraw` is set (the window was exposed, the page shown again),
/// which clears it. Whether a picture was drawn.
bool runShownFrame(FrameClient& client, bool& forceDraw);

/// A platform's event queue.
class EventSource {
public:
    virtual ~EventSource() = default;
    /// Blocks until an event is queued or `timeoutMs` passed (nothing: no limit). The
    /// event stays queued.
    virtual void waitEvent(std::optional<double> timeoutMs) = 0;
    /// Sleeps for `ms`, events or not (frame pacing).
    virtual void sleep(double ms) = 0;
    struct Pumped {
        int events = 0;     // events delivered
        bool quit = false;  // the application should end
    };
    /// Delivers every queued event.
    virtual Pumped pumpEvents() = 0;
};

class FrameLoop {
public:
    /// `frame` runs one frame (update, then drawing when the picture changed) and says
    /// whether it drew.
    FrameLoop(Runtime& runtime, EventSource& events, std::function<bool()> frame);

    /// One iteration; false once the application should end.
    bool step(bool mayBlock = true);

    /// Whether the last frame found something moving (the next one is paced, not waited).
    bool moving() const { return moving_; }

private:
    Runtime& rt_;
    EventSource& events_;
    std::function<bool()> frame_;
    bool moving_ = true;  // the first frame runs at once
    double nextFrameAt_ = 0;
};

}  // namespace eng
