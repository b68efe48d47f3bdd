/*
 * Turns the visible area that the viewport reports into screen metrics and picks the content size
 * from the device's pixels, while the shared device record and metrics live in slots of the
 * current engine context.
 */
#include "libs/devinfo.hpp"
#include "engine/system/context.hpp"

#include "engine/render/viewport.hpp"

#include <algorithm>
#include <cmath>

namespace zen {

DevInfo& devinfo() { return eng::Context::current().slot<DevInfo>(); }

ScreenMetrics& metrics() { return eng::Context::current().slot<ScreenMetrics>(); }

void contentSizeFor(int pw, int ph, int& cw, int& ch) {
    const eng::ContentSize c = eng::adaptiveContentSize(pw, ph, 800, 1200);
    cw = c.width;
    ch = c.height;
}

ScreenMetrics computeMetrics(int cw, int ch, int ow, int oh, const std::string& model) {
    eng::Viewport vp(cw, ch);
    vp.setOutputSize(ow, oh);
    const eng::VisibleArea v = vp.visible();
    ScreenMetrics m;
    m.contentWidth = cw;
    m.contentHeight = ch;
    m.MINX = v.minX;
    m.MINY = v.minY;
    m.W = v.w;
    m.H = v.h;
    m.MAXX = v.maxX;
    m.MAXY = v.maxY;
    m.CX = v.cx;
    m.CY = v.cy;
    // CY drops by half the cut so it stays midway: edges 0 and 1200 become 0 and 1190, with the
    // centre at 595.
    if (model == "Kindle Fire") {
        m.H -= 10;
        m.MAXY -= 10;
        m.CY -= 5;
    }
    return m;
}

}  // namespace zen
