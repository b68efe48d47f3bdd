/*
 * Fits the rectangle once, then registers a resize listener that fits it again until the
 * destructor removes the listener.
 */
#include "libs/gui/ScreenCover.hpp"

#include "engine/system/runtime.hpp"
#include "libs/devinfo.hpp"

namespace zen {

ScreenCover::ScreenCover(const std::shared_ptr<eng::RectShape>& rect) {
    fit(*rect);
    // Held weakly, so the listener does not keep the rectangle alive.
    std::weak_ptr<eng::RectShape> weak = rect;
    listener_ = eng::Runtime::get().onResize([weak] {
        if (auto r = weak.lock()) fit(*r);
    });
}

ScreenCover::~ScreenCover() { eng::Runtime::get().remove(listener_); }

void ScreenCover::fit(eng::RectShape& rect) {
    const ScreenMetrics& m = metrics();
    rect.setSize(m.W, m.H);
    rect.setPosition(m.CX, m.CY);
}

}  // namespace zen
