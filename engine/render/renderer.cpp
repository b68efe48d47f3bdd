#include "engine/render/renderer.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "engine/core/file_paths.hpp"
#include "engine/core/log.hpp"
#include "engine/render/particle_source.hpp"
#include "engine/render/screenshot.hpp"

namespace eng {

// One drawing call of a gathered frame, with the output pixels it may touch.
struct Renderer::DrawCall {
    TextureId tex = 0;
    bool triangles = false;  // points[first, first + count) as a triangle list; else a quad
    bool exact = true;       // draws under a clip exactly what it draws unclipped
    SrcRect src;
    Vec2 corners[4];
    DrawColor color;
    std::optional<ClipRect> clip;
    std::uint32_t first = 0, count = 0;
    ClipRect box;    // empty: touches nothing
    ClipRect cover;  // pixels it sets whatever lay beneath; empty: none
    std::uint64_t key = 0;  // everything above that decides its pixels
};

struct Renderer::Gathered {
    std::vector<DrawCall> calls;
    std::vector<Vec2> points;
};

namespace {

Vec2 toVec(const Point& p) { return {static_cast<float>(p.x), static_cast<float>(p.y)}; }

/// Farthest a corner may lie from the output's origin, in output pixels: far beyond any
/// screen, and small enough for every backend's float arithmetic.
constexpr double kMaxCoordinate = 1e6;

/// The output corners of the box (x, y, w, h) under t; false, and nothing to draw, when
/// one is not finite or lies beyond kMaxCoordinate (a runaway size or position).
bool boxCorners(const Affine& t, double x, double y, double w, double h, Vec2 (&out)[4]) {
    const Point p[4] = {t.apply(x, y), t.apply(x + w, y), t.apply(x + w, y + h), t.apply(x, y + h)};
    for (int i = 0; i < 4; ++i) {
        // Written as a negated <= so that NaN fails too, as every comparison with NaN is false. On
        // failure some corners may already be written, so callers must not use them.
        if (!(std::fabs(p[i].x) <= kMaxCoordinate && std::fabs(p[i].y) <= kMaxCoordinate)) return false;
        out[i] = toVec(p[i]);
    }
    return true;
}

// Only the alpha is scaled by the inherited alpha; the colour channels pass through unmultiplied.
DrawColor modulate(const Color& c, double alpha) {
    return {c.r, c.g, c.b, static_cast<float>(c.a * alpha)};
}

// Outline of a rectangle with rounded corners, clockwise on screen (y down), `segs`
// segments per corner; with segs 0 just the four corners.
void roundedOutline(double x0, double y0, double x1, double y1, double r, int segs, std::vector<Point>& out) {
    out.clear();
    if (segs <= 0) {
        out.insert(out.end(), {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}});
        return;
    }
    const Point centres[4] = {{x0 + r, y0 + r}, {x1 - r, y0 + r}, {x1 - r, y1 - r}, {x0 + r, y1 - r}};
    for (int corner = 0; corner < 4; ++corner) {
        // With y down, growing angles run clockwise, so the arcs join in outline order. Each
        // corner gives segs + 1 points, even at radius 0 where they coincide, so two outlines with
        // equal segs match point for point.
        const double start = M_PI + corner * M_PI / 2;  // left, top, right, bottom
        for (int i = 0; i <= segs; ++i) {
            const double a = start + (M_PI / 2) * i / segs;
            out.push_back({centres[corner].x + r * std::cos(a), centres[corner].y + r * std::sin(a)});
        }
    }
}

// Output pixels per local unit, for choosing how finely to draw curves.
double linearScale(const Affine& t) { return std::sqrt(std::abs(t.a * t.d - t.b * t.c)); }

}  // namespace

namespace {
// The renderers alive, oldest first: the latest one's fonts measure the display's texts.
std::vector<Renderer*>& liveRenderers() {
    static std::vector<Renderer*> live;
    return live;
}

void measureWith(Renderer* r) {
    if (!r) {
        setTextMeasurer(nullptr);
        return;
    }
    setTextMeasurer([r](const std::string& f, double size, const std::string& text) { return r->measureText(f, size, text); });
}
}  // namespace

Renderer::Renderer(RenderBackend& backend, TextureCache& textures, FontLibrary& fonts, Viewport& viewport)
    : backend_(backend), textures_(textures), fonts_(fonts), viewport_(viewport) {
    liveRenderers().push_back(this);
    measureWith(this);
}

Renderer::~Renderer() {
    // The measurer passes back to the latest renderer still alive; one made later keeps its own.
    auto& live = liveRenderers();
    const bool latest = !live.empty() && live.back() == this;
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
    if (latest) measureWith(live.empty() ? nullptr : live.back());
}

TextAlign Renderer::textAlign(Text::Align a) {
    switch (a) {
        case Text::Align::Left: return TextAlign::Left;
        case Text::Align::Right: return TextAlign::Right;
        case Text::Align::Center: break;
    }
    return TextAlign::Center;
}

// Uses the metrics alone, so measuring creates no page textures.
Point Renderer::measureText(const std::string& fontName, double size, const std::string& text) {
    try {
        const TextLayout l = layoutText(fonts_.metrics(fontName), text, size);
        return {l.width, l.height};
    } catch (const AssetError& e) {
        // The key is the one font() uses. A font that fails to measure is therefore logged once,
        // and font() then skips it without trying to load it.
        if (failed_.insert("font:" + fontName).second) log::error(e.what());
        // Estimates the size from the number of characters, leaving out UTF-8 continuation bytes:
        // four characters at size 20 measure 44 by 20.
        size_t glyphs = 0;
        for (unsigned char ch : text)
            if ((ch & 0xC0) != 0x80) ++glyphs;
        return {0.55 * size * static_cast<double>(glyphs), size};
    }
}

// ---------------------------------------------------------------- assets

const Texture* Renderer::texture(const std::string& path) {
    // A path that failed once is not tried again, which spares a file access and a log line on
    // each frame.
    if (failed_.count(path)) return nullptr;
    try {
        return textures_.get(path).get();
    } catch (const AssetError& e) {
        failed_.insert(path);
        log::error(e.what());
        return nullptr;
    }
}

const FontLibrary::Loaded* Renderer::font(const std::string& name) {
    // The prefix keeps font names apart from picture paths in the shared set of failures.
    const std::string key = "font:" + name;
    if (failed_.count(key)) return nullptr;
    try {
        return &fonts_.get(name);
    } catch (const AssetError& e) {
        failed_.insert(key);
        log::error(e.what());
        return nullptr;
    }
}

const TextLayout& Renderer::layoutFor(const Text& t, const BitmapFont& f) {
    CachedLayout& c = layouts_[&t];
    // A new entry has seen == 0, which no drawn frame has because draw() counts up first. Entries
    // are keyed by address, so comparing the contents also catches a different text that now lives
    // at the same address.
    if (c.seen == 0 || c.text != t.text() || c.font != t.font() || c.size != t.fontSize() || c.align != t.align) {
        c.text = t.text();
        c.font = t.font();
        c.size = t.fontSize();
        c.align = t.align;
        c.layout = layoutText(f, t.text(), t.fontSize(), textAlign(t.align));
    }
    c.seen = frame_;
    return c.layout;
}

// ---------------------------------------------------------------- frame

void Renderer::draw(const DisplayObject& root) {
    const OutputSize out = gatherFrame(root);
    if (gathering_) drawGathered(out);
    endFrame();
}

OutputSize Renderer::gatherFrame(const DisplayObject& root) {
    ++frame_;
    stats_ = {};
    const OutputSize out = backend_.outputSize();
    if (out.width != viewport_.outputWidth() || out.height != viewport_.outputHeight())
        viewport_.setOutputSize(out.width, out.height);
    clip_ = {};
    gathering_ = partial_ && backend_.keepsPicture();
    if (gathering_) {
        if (!now_) now_ = std::make_unique<Gathered>();
        now_->calls.clear();
        now_->points.clear();
        gatherClip_.reset();
        gatheredKey_ = 14695981039346656037ull;
    } else {
        havePrevious_ = false;
        areas_.assign(1, ClipRect{0, 0, out.width, out.height});
        backend_.setClip(std::nullopt);
        backend_.clear(clear_);
    }

    const double s = viewport_.scale();
    Affine base = Affine::translate(viewport_.offsetX(), viewport_.offsetY()) * Affine::scale(s, s);
    double alpha = 1;
    bool shown = true;
    for (const Group* p = root.parent(); p && shown; p = p->parent()) {
        shown = p->isVisible;
        alpha *= p->alpha;
    }
    if (shown) {
        if (root.parent()) base = base * root.parent()->contentTransform();
        drawNode(root, base, alpha);
    }
    return out;
}

void Renderer::endFrame() {
    gathering_ = false;
    backend_.setClip(std::nullopt);
    // Forget the layouts of texts that were not drawn this frame.
    for (auto it = layouts_.begin(); it != layouts_.end();)
        it = it->second.seen == frame_ ? std::next(it) : layouts_.erase(it);
}

void Renderer::renderFrame(const DisplayObject& root) {
    draw(root);
    backend_.presentAreas(areas_);
}

void Renderer::setPartialFrames(bool on) {
    partial_ = on;
    if (!on) {
        havePrevious_ = false;
        now_.reset();
        last_.reset();
    }
}

PixelBuffer Renderer::capture(const DisplayObject& root) {
    draw(root);
    // Nothing is presented first, because the read-back covers only what was drawn since the last
    // present.
    return backend_.readPixels();
}

void Renderer::captureToPng(const DisplayObject& root, const std::string& path) {
    draw(root);
    const OutputSize out = backend_.outputSize();
    // Pulls the rows from the backend in bands, so a backend that supports it need not hold the
    // whole picture. The read must directly follow draw(), before any present.
    writePng(out.width, out.height, [this](const RowSink& sink) { backend_.readRows(sink); }, path);
}

// ---------------------------------------------------------------- picture fingerprint

namespace {

// Mixes the bytes of each value in, eight at a time: a multiply and a shift per word keep
// the fingerprint of a whole display list cheap enough for every frame.
void mixWord(std::uint64_t& h, std::uint64_t w) {
    h = (h ^ w) * 0x9E3779B97F4A7C15ull;
    h ^= h >> 29;
}
void mixBytes(std::uint64_t& h, const void* data, size_t n) {
    // Whole words are read with copies of a fixed size, which compile to plain loads.
    const auto* p = static_cast<const unsigned char*>(data);
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t w = 0;
        std::memcpy(&w, p + i, 8);
        mixWord(h, w);
    }
    if (i < n) {
        std::uint64_t w = 0;
        std::memcpy(&w, p + i, n - i);
        mixWord(h, w);
    }
}
template <class T>
void mix(std::uint64_t& h, const T& v) {
    static_assert(std::is_trivially_copyable_v<T>);
    // NOLINTNEXTLINE(bugprone-sizeof-expression): a pointer is mixed in by its address, the object's identity
    mixBytes(h, &v, sizeof(T));
}
void mix(std::uint64_t& h, const std::string& s) {
    mix(h, s.size());
    mixBytes(h, s.data(), s.size());
}
void mix(std::uint64_t& h, const Color& c) {
    mix(h, c.r);
    mix(h, c.g);
    mix(h, c.b);
    mix(h, c.a);
}

}  // namespace

// Covers everything outside the tree that shapes the picture, then the tree itself. Anything new
// that draw() starts to depend on has to be mixed in here, or its changes will not lead to a new
// frame.
std::uint64_t Renderer::pictureKey(const DisplayObject& root) const {
    std::uint64_t h = 14695981039346656037ull;
    mix(h, viewport_.outputWidth());
    mix(h, viewport_.outputHeight());
    mix(h, viewport_.scale());
    mix(h, viewport_.offsetX());
    mix(h, viewport_.offsetY());
    mix(h, clear_.r);
    mix(h, clear_.g);
    mix(h, clear_.b);
    mix(h, clear_.a);
    mix(h, textures_.generation());
    double alpha = 1;
    for (const Group* p = root.parent(); p; p = p->parent()) {
        // Below a hidden ancestor only the clear colour shows, so nothing in the tree may
        // influence the key.
        if (!p->isVisible) return h;
        alpha *= p->alpha;
    }
    if (root.parent()) {
        const Affine t = root.parent()->contentTransform();
        for (double v : {t.a, t.b, t.c, t.d, t.tx, t.ty}) mix(h, v);
    }
    keyNode(root, alpha, h);
    return h;
}

void Renderer::keyNode(const DisplayObject& obj, double parentAlpha, std::uint64_t& h) const {
    // The same objects as drawNode visits, each with what its drawing reads.
    if (!obj.isVisible || obj.removed()) return;
    const double alpha = parentAlpha * obj.alpha;
    if (alpha <= 0) return;
    const Affine t = obj.localTransform();
    // The address stands for the object's identity, so swapping one object for another with equal
    // values still changes the key.
    mix(h, &obj);
    mix(h, obj.kind());
    // Local transforms are enough, since those of the ancestors are already in the hash; the alpha
    // is the accumulated one.
    for (double v : {t.a, t.b, t.c, t.d, t.tx, t.ty, alpha}) mix(h, v);
    // A group's size is that of all its children, hidden ones included; it draws nothing
    // of its own.
    if (obj.kind() != DisplayObject::Kind::Group) {
        mix(h, obj.width());
        mix(h, obj.height());
    }
    mix(h, obj.fill);
    switch (obj.kind()) {
        case DisplayObject::Kind::Group: {
            const auto& g = static_cast<const Group&>(obj);
            // Mixing in whether there is a clip tells a group without one from a group whose clip
            // numbers happen to match what follows.
            mix(h, g.clip().has_value());
            if (const auto& r = g.clip()) {
                for (double v : {r->x, r->y, r->w, r->h}) mix(h, v);
            }
            mix(h, g.numChildren());
            for (const auto& child : g.children()) keyNode(*child, alpha, h);
            break;
        }
        case DisplayObject::Kind::Image: {
            const auto& img = static_cast<const Image&>(obj);
            mix(h, img.path());
            // The sheet counts by its address only, so a change inside the same sheet does not
            // show in the key.
            mix(h, img.sheet().get());
            mix(h, img.frameIndex());
            break;
        }
        case DisplayObject::Kind::Rect: {
            const auto& r = static_cast<const RectShape&>(obj);
            mix(h, r.cornerRadius);
            mix(h, r.strokeWidth);
            mix(h, r.stroke);
            break;
        }
        case DisplayObject::Kind::Text: {
            const auto& tx = static_cast<const Text&>(obj);
            mix(h, tx.text());
            mix(h, tx.font());
            mix(h, tx.fontSize());
            mix(h, tx.align);
            break;
        }
        case DisplayObject::Kind::Sprite: {
            const auto& sp = static_cast<const SpriteObject&>(obj);
            mix(h, sp.sheet().get());
            mix(h, sp.sheetFrame());
            break;
        }
        case DisplayObject::Kind::Emitter:
        case DisplayObject::Kind::Confetti:
            // Moving particles are not hashed one by one. A fresh number makes each key unique, so
            // every check asks for a frame, and two calls in a row give different keys. Once the
            // motion stops the number is left out, which changes the key one last time and then
            // lets it settle.
            if (const auto* a = dynamic_cast<const Animated*>(&obj); a && a->moving()) mix(h, ++nonce_);
            break;
    }
}

// The first call returns true whatever the key. The key is stored at once, so a caller that gets
// true has to draw: the next call with an unchanged tree returns false.
bool Renderer::nextPicture(const DisplayObject& root) {
    const std::uint64_t key = pictureKey(root);
    if (havePicture_ && key == lastKey_) return false;
    havePicture_ = true;
    lastKey_ = key;
    ++drawnFrames_;
    return true;
}

bool Renderer::renderNewFrame(const DisplayObject& root) {
    if (!partial_ || !backend_.keepsPicture()) {
        if (!nextPicture(root)) return false;
        renderFrame(root);
        return true;
    }
    // The gathered calls decide every pixel: with the output size and the clear colour
    // they are the picture's fingerprint.
    const Stats drawn = stats_;
    const OutputSize out = gatherFrame(root);
    std::uint64_t key = gatheredKey_;
    mix(key, out);
    mix(key, clear_);
    mix(key, textures_.generation());
    mix(key, now_->calls.size());
    if (havePicture_ && key == lastKey_) {
        stats_ = drawn;
        endFrame();
        return false;
    }
    havePicture_ = true;
    lastKey_ = key;
    ++drawnFrames_;
    drawGathered(out);
    endFrame();
    backend_.presentAreas(areas_);
    return true;
}

void Renderer::drawNode(const DisplayObject& obj, const Affine& parent, double parentAlpha) {
    if (!obj.isVisible || obj.removed()) return;
    const double alpha = parentAlpha * obj.alpha;
    // An object with no alpha hides its whole subtree, since children multiply onto it. keyNode
    // has to stop at the same places.
    if (alpha <= 0) return;
    const Ctx c{parent * obj.localTransform(), alpha};
    ++stats_.objects;
    // The static casts rely on kind() agreeing with the object's real class.
    switch (obj.kind()) {
        case DisplayObject::Kind::Group: drawGroup(static_cast<const Group&>(obj), c); break;
        case DisplayObject::Kind::Image: drawImage(static_cast<const Image&>(obj), c); break;
        case DisplayObject::Kind::Rect: drawRect(static_cast<const RectShape&>(obj), c); break;
        case DisplayObject::Kind::Text: drawText(static_cast<const Text&>(obj), c); break;
        case DisplayObject::Kind::Sprite: {
            const auto& s = static_cast<const SpriteObject&>(obj);
            drawSheetFrame(*s.sheet(), s.sheetFrame(), s.width(), s.height(), c, s.fill);
            break;
        }
        case DisplayObject::Kind::Emitter:
        case DisplayObject::Kind::Confetti:
            // ParticleSource is a base beside DisplayObject, not below it, so only a dynamic cast
            // can cross over. An object without it draws nothing.
            if (const auto* src = dynamic_cast<const ParticleSource*>(&obj)) {
                if (const ParticleSystem* ps = src->particleSystem()) drawParticles(*ps, c, obj.fill);
                if (const ConfettiSystem* cs = src->confettiSystem()) drawConfetti(*cs, c);
            }
            break;
    }
}

void Renderer::applyClip() {
    if (!clip_.active) {
        emitClip(std::nullopt);
        return;
    }
    const int x0 = static_cast<int>(std::lround(clip_.x0)), y0 = static_cast<int>(std::lround(clip_.y0));
    const int x1 = static_cast<int>(std::lround(clip_.x1)), y1 = static_cast<int>(std::lround(clip_.y1));
    emitClip(ClipRect{x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)});
}

void Renderer::drawGroup(const Group& g, const Ctx& c) {
    const ClipState saved = clip_;
    if (const auto& r = g.clip()) {
        // The clip's bounds on the output (exact for unrotated groups).
        const Point pts[4] = {c.t.apply(r->x, r->y), c.t.apply(r->x + r->w, r->y), c.t.apply(r->x + r->w, r->y + r->h),
                              c.t.apply(r->x, r->y + r->h)};
        // Starts from one corner and grows over the others, so the bounds come out ordered even
        // when the transform mirrors the group.
        ClipState n{true, pts[0].x, pts[0].y, pts[0].x, pts[0].y};
        for (const Point& p : pts) {
            n.x0 = std::min(n.x0, p.x);
            n.y0 = std::min(n.y0, p.y);
            n.x1 = std::max(n.x1, p.x);
            n.y1 = std::max(n.y1, p.y);
        }
        // A nested clip can only shrink the outer one: 50 to 150 inside 0 to 100 leaves 50 to 100.
        // The bounds stay unrounded here, so nesting adds up no rounding errors.
        if (clip_.active) {
            n.x0 = std::max(n.x0, clip_.x0);
            n.y0 = std::max(n.y0, clip_.y0);
            n.x1 = std::min(n.x1, clip_.x1);
            n.y1 = std::min(n.y1, clip_.y1);
        }
        // Leaves before clip_ or the backend is changed, so there is nothing to restore.
        if (n.x1 <= n.x0 || n.y1 <= n.y0) return;  // nothing of the group shows
        clip_ = n;
        applyClip();
    }
    for (const DisplayPtr& child : g.children()) drawNode(*child, c.t, c.alpha);
    if (g.clip()) {
        // Siblings drawn after this group need the outer clip back, both in clip_ and in the
        // backend.
        clip_ = saved;
        applyClip();
    }
}

void Renderer::quad(const Texture& tex, const SrcRect& src, const Affine& t, double x, double y, double w, double h,
                    DrawColor mod) {
    Vec2 corners[4];
    if (!boxCorners(t, x, y, w, h, corners)) return;
    // Skip what lies wholly outside the output or the clip.
    float x0 = corners[0].x, x1 = x0, y0 = corners[0].y, y1 = y0;
    for (const Vec2& p : corners) {
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
    }
    double cx0 = 0, cy0 = 0, cx1 = viewport_.outputWidth(), cy1 = viewport_.outputHeight();
    if (clip_.active) {
        cx0 = clip_.x0;
        cy0 = clip_.y0;
        cx1 = clip_.x1;
        cy1 = clip_.y1;
    }
    if (x1 < cx0 || y1 < cy0 || x0 > cx1 || y0 > cy1) return;
    emitQuad(tex.id, src, corners, mod);
    ++stats_.quads;
}

void Renderer::drawSheetFrame(const ImageSheet& sheet, int frameNo, double w, double h, const Ctx& c,
                              const Color& tint) {
    // Frames count from 1, so 0 and numbers past the end draw nothing.
    if (frameNo < 1 || frameNo > sheet.frameCount()) return;
    const Texture* tex = texture(sheet.path());
    if (!tex) return;
    const SheetFrame& f = sheet.frame(frameNo);
    const SheetDesc& d = sheet.desc();
    // The frame table is in content units of the base resolution; an "@2x" image has
    // more pixels per unit.
    const double kx = d.sheetContentWidth > 0 ? tex->pixelWidth / static_cast<double>(d.sheetContentWidth)
                                              : tex->resolution();
    const double ky = d.sheetContentHeight > 0 ? tex->pixelHeight / static_cast<double>(d.sheetContentHeight)
                                               : tex->resolution();
    // With a content width of 512 and a texture 1024 pixels wide, kx is 2, and a frame at x = 10
    // that is 32 wide is read from pixel 20, 64 pixels wide.
    const SrcRect src{static_cast<float>(f.x * kx), static_cast<float>(f.y * ky), static_cast<float>(f.width * kx),
                      static_cast<float>(f.height * ky)};
    if (f.trimmed && f.sourceWidth > 0 && f.sourceHeight > 0) {
        // The box is the untrimmed picture; the stored rectangle sits inside it.
        const double sx = w / f.sourceWidth, sy = h / f.sourceHeight;
        quad(*tex, src, c.t, f.sourceX * sx, f.sourceY * sy, f.width * sx, f.height * sy, modulate(tint, c.alpha));
    } else {
        quad(*tex, src, c.t, 0, 0, w, h, modulate(tint, c.alpha));
    }
}

void Renderer::drawImage(const Image& img, const Ctx& c) {
    if (img.sheet()) {
        drawSheetFrame(*img.sheet(), img.frameIndex(), img.width(), img.height(), c, img.fill);
        return;
    }
    const Texture* tex = texture(img.path());
    if (!tex) return;
    const SrcRect src{0, 0, static_cast<float>(tex->pixelWidth), static_cast<float>(tex->pixelHeight)};
    quad(*tex, src, c.t, 0, 0, img.width(), img.height(), modulate(img.fill, c.alpha));
}

void Renderer::drawRect(const RectShape& r, const Ctx& c) {
    const double w = r.width(), h = r.height();
    if (w <= 0 || h <= 0) return;
    const double radius = std::clamp(r.cornerRadius, 0.0, std::min(w, h) / 2);
    const double sw = std::max(0.0, r.strokeWidth);
    const double px = linearScale(c.t) * (radius + sw / 2);
    const int segs = radius > 0 ? std::clamp(static_cast<int>(std::ceil(px / 3)), 2, 16) : 0;

    std::vector<Point> outline;
    auto toOutput = [&](const std::vector<Point>& pts) {
        scratch_.clear();
        for (const Point& p : pts) scratch_.push_back(toVec(c.t.apply(p.x, p.y)));
    };
    const DrawColor fill = modulate(r.fill, c.alpha);
    if (fill.a > 0) {
        roundedOutline(0, 0, w, h, radius, segs, outline);
        toOutput(outline);
        emitPolygon(scratch_, fill);
        ++stats_.shapes;
    }
    const DrawColor stroke = modulate(r.stroke, c.alpha);
    if (sw <= 0 || stroke.a <= 0) return;
    // The stroke is centred on the edge: a ring between two outlines.
    const double half = sw / 2;
    std::vector<Point> inner;
    roundedOutline(-half, -half, w + half, h + half, radius > 0 ? radius + half : 0, segs, outline);
    if (w - sw <= 0 || h - sw <= 0) {
        toOutput(outline);
        emitPolygon(scratch_, stroke);
        ++stats_.shapes;
        return;
    }
    roundedOutline(half, half, w - half, h - half, std::max(0.0, radius - half), segs, inner);
    std::vector<Vec2> tris;
    const size_t n = outline.size();
    tris.reserve(n * 6);
    for (size_t i = 0; i < n; ++i) {
        const size_t j = (i + 1) % n;
        const Vec2 o0 = toVec(c.t.apply(outline[i].x, outline[i].y)), o1 = toVec(c.t.apply(outline[j].x, outline[j].y));
        const Vec2 i0 = toVec(c.t.apply(inner[i].x, inner[i].y)), i1 = toVec(c.t.apply(inner[j].x, inner[j].y));
        tris.insert(tris.end(), {o0, o1, i0, i0, o1, i1});
    }
    emitTriangles(tris, stroke);
    ++stats_.shapes;
}

void Renderer::drawText(const Text& t, const Ctx& c) {
    if (t.text().empty()) return;
    const FontLibrary::Loaded* f = font(t.font());
    if (!f) return;
    // Fetched only after the font has loaded; this also marks the layout as used, which keeps it
    // through the sweep at the end of draw().
    const TextLayout& layout = layoutFor(t, f->font);
    const DrawColor mod = modulate(t.fill, c.alpha);
    for (const GlyphQuad& q : layout.quads) {
        if (q.page < 0 || static_cast<size_t>(q.page) >= f->pages.size()) continue;
        const Texture& page = *f->pages[static_cast<size_t>(q.page)];
        const double kx = f->font.scaleW > 0 ? page.pixelWidth / static_cast<double>(f->font.scaleW) : page.resolution();
        const double ky = f->font.scaleH > 0 ? page.pixelHeight / static_cast<double>(f->font.scaleH) : page.resolution();
        // Glyph rectangles are in font pixels: with scaleW 256 and a page texture 512 wide, all x
        // values and widths are doubled. The boxes passed to quad() are already in the text's own
        // units.
        const SrcRect src{static_cast<float>(q.src.x * kx), static_cast<float>(q.src.y * ky),
                          static_cast<float>(q.src.w * kx), static_cast<float>(q.src.h * ky)};
        quad(page, src, c.t, q.x, q.y, q.w, q.h, mod);
    }
}

void Renderer::drawParticles(const ParticleSystem& ps, const Ctx& c, const Color& tint) {
    if (ps.particles().empty()) return;
    // Descriptions resolve their texture against their own folder; the cache wants it
    // relative to the asset root when it lies below it.
    const std::string path = belowRoot(textures_.assetRoot(), ps.desc().texturePath);
    // An effect without a picture has an empty path and draws nothing, with no failure recorded.
    const Texture* tex = path.empty() ? nullptr : texture(path);
    if (!tex) return;
    const SrcRect src{0, 0, static_cast<float>(tex->pixelWidth), static_cast<float>(tex->pixelHeight)};
    for (const Particle& p : ps.particles()) {
        if (p.a <= 0 || p.size <= 0) continue;
        // Each particle is its own small box: centred, sized and turned in local units.
        const Affine t = c.t * Affine::translate(p.x, p.y) * Affine::rotateDeg(p.rotation);
        const DrawColor mod{p.r * tint.r, p.g * tint.g, p.b * tint.b, static_cast<float>(p.a * tint.a * c.alpha)};
        // The box is centred on the particle's origin so that the rotation turns it about its
        // middle.
        quad(*tex, src, t, -p.size / 2, -p.size / 2, p.size, p.size, mod);
        // Counts particles handed to quad(), including those it then finds to be out of view.
        ++stats_.particles;
    }
}

void Renderer::drawConfetti(const ConfettiSystem& cs, const Ctx& c) {
    for (const ConfettiPiece& p : cs.pieces()) {
        const double w = p.width * std::abs(p.flip);
        if (p.a <= 0 || w <= 0 || p.height <= 0) continue;
        const Affine t = c.t * Affine::translate(p.x, p.y) * Affine::rotateDeg(p.rotation);
        Vec2 corners[4];
        if (!boxCorners(t, -w / 2, -p.height / 2, w, p.height, corners)) continue;
        emitQuad(0, {}, corners, {p.r, p.g, p.b, static_cast<float>(p.a * c.alpha)});
        ++stats_.particles;
        ++stats_.shapes;
    }
}

// ---------------------------------------------------------------- partial frames

namespace {

bool isEmpty(const ClipRect& r) { return r.w <= 0 || r.h <= 0; }

ClipRect intersect(const ClipRect& a, const ClipRect& b) {
    const int x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    const int x1 = std::min(a.x + a.w, b.x + b.w), y1 = std::min(a.y + a.h, b.y + b.h);
    return {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

ClipRect unite(const ClipRect& a, const ClipRect& b) {
    const int x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
    return {x0, y0, std::max(a.x + a.w, b.x + b.w) - x0, std::max(a.y + a.h, b.y + b.h) - y0};
}

bool contains(const ClipRect& outer, const ClipRect& inner) {
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.w <= outer.x + outer.w &&
           inner.y + inner.h <= outer.y + outer.h;
}

long long area(const ClipRect& r) { return static_cast<long long>(r.w) * r.h; }

// Whole pixels around points, one more on every side for the rasteriser's rounding, cut to
// the clip and the output.
ClipRect pixelBox(std::span<const Vec2> pts, const std::optional<ClipRect>& clip, OutputSize out) {
    if (pts.empty()) return {};
    float x0 = pts[0].x, x1 = x0, y0 = pts[0].y, y1 = y0;
    for (const Vec2& p : pts) {
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
    }
    const int ix0 = static_cast<int>(std::floor(x0)) - 1, iy0 = static_cast<int>(std::floor(y0)) - 1;
    ClipRect box{ix0, iy0, static_cast<int>(std::ceil(x1)) + 1 - ix0, static_cast<int>(std::ceil(y1)) + 1 - iy0};
    box = intersect(box, {0, 0, out.width, out.height});
    return clip ? intersect(box, *clip) : box;
}

void mixClip(std::uint64_t& h, const std::optional<ClipRect>& clip) {
    if (clip)
        mix(h, *clip);
    else
        mixWord(h, ~std::uint64_t{0});
}

}  // namespace

void Renderer::emitClip(std::optional<ClipRect> clip) {
    if (gathering_)
        gatherClip_ = clip;
    else
        backend_.setClip(clip);
}

void Renderer::emitQuad(TextureId tex, const SrcRect& src, const Vec2 (&corners)[4], DrawColor mod) {
    if (!gathering_) {
        backend_.drawQuad(tex, src, corners, mod);
        ++stats_.sent;
        return;
    }
    DrawCall c;
    c.tex = tex;
    c.src = src;
    std::copy(std::begin(corners), std::end(corners), c.corners);
    c.color = mod;
    c.exact = tex == 0 || backend_.clipsExactly(tex, src, corners);
    if (tex != 0) c.cover = backend_.overwrites(tex, src, corners, mod);
    std::uint64_t h = 14695981039346656037ull;
    mixWord(h, tex);
    mix(h, src);
    mix(h, corners);
    mix(h, mod);
    gather(c, corners, h);
}

void Renderer::emitTriangles(std::span<const Vec2> points, DrawColor color) {
    if (!gathering_) {
        backend_.fillTriangles(points, color);
        ++stats_.sent;
        return;
    }
    DrawCall c;
    c.triangles = true;
    c.color = color;
    c.first = static_cast<std::uint32_t>(now_->points.size());
    c.count = static_cast<std::uint32_t>(points.size() - points.size() % 3);
    now_->points.insert(now_->points.end(), points.begin(), points.begin() + c.count);
    std::uint64_t h = 14695981039346656037ull;
    mix(h, c.count);
    mix(h, color);
    mixBytes(h, points.data(), c.count * sizeof(Vec2));
    gather(c, points.first(c.count), h);
}

void Renderer::gather(DrawCall& c, std::span<const Vec2> points, std::uint64_t h) {
    c.clip = gatherClip_;
    const OutputSize out{viewport_.outputWidth(), viewport_.outputHeight()};
    c.box = pixelBox(points, c.clip, out);
    if (c.clip) c.cover = intersect(c.cover, *c.clip);
    mixClip(h, c.clip);
    // The frame's fingerprint takes what the call draws; the call's key also whether it
    // may be cut, so that a call whose answer changed is drawn again.
    mixWord(gatheredKey_, h);
    if (!c.exact) mixWord(h, 1);
    c.key = h;
    now_->calls.push_back(c);
}

void Renderer::emitPolygon(std::span<const Vec2> points, DrawColor color) {
    if (!gathering_) {
        backend_.fillConvexPolygon(points, color);
        return;
    }
    // The same fan of triangles as the backend's polygon.
    if (points.size() < 3) return;
    std::vector<Vec2>& tris = fan_;
    tris.clear();
    for (size_t i = 1; i + 1 < points.size(); ++i) tris.insert(tris.end(), {points[0], points[i], points[i + 1]});
    emitTriangles(tris, color);
}

void Renderer::replay(const DrawCall& call, std::optional<ClipRect> clip) {
    ++stats_.sent;
    backend_.setClip(clip);
    if (call.triangles)
        backend_.fillTriangles(std::span<const Vec2>(now_->points).subspan(call.first, call.count), call.color);
    else
        backend_.drawQuad(call.tex, call.src, call.corners, call.color);
}

void Renderer::drawGathered(OutputSize out) {
    const bool whole = !havePrevious_ || !last_ || out.width != lastSize_.width || out.height != lastSize_.height ||
                       clear_.r != lastClear_.r || clear_.g != lastClear_.g || clear_.b != lastClear_.b ||
                       clear_.a != lastClear_.a;
    if (whole) {
        areas_.assign(1, ClipRect{0, 0, out.width, out.height});
        backend_.setClip(std::nullopt);
        backend_.clear(clear_);
        for (const DrawCall& c : now_->calls) replay(c, c.clip);
    } else {
        findChangedAreas(out);
        backend_.beginFrame();
        const std::vector<DrawCall>& calls = now_->calls;
        for (const ClipRect& a : areas_) {
            // Drawing starts at the last call that sets every pixel of the area whatever lay
            // beneath: nothing before it shows there, not even the clear.
            size_t from = calls.size();
            while (from > 0 && !contains(calls[from - 1].cover, a)) --from;
            if (from == 0)
                backend_.clearArea(a, clear_);
            else
                --from;
            for (size_t i = from; i < calls.size(); ++i) {
                const DrawCall& c = calls[i];
                if (isEmpty(intersect(c.box, a))) continue;
                replay(c, c.clip ? intersect(*c.clip, a) : a);
            }
        }
    }
    std::swap(now_, last_);  // the next frame is compared with this one
    havePrevious_ = true;
    lastSize_ = out;
    lastClear_ = clear_;
}

void Renderer::findChangedAreas(OutputSize out) {
    // Calls are matched in order: a call of the new frame matches the first unmatched
    // equal call of the old one after the previous match. Where no unmatched call lies,
    // every pixel is made by the same calls in the same order as before, so it keeps its
    // value.
    const std::vector<DrawCall>& before = last_->calls;
    const std::vector<DrawCall>& after = now_->calls;
    areas_.clear();
    // The runs of equal calls at both ends match one to one; only the calls between them
    // are looked up by key.
    size_t head = 0;
    while (head < before.size() && head < after.size() && before[head].key == after[head].key) ++head;
    size_t tail = 0;
    while (tail < before.size() - head && tail < after.size() - head &&
           before[before.size() - 1 - tail].key == after[after.size() - 1 - tail].key)
        ++tail;
    const size_t beforeEnd = before.size() - tail, afterEnd = after.size() - tail;
    // A slot filled in an earlier frame is emptied when this frame first reaches it, not
    // all of them every frame.
    ++keyRound_;
    for (size_t i = head; i < beforeEnd; ++i) {
        KeySlot& slot = byKey_[before[i].key];
        if (slot.round != keyRound_) {
            slot.indices.clear();
            slot.next = 0;
            slot.round = keyRound_;
        }
        slot.indices.push_back(static_cast<std::uint32_t>(i));
    }
    matched_.assign(before.size(), 0);
    long long lastMatch = static_cast<long long>(head) - 1;
    for (size_t n = head; n < afterEnd; ++n) {
        const DrawCall& c = after[n];
        if (auto it = byKey_.find(c.key); it != byKey_.end() && it->second.round == keyRound_) {
            KeySlot& slot = it->second;
            while (slot.next < slot.indices.size() && slot.indices[slot.next] <= lastMatch) ++slot.next;
            if (slot.next < slot.indices.size()) {
                lastMatch = slot.indices[slot.next++];
                matched_[static_cast<size_t>(lastMatch)] = 1;
                continue;
            }
        }
        addArea(c.box, out);
    }
    for (size_t i = head; i < beforeEnd; ++i)
        if (!matched_[i]) addArea(before[i].box, out);
    // Keys of calls long gone are forgotten now and then.
    if (byKey_.size() > 4 * (before.size() + 64))
        std::erase_if(byKey_, [this](const auto& e) { return e.second.round != keyRound_; });
    // A call the backend cannot cut exactly is drawn again whole wherever any of it is.
    for (bool grew = true; grew;) {
        grew = false;
        for (const DrawCall& c : after) {
            if (c.exact || isEmpty(c.box)) continue;
            bool touched = false, inside = false;
            for (const ClipRect& a : areas_) {
                if (isEmpty(intersect(a, c.box))) continue;
                touched = true;
                inside = inside || contains(a, c.box);
            }
            if (touched && !inside) {
                addArea(c.box, out);
                grew = true;
            }
        }
    }
}

void Renderer::addArea(ClipRect r, OutputSize out) {
    r = intersect(r, {0, 0, out.width, out.height});
    if (isEmpty(r)) return;
    // Areas that overlap, or lie within a few pixels of each other, become one, so that
    // the areas never overlap and stay few.
    constexpr int kNear = 8;
    for (bool merged = true; merged;) {
        merged = false;
        for (size_t i = 0; i < areas_.size(); ++i) {
            const ClipRect& a = areas_[i];
            const ClipRect grown{a.x - kNear, a.y - kNear, a.w + 2 * kNear, a.h + 2 * kNear};
            if (isEmpty(intersect(grown, r))) continue;
            r = unite(r, a);
            areas_.erase(areas_.begin() + static_cast<std::ptrdiff_t>(i));
            merged = true;
            break;
        }
    }
    areas_.push_back(r);
    // Past a dozen areas, the two whose union adds the fewest pixels become one.
    constexpr size_t kMaxAreas = 12;
    if (areas_.size() <= kMaxAreas) return;
    size_t bi = 0, bj = 1;
    long long best = -1;
    for (size_t i = 0; i < areas_.size(); ++i)
        for (size_t j = i + 1; j < areas_.size(); ++j) {
            const long long extra = area(unite(areas_[i], areas_[j])) - area(areas_[i]) - area(areas_[j]);
            if (best < 0 || extra < best) {
                best = extra;
                bi = i;
                bj = j;
            }
        }
    const ClipRect u = unite(areas_[bi], areas_[bj]);
    areas_.erase(areas_.begin() + static_cast<std::ptrdiff_t>(bj));
    areas_.erase(areas_.begin() + static_cast<std::ptrdiff_t>(bi));
    addArea(u, out);
}

}  // namespace eng
