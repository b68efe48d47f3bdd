// The drawing surface the renderer talks to. Deliberately small so that another backend
// (a browser canvas, say) can be added next to the SDL ones: textures from RGBA pixels,
// textured quads, solid rectangles and triangle lists, a clip rectangle, clear, present,
// read-back, the output size and decoding image files. All coordinates are output pixels.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace eng {

/// A drawing failure the caller can report (a texture that cannot be made, a file that
/// cannot be written).
class RenderError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// Opaque texture handle; 0 is no texture. Stale handles are ignored by the backend.
using TextureId = std::uint32_t;

struct DrawColor {
    float r = 1, g = 1, b = 1, a = 1;  // each 0..1
};

struct Vec2 {
    float x = 0, y = 0;
};

/// Source rectangle in texture pixels.
struct SrcRect {
    float x = 0, y = 0, w = 0, h = 0;
};

/// Clip rectangle in whole output pixels.
struct ClipRect {
    int x = 0, y = 0, w = 0, h = 0;
};

/// Read-back pixels, rows top to bottom, 4 bytes per pixel in R, G, B, A order.
struct PixelBuffer {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgba;
};

/// Receives `rows` whole rows of RGBA pixels, top to bottom.
using RowSink = std::function<void(const std::uint8_t* rgba, int rows)>;

struct OutputSize {
    int width = 0, height = 0;
};

class RenderBackend {
public:
    virtual ~RenderBackend() = default;

    /// `rgba` holds w*h pixels, 4 bytes each, rows top to bottom. Throws RenderError.
    virtual TextureId createTexture(const std::uint8_t* rgba, int w, int h) = 0;
    virtual void destroyTexture(TextureId id) = 0;
    /// RGBA pixels of an image file, decoded the platform's way. Throws AssetError naming
    /// the path.
    virtual PixelBuffer decodeImage(const std::string& fullPath) = 0;
    /// A texture of an image file, with its size. A backend may decode straight into the
    /// texture so that the whole picture is never held twice; by default it is decoded,
    /// then uploaded. Throws AssetError naming the path, or RenderError.
    virtual TextureId loadTexture(const std::string& fullPath, int& width, int& height);

    /// Draws `src` of the texture onto the quad whose corners are given in the order
    /// top-left, top-right, bottom-right, bottom-left of the source, modulated by `mod`.
    virtual void drawQuad(TextureId tex, const SrcRect& src, const Vec2 (&corners)[4], DrawColor mod) = 0;
    /// The same with a centre, a size and a clockwise rotation in degrees.
    void drawQuad(TextureId tex, const SrcRect& src, Vec2 centre, Vec2 size, float rotationDeg, DrawColor mod);

    virtual void fillRect(float x, float y, float w, float h, DrawColor color) = 0;
    /// Every three points make one triangle.
    virtual void fillTriangles(std::span<const Vec2> points, DrawColor color) = 0;
    /// A convex polygon, as a fan from its first point.
    void fillConvexPolygon(std::span<const Vec2> points, DrawColor color);

    /// Limits drawing to `clip` (nullopt: the whole output).
    virtual void setClip(std::optional<ClipRect> clip) = 0;
    /// Begins a frame and fills the whole output with `color`.
    virtual void clear(DrawColor color) = 0;
    virtual void present() = 0;

    // Partial frames, for a backend whose output keeps its pixels from one frame to the
    // next: only the rectangles that changed are drawn again and shown.

    /// Whether the output still holds the last frame's pixels when the next one begins.
    virtual bool keepsPicture() const { return false; }
    /// Begins a frame that draws over the last one without clearing it.
    virtual void beginFrame() {}
    /// Sets every pixel of `area` to `color`, whatever the clip (by default a filled
    /// rectangle, which is the same for an opaque colour).
    virtual void clearArea(const ClipRect& area, DrawColor color);
    /// Whether `drawQuad` with these arguments in the coming frame gives, drawn under a
    /// clip, inside the clip exactly the pixels it gives unclipped. A quad that does not is
    /// drawn again whole; one whose answer changed from the last frame is drawn again.
    virtual bool clipsExactly(TextureId, const SrcRect&, const Vec2 (&)[4]) { return true; }
    /// The output pixels that `drawQuad` with these arguments in the coming frame sets to
    /// values of its own, whatever they held before (an opaque picture copied without
    /// blending); empty when there are none or the backend cannot tell. Nothing drawn
    /// before it inside that rectangle shows.
    virtual ClipRect overwrites(TextureId, const SrcRect&, const Vec2 (&)[4], DrawColor) { return {}; }
    /// Shows what was drawn, where only `areas` changed since the last present.
    virtual void presentAreas(std::span<const ClipRect> areas);
    /// What has been drawn since the last present.
    virtual PixelBuffer readPixels() = 0;
    /// The same, handed to `sink` a band of rows at a time, top to bottom, so that the
    /// whole picture need not be held at once. By default it is read whole, then handed over.
    virtual void readRows(const RowSink& sink);
    virtual OutputSize outputSize() const = 0;
};

/// Corners of a w x h box centred on `centre`, turned clockwise by `rotationDeg`
/// (screen y points down), in the order drawQuad expects.
void quadCorners(Vec2 centre, Vec2 size, float rotationDeg, Vec2 (&out)[4]);

}  // namespace eng
