// Panels of the window simulators of the platform services: a modal card over the visible
// area (a dim backdrop that takes every touch beneath it, a title, a body text and a row of
// buttons), and a plain labelled strip. Every simulator titles its panels with
// "(simulator)", so that nobody takes them for the real service.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/display/display.hpp"

namespace eng {

struct SimPanelSpec {
    std::string name;   // group name, for lookups in tests and the display dump
    std::string title;  // ends with "(simulator)"
    std::string body;   // lines separated by '\n'
    std::vector<std::string> buttons;
    /// Called once with the 1-based index of the released button; the panel is already
    /// gone by then.
    std::function<void(int)> onButton;
    bool fullScreen = false;  // the card fills the visible area (interstitials)
};

/// Builds the panel into `layer`, sized for the visible content rectangle `visible`.
/// Each button is a rectangle named "<name>_button_<index>".
GroupPtr showSimPanel(const GroupPtr& layer, const Rect& visible, SimPanelSpec form);

/// A labelled strip of the given size with its top left corner at (x, y), in `layer`.
GroupPtr showSimStrip(const GroupPtr& layer, const std::string& name, const std::string& label, double x, double y,
                      double w, double h);

/// The button of a panel built by showSimPanel, or null.
DisplayObject* simPanelButton(const GroupPtr& panel, int index);

}  // namespace eng
