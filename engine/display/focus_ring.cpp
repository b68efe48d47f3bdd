/*
 * Keeps one pair of outlines, built on first use, and refits it to each newly focused box. Hiding
 * only clears visibility, so the next showing reuses the same shapes.
 */
#include "engine/display/focus_ring.hpp"

#include <utility>

namespace eng {

void FocusRing::showAround(Group& parent, const Rect& box) {
    if (!ring_) {
        ring_ = Group::create();
        ring_->name = "focus_ring";
        for (const auto& [colour, width] :
             {std::pair{Color{0.05f, 0.18f, 0.22f, 0.9f}, kWidth + 4}, std::pair{Color{1.0f, 0.78f, 0.25f, 1.0f}, kWidth}}) {
            auto line = RectShape::create(1, 1, 14);
            line->anchorX = line->anchorY = 0;
            line->fill = {0, 0, 0, 0};
            line->stroke = colour;
            line->strokeWidth = width;
            ring_->insert(line);
        }
    }
    const double pad = kWidth + 3;
    const Point tl = parent.contentToLocal(box.x - pad, box.y - pad);
    const Point br = parent.contentToLocal(box.x + box.w + pad, box.y + box.h + pad);
    for (const auto& line : ring_->children()) line->setSize(br.x - tl.x, br.y - tl.y);
    ring_->setPosition(tl.x, tl.y);
    ring_->isVisible = true;
    // Inserting again on every call lifts the ring over children added since, and moves it when
    // the parent differs.
    parent.insert(ring_);
}

void FocusRing::hide() {
    if (ring_) ring_->isVisible = false;
}

int cycleFocus(int current, int count, int step) {
    if (count <= 0) return -1;
    if (current < 0 || current >= count) return step > 0 ? 0 : count - 1;
    // The second modulo handles negative remainders: from 0, step -1 of 3 gives -1, then 2.
    return ((current + step) % count + count) % count;
}

}  // namespace eng
