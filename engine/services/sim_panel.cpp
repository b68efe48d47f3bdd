/*
 * Builds the simulators' panels: a modal card made by showModalPanel, with the form's strings and
 * handler moved into it, and a strip put together here from a rectangle and a centred text.
 */
#include "engine/services/sim_panel.hpp"

#include <algorithm>

#include "engine/display/modal_panel.hpp"

namespace eng {

GroupPtr showSimPanel(const GroupPtr& layer, const Rect& v, SimPanelSpec form) {
    // The default panel style has the red edge that tells a simulator from the real service.
    ModalPanelForm panel{std::move(form.name), std::move(form.title), std::move(form.body), std::move(form.buttons),
                         std::move(form.onButton), form.fullScreen, PanelStyle{}};
    return showModalPanel(layer, v, std::move(panel));
}

GroupPtr showSimStrip(const GroupPtr& layer, const std::string& name, const std::string& label, double x, double y,
                      double w, double h) {
    auto group = Group::create();
    group->name = name;
    auto strip = RectShape::create(w, h);
    // Shapes are placed by their centre, while x and y name the top left corner: a 320x50 strip at
    // (0, 430) is centred on (160, 455).
    strip->setPosition(x + w / 2, y + h / 2);
    strip->setFillColor(0.2f, 0.2f, 0.25f, 0.9f);
    strip->strokeWidth = 2;
    strip->stroke = {0.85f, 0.2f, 0.2f, 1};
    strip->setTouchListener([](const TouchEvent&) { return true; });
    group->insert(strip);
    auto text = Text::create(label, "system_bold", std::max(16.0, h * 0.35));
    text->setPosition(x + w / 2, y + h / 2);
    text->setFillColor(1, 1, 1);
    group->insert(text);
    layer->insert(group);
    return group;
}

DisplayObject* simPanelButton(const GroupPtr& panel, int index) { return modalPanelButton(panel, index); }

}  // namespace eng
