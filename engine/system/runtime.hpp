// The frame loop and the application's event sources. One runtime per engine context: it owns
// the clock (virtual for headless runs: it moves by exactly 1000/60 ms per frame and only
// when a frame runs; real for the window), steps timers and tweens, and delivers the
// per-frame, key, pointer, application and resize events. Everything happens on this thread.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/display/display.hpp"

namespace eng {

enum class ClockMode { Virtual, Real };

struct KeyEvent {
    std::string keyName;       // "back", "escape", "backspace", ..., or "text" for typed text
    std::string phase = "up";  // "down" or "up"
    std::string text = {};     // "text": the characters typed (UTF-8)
};

/// A mouse pointer moved without a press (hover), in content coordinates.
struct PointerEvent { double x = 0, y = 0; };

struct SystemEvent {
    // "applicationStart", "applicationSuspend", "applicationResume", "applicationExit"
    std::string type;
};

class Runtime {
public:
    static Runtime& get();
    Runtime();

    static constexpr double kFrameMs = 1000.0 / 60.0;

    void setClockMode(ClockMode mode);
    ClockMode clockMode() const { return mode_; }
    /// Milliseconds of a monotonic clock that the real mode follows (a steady clock
    /// unless set; tests set their own).
    void setRealClock(std::function<double()> clockMs);

    /// Runs one frame: advances the clock, fires due timers, steps tweens, sends the
    /// per-frame event, advances sprites and emitters, then the after-frame hooks.
    void runFrame();
    /// Virtual clock: runs frames until at least `ms` more have passed.
    void advance(double ms);
    uint64_t frameCount() const { return frames_; }
    /// Clock time of the current frame.
    double now() const;
    /// Clock time at this instant: the real clock's reading on the runtime's timeline, or
    /// the current frame's time on the virtual clock.
    double clockNow() const;

    using Id = int;
    /// A per-frame listener. With `active`, it hears every frame that runs but keeps frames
    /// coming only while `active()` says it has work of its own (a listener that follows
    /// what other frames change needs none); without, it always counts as moving.
    Id onEnterFrame(std::function<void(double nowMs)> fn, std::function<bool()> active = {});
    /// Key listeners are asked latest first; one that returns true takes the key.
    Id onKey(std::function<bool(const KeyEvent&)> fn);
    Id onPointer(std::function<void(const PointerEvent&)> fn);
    Id onSystem(std::function<void(const SystemEvent&)> fn);
    Id onResize(std::function<void()> fn);
    /// Runs after everything else in a frame (audio fades, the renderer).
    Id onAfterFrame(std::function<void(double nowMs)> fn);
    /// Sources of future work outside timers and tweens (sounds that end, say): each
    /// gives the clock time by which a frame must run, or nothing.
    Id onWakeQuery(std::function<std::optional<double>()> fn);
    void remove(Id id);

    /// The clock time by which the next frame must run so that nothing is late: now while
    /// a tween, an active frame listener, a playing sprite or a particle effect moves; else the
    /// first timer or wake query due; nothing when only input can change anything.
    std::optional<double> nextWake() const;

    bool dispatchKey(const KeyEvent& ev);
    void dispatchPointer(const PointerEvent& ev);
    void dispatchSystem(const SystemEvent& ev);
    void dispatchResize();
    void dispatchTouch(const TouchEvent& ev) { stage().dispatchTouch(ev); }

    /// Back to frame 0 with no listeners, timers or tweens, and an empty stage: the end of a
    /// run (the application shutting down, its engine context closing).
    void reset();

private:
    template <class F>
    struct Entry {
        Id id;
        F fn;
    };
    /// Whether a frame listener keeps frames coming.
    bool framesWanted() const;
    template <class F>
    static void eraseId(std::vector<Entry<F>>& v, Id id);

    ClockMode mode_ = ClockMode::Virtual;
    uint64_t frames_ = 0;
    double now_ = 0;
    std::function<double()> realClock_;
    double realStart_ = 0;  // real clock reading at clock time 0
    Id nextId_ = 1;
    std::vector<Entry<std::function<void(double)>>> enterFrame_;
    std::vector<Entry<std::function<bool()>>> frameActive_;  // ids of enterFrame_ with a query
    std::vector<Entry<std::function<bool(const KeyEvent&)>>> key_;
    std::vector<Entry<std::function<void(const PointerEvent&)>>> pointer_;
    std::vector<Entry<std::function<std::optional<double>()>>> wake_;
    std::vector<Entry<std::function<void(const SystemEvent&)>>> system_;
    std::vector<Entry<std::function<void()>>> resize_;
    std::vector<Entry<std::function<void(double)>>> afterFrame_;
};

}  // namespace eng
