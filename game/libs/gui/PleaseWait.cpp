/*
 * Builds the wait overlay hidden, then switches it between shown and hidden. Showing makes the
 * view visible, sets `is_show` and starts the auto-close timer; the timer, the close button and
 * outside callers all end in hide(), which undoes these three. The shared instance sits in a slot
 * of the current context, which createPleaseWait must fill before pleaseWait() is called.
 */
#include "libs/gui/PleaseWait.hpp"
#include "engine/system/context.hpp"

#include <cmath>
#include <stdexcept>

#include "libs/devinfo.hpp"
#include "engine/core/value.hpp"

namespace zen {

namespace {

constexpr double kDimAlpha = 0.6;
constexpr double kBoxCornerRadius = 12;
constexpr double kFontSize = 80;
constexpr double kCloseMargin = 50;
constexpr const char* kCloseImage = "img/close.png";

std::shared_ptr<PleaseWait>& slot() { return eng::Context::current().slot<std::shared_ptr<PleaseWait>>(); }

}  // namespace

PleaseWait::PleaseWait(eng::TablePtr options) : Sprite(std::move(options)) {
    const eng::Value d = params_->get("delay");
    if (!d.isNil()) {
        // The isfinite test also turns away NaN, which would slip through the `< 0` comparison.
        if (!d.isNumber() || !std::isfinite(d.asNumber()) || d.asNumber() < 0)
            throw std::invalid_argument("PleaseWait: delay must be a number of ms >= 0, got " + d.debugString());
        delay = d.asNumber();
    }

    const ScreenMetrics& m = metrics();
    dim = eng::RectShape::create(m.W, m.H);
    dimCover = std::make_unique<ScreenCover>(dim);
    dim->setFillColor(0, 0, 0);
    dim->alpha = kDimAlpha;
    // Takes every touch, so nothing beneath can be pressed.
    dim->setTouchListener([](const eng::TouchEvent&) { return true; });
    insert(dim);

    // Both sides come from the width, so the box keeps a 3:1 shape: with W = 800 it is 600 by 200.
    box = eng::RectShape::create(m.W * 0.75, m.W * 0.25, kBoxCornerRadius);
    box->setPosition(m.CX, m.CY);
    box->setFillColor(1, 1, 1);
    insert(box);

    label = eng::Text::create("Please wait...", "system_bold", kFontSize);
    label->setPosition(m.CX, m.CY);
    label->setFillColor(0, 0, 0);  // readable on the white box
    insert(label);

    // The button lives in the view, which goes (and stops taking touches) with this object.
    btn_back = eng::PushButton::create(
        {.id = "btn_back", .image = kCloseImage, .size = std::nullopt, .onRelease = [this](const eng::TouchEvent&) {
             hide();
         }});
    // The position is the button's centre, hence the half image size: with MAXX = 800 and an image
    // 100 wide, x is 800 - 50 - 50 = 700.
    btn_back->setPosition(m.MAXX - kCloseMargin - btn_back->image()->width() / 2,
                          m.MINY + kCloseMargin + btn_back->image()->height() / 2);
    insert(btn_back);

    getView()->isVisible = false;
}

void PleaseWait::show() { show(delay); }

void PleaseWait::show(double timeoutMs) {
    if (is_show) return;
    getView()->isVisible = true;
    is_show = true;
    // The callback can hold a bare `this` because `timers` is a member, and destroying it cancels
    // the timer.
    timers.startTimer(eng::Key(kCloseTimer), timeoutMs, [this](const eng::TimerEvent&) {
        if (is_show) hide();
    });
}

void PleaseWait::hide() {
    // A null view is tolerated; the flag and the timer are cleared all the same.
    if (const auto& v = getView()) v->isVisible = false;
    is_show = false;
    timers.stopTimer(eng::Key(kCloseTimer));
}

std::shared_ptr<PleaseWait> createPleaseWait(const eng::GroupPtr& parentLayer, eng::TablePtr options) {
    if (!parentLayer) throw std::invalid_argument("createPleaseWait needs a parent layer");
    auto overlay = std::make_shared<PleaseWait>(std::move(options));
    overlay->hide();
    parentLayer->insert(overlay->getView());
    // Overwriting the slot drops its hold on an older overlay.
    slot() = overlay;
    return overlay;
}

PleaseWait& pleaseWait() {
    if (!slot()) throw std::logic_error("the please-wait overlay has not been created");
    return *slot();
}

bool hasPleaseWait() {
    auto* s = eng::Context::current().findSlot<std::shared_ptr<PleaseWait>>();
    // A missing slot and an empty one both count as no overlay.
    return s && *s;
}


}  // namespace zen
