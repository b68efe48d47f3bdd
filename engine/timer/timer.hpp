// The engine's timer service, stepped by the frame loop: a timer fires on the first
// frame at or after its due time, at most once per frame; with a count it repeats, each
// interval measured from its expiry; count 0 repeats until cancelled.
//
// "From its expiry" means from the clock time of the step that fired it (the event's
// `time`), not from the due time: a late frame pushes the following expiries back rather
// than bunching them up.
//
// Due times missed only by the rounding of summed frame times (up to a nanosecond)
// count as reached.
//
// Listeners may schedule and cancel timers, their own included, while the service steps.
// A timer scheduled during a step is never due in that step. Timers due in one step fire
// in order of due time, ties in order of scheduling (a resumed timer counts as scheduled at
// its resume). An exception escaping a listener is raised as an uncaught error; the timer
// and the loop go on.
//
// A paused timer keeps the rest of its current interval and is never due; resumed, it is
// due that rest later, then goes on at its full interval. A timer paused and resumed within
// one step is not due again in that step. An object keeps its timers in a TimerOwner, under
// keys, to pause, resume and cancel them by key or all at once; the owner cancels them when
// it goes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "engine/core/keyed_handles.hpp"

namespace eng {

struct TimerEvent {
    double time = 0;  // clock ms of the expiry
    int count = 0;    // expiries so far, this one included
};

using TimerListener = std::function<void(const TimerEvent&)>;

class Timer {
public:
    double delay() const { return delay_; }
    /// Expiries asked for; 0 means until cancelled.
    int count() const { return count_; }
    int fired() const { return fired_; }
    /// Clock time of the next expiry.
    double due() const { return due_; }
    /// Cancelled or all expiries done.
    bool finished() const { return finished_; }
    bool paused() const { return paused_; }
    /// While paused: ms left of the current interval.
    double remaining() const { return remaining_; }

private:
    friend class TimerService;
    void finish();

    bool paused_ = false;
    double remaining_ = 0;
    int epoch_ = 0;  // changes at every pause and resume
    double delay_ = 0;
    int count_ = 1;
    int fired_ = 0;
    double due_ = 0;
    bool finished_ = false;
    // Shared so that a listener cancelling its own timer does not destroy itself mid-call;
    // released when the timer finishes, which breaks cycles through captured handles.
    std::shared_ptr<const TimerListener> listener_;
};
using TimerHandle = std::shared_ptr<Timer>;

class TimerService {
public:
    TimerService() = default;
    TimerService(const TimerService&) = delete;
    TimerService& operator=(const TimerService&) = delete;

    /// Throws std::invalid_argument for a negative or non-finite delay, a negative count
    /// or an empty listener.
    TimerHandle schedule(double delayMs, TimerListener listener, int count = 1);
    /// Stops the timer for good; an absent or finished timer is ignored.
    void cancel(const TimerHandle& t);
    void cancelAll();
    /// Not finished; paused timers count as pending.
    bool pending(const TimerHandle& t) const;
    /// Pausing a paused, finished or absent timer changes nothing, and so does resuming
    /// one that is not paused.
    void pause(const TimerHandle& t);
    void resume(const TimerHandle& t);

    void step(double nowMs);
    void setNow(double nowMs) { now_ = nowMs; }
    double now() const { return now_; }
    /// Timers not finished, paused ones included.
    size_t activeCount() const;
    /// Due time of the first running timer; nothing when none runs.
    std::optional<double> nextDue() const;

private:
    void compact();

    double now_ = 0;
    bool stepping_ = false;
    std::vector<TimerHandle> timers_;
};

/// A handle an object holds for its timers, each under a key (see KeyedOwner): paused,
/// resumed and cancelled by key or all at once, and cancelled when the handle goes.
class TimerOwner : public KeyedOwner<TimerService, Timer> {
public:
    using KeyedOwner::KeyedOwner;

    /// As TimerService::schedule, the timer stored under the key (by default the next free
    /// number). A timer already under the key is cancelled, once the new one is scheduled:
    /// bad arguments throw before the old one is lost.
    TimerHandle schedule(double delayMs, TimerListener listener, int count = 1,
                         std::optional<Key> key = std::nullopt);
};

}  // namespace eng
