// The keyboard focus ring: a rounded outline round the focused button, drawn on top of
// the group that holds it. A gold line on a dark one, so it reads on dark screens and
// light panels alike. Screens and the alert panel share it.
#pragma once

#include "engine/display/display.hpp"

namespace eng {

class FocusRing {
public:
    static constexpr double kWidth = 5;

    /// Draws the ring round `box` (content coordinates), inserted last into `parent` so
    /// it lies over everything of it.
    void showAround(Group& parent, const Rect& box);
    void hide();
    bool shown() const { return ring_ && ring_->isVisible; }

private:
    GroupPtr ring_;
};

/// The index `step` places after `current` in a round of `count` (negative steps go
/// back); from no focus (`current` < 0) forwards lands on the first, backwards on the
/// last. -1 when the round is empty.
int cycleFocus(int current, int count, int step);

}  // namespace eng
