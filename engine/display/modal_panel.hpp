// A modal card over the visible area: a dim backdrop that takes every touch beneath it, a
// title, a body text and a row of buttons. The system alerts and the service simulators
// draw their panels with it, each in its own style.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/display/display.hpp"

namespace eng {

struct PanelStyle {
    Color dim{0, 0, 0, 0.6f};
    Color card{0.93f, 0.95f, 0.98f, 1};
    Color edge{0.85f, 0.2f, 0.2f, 1};
    Color title{0.6f, 0.1f, 0.1f, 1};
    Color body{0.15f, 0.15f, 0.2f, 1};
    Color button{0.2f, 0.35f, 0.65f, 1};
};

struct ModalPanelForm {
    std::string name;   // group name; buttons are "<name>_button_<index>"
    std::string title;
    std::string body;   // lines separated by '\n'
    std::vector<std::string> buttons;
    /// Called once with the 1-based index of the released button; the panel is already
    /// gone by then.
    std::function<void(int)> onButton;
    bool fullScreen = false;  // the card fills the visible area
    PanelStyle style;
};

/// Builds the panel into `layer`, sized for the visible content rectangle `visible`.
GroupPtr showModalPanel(const GroupPtr& layer, const Rect& visible, ModalPanelForm form);

/// The button of a panel built by showModalPanel, or null.
DisplayObject* modalPanelButton(const GroupPtr& panel, int index);

}  // namespace eng
