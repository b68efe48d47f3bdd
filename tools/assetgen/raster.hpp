// Small software rasteriser for the generated art: shapes as signed distance functions in
// content units, rasterised with one-pixel anti-aliasing at a chosen pixel scale (1 for the
// base images, 2 for "@2x"), painted with solid colours or gradients onto a float canvas.
// Everything is plain arithmetic on one thread, so the same input gives the same pixels.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace assetgen {

/// Straight (not premultiplied) colour, components 0..1.
struct Color {
    float r = 0, g = 0, b = 0, a = 1;
};

/// 0xRRGGBB with an alpha.
Color hex(std::uint32_t rgb, float a = 1.f);
Color mix(const Color& a, const Color& b, float t);
Color lighten(const Color& c, float t);
Color darken(const Color& c, float t);
Color withAlpha(Color c, float a);

/// Axis-aligned box in content units.
struct Rect {
    float x = 0, y = 0, w = 0, h = 0;
    float right() const { return x + w; }
    float bottom() const { return y + h; }
};
Rect unite(const Rect& a, const Rect& b);
Rect intersect(const Rect& a, const Rect& b);
Rect inflate(const Rect& r, float d);

struct Pt {
    float x = 0, y = 0;
};

/// Signed distance in content units: negative inside, positive outside.
using Sdf = std::function<float(float x, float y)>;

/// A shape: its distance function and a box that holds everything inside it.
struct Shape {
    Sdf sdf;
    Rect bounds;
};

Shape circle(float cx, float cy, float r);
Shape ellipse(float cx, float cy, float rx, float ry);
Shape roundRect(float x, float y, float w, float h, float radius);
/// A closed polygon (either winding); `round` rounds its corners by shrinking and regrowing.
Shape polygon(const std::vector<Pt>& pts, float round = 0);
/// Regular n-gon of circumradius r; `rot` in degrees, 0 puts a corner straight up.
Shape regular(float cx, float cy, float r, int n, float rot = 0, float round = 0);
/// n-pointed star with outer and inner radii, one point straight up.
Shape star(float cx, float cy, float outer, float inner, int n, float round = 0);
/// Heart fitting a box of `size` x `size` centred on (cx, cy).
Shape heart(float cx, float cy, float size);
/// Line segment with round caps, `width` thick.
Shape segment(float x0, float y0, float x1, float y1, float width);
/// Circular arc (degrees, 0 = right, clockwise since y points down), round caps.
Shape arc(float cx, float cy, float r, float fromDeg, float toDeg, float width);

Shape unite(const Shape& a, const Shape& b);
Shape intersect(const Shape& a, const Shape& b);
Shape subtract(const Shape& a, const Shape& b);
/// Grows (d > 0) or shrinks the shape by d.
Shape grow(const Shape& s, float d);
/// The band of `width` centred on the shape's edge.
Shape outline(const Shape& s, float width);
Shape moved(const Shape& s, float dx, float dy);

/// Coverage 0..1 over a box of pixels (x0, y0 in pixels of the canvas).
struct Mask {
    int x0 = 0, y0 = 0, w = 0, h = 0;
    std::vector<float> a;

    float at(int x, int y) const {
        x -= x0;
        y -= y0;
        if (x < 0 || y < 0 || x >= w || y >= h) return 0.f;
        return a[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)];
    }
    bool empty() const { return w <= 0 || h <= 0; }
};

/// Rasterises `shape` at `scale` pixels per content unit.
Mask rasterize(const Shape& shape, int scale);
/// Gaussian-like blur (three box passes) of `radius` pixels; the box grows to hold it.
Mask blur(const Mask& m, float radius);
Mask offset(const Mask& m, int dx, int dy);
/// Coverage product (clip `a` by `b`).
Mask multiply(const Mask& a, const Mask& b);

struct Stop {
    float t;
    Color c;
};
/// Colour at a point in content units: a solid colour or a linear or radial gradient.
class Paint {
public:
    enum class Kind { Solid, Linear, Radial };

    /// A solid colour is a paint (implicit on purpose: fills take colours directly).
    Paint(Color c) : kind_(Kind::Solid), solid_(c) {}
    Color at(float x, float y) const;
    /// True when the colour depends on y alone (solid, or a vertical gradient).
    bool rowConstant() const { return kind_ == Kind::Solid || (kind_ == Kind::Linear && dx_ == 0); }

    friend Paint linear(float x0, float y0, float x1, float y1, std::vector<Stop> stops);
    friend Paint radial(float cx, float cy, float r, std::vector<Stop> stops);

private:
    Paint() = default;
    Kind kind_ = Kind::Solid;
    Color solid_;
    float x0_ = 0, y0_ = 0, dx_ = 0, dy_ = 0, k_ = 0;  // k: 1 / |d|^2, or 1 / r
    std::vector<Stop> stops_;
};

/// Linear gradient from (x0, y0) (t = 0) to (x1, y1) (t = 1), clamped.
Paint linear(float x0, float y0, float x1, float y1, std::vector<Stop> stops);
/// Radial gradient, t = distance / r from (cx, cy).
Paint radial(float cx, float cy, float r, std::vector<Stop> stops);

/// RGBA image with premultiplied float pixels; sizes in pixels, drawing in content units.
class Canvas {
public:
    /// A transparent canvas of `width` x `height` content units at `scale` pixels per unit.
    Canvas(int width, int height, int scale);

    int scale() const { return scale_; }
    int pixelWidth() const { return w_; }
    int pixelHeight() const { return h_; }
    int contentWidth() const { return w_ / scale_; }
    int contentHeight() const { return h_ / scale_; }

    /// Source-over of `paint` through the coverage of `m`.
    void fill(const Mask& m, const Paint& paint, float opacity = 1.f);
    void fill(const Shape& s, const Paint& paint, float opacity = 1.f);
    /// Additive light (premultiplied add, clamped): glows and sparkles.
    void add(const Mask& m, Color c, float opacity = 1.f);
    /// Adds an ordered dither of +-amplitude to the colour of every pixel, so smooth
    /// gradients do not band when stored with 8 bits.
    void dither(float amplitude);
    /// Source-over of another canvas of the same scale, placed at pixel (dx, dy).
    void draw(const Canvas& src, int dx, int dy, float opacity = 1.f);

    /// Premultiplied pixel (r, g, b, a) at pixel coordinates.
    const float* pixel(int x, int y) const { return &px_[(static_cast<size_t>(y) * w_ + x) * 4]; }
    float* pixel(int x, int y) { return &px_[(static_cast<size_t>(y) * w_ + x) * 4]; }

    /// Straight 8-bit RGBA of the pixel box (sx, sy, sw, sh), rows top to bottom.
    std::vector<std::uint8_t> toRgba8(int sx, int sy, int sw, int sh) const;
    std::vector<std::uint8_t> toRgba8() const { return toRgba8(0, 0, w_, h_); }

private:
    int scale_;
    int w_, h_;
    std::vector<float> px_;
};

/// 8-bit straight RGBA image, as written to PNG files.
struct Image {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgba;

    Image() = default;
    Image(int w, int h) : width(w), height(h), rgba(static_cast<size_t>(w) * h * 4, 0) {}
    /// Copies `src` (sw x sh pixels) to (dx, dy), replacing what was there.
    void put(const std::vector<std::uint8_t>& src, int sw, int sh, int dx, int dy);
};

/// Writes `img` as a PNG file, creating its folder. Prints the reason and returns false
/// on failure.
bool savePng(const Image& img, const std::string& path);
bool savePng(const Canvas& c, const std::string& path);

/// Small deterministic generator for scattered decoration (the same sequence everywhere).
class Lcg {
public:
    explicit Lcg(std::uint32_t seed) : s_(seed) {}
    std::uint32_t next() {
        s_ = s_ * 1664525u + 1013904223u;
        return s_;
    }
    /// Uniform in [lo, hi).
    float uniform(float lo, float hi) {
        return lo + (hi - lo) * static_cast<float>(next() >> 8) / 16777216.f;
    }

private:
    std::uint32_t s_;
};

}  // namespace assetgen
