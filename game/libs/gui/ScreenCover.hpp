// A rectangle that covers the whole visible area, now and after every resize (a rotation,
// fullscreen): the dim behind an overlay, the wait indicator's dim.
#pragma once

#include <memory>

#include "engine/display/display.hpp"

namespace zen {

class ScreenCover {
public:
    /// Fits `rect` to the visible area now and on each resize while this lives.
    explicit ScreenCover(const std::shared_ptr<eng::RectShape>& rect);
    ~ScreenCover();
    ScreenCover(const ScreenCover&) = delete;
    ScreenCover& operator=(const ScreenCover&) = delete;

    /// Sizes and centres the rectangle on the visible area of the current metrics.
    static void fit(eng::RectShape& rect);

private:
    int listener_ = 0;
};

}  // namespace zen
