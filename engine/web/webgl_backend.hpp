// Drawing into the page's canvas with WebGL 1. Quads, rectangles and triangles of one
// texture are gathered into one vertex batch and drawn together; a change of texture or
// clip, a clear, a read-back or the end of the frame draws what was gathered. Blending is
// the straight-alpha "over" of the SDL backends, so both builds show the same picture.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/render/backend.hpp"

namespace eng {

class WebGlBackend final : public RenderBackend {
public:
    /// Makes a WebGL context on the canvas matched by `selector` ("#canvas"). Throws
    /// RenderError when the browser has no WebGL.
    explicit WebGlBackend(const std::string& selector);
    ~WebGlBackend() override;
    WebGlBackend(const WebGlBackend&) = delete;
    WebGlBackend& operator=(const WebGlBackend&) = delete;

    TextureId createTexture(const std::uint8_t* rgba, int w, int h) override;
    /// A texture of w x h pixels whose pixels `upload` gives to the bound GL texture.
    TextureId createTextureBy(int w, int h, const std::function<void()>& upload);
    void destroyTexture(TextureId id) override;
    using RenderBackend::drawQuad;
    void drawQuad(TextureId tex, const SrcRect& src, const Vec2 (&corners)[4], DrawColor mod) override;
    void fillRect(float x, float y, float w, float h, DrawColor color) override;
    void fillTriangles(std::span<const Vec2> points, DrawColor color) override;
    void setClip(std::optional<ClipRect> clip) override;
    void clear(DrawColor color) override;
    void present() override;
    PixelBuffer readPixels() override;
    OutputSize outputSize() const override;
    /// The page's decoded WebP pictures read back, PNG files through stb_image.
    PixelBuffer decodeImage(const std::string& fullPath) override;
    /// The page's decoded WebP pictures uploaded as they are; PNG files decoded by
    /// stb_image and uploaded from its buffer, with no copy in between.
    TextureId loadTexture(const std::string& fullPath, int& width, int& height) override;

    /// Whether WebGL ran out of memory for the textures made since the last check: throws
    /// RenderError naming their sizes. An upload is not checked as it is made, since the
    /// check waits for the GPU to finish all the work given to it; the page checks at the
    /// start of each frame, when the previous frame's uploads are done.
    void checkUploads();

    /// Frames presented so far (the page's idle check reads it).
    std::uint64_t presentCount() const { return presents_; }

private:
    struct Vertex {
        float x, y, u, v;
        std::uint8_t r, g, b, a;
    };
    struct Size {
        int w = 0, h = 0;
    };
    struct Tex {
        unsigned gl = 0;
        int w = 0, h = 0;
    };
    void use(unsigned glTexture);
    void push(const Vertex& v) { batch_.push_back(v); }
    void flush();
    void applyClip();
    static void pack(DrawColor c, Vertex& v);

    int context_ = 0;
    unsigned program_ = 0, buffer_ = 0, white_ = 0;
    int locPos_ = -1, locUv_ = -1, locColor_ = -1, locSize_ = -1;
    unsigned bound_ = 0;
    std::vector<Vertex> batch_;
    std::unordered_map<TextureId, Tex> textures_;
    std::vector<Size> unchecked_;  // textures made since the last checkUploads
    TextureId next_ = 1;
    std::optional<ClipRect> clip_;
    std::uint64_t presents_ = 0;
};

}  // namespace eng
