#include "libs/devinfo.hpp"

#include <algorithm>
#include <cmath>

namespace zen {

DevInfo& devinfo() {
    static DevInfo d;
    return d;
}

ScreenMetrics& metrics() {
    static ScreenMetrics m;
    return m;
}

void contentSizeFor(int pw, int ph, int& cw, int& ch) {
    const double r = static_cast<double>(ph) / static_cast<double>(pw);
    // The smallest whole number not below the exact value; the small tolerance keeps
    // exact ratios such as 1200 / (4/3) = 900 from rounding up to 901.
    auto ceilWhole = [](double v) { return static_cast<int>(std::ceil(v - 1e-9)); };
    cw = r > 1.5 ? 800 : ceilWhole(1200.0 / r);
    ch = r < 1.5 ? 1200 : ceilWhole(800.0 * r);
}

ScreenMetrics computeMetrics(int cw, int ch, int ow, int oh, const std::string& model) {
    ScreenMetrics m;
    m.contentWidth = cw;
    m.contentHeight = ch;
    const double scale = std::min(static_cast<double>(ow) / cw, static_cast<double>(oh) / ch);
    // Visible area in content units; the letterbox origin is 0 or negative.
    const double visW = ow / scale, visH = oh / scale;
    m.MINX = -(visW - cw) / 2;
    m.MINY = -(visH - ch) / 2;
    m.W = cw - 2 * m.MINX;
    m.H = ch - 2 * m.MINY;
    m.MAXX = m.MINX + m.W;
    m.MAXY = m.MINY + m.H;
    m.CX = cw / 2.0;
    m.CY = ch / 2.0;
    if (model == "Kindle Fire") {
        m.H -= 10;
        m.MAXY -= 10;
        m.CY -= 5;
    }
    return m;
}

}  // namespace zen
