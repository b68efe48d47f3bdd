#include "engine/display/button.hpp"

#include "engine/display/image_size.hpp"

namespace eng {

std::shared_ptr<PushButton> PushButton::create(PushButtonOptions options) {
    auto b = std::make_shared<PushButton>();
    b->id = std::move(options.id);
    b->name = b->id;
    b->onRelease = std::move(options.onRelease);
    const Point size = options.size ? *options.size : imageSizeOrDefault(options.image);
    b->image_ = Image::fromFile(std::move(options.image), size.x, size.y);
    b->insert(b->image_);
    // The listener lives on the button itself, so it must not own it.
    std::weak_ptr<PushButton> self = b;
    b->setTouchListener([self](const TouchEvent& ev) {
        auto button = self.lock();
        return button ? button->onTouch(ev) : false;
    });
    return b;
}

bool PushButton::covers(double cx, double cy) const {
    if (removed() || !effectivelyVisible()) return false;
    const Point lp = image_->contentToLocal(cx, cy);
    const double bx = lp.x + image_->anchorX * image_->width();
    const double by = lp.y + image_->anchorY * image_->height();
    return bx >= 0 && by >= 0 && bx <= image_->width() && by <= image_->height();
}

void PushButton::setPressed(bool on) {
    pressed_ = on;
    image_->alpha = on ? kPressedAlpha : 1.0;
}

void PushButton::letGo() {
    if (touch_ && stage().focus(*touch_) == this) stage().setFocus(nullptr, *touch_);
    touch_.reset();
    setPressed(false);
}

bool PushButton::onTouch(const TouchEvent& ev) {
    using Phase = TouchEvent::Phase;
    if (ev.phase == Phase::Began) {
        // A second finger on a held button is swallowed without effect.
        if (touch_) return true;
        touch_ = ev.id;
        stage().setFocus(this, ev.id);
        setPressed(true);
        return true;
    }
    // Later phases of a touch that did not start here are none of the button's business.
    if (!touch_ || *touch_ != ev.id) return false;
    switch (ev.phase) {
        case Phase::Moved:
            setPressed(covers(ev.x, ev.y));
            return true;
        case Phase::Ended: {
            const bool inside = covers(ev.x, ev.y);
            letGo();
            if (inside && onRelease) {
                ReleaseHandler handler = onRelease;  // the handler may replace itself
                TouchEvent released = ev;
                released.target = this;
                handler(released);
            }
            return true;
        }
        case Phase::Cancelled:
            letGo();
            return true;
        case Phase::Began:
            break;
    }
    return true;
}

}  // namespace eng
