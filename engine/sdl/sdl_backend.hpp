// Backends on SDL2's 2D renderer. The window and the headless backends share every
// drawing call; they differ only in how the SDL renderer is made.
#pragma once

#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/render/backend.hpp"

struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Window;
struct SDL_Vertex;
struct SDL_Color;
struct SDL_Rect;

namespace eng {

class SdlRendererBackend : public RenderBackend {
public:
    ~SdlRendererBackend() override;
    SdlRendererBackend(const SdlRendererBackend&) = delete;
    SdlRendererBackend& operator=(const SdlRendererBackend&) = delete;

    TextureId createTexture(const std::uint8_t* rgba, int w, int h) override;
    void destroyTexture(TextureId id) override;
    PixelBuffer decodeImage(const std::string& fullPath) override;
    /// PNG files are decoded a band of rows at a time straight into the texture.
    TextureId loadTexture(const std::string& fullPath, int& width, int& height) override;
    using RenderBackend::drawQuad;
    void drawQuad(TextureId tex, const SrcRect& src, const Vec2 (&corners)[4], DrawColor mod) override;
    void fillRect(float x, float y, float w, float h, DrawColor color) override;
    void fillTriangles(std::span<const Vec2> points, DrawColor color) override;
    void setClip(std::optional<ClipRect> clip) override;
    void clear(DrawColor color) override;
    void present() override;
    /// SDL's software renderer draws into a surface that keeps its pixels.
    bool keepsPicture() const override { return software_; }
    void beginFrame() override;
    void clearArea(const ClipRect& area, DrawColor color) override;
    /// False for a picture the software renderer scales as it copies (no copy at its size
    /// yet): SDL rounds the scaled source of a cut picture anew, and the copy's pixels may
    /// differ from it by a step. A copy answered for is kept as if drawn.
    bool clipsExactly(TextureId tex, const SrcRect& src, const Vec2 (&corners)[4]) override;
    /// In software, an upright picture whose source is opaque, at full alpha, is copied
    /// without blending over the rectangle it is placed on.
    ClipRect overwrites(TextureId tex, const SrcRect& src, const Vec2 (&corners)[4], DrawColor mod) override;
    PixelBuffer readPixels() override;
    /// Reads back a band of rows at a time.
    void readRows(const RowSink& sink) override;
    OutputSize outputSize() const override;

    SDL_Renderer* sdlRenderer() const { return renderer_; }
    int textureCount() const { return static_cast<int>(textures_.size()); }

protected:
    SdlRendererBackend() = default;
    bool software() const { return software_; }
    /// Takes ownership of a renderer made by the subclass.
    void adoptRenderer(SDL_Renderer* renderer);
    /// Destroys every texture and the renderer; subclasses call it before they destroy
    /// what the renderer draws into.
    void releaseRenderer();
    /// Sets the renderer's clip to the one asked for last.
    void applyClip();

private:
    struct Tex {
        SDL_Texture* sdl = nullptr;
        int w = 0, h = 0;
        std::vector<std::uint64_t> opaque;  // one bit per pixel, rows padded to 64
        int wordsPerRow = 0;
        std::unordered_map<std::uint64_t, bool> opaqueRects;  // source rectangles asked so far
    };
    /// Whether every pixel of `r` (inside the texture) is fully opaque; cached per rectangle.
    static bool rectOpaque(Tex& t, int x, int y, int w, int h);
    /// Whether a quad is an upright, unmirrored rectangle.
    static bool upright(const Vec2 (&q)[4]);
    /// Draws an upright, unmirrored textured rectangle as a plain copy; false for any
    /// other quad.
    bool copyAligned(TextureId id, Tex& tex, const SrcRect& src, const Vec2 (&corners)[4], const SDL_Color& mod);

    // Software rendering blends unscaled pictures about three times faster than scaled
    // ones, so a picture drawn again and again at one size (blocks, panels, glyphs) is
    // drawn from a copy made at that size.
    struct ScaledKey {
        TextureId id;
        int sx, sy, sw, sh, w, h;
        bool operator==(const ScaledKey&) const = default;
    };
    struct ScaledKeyHash {
        size_t operator()(const ScaledKey& k) const;
    };
    struct Scaled {
        SDL_Texture* sdl = nullptr;
        std::uint64_t lastFrame = 0;
        bool opaque = false;
        std::uint64_t made = 0;  // the frame it was made in
        bool middleKnown = false;
        int innerX = 0, innerY = 0, innerW = 0, innerH = 0;  // an opaque rectangle inside it
    };
    /// Copies a scaled copy 1:1 onto `d`; at full alpha, its opaque middle without blending
    /// and only the rim around it blended, which gives the same pixels for less work.
    void copyScaled(Scaled& copy, const SDL_Rect& d, const SDL_Color& mod);
    /// Finds the opaque middle of a copy that stayed in use past the frames it was made in
    /// (a size of an animation's moment is not worth reading back).
    void findOpaqueMiddle(Scaled& copy, int w, int h);
    /// The copy for `key`, made on its second use; nullptr while there is none.
    Scaled* scaledCopy(const ScaledKey& key, Tex& tex, bool opaque);
    void dropScaled(TextureId id);  // every copy of one texture (0: all)
    /// A w x h texture whose RGBA rows `rows(y, n, out)` writes n at a time.
    TextureId textureFromRows(int w, int h, const std::function<void(int, int, std::uint8_t*)>& rows);
    SDL_Renderer* renderer_ = nullptr;
    std::unordered_map<TextureId, Tex> textures_;
    TextureId next_ = 1;
    bool software_ = false;
    std::optional<ClipRect> clip_;
    std::uint64_t frame_ = 0;  // counts frames begun
    std::unordered_map<ScaledKey, Scaled, ScaledKeyHash> scaled_;
    std::unordered_map<ScaledKey, std::uint64_t, ScaledKeyHash> seen_;  // frame of a first use
    long long scaledPixels_ = 0;
};

/// A resizable, high-DPI-aware window. Needs SDL's video subsystem (initialised here
/// when it is not yet).
class SdlWindowBackend final : public SdlRendererBackend {
public:
    struct Options {
        std::string title = "Zenbloc";
        int width = 640, height = 960;  // window size in window coordinates
        bool vsync = true;
        bool software = false;  // SDL's own 2D software renderer, without trying the GPU
    };
    explicit SdlWindowBackend(const Options& opts);
    ~SdlWindowBackend() override;

    SDL_Window* window() const { return window_; }
    bool accelerated() const { return accelerated_; }
    /// Shows only the areas given, when drawing in software; the whole output after
    /// showAgain or on the GPU.
    void presentAreas(std::span<const ClipRect> areas) override;
    /// The window was shown or exposed: the next present shows the whole picture.
    void showAgain() { showWhole_ = true; }
    /// Shows the last picture drawn again, whole, without drawing; false when there is
    /// none to show (on the GPU, or before the first frame), and the picture must be drawn.
    bool presentAgain();
    /// Window coordinates (as mouse and touch events give them) to output pixels.
    Vec2 windowToOutput(float x, float y) const;

private:
    SDL_Window* window_ = nullptr;
    bool accelerated_ = false;
    bool ownsVideo_ = false;
    bool showWhole_ = true;
    bool drewPicture_ = false;  // a frame was drawn into the window's surface
};

}  // namespace eng
