// Draws the display list through a backend: every object with its transform (position,
// anchor, scale, rotation) composed down the tree and mapped through the viewport,
// alpha multiplied down the tree, tint, visibility, child order and group clips.
// Missing pictures or fonts are logged once each and leave their objects undrawn.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/display/display.hpp"
#include "engine/render/backend.hpp"
#include "engine/render/bmfont.hpp"
#include "engine/render/textures.hpp"
#include "engine/render/viewport.hpp"

namespace eng {

class ParticleSystem;
class ConfettiSystem;

class Renderer {
public:
    /// Installs the text measurer of the display (bitmap-font metrics) until destroyed
    /// or until another renderer is made; create the renderer before the first text is
    /// measured.
    Renderer(RenderBackend& backend, TextureCache& textures, FontLibrary& fonts, Viewport& viewport);
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    /// Colour of the output outside everything drawn (the letterbox bars).
    void setClearColor(DrawColor c) { clear_ = c; }

    /// Clears and draws `root` and everything in it, without presenting. Follows a
    /// change of the backend's output size into the viewport first. On a backend that
    /// keeps its picture, only the areas where what is drawn differs from the last frame
    /// are cleared and drawn again (see lastAreas), with the same pixels as a whole frame.
    void draw(const DisplayObject& root);
    /// draw, then present (only the areas drawn again, where the backend can).
    void renderFrame(const DisplayObject& root);
    /// Whether frames may be drawn in part on a backend that keeps its picture (the
    /// default); off, every frame is drawn whole.
    void setPartialFrames(bool on);
    /// The next frame is drawn whole.
    void invalidate() { havePrevious_ = false; }
    /// The areas of output pixels the last draw cleared and drew again: the whole output
    /// for a whole frame, none when nothing changed.
    const std::vector<ClipRect>& lastAreas() const { return areas_; }
    /// draw, then read back exactly what the output shows.
    PixelBuffer capture(const DisplayObject& root);
    /// draw, then write what the output shows to a PNG file, read back and encoded a band
    /// of rows at a time. Throws RenderError.
    void captureToPng(const DisplayObject& root, const std::string& path);

    /// A fingerprint of the picture draw(root) would make: everything that shows (the
    /// objects drawn, their transforms, alpha, tint, texts, frames, clips), the viewport
    /// and the loaded textures, without drawing. Hidden objects do not count; a moving
    /// particle effect makes every frame a new picture.
    std::uint64_t pictureKey(const DisplayObject& root) const;
    /// Compares the picture with the one of the last call; true (and counted as a drawn
    /// frame) when it differs, or on the first call.
    bool nextPicture(const DisplayObject& root);
    /// Draws and presents `root` when its picture differs from the last one (as
    /// nextPicture decides); true, and counted as a drawn frame, when it did. On a backend
    /// that keeps its picture the frame's drawing calls, gathered once, are its fingerprint,
    /// so the display list is walked once a frame, not twice.
    bool renderNewFrame(const DisplayObject& root);
    /// Frames whose picture was new, since the renderer was made.
    std::uint64_t drawnFrames() const { return drawnFrames_; }

    struct Stats {
        int objects = 0;    // display objects drawn
        int quads = 0;      // textured quads (images, sprites, glyphs, particles)
        int shapes = 0;     // filled rectangles and polygons
        int particles = 0;  // particles and confetti pieces
        int sent = 0;       // drawing calls sent to the backend (a partial frame sends fewer)
    };
    const Stats& lastFrame() const { return stats_; }

    /// Text size for the display's measurer: the bitmap font's layout, or an estimate
    /// when the font is missing.
    Point measureText(const std::string& font, double size, const std::string& text);

    static TextAlign textAlign(Text::Align a);

private:
    struct Ctx {
        Affine t;  // object's drawing box to output pixels
        double alpha;
    };
    struct ClipState {
        bool active = false;
        double x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // output pixels
    };
    struct CachedLayout {
        std::string text, font;
        double size = 0;
        Text::Align align = Text::Align::Center;
        TextLayout layout;
        uint64_t seen = 0;
    };

    /// Begins a frame and walks `root`: drawn straight to the backend, or gathered.
    OutputSize gatherFrame(const DisplayObject& root);
    void endFrame();
    void drawNode(const DisplayObject& obj, const Affine& parent, double parentAlpha);
    void drawGroup(const Group& g, const Ctx& c);
    void drawSheetFrame(const ImageSheet& sheet, int frame, double w, double h, const Ctx& c, const Color& tint);
    void drawImage(const Image& img, const Ctx& c);
    void drawRect(const RectShape& r, const Ctx& c);
    void drawText(const Text& t, const Ctx& c);
    void drawParticles(const ParticleSystem& ps, const Ctx& c, const Color& tint);
    void drawConfetti(const ConfettiSystem& cs, const Ctx& c);
    void applyClip();
    /// Sends a drawing call to the backend, or records it while a frame is gathered.
    void emitQuad(TextureId tex, const SrcRect& src, const Vec2 (&corners)[4], DrawColor mod);
    void emitTriangles(std::span<const Vec2> points, DrawColor color);
    void emitPolygon(std::span<const Vec2> points, DrawColor color);
    void emitClip(std::optional<ClipRect> clip);
    /// Adds a call of the gathered frame: its clip, the pixels it may touch around
    /// `points`, and its key from `h`, the hash of everything else that decides its pixels.
    struct DrawCall;
    void gather(DrawCall& c, std::span<const Vec2> points, std::uint64_t h);
    /// Draws the gathered frame: whole, or the areas where it differs from the last one.
    void drawGathered(OutputSize out);
    void findChangedAreas(OutputSize out);
    void addArea(ClipRect r, OutputSize out);
    void replay(const DrawCall& call, std::optional<ClipRect> clip);
    void keyNode(const DisplayObject& obj, double parentAlpha, std::uint64_t& h) const;

    /// A texture, or nullptr after logging (once) why it is missing.
    const Texture* texture(const std::string& path);
    const FontLibrary::Loaded* font(const std::string& name);
    const TextLayout& layoutFor(const Text& t, const BitmapFont& f);
    void quad(const Texture& tex, const SrcRect& src, const Affine& t, double x, double y, double w, double h,
              DrawColor mod);

    RenderBackend& backend_;
    TextureCache& textures_;
    FontLibrary& fonts_;
    Viewport& viewport_;
    DrawColor clear_{0, 0, 0, 1};
    Stats stats_;
    uint64_t frame_ = 0;
    ClipState clip_;
    std::unordered_set<std::string> failed_;
    std::unordered_map<const DisplayObject*, CachedLayout> layouts_;
    std::vector<Vec2> scratch_;
    std::uint64_t lastKey_ = 0;
    bool havePicture_ = false;
    std::uint64_t drawnFrames_ = 0;
    mutable std::uint64_t nonce_ = 0;  // makes every frame with moving particles new

    // Partial frames: the drawing calls of this frame and of the last one drawn.
    struct Gathered;
    std::unique_ptr<Gathered> now_, last_;
    bool partial_ = true;
    bool gathering_ = false;
    bool havePrevious_ = false;
    OutputSize lastSize_;
    DrawColor lastClear_;
    std::optional<ClipRect> gatherClip_;
    std::uint64_t gatheredKey_ = 0;  // the gathered calls' fingerprint
    std::vector<ClipRect> areas_;
    struct KeySlot {
        std::vector<std::uint32_t> indices;  // calls of the frame before with one key, in order
        size_t next = 0;
        std::uint64_t round = 0;  // the frame comparison that filled it
    };
    std::unordered_map<std::uint64_t, KeySlot> byKey_;
    std::uint64_t keyRound_ = 0;
    std::vector<char> matched_;
    std::vector<Vec2> fan_;
};

}  // namespace eng
