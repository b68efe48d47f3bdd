// Software rasteriser of the asset generator: distance-field shapes, masks, paints, canvas.
#include "tools/assetgen/raster.hpp"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

namespace assetgen {

namespace {

constexpr float kPi = 3.14159265358979f;

// Keeps v within 0..1. Coverage, gradient positions and blend factors pass through here before
// they are used as weights.
float clamp01(float v) { return v < 0.f ? 0.f : (v > 1.f ? 1.f : v); }
float length(float x, float y) { return std::sqrt(x * x + y * y); }
float rad(float deg) { return deg * kPi / 180.f; }

// Box around the points, grown from the first one, so pts must hold at least one point.
Rect boundsOf(const std::vector<Pt>& pts) {
    float x0 = pts[0].x, y0 = pts[0].y, x1 = x0, y1 = y0;
    for (const Pt& p : pts) {
        x0 = std::min(x0, p.x);
        y0 = std::min(y0, p.y);
        x1 = std::max(x1, p.x);
        y1 = std::max(y1, p.y);
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

/// Exact distance to a closed polygon, signed by the even-odd rule.
float polygonDistance(const std::vector<Pt>& v, float px, float py) {
    // The search works on squared distances and takes a single root at the end. It starts from the
    // first vertex, so v must not be empty, and j trails i from the last vertex so that the
    // closing edge is covered too.
    const size_t n = v.size();
    float d = (px - v[0].x) * (px - v[0].x) + (py - v[0].y) * (py - v[0].y);
    float sign = 1.f;
    for (size_t i = 0, j = n - 1; i < n; j = i, ++i) {
        const float ex = v[j].x - v[i].x, ey = v[j].y - v[i].y;
        const float wx = px - v[i].x, wy = py - v[i].y;
        // Position of the nearest point along the edge, 0 at v[i] and 1 at v[j]. Clamping makes
        // points beyond an end measure to the corner rather than to the endless line.
        const float t = clamp01((wx * ex + wy * ey) / (ex * ex + ey * ey));
        const float bx = wx - ex * t, by = wy - ey * t;
        // The running minimum has to stay the first argument: two equal neighbouring points give
        // 0/0 above, and std::min then keeps d because a comparison with NaN is false.
        d = std::min(d, bx * bx + by * by);
        // Counts crossings of a ray going right from the point. One end of the edge is tested with
        // >= and the other with <, so a ray passing exactly through a shared corner does not count
        // that corner twice. Each crossing flips the sign, and an odd number means inside.
        const bool c1 = py >= v[i].y, c2 = py < v[j].y, c3 = ex * wy > ey * wx;
        if ((c1 && c2 && c3) || (!c1 && !c2 && !c3)) sign = -sign;
    }
    return sign * std::sqrt(d);
}

/// Moves every edge of the polygon inwards by d (miter join at each corner).
std::vector<Pt> insetPolygon(const std::vector<Pt>& v, float d) {
    const size_t n = v.size();
    float area = 0;
    // Shoelace sum, twice the signed area. Only its sign matters: it tells the winding, so callers
    // may list the points either way round.
    for (size_t i = 0; i < n; ++i) {
        const Pt& a = v[i];
        const Pt& b = v[(i + 1) % n];
        area += a.x * b.y - b.x * a.y;
    }
    const float side = area > 0 ? 1.f : -1.f;  // interior lies left of each edge when > 0
    std::vector<Pt> out(n);
    for (size_t i = 0; i < n; ++i) {
        const Pt& p = v[(i + n - 1) % n];
        const Pt& c = v[i];
        const Pt& q = v[(i + 1) % n];
        // Neighbouring points must differ, because both edges are scaled to unit length here and
        // an edge of length zero has no direction.
        float e1x = c.x - p.x, e1y = c.y - p.y, e2x = q.x - c.x, e2y = q.y - c.y;
        const float l1 = length(e1x, e1y), l2 = length(e2x, e2y);
        e1x /= l1, e1y /= l1, e2x /= l2, e2y /= l2;
        const float n1x = -e1y * side, n1y = e1x * side, n2x = -e2y * side, n2y = e2x * side;
        // The corner moves along the sum of the two inward normals, scaled so that both edges
        // shift by exactly d. At a square corner the dot product is 0, so k = d and the corner
        // moves d along each axis. The floor of 0.05 limits very sharp corners, which would
        // otherwise shoot far away, to about 6.3 d.
        const float k = d / std::max(0.05f, 1.f + n1x * n2x + n1y * n2y);
        out[i] = {c.x + (n1x + n2x) * k, c.y + (n1y + n2y) * k};
    }
    return out;
}

// Blends all four components separately, alpha included, and does not clamp t; mix() clamps it
// first, and sampleStops() derives it from neighbouring stops.
Color lerp(const Color& a, const Color& b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t,
            a.a + (b.a - a.a) * t};
}

}  // namespace

Color hex(std::uint32_t rgb, float a) {
    return {static_cast<float>((rgb >> 16) & 0xff) / 255.f,
            static_cast<float>((rgb >> 8) & 0xff) / 255.f, static_cast<float>(rgb & 0xff) / 255.f,
            a};
}
Color mix(const Color& a, const Color& b, float t) { return lerp(a, b, clamp01(t)); }
// The white target carries the alpha of c, so only the colour moves. A component of 0.2 with t =
// 0.25 becomes 0.4. darken() does the same towards black.
Color lighten(const Color& c, float t) { return mix(c, {1, 1, 1, c.a}, t); }
Color darken(const Color& c, float t) { return mix(c, {0, 0, 0, c.a}, t); }
Color withAlpha(Color c, float a) {
    c.a = a;
    return c;
}

Rect unite(const Rect& a, const Rect& b) {
    const float x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
    return {x0, y0, std::max(a.right(), b.right()) - x0, std::max(a.bottom(), b.bottom()) - y0};
}
// Boxes that do not overlap give a width or height of 0, never a negative one.
Rect intersect(const Rect& a, const Rect& b) {
    const float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    return {x0, y0, std::max(0.f, std::min(a.right(), b.right()) - x0),
            std::max(0.f, std::min(a.bottom(), b.bottom()) - y0)};
}
// Each side moves by d, so the size changes by 2 * d. A negative d can push the size below zero,
// which rasterize() answers with an empty mask once its margin is used up.
Rect inflate(const Rect& r, float d) { return {r.x - d, r.y - d, r.w + 2 * d, r.h + 2 * d}; }

// ---- shapes ----

Shape circle(float cx, float cy, float r) {
    return {[=](float x, float y) { return length(x - cx, y - cy) - r; },
            {cx - r, cy - r, 2 * r, 2 * r}};
}

Shape ellipse(float cx, float cy, float rx, float ry) {
    return {[=](float x, float y) {
                const float px = (x - cx), py = (y - cy);
                // Approximate distance: k0 is 1 on the rim, and k0 / k1 turns the excess over 1
                // into a length. With rx = ry = r it reduces to the exact circle distance.
                // rasterize() allows for the error in its tile margin.
                const float k0 = length(px / rx, py / ry);
                const float k1 = length(px / (rx * rx), py / (ry * ry));
                // At the centre both lengths are 0 and the quotient is undefined, so the distance
                // to the nearest rim point is returned directly.
                if (k1 <= 1e-6f) return -std::min(rx, ry);
                return k0 * (k0 - 1.f) / k1;
            },
            {cx - rx, cy - ry, 2 * rx, 2 * ry}};
}

Shape roundRect(float x, float y, float w, float h, float radius) {
    // The radius is cut to half the shorter side. A 40 x 10 box with radius 20 gets r = 5, hence
    // hx = 15 and hy = 0, which is a pill.
    const float r = std::min({radius, w / 2, h / 2});
    const float cx = x + w / 2, cy = y + h / 2, hx = w / 2 - r, hy = h / 2 - r;
    return {[=](float px, float py) {
                // Symmetry folds the point into one quarter of an inner box that is smaller by r
                // on each side. The length term is the distance outside that box, the min term is
                // the negative depth inside it, and subtracting r grows the result back with round
                // corners.
                const float qx = std::fabs(px - cx) - hx, qy = std::fabs(py - cy) - hy;
                return length(std::max(qx, 0.f), std::max(qy, 0.f)) +
                       std::min(std::max(qx, qy), 0.f) - r;
            },
            {x, y, w, h}};
}

Shape polygon(const std::vector<Pt>& pts, float round) {
    // Shrinking by round and then subtracting round from the distance puts the straight edges back
    // in place and rounds the outer corners, so the bounds come from the original points. round
    // must stay small enough for the inset polygon not to turn inside out.
    std::vector<Pt> v = round > 0 ? insetPolygon(pts, round) : pts;
    return {[v, round](float x, float y) { return polygonDistance(v, x, y) - round; },
            boundsOf(pts)};
}

Shape regular(float cx, float cy, float r, int n, float rot, float round) {
    std::vector<Pt> pts;
    for (int i = 0; i < n; ++i) {
        const float a = rad(rot) + 2 * kPi * static_cast<float>(i) / static_cast<float>(n);
        // Sine for x and minus cosine for y start at the top and run clockwise on screen. With n =
        // 4 and rot = 0 the corners are top, right, bottom, left.
        pts.push_back({cx + r * std::sin(a), cy - r * std::cos(a)});
    }
    return polygon(pts, round);
}

Shape star(float cx, float cy, float outer, float inner, int n, float round) {
    std::vector<Pt> pts;
    // Outer and inner corners alternate, so n = 5 gives 10 points 36 degrees apart, with even ones
    // on the outer radius.
    for (int i = 0; i < 2 * n; ++i) {
        const float a = kPi * static_cast<float>(i) / static_cast<float>(n);
        const float r = (i % 2 == 0) ? outer : inner;
        pts.push_back({cx + r * std::sin(a), cy - r * std::cos(a)});
    }
    return polygon(pts, round);
}

Shape heart(float cx, float cy, float size) {
    std::vector<Pt> raw;
    constexpr int kSteps = 96;
    for (int i = 0; i < kSteps; ++i) {
        const float t = 2 * kPi * static_cast<float>(i) / kSteps;
        const float s = std::sin(t);
        raw.push_back({16 * s * s * s, -(13 * std::cos(t) - 5 * std::cos(2 * t) -
                                         2 * std::cos(3 * t) - std::cos(4 * t))});
    }
    // The raw curve has its own units and is not centred vertically, so it is measured first. One
    // factor serves both axes and keeps the proportions: the raw width of 32 is the longer side,
    // so a size of 64 gives k = 2.
    const Rect b = boundsOf(raw);
    const float k = size / std::max(b.w, b.h);
    for (Pt& p : raw) {
        p.x = cx + (p.x - (b.x + b.w / 2)) * k;
        p.y = cy + (p.y - (b.y + b.h / 2)) * k;
    }
    return polygon(raw);
}

Shape segment(float x0, float y0, float x1, float y1, float width) {
    const float hw = width / 2;
    return {[=](float x, float y) {
                const float px = x - x0, py = y - y0, ex = x1 - x0, ey = y1 - y0;
                const float ee = ex * ex + ey * ey;
                // Equal end points leave no direction to project on; t = 0 then makes the segment
                // a round dot of diameter width.
                const float t = ee > 0 ? clamp01((px * ex + py * ey) / ee) : 0.f;
                return length(px - ex * t, py - ey * t) - hw;
            },
            inflate({std::min(x0, x1), std::min(y0, y1), std::fabs(x1 - x0), std::fabs(y1 - y0)},
                    hw)};
}

Shape arc(float cx, float cy, float r, float fromDeg, float toDeg, float width) {
    const float a0 = rad(fromDeg), a1 = rad(toDeg), hw = width / 2;
    const float ex0 = cx + r * std::cos(a0), ey0 = cy + r * std::sin(a0);
    const float ex1 = cx + r * std::cos(a1), ey1 = cy + r * std::sin(a1);
    return {[=](float x, float y) {
                // atan2 returns -180 to 180 degrees, and whole turns are added until the angle
                // reaches the start. For an arc from 270 to 450, a point at 0 becomes 360 and lies
                // within the sweep. Angles are only ever raised, so fromDeg should be at least
                // -180 and toDeg not below fromDeg.
                float a = std::atan2(y - cy, x - cx);
                while (a < a0) a += 2 * kPi;
                if (a <= a1) return std::fabs(length(x - cx, y - cy) - r) - hw;
                // Outside the sweep the nearest part of the arc is one of its two ends, which is
                // what makes the round caps.
                return std::min(length(x - ex0, y - ey0), length(x - ex1, y - ey1)) - hw;
            },
            inflate({cx - r, cy - r, 2 * r, 2 * r}, hw)};
}

// The lambdas here and below hold copies of the source distance functions, so the result stays
// valid after a and b are gone. The bounds must cover the whole result, because rasterize() looks
// nowhere else.
Shape unite(const Shape& a, const Shape& b) {
    return {[da = a.sdf, db = b.sdf](float x, float y) { return std::min(da(x, y), db(x, y)); },
            unite(a.bounds, b.bounds)};
}
Shape intersect(const Shape& a, const Shape& b) {
    return {[da = a.sdf, db = b.sdf](float x, float y) { return std::max(da(x, y), db(x, y)); },
            intersect(a.bounds, b.bounds)};
}
// Negating the distance of b swaps its inside and outside, and the maximum keeps what is in a and
// not in b. Removing area cannot enlarge the shape, so the bounds of a still hold.
Shape subtract(const Shape& a, const Shape& b) {
    return {[da = a.sdf, db = b.sdf](float x, float y) { return std::max(da(x, y), -db(x, y)); },
            a.bounds};
}
Shape grow(const Shape& s, float d) {
    return {[f = s.sdf, d](float x, float y) { return f(x, y) - d; }, inflate(s.bounds, d)};
}
Shape outline(const Shape& s, float width) {
    const float hw = width / 2;
    return {[f = s.sdf, hw](float x, float y) { return std::fabs(f(x, y)) - hw; },
            inflate(s.bounds, hw)};
}
// The shape moves by (dx, dy) because the lookup point moves the opposite way.
Shape moved(const Shape& s, float dx, float dy) {
    return {[f = s.sdf, dx, dy](float x, float y) { return f(x - dx, y - dy); },
            {s.bounds.x + dx, s.bounds.y + dy, s.bounds.w, s.bounds.h}};
}
// ---- masks ----

Mask rasterize(const Shape& shape, int scale) {
    Mask m;
    const float s = static_cast<float>(scale);
    // The box is rounded outwards to whole pixels, plus 2 more on each side for the soft edge.
    // Bounds starting at 1.25 with scale 2 give floor(2.5) - 2 = 0.
    m.x0 = static_cast<int>(std::floor(shape.bounds.x * s)) - 2;
    m.y0 = static_cast<int>(std::floor(shape.bounds.y * s)) - 2;
    m.w = static_cast<int>(std::ceil(shape.bounds.right() * s)) + 2 - m.x0;
    m.h = static_cast<int>(std::ceil(shape.bounds.bottom() * s)) + 2 - m.y0;
    if (m.w <= 0 || m.h <= 0) return Mask{};
    m.a.assign(static_cast<size_t>(m.w) * m.h, 0.f);
    // Tiles whose centre lies far from the edge are wholly inside or outside: the distance
    // changes at most by the distance moved (with a margin for the approximate distances
    // of ellipses and combined shapes), so only tiles near the edge are sampled per pixel.
    constexpr int kTile = 8;
    // Half the diagonal of a tile is about 5.66 pixels. Times 1.5 as margin, plus half a pixel for
    // the soft edge, this gives about 8.99.
    const float reach = 1.5f * kTile * 0.7072f + 0.5f;
    for (int ty = 0; ty < m.h; ty += kTile)
        for (int tx = 0; tx < m.w; tx += kTile) {
            const int tw = std::min(kTile, m.w - tx), th = std::min(kTile, m.h - ty);
            const float cx = (static_cast<float>(m.x0 + tx) + static_cast<float>(tw) / 2) / s;
            const float cy = (static_cast<float>(m.y0 + ty) + static_cast<float>(th) / 2) / s;
            // Distances are in content units, so they are multiplied by the scale before being
            // compared with reach, which is in pixels.
            const float d = shape.sdf(cx, cy) * s;
            // Skipped tiles keep the 0 that assign() wrote.
            if (d > reach) continue;
            for (int j = ty; j < ty + th; ++j) {
                float* row = &m.a[static_cast<size_t>(j) * m.w];
                if (d < -reach) {
                    std::fill(row + tx, row + tx + tw, 1.f);
                    continue;
                }
                // Pixels are sampled at their centres. Coverage is 0.5 minus the distance in
                // pixels: 0.5 right on the edge, 0.25 a quarter pixel outside, and 1 from half a
                // pixel inside.
                const float y = (static_cast<float>(m.y0 + j) + 0.5f) / s;
                for (int i = tx; i < tx + tw; ++i)
                    row[i] = clamp01(0.5f - shape.sdf((static_cast<float>(m.x0 + i) + 0.5f) / s, y) * s);
            }
        }
    return m;
}

namespace {

/// One box pass of half-width k along rows (horizontal) or columns, in place.
void boxPass(std::vector<float>& a, int w, int h, int k, bool horizontal) {
    const int len = horizontal ? w : h, lines = horizontal ? h : w;
    const size_t step = horizontal ? 1 : static_cast<size_t>(w);
    // Holds the untouched values of the current line, since the results overwrite the array while
    // the window still needs the old ones.
    std::vector<float> line(static_cast<size_t>(len));
    // The divisor stays 2k + 1 at the borders too, so anything beyond the array counts as 0.
    const float norm = 1.f / static_cast<float>(2 * k + 1);
    for (int l = 0; l < lines; ++l) {
        const size_t base = horizontal ? static_cast<size_t>(l) * w : static_cast<size_t>(l);
        for (int i = 0; i < len; ++i) line[i] = a[base + i * step];
        // The sum is updated by adding and subtracting along the whole line; double keeps the
        // rounding error from building up.
        double sum = 0;
        for (int i = -k; i <= k; ++i)
            if (i >= 0 && i < len) sum += line[i];
        for (int i = 0; i < len; ++i) {
            a[base + i * step] = static_cast<float>(sum) * norm;
            // Slides the window by one. With k = 1 and i = 4, entry 3 leaves and entry 6 joins,
            // ready for the window 4 to 6 around i = 5.
            const int out = i - k, in = i + k + 1;
            if (out >= 0) sum -= line[out];
            if (in < len) sum += line[in];
        }
    }
}

}  // namespace

Mask blur(const Mask& m, float radius) {
    if (m.empty()) return m;
    // Each of the three passes spreads coverage by k, so together they reach 3k, about the radius
    // asked for. A radius of 10 gives k = 3 and a pad of 10. k is at least 1, so even radius 0
    // softens the mask a little.
    const int k = std::max(1, static_cast<int>(std::lround(radius / 3.f)));
    const int pad = 3 * k + 1;
    Mask out;
    out.x0 = m.x0 - pad;
    out.y0 = m.y0 - pad;
    out.w = m.w + 2 * pad;
    out.h = m.h + 2 * pad;
    out.a.assign(static_cast<size_t>(out.w) * out.h, 0.f);
    // Rows are copied one at a time because the padded mask has a longer row than the source.
    for (int j = 0; j < m.h; ++j)
        std::copy_n(&m.a[static_cast<size_t>(j) * m.w], m.w,
                    &out.a[static_cast<size_t>(j + pad) * out.w + pad]);
    for (int pass = 0; pass < 3; ++pass) {
        boxPass(out.a, out.w, out.h, k, true);
        boxPass(out.a, out.w, out.h, k, false);
    }
    return out;
}

// Only the position of the box changes. The shift is in pixels, so 2 content units at scale 2 are
// dx = 4.
Mask offset(const Mask& m, int dx, int dy) {
    Mask out = m;
    out.x0 += dx;
    out.y0 += dy;
    return out;
}

namespace {

// Builds a mask over x0..x1 and y0..y1, both ends exclusive, by calling f with canvas pixel
// coordinates. A reversed range gives an empty mask.
template <typename F>
Mask combineOver(int x0, int y0, int x1, int y1, F f) {
    Mask out;
    out.x0 = x0;
    out.y0 = y0;
    out.w = std::max(0, x1 - x0);
    out.h = std::max(0, y1 - y0);
    out.a.assign(static_cast<size_t>(out.w) * out.h, 0.f);
    for (int j = 0; j < out.h; ++j)
        for (int i = 0; i < out.w; ++i)
            out.a[static_cast<size_t>(j) * out.w + i] = f(x0 + i, y0 + j);
    return out;
}

}  // namespace

// Outside the overlap one factor is 0, so only the common box is computed; separate masks give an
// empty result.
Mask multiply(const Mask& a, const Mask& b) {
    return combineOver(std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x0 + a.w, b.x0 + b.w),
                       std::min(a.y0 + a.h, b.y0 + b.h),
                       [&](int x, int y) { return a.at(x, y) * b.at(x, y); });
}

// ---- paints ----

namespace {

// Needs at least one stop, in ascending order of t. Two stops at the same t make a hard edge: with
// a pair at 0.5, t = 0.5 takes the first of them and anything above starts from the second.
Color sampleStops(const std::vector<Stop>& stops, float t) {
    if (t <= stops.front().t) return stops.front().c;
    for (size_t i = 1; i < stops.size(); ++i)
        if (t <= stops[i].t) {
            const float span = stops[i].t - stops[i - 1].t;
            return lerp(stops[i - 1].c, stops[i].c, span > 0 ? (t - stops[i - 1].t) / span : 1.f);
        }
    return stops.back().c;
}

}  // namespace

Paint linear(float x0, float y0, float x1, float y1, std::vector<Stop> stops) {
    Paint p;
    p.kind_ = Paint::Kind::Linear;
    p.x0_ = x0;
    p.y0_ = y0;
    p.dx_ = x1 - x0;
    p.dy_ = y1 - y0;
    // Dividing by the squared length here lets at() find t with one dot product. From (0, 10) to
    // (0, 30), dy is 20 and k 1/400, so y = 15 gives 5 * 20 / 400 = 0.25. Equal end points give k
    // = 0, and so the first stop everywhere.
    const float dd = p.dx_ * p.dx_ + p.dy_ * p.dy_;
    p.k_ = dd > 0 ? 1.f / dd : 0.f;
    p.stops_ = std::move(stops);
    return p;
}

Paint radial(float cx, float cy, float r, std::vector<Stop> stops) {
    Paint p;
    p.kind_ = Paint::Kind::Radial;
    p.x0_ = cx;
    p.y0_ = cy;
    // With no usable radius k is 0, so t is 0 everywhere and the first stop fills the whole plane.
    p.k_ = r > 0 ? 1.f / r : 0.f;
    p.stops_ = std::move(stops);
    return p;
}

// Linear positions are clamped to 0..1 before the lookup. Radial ones are not, so points beyond
// the radius take the last stop unless a stop lies above t = 1.
Color Paint::at(float x, float y) const {
    switch (kind_) {
        case Kind::Solid: return solid_;
        case Kind::Linear: return sampleStops(stops_, clamp01(((x - x0_) * dx_ + (y - y0_) * dy_) * k_));
        case Kind::Radial: return sampleStops(stops_, length(x - x0_, y - y0_) * k_);
    }
    return solid_;
}

// ---- canvas ----

Canvas::Canvas(int width, int height, int scale)
    : scale_(scale), w_(width * scale), h_(height * scale),
      px_(static_cast<size_t>(w_) * h_ * 4, 0.f) {}

// The mask must have been rasterised at the scale of this canvas, since its box is taken as canvas
// pixels; only the paint is asked in content units.
void Canvas::fill(const Mask& m, const Paint& paint, float opacity) {
    const float s = static_cast<float>(scale_);
    const int x0 = std::max(0, m.x0), y0 = std::max(0, m.y0);
    const int x1 = std::min(w_, m.x0 + m.w), y1 = std::min(h_, m.y0 + m.h);
    const bool perRow = paint.rowConstant();
    for (int y = y0; y < y1; ++y) {
        const float cy = (static_cast<float>(y) + 0.5f) / s;
        // A paint that depends on y alone is evaluated once per row, and x = 0 stands for any
        // column.
        const Color rowColor = perRow ? paint.at(0, cy) : Color{};
        // Coverage of this row, indexed from the mask's own left edge.
        const float* cov = m.a.data() + static_cast<size_t>(y - m.y0) * m.w;
        for (int x = x0; x < x1; ++x) {
            const float k = cov[x - m.x0] * opacity;
            // Such faint coverage is well below half an 8-bit step (1/510), so the pixel is left
            // alone and the paint is not evaluated.
            if (k <= 1.f / 2048.f) continue;
            const Color c = perRow ? rowColor : paint.at((static_cast<float>(x) + 0.5f) / s, cy);
            // The paint colour is straight, so it is multiplied by a here to match the
            // premultiplied pixels. Red at a = 0.5 over opaque blue gives (0.5, 0, 0.5, 1).
            const float a = clamp01(c.a * k);
            float* p = pixel(x, y);
            p[0] = c.r * a + p[0] * (1 - a);
            p[1] = c.g * a + p[1] * (1 - a);
            p[2] = c.b * a + p[2] * (1 - a);
            p[3] = a + p[3] * (1 - a);
        }
    }
}

void Canvas::fill(const Shape& s, const Paint& paint, float opacity) {
    fill(rasterize(s, scale_), paint, opacity);
}

void Canvas::add(const Mask& m, Color c, float opacity) {
    const int x0 = std::max(0, m.x0), y0 = std::max(0, m.y0);
    const int x1 = std::min(w_, m.x0 + m.w), y1 = std::min(h_, m.y0 + m.h);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const float a = clamp01(m.a[static_cast<size_t>(y - m.y0) * m.w + (x - m.x0)] * opacity * c.a);
            if (a <= 0) continue;
            float* p = pixel(x, y);
            // Alpha is raised first because the colours are then capped at the new alpha. That
            // keeps every component at or below alpha, as premultiplied pixels require.
            p[3] = std::min(1.f, p[3] + a);
            p[0] = std::min(p[3], p[0] + c.r * a);
            p[1] = std::min(p[3], p[1] + c.g * a);
            p[2] = std::min(p[3], p[2] + c.b * a);
        }
}

void Canvas::draw(const Canvas& src, int dx, int dy, float opacity) {
    // Clipping allows any placement: with dx = -3, column 0 of this canvas reads column 3 of src.
    const int x0 = std::max(0, dx), y0 = std::max(0, dy);
    const int x1 = std::min(w_, dx + src.w_), y1 = std::min(h_, dy + src.h_);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const float* s = src.pixel(x - dx, y - dy);
            const float a = s[3] * opacity;
            if (a <= 0) continue;
            float* p = pixel(x, y);
            // The source is already premultiplied, so it is scaled by opacity only; multiplying by
            // its alpha again would darken soft edges.
            for (int k = 0; k < 3; ++k) p[k] = s[k] * opacity + p[k] * (1 - a);
            p[3] = a + p[3] * (1 - a);
        }
}

void Canvas::dither(float amplitude) {
    // 4 x 4 ordered (Bayer) thresholds: breaks bands like noise but stays compressible.
    static constexpr float kBayer[16] = {0, 8, 2, 10, 12, 4, 14, 6, 3, 11, 1, 9, 15, 7, 13, 5};
    for (int y = 0; y < h_; ++y)
        for (int x = 0; x < w_; ++x) {
            float* p = pixel(x, y);
            // The 16 thresholds become offsets from -0.9375 to +0.9375 times amplitude that add up
            // to 0, so the average colour is kept unless clamping cuts in. Scaling by alpha leaves
            // transparent pixels untouched.
            const float n = ((kBayer[(y & 3) * 4 + (x & 3)] + 0.5f) / 16.f - 0.5f) * 2 * amplitude * p[3];
            for (int k = 0; k < 3; ++k) p[k] = std::clamp(p[k] + n, 0.f, p[3]);
        }
}

std::vector<std::uint8_t> Canvas::toRgba8(int sx, int sy, int sw, int sh) const {
    std::vector<std::uint8_t> out(static_cast<size_t>(sw) * sh * 4, 0);
    // NOLINTNEXTLINE(bugprone-incorrect-roundings): the clamped value is never negative
    auto byte = [](float v) { return static_cast<std::uint8_t>(clamp01(v) * 255.f + 0.5f); };
    for (int y = 0; y < sh; ++y)
        for (int x = 0; x < sw; ++x) {
            // Parts of the box outside the canvas stay transparent black from the initial fill, so
            // the result is always sw x sh pixels.
            const int px = sx + x, py = sy + y;
            if (px < 0 || py < 0 || px >= w_ || py >= h_) continue;
            const float* p = pixel(px, py);
            const std::uint8_t a = byte(p[3]);
            // Also protects the division by alpha below from a zero.
            if (a == 0) continue;
            std::uint8_t* o = &out[(static_cast<size_t>(y) * sw + x) * 4];
            // Undoes the premultiplication: 0.25 at alpha 0.5 is a straight 0.5, stored as 128.
            for (int c = 0; c < 3; ++c) o[c] = byte(p[c] / p[3]);
            o[3] = a;
        }
    return out;
}

// src must hold sw * sh * 4 bytes. Pixels falling outside this image are dropped, and the rest are
// copied with their alpha, without blending.
void Image::put(const std::vector<std::uint8_t>& src, int sw, int sh, int dx, int dy) {
    for (int y = 0; y < sh; ++y) {
        const int ty = dy + y;
        if (ty < 0 || ty >= height) continue;
        for (int x = 0; x < sw; ++x) {
            const int tx = dx + x;
            if (tx < 0 || tx >= width) continue;
            std::copy_n(&src[(static_cast<size_t>(y) * sw + x) * 4], 4,
                        &rgba[(static_cast<size_t>(ty) * width + tx) * 4]);
        }
    }
}

bool savePng(const Image& img, const std::string& path) {
    std::error_code ec;
    // This overload reports through ec instead of throwing, and a folder that already exists is
    // not an error.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    if (ec) {
        std::fprintf(stderr, "assetgen: cannot create the folder of %s: %s\n", path.c_str(),
                     ec.message().c_str());
        return false;
    }
    // The surface borrows the pixels of img without copying them, so img must outlive it. The cast
    // is needed because SDL takes a non-const pointer; saving only reads.
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<std::uint8_t*>(img.rgba.data()), img.width, img.height, 32, img.width * 4,
        SDL_PIXELFORMAT_RGBA32);
    if (!s) {
        std::fprintf(stderr, "assetgen: cannot make a surface for %s: %s\n", path.c_str(),
                     SDL_GetError());
        return false;
    }
    const int rc = IMG_SavePNG(s, path.c_str());
    // Freed before the result is checked so that both outcomes release it. The borrowed pixels
    // stay with img.
    SDL_FreeSurface(s);
    if (rc != 0) {
        std::fprintf(stderr, "assetgen: cannot write %s: %s\n", path.c_str(), IMG_GetError());
        return false;
    }
    return true;
}

// The canvas is converted to straight 8-bit colour first, because its own pixels are premultiplied
// floats.
bool savePng(const Canvas& c, const std::string& path) {
    Image img;
    img.width = c.pixelWidth();
    img.height = c.pixelHeight();
    img.rgba = c.toRgba8();
    return savePng(img, path);
}

}  // namespace assetgen
