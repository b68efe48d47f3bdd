#include "engine/system/frame_loop.hpp"

#include <algorithm>

#include "engine/system/host.hpp"

namespace eng {

bool runShownFrame(FrameClient& client, bool& forceDraw) {
    Runtime::get().runFrame();
    if (forceDraw && !client.frameDrew()) client.redraw();
    const bool drew = forceDraw || client.frameDrew();
    forceDraw = false;
    return drew;
}

FrameLoop::FrameLoop(Runtime& runtime, EventSource& events, std::function<bool()> frame)
    : rt_(runtime), events_(events), frame_(std::move(frame)) {}

bool FrameLoop::step(bool mayBlock) {
    const double now = rt_.clockNow();
    std::optional<double> due;  // runtime time of the next frame; nothing: only input
    if (moving_) {
        due = nextFrameAt_;
    } else if (const auto wake = rt_.nextWake()) {
        due = std::max(*wake, nextFrameAt_);
    }
    if (mayBlock) {
        if (moving_) {
            if (*due > now) events_.sleep(*due - now);
        } else if (!due) {
            events_.waitEvent(std::nullopt);
        } else if (*due > now) {
            events_.waitEvent(*due - now);
        }
    }
    const EventSource::Pumped pumped = events_.pumpEvents();
    if (pumped.quit) return false;
    const double t = rt_.clockNow();
    // Woken with nothing to do (a host that cannot block calls every display frame; a
    // wait may end early): no frame.
    if (!moving_ && pumped.events == 0 && (!due || *due > t)) return true;

    // While frames follow each other the due times step by exactly one frame, so that
    // sleeping late does not add up; after a stall or an idle stretch they start again
    // from now instead of racing to catch up.
    nextFrameAt_ = moving_ && t - nextFrameAt_ < Runtime::kFrameMs ? nextFrameAt_ + Runtime::kFrameMs
                                                                  : t + Runtime::kFrameMs;
    const bool drew = frame_();
    const auto wake = rt_.nextWake();
    moving_ = drew || (wake && *wake <= rt_.now());
    return true;
}

}  // namespace eng
