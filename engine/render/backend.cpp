/*
 * Builds the backend's convenience and default operations out of its primitive virtual calls.
 * Rotated quads become four corners, polygons become triangle lists, and the whole-picture
 * fallbacks serve a backend without partial output or banded reading.
 */
#include "engine/render/backend.hpp"

#include <cmath>

namespace eng {

void quadCorners(Vec2 centre, Vec2 size, float rotationDeg, Vec2 (&out)[4]) {
    const double r = rotationDeg * M_PI / 180.0;
    const float cs = static_cast<float>(std::cos(r)), sn = static_cast<float>(std::sin(r));
    const float hw = size.x / 2, hh = size.y / 2;
    // With y down, this turns clockwise: at 90 degrees the top-left offset (-hw, -hh) becomes (hh,
    // -hw), the top right.
    const Vec2 local[4] = {{-hw, -hh}, {hw, -hh}, {hw, hh}, {-hw, hh}};
    for (int i = 0; i < 4; ++i)
        out[i] = {centre.x + local[i].x * cs - local[i].y * sn, centre.y + local[i].x * sn + local[i].y * cs};
}

TextureId RenderBackend::loadTexture(const std::string& fullPath, int& width, int& height) {
    const PixelBuffer px = decodeImage(fullPath);
    // Set before the upload, so both are already changed if createTexture throws.
    width = px.width;
    height = px.height;
    return createTexture(px.rgba.data(), px.width, px.height);
}

void RenderBackend::drawQuad(TextureId tex, const SrcRect& src, Vec2 centre, Vec2 size, float rotationDeg,
                             DrawColor mod) {
    Vec2 corners[4];
    quadCorners(centre, size, rotationDeg, corners);
    drawQuad(tex, src, corners, mod);
}

void RenderBackend::fillConvexPolygon(std::span<const Vec2> points, DrawColor color) {
    // Also keeps the unsigned size() - 2 below from wrapping.
    if (points.size() < 3) return;
    std::vector<Vec2> tris;
    // A fan of n points has n - 2 triangles: 5 points give 9 vertices.
    tris.reserve((points.size() - 2) * 3);
    for (size_t i = 1; i + 1 < points.size(); ++i) {
        tris.push_back(points[0]);
        tris.push_back(points[i]);
        tris.push_back(points[i + 1]);
    }
    fillTriangles(tris, color);
}

}  // namespace eng

namespace eng {

void RenderBackend::clearArea(const ClipRect& area, DrawColor color) {
    setClip(area);
    fillRect(static_cast<float>(area.x), static_cast<float>(area.y), static_cast<float>(area.w),
             static_cast<float>(area.h), color);
    // Leaves no clip set, whatever was there before, so callers must set theirs again.
    setClip(std::nullopt);
}

void RenderBackend::presentAreas(std::span<const ClipRect>) { present(); }

void RenderBackend::readRows(const RowSink& sink) {
    const PixelBuffer px = readPixels();
    // An empty picture never reaches the sink.
    if (px.height > 0) sink(px.rgba.data(), px.height);
}

}  // namespace eng
