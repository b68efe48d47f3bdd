// Backends on SDL2's 2D renderer. The window and the headless backends share every
// drawing call; they differ only in how the SDL renderer is made.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "engine/render/backend.hpp"

struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Window;
struct SDL_Vertex;

namespace eng {

class SdlRendererBackend : public RenderBackend {
public:
    ~SdlRendererBackend() override;
    SdlRendererBackend(const SdlRendererBackend&) = delete;
    SdlRendererBackend& operator=(const SdlRendererBackend&) = delete;

    TextureId createTexture(const std::uint8_t* rgba, int w, int h) override;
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

    SDL_Renderer* sdlRenderer() const { return renderer_; }
    int textureCount() const { return static_cast<int>(textures_.size()); }

protected:
    SdlRendererBackend() = default;
    /// Takes ownership of a renderer made by the subclass.
    void adoptRenderer(SDL_Renderer* renderer);
    /// Destroys every texture and the renderer; subclasses call it before they destroy
    /// what the renderer draws into.
    void releaseRenderer();

private:
    struct Tex {
        SDL_Texture* sdl = nullptr;
        int w = 0, h = 0;
    };
    SDL_Renderer* renderer_ = nullptr;
    std::unordered_map<TextureId, Tex> textures_;
    TextureId next_ = 1;
    std::vector<std::uint8_t> convert_;  // scratch for pixel conversion
};

/// A resizable, high-DPI-aware window. Needs SDL's video subsystem (initialised here
/// when it is not yet).
class SdlWindowBackend final : public SdlRendererBackend {
public:
    struct Options {
        std::string title = "Zenbloc";
        int width = 640, height = 960;  // window size in window coordinates
        bool vsync = true;
    };
    explicit SdlWindowBackend(const Options& opts);
    ~SdlWindowBackend() override;

    SDL_Window* window() const { return window_; }
    bool accelerated() const { return accelerated_; }
    /// Window coordinates (as mouse and touch events give them) to output pixels.
    Vec2 windowToOutput(float x, float y) const;

private:
    SDL_Window* window_ = nullptr;
    bool accelerated_ = false;
    bool ownsVideo_ = false;
};

}  // namespace eng
