// The frame services of the run, kept in its engine context: one clock, the timer service
// and the tween service (display and frame-stepped tweens alike, stepped in start order).
// The frame loop advances the clock and steps them; everything else reads time and
// schedules work through these accessors.
#pragma once

namespace eng {

class TimerService;
class TweenService;

/// Milliseconds since start, as of the current frame (moves only between frames).
double now();
/// Set by the frame loop (and by tests driving the services by hand).
void setNow(double ms);

TimerService& timers();
TweenService& tweens();

/// Steps timers, then tweens, at time `ms`.
void stepFrameServices(double ms);
/// Drops every timer and tween and sets the clock back to 0 (the runtime's reset).
void resetFrameServices();

}  // namespace eng
