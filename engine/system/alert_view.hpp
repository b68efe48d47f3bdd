// Draws the newest open system alert as a modal panel on top of the display: a dim
// backdrop that takes every touch, the title, the message and a row of buttons. Pressing a
// button answers the alert through the platform with its 1-based index.
#pragma once

#include <functional>

#include "engine/display/display.hpp"

namespace eng {

class AlertView {
public:
    /// `visibleArea` gives the visible content rectangle at drawing time.
    AlertView(std::function<Rect()> visibleArea);
    ~AlertView();
    /// Builds the panel for the current alerts (called whenever they change).
    void refresh();
    const GroupPtr& layer() const { return layer_; }

    /// Splits a message into lines of at most `width` characters at spaces.
    static std::string wrap(const std::string& text, size_t width);

private:
    std::function<Rect()> area_;
    GroupPtr layer_ = Group::create();
};

}  // namespace eng
