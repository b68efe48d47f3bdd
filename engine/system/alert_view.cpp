#include "engine/system/alert_view.hpp"

#include <sstream>

#include "engine/display/modal_panel.hpp"
#include "engine/system/platform.hpp"

namespace eng {

AlertView::AlertView(std::function<Rect()> visibleArea) : area_(std::move(visibleArea)) {
    layer_->name = "alerts";
    Platform::get().onAlertsChanged = [this] { refresh(); };
    refresh();
}

AlertView::~AlertView() {
    Platform::get().onAlertsChanged = nullptr;
    layer_->removeSelf();
}

std::string AlertView::wrap(const std::string& text, size_t width) {
    std::istringstream in(text);
    std::string word, line, out;
    while (in >> word) {
        if (!line.empty() && line.size() + 1 + word.size() > width) {
            out += (out.empty() ? "" : "\n") + line;
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
    }
    if (!line.empty()) out += (out.empty() ? "" : "\n") + line;
    return out;
}

void AlertView::refresh() {
    // Rebuild from scratch: alerts are rare and small.
    while (layer_->numChildren() > 0) layer_->child(layer_->numChildren() - 1)->removeSelf();
    const auto& alerts = Platform::get().openAlerts();
    if (alerts.empty()) return;
    const Alert& a = alerts.back();
    PanelStyle style;
    style.dim = {0, 0, 0, 0.55f};
    style.card = {0.98f, 0.95f, 0.88f, 1};
    style.edge = {0.55f, 0.4f, 0.15f, 1};
    style.title = {0.25f, 0.18f, 0.08f, 1};
    style.body = {0.2f, 0.2f, 0.25f, 1};
    style.button = {0.16f, 0.42f, 0.5f, 1};
    // Answering pops the alert, which rebuilds this layer for the next one.
    showModalPanel(layer_, area_(),
                   {"alert", a.title, wrap(a.message, 30), a.buttons,
                    [](int index) { Platform::get().pressAlertButton(index); }, false, style});
}

}  // namespace eng
