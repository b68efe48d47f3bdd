#include "engine/system/alert_view.hpp"

#include <algorithm>
#include <sstream>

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
    const Rect v = area_();
    const double cx = v.x + v.w / 2, cy = v.y + v.h / 2;

    auto dim = RectShape::create(v.w, v.h);
    dim->setPosition(cx, cy);
    dim->setFillColor(0, 0, 0, 0.55f);
    dim->isHitTestable = true;
    dim->setTouchListener([](const TouchEvent&) { return true; });
    layer_->insert(dim);

    const double pw = std::min(v.w * 0.8, 640.0);
    const std::string message = wrap(a.message, 30);
    const double lines = 1 + static_cast<double>(std::count(message.begin(), message.end(), '\n'));
    const double ph = 190 + lines * 40;
    auto panel = RectShape::create(pw, ph, 22);
    panel->setPosition(cx, cy);
    panel->setFillColor(0.98f, 0.95f, 0.88f);
    panel->strokeWidth = 3;
    panel->stroke = {0.55f, 0.4f, 0.15f, 1};
    layer_->insert(panel);

    const double top = cy - ph / 2;
    auto title = Text::create(a.title, "system_bold", 44);
    title->setPosition(cx, top + 44);
    title->setFillColor(0.25f, 0.18f, 0.08f);
    layer_->insert(title);
    auto msg = Text::create(message, "system", 30);
    msg->setPosition(cx, top + 84 + lines * 20);
    msg->setFillColor(0.2f, 0.2f, 0.25f);
    layer_->insert(msg);

    const size_t n = std::max<size_t>(1, a.buttons.size());
    const double bw = std::min(220.0, (pw - 40) / static_cast<double>(n) - 16);
    for (size_t i = 0; i < a.buttons.size(); ++i) {
        const double bx = cx - pw / 2 + 20 + (pw - 40) * (static_cast<double>(i) + 0.5) / static_cast<double>(n);
        const double by = top + ph - 50;
        auto btn = RectShape::create(bw, 64, 16);
        btn->name = "alert_button_" + std::to_string(i + 1);
        btn->setPosition(bx, by);
        btn->setFillColor(0.16f, 0.42f, 0.5f);
        const int index = static_cast<int>(i) + 1;
        btn->setTouchListener([index](const TouchEvent& e) {
            if (e.phase == TouchEvent::Phase::Ended) Platform::get().pressAlertButton(index);
            return true;
        });
        layer_->insert(btn);
        auto label = Text::create(a.buttons[i], "system_bold", 30);
        label->setPosition(bx, by);
        layer_->insert(label);
    }
}

}  // namespace eng
