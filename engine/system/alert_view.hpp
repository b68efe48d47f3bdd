// Draws the newest open system alert as a modal panel on top of the display: a dim
// backdrop that takes every touch, the title, the message and a row of buttons. Pressing a
// button answers the alert through the platform with its 1-based index.
//
// While an alert is open it takes the keys no screen took: Tab / Shift+Tab and the arrows
// move a focus ring over its buttons, Enter or Space presses the focused one (the first
// when none is focused), Escape presses the last; every other key is swallowed.
#pragma once

#include <functional>
#include <string>

#include "engine/display/display.hpp"
#include "engine/display/focus_ring.hpp"

namespace eng {

class AlertView {
public:
    /// `visibleArea` gives the visible content rectangle at drawing time.
    AlertView(std::function<Rect()> visibleArea);
    ~AlertView();
    AlertView(const AlertView&) = delete;
    AlertView& operator=(const AlertView&) = delete;
    /// Builds the panel for the current alerts (called whenever they change).
    void refresh();
    const GroupPtr& layer() const { return layer_; }

    /// A key going down; true when an alert is open (it takes every key).
    bool key(const std::string& keyName);
    /// Name of the button holding the focus ring ("alert_button_<n>"); empty when none.
    std::string focusedButton() const;

    /// Splits a message into lines of at most `width` characters at spaces.
    static std::string wrap(const std::string& text, size_t width);

private:
    void drawFocus();

    std::function<Rect()> area_;
    GroupPtr layer_ = Group::create();
    GroupPtr panel_;
    int focus_ = 0;  ///< 1-based index of the focused button; 0: none
    FocusRing ring_;
    int keyListener_ = 0;
};

}  // namespace eng
