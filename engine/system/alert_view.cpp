/*
 * Shows the newest open alert as a panel in a layer of its own and turns key presses into answers.
 * The platform keeps the stack of alerts, while this view holds just the drawn panel and the
 * focused button's index. Control runs in a loop: a press goes to the platform, which pops the
 * alert and calls back into refresh, and that draws the next one.
 */
#include "engine/system/alert_view.hpp"

#include <sstream>

#include "engine/display/modal_panel.hpp"
#include "engine/system/platform.hpp"
#include "engine/system/runtime.hpp"

namespace eng {

AlertView::AlertView(std::function<Rect()> visibleArea) : area_(std::move(visibleArea)) {
    layer_->name = "alerts";
    // Both callbacks capture this, so the destructor detaches them; it reaches them through the
    // current context, which must still exist then.
    Platform::get().onAlertsChanged = [this] { refresh(); };
    keyListener_ = Runtime::get().onKey([this](const KeyEvent& ev) { return ev.phase == "down" && key(ev.keyName); });
    refresh();
}

AlertView::~AlertView() {
    Platform::get().onAlertsChanged = nullptr;
    Runtime::get().remove(keyListener_);
    layer_->removeSelf();
}

// Splits at whitespace, so line breaks in the text count as spaces too. With width 8, "one two
// three" first gives 3+1+3=7, which fits, then 7+1+5=13, so "three" starts a new line. A word
// longer than width is kept whole.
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
    panel_ = nullptr;
    focus_ = 0;  // a new alert starts without the ring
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
    panel_ = showModalPanel(layer_, area_(),
                            {"alert", a.title, wrap(a.message, 30), a.buttons,
                             [](int index) { Platform::get().pressAlertButton(index); }, false, style});
}

bool AlertView::key(const std::string& keyName) {
    Platform& platform = Platform::get();
    if (platform.openAlerts().empty()) return false;
    const auto count = static_cast<int>(platform.openAlerts().back().buttons.size());
    if (keyName == "tab" || keyName == "down" || keyName == "right" || keyName == "shift+tab" || keyName == "up" ||
        keyName == "left") {
        const int step = keyName == "tab" || keyName == "down" || keyName == "right" ? 1 : -1;
        // The helper gets a 0-based index, hence the shift down and back up; with nothing focused
        // it receives -1.
        focus_ = cycleFocus(focus_ - 1, count, step) + 1;
        drawFocus();
    } else if (keyName == "enter" || keyName == "space") {
        platform.pressAlertButton(focus_ > 0 ? focus_ : 1);
    } else if (keyName == "escape" && count > 0) {
        platform.pressAlertButton(count);
    }
    return true;
}

std::string AlertView::focusedButton() const {
    return focus_ > 0 && panel_ ? panel_->name + "_button_" + std::to_string(focus_) : std::string();
}

void AlertView::drawFocus() {
    DisplayObject* button = focus_ > 0 ? modalPanelButton(panel_, focus_) : nullptr;
    // Without a button to ring, focus falls back to 0, so Enter presses the first button again.
    if (!button) {
        focus_ = 0;
        return ring_.hide();
    }
    ring_.showAround(*panel_, button->contentBounds());
}

}  // namespace eng
