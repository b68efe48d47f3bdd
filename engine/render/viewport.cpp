/*
 * Fits a content area into an output by one uniform scale and two centring offsets, and converts
 * points between the two spaces. Setting either size recomputes all three values, so the
 * conversions and the visible area agree with the latest sizes. Separate helpers derive a content
 * size from a device's shape and the name of a double-resolution image.
 */
#include "engine/render/viewport.hpp"

#include <algorithm>
#include <stdexcept>

namespace eng {

namespace {
// Smallest whole number not below num / den, for positive values, exactly.
long long ceilDiv(long long num, long long den) { return (num + den - 1) / den; }
}  // namespace

ContentSize adaptiveContentSize(int deviceW, int deviceH, int baseW, int baseH) {
    if (deviceW <= 0 || deviceH <= 0 || baseW <= 0 || baseH <= 0)
        throw std::invalid_argument("content size needs positive device and base sizes");
    // Compare the aspects deviceH/deviceW and baseH/baseW without rounding.
    const long long dev = static_cast<long long>(deviceH) * baseW;
    // Cross products in 64 bits keep the comparison exact. For a 900 x 1600 device and base 800 x
    // 1200, dev is 1280000 and base 1080000, so the height grows to 1280000 / 900 = 1422.2,
    // rounded up to 1423.
    const long long base = static_cast<long long>(baseH) * deviceW;
    ContentSize s{baseW, baseH};
    if (dev < base) s.width = static_cast<int>(ceilDiv(static_cast<long long>(baseH) * deviceW, deviceH));
    if (dev > base) s.height = static_cast<int>(ceilDiv(static_cast<long long>(baseW) * deviceH, deviceW));
    return s;
}

Viewport::Viewport(double contentW, double contentH, ScaleMode mode)
    : contentW_(contentW), contentH_(contentH), mode_(mode) {
    // Written as a negated comparison so that NaN is refused too; the scale divides by both sizes.
    if (!(contentW > 0) || !(contentH > 0)) throw std::invalid_argument("content area must have a positive size");
    setOutputSize(static_cast<int>(contentW), static_cast<int>(contentH));
}

void Viewport::setContentSize(double contentW, double contentH) {
    // Checked before anything is assigned, so a refused size leaves the viewport as it was.
    if (!(contentW > 0) || !(contentH > 0)) throw std::invalid_argument("content area must have a positive size");
    contentW_ = contentW;
    contentH_ = contentH;
    setOutputSize(outW_, outH_);
}

void Viewport::setOutputSize(int w, int h) {
    // At least one pixel a side keeps the scale above zero, since visible() and outputToContent()
    // divide by it.
    outW_ = std::max(w, 1);
    outH_ = std::max(h, 1);
    // Letterbox: the whole content area fits, uniformly scaled, centred.
    scale_ = std::min(outW_ / contentW_, outH_ / contentH_);
    offX_ = (outW_ - contentW_ * scale_) / 2;
    offY_ = (outH_ - contentH_ * scale_) / 2;
}

VisibleArea Viewport::visible() const {
    VisibleArea v;
    // "+ 0.0" turns a negative zero (no bars on that side) into a plain zero.
    v.minX = -offX_ / scale_ + 0.0;
    v.minY = -offY_ / scale_ + 0.0;
    // The bars are equal on both sides. Content 800 x 1200 on output 1000 x 1200 has scale 1 and
    // offX_ 100, so minX is -100, w is 1000 and maxX is 900.
    v.w = contentW_ - 2 * v.minX;
    v.h = contentH_ - 2 * v.minY;
    v.maxX = v.minX + v.w;
    v.maxY = v.minY + v.h;
    v.cx = contentW_ / 2;
    v.cy = contentH_ / 2;
    return v;
}

Vec2d Viewport::outputToContent(double x, double y) const { return {(x - offX_) / scale_, (y - offY_) / scale_}; }

std::string doubleResPath(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    // A dot counts as an extension only inside the file name and not as its first character.
    // Without a slash, slash + 1 wraps to 0, so ".png" also gets the suffix at its end.
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash) || dot == slash + 1)
        return path + "@2x";
    return path.substr(0, dot) + "@2x" + path.substr(dot);
}

}  // namespace eng
