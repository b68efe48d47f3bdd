#include "engine/render/renderer.hpp"

#include <algorithm>
#include <cmath>

#include "engine/core/file_paths.hpp"
#include "engine/core/log.hpp"
#include "engine/render/particle_source.hpp"
#include "engine/render/screenshot.hpp"

namespace eng {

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
        if (!(std::fabs(p[i].x) <= kMaxCoordinate && std::fabs(p[i].y) <= kMaxCoordinate)) return false;
        out[i] = toVec(p[i]);
    }
    return true;
}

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
// The renderer whose fonts measure the display's texts: the latest one made.
Renderer* measuringRenderer = nullptr;
}  // namespace

Renderer::Renderer(RenderBackend& backend, TextureCache& textures, FontLibrary& fonts, Viewport& viewport)
    : backend_(backend), textures_(textures), fonts_(fonts), viewport_(viewport) {
    measuringRenderer = this;
    setTextMeasurer([this](const std::string& f, double size, const std::string& text) {
        return measureText(f, size, text);
    });
}

Renderer::~Renderer() {
    // A renderer made later keeps its measurer.
    if (measuringRenderer != this) return;
    measuringRenderer = nullptr;
    setTextMeasurer(nullptr);
}

TextAlign Renderer::textAlign(Text::Align a) {
    switch (a) {
        case Text::Align::Left: return TextAlign::Left;
        case Text::Align::Right: return TextAlign::Right;
        case Text::Align::Center: break;
    }
    return TextAlign::Center;
}

Point Renderer::measureText(const std::string& fontName, double size, const std::string& text) {
    try {
        const TextLayout l = layoutText(fonts_.metrics(fontName), text, size);
        return {l.width, l.height};
    } catch (const AssetError& e) {
        if (failed_.insert("font:" + fontName).second) log::error(e.what());
        size_t glyphs = 0;
        for (unsigned char ch : text)
            if ((ch & 0xC0) != 0x80) ++glyphs;
        return {0.55 * size * static_cast<double>(glyphs), size};
    }
}

// ---------------------------------------------------------------- assets

const Texture* Renderer::texture(const std::string& path) {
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
    ++frame_;
    stats_ = {};
    const OutputSize out = backend_.outputSize();
    if (out.width != viewport_.outputWidth() || out.height != viewport_.outputHeight())
        viewport_.setOutputSize(out.width, out.height);
    clip_ = {};
    backend_.setClip(std::nullopt);
    backend_.clear(clear_);

    const double s = viewport_.scale();
    Affine base = Affine::translate(viewport_.offsetX(), viewport_.offsetY()) * Affine::scale(s, s);
    double alpha = 1;
    for (const Group* p = root.parent(); p; p = p->parent()) {
        if (!p->isVisible) return;
        alpha *= p->alpha;
    }
    if (root.parent()) base = base * root.parent()->contentTransform();
    drawNode(root, base, alpha);
    backend_.setClip(std::nullopt);

    // Forget the layouts of texts that were not drawn this frame.
    for (auto it = layouts_.begin(); it != layouts_.end();)
        it = it->second.seen == frame_ ? std::next(it) : layouts_.erase(it);
}

void Renderer::renderFrame(const DisplayObject& root) {
    draw(root);
    backend_.present();
}

PixelBuffer Renderer::capture(const DisplayObject& root) {
    draw(root);
    return backend_.readPixels();
}

void Renderer::captureToPng(const DisplayObject& root, const std::string& path) {
    draw(root);
    const OutputSize out = backend_.outputSize();
    writePng(out.width, out.height, [this](const RowSink& sink) { backend_.readRows(sink); }, path);
}

// ---------------------------------------------------------------- picture fingerprint

namespace {

// FNV-1a over the bytes of each value mixed in.
template <class T>
void mix(std::uint64_t& h, const T& v) {
    const auto* p = reinterpret_cast<const unsigned char*>(&v);
    // NOLINTNEXTLINE(bugprone-sizeof-expression): a pointer is mixed in by its address, the object's identity
    for (size_t i = 0; i < sizeof(T); ++i) h = (h ^ p[i]) * 1099511628211ull;
}
void mix(std::uint64_t& h, const std::string& s) {
    mix(h, s.size());
    for (unsigned char ch : s) h = (h ^ ch) * 1099511628211ull;
}
void mix(std::uint64_t& h, const Color& c) {
    mix(h, c.r);
    mix(h, c.g);
    mix(h, c.b);
    mix(h, c.a);
}

}  // namespace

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
    mix(h, &obj);
    mix(h, obj.kind());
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
            if (const auto* a = dynamic_cast<const Animated*>(&obj); a && a->moving()) mix(h, ++nonce_);
            break;
    }
}

bool Renderer::nextPicture(const DisplayObject& root) {
    const std::uint64_t key = pictureKey(root);
    if (havePicture_ && key == lastKey_) return false;
    havePicture_ = true;
    lastKey_ = key;
    ++drawnFrames_;
    return true;
}

void Renderer::drawNode(const DisplayObject& obj, const Affine& parent, double parentAlpha) {
    if (!obj.isVisible || obj.removed()) return;
    const double alpha = parentAlpha * obj.alpha;
    if (alpha <= 0) return;
    const Ctx c{parent * obj.localTransform(), alpha};
    ++stats_.objects;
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
            if (const auto* src = dynamic_cast<const ParticleSource*>(&obj)) {
                if (const ParticleSystem* ps = src->particleSystem()) drawParticles(*ps, c, obj.fill);
                if (const ConfettiSystem* cs = src->confettiSystem()) drawConfetti(*cs, c);
            }
            break;
    }
}

void Renderer::applyClip() {
    if (!clip_.active) {
        backend_.setClip(std::nullopt);
        return;
    }
    const int x0 = static_cast<int>(std::lround(clip_.x0)), y0 = static_cast<int>(std::lround(clip_.y0));
    const int x1 = static_cast<int>(std::lround(clip_.x1)), y1 = static_cast<int>(std::lround(clip_.y1));
    backend_.setClip(ClipRect{x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)});
}

void Renderer::drawGroup(const Group& g, const Ctx& c) {
    const ClipState saved = clip_;
    if (const auto& r = g.clip()) {
        // The clip's bounds on the output (exact for unrotated groups).
        const Point pts[4] = {c.t.apply(r->x, r->y), c.t.apply(r->x + r->w, r->y), c.t.apply(r->x + r->w, r->y + r->h),
                              c.t.apply(r->x, r->y + r->h)};
        ClipState n{true, pts[0].x, pts[0].y, pts[0].x, pts[0].y};
        for (const Point& p : pts) {
            n.x0 = std::min(n.x0, p.x);
            n.y0 = std::min(n.y0, p.y);
            n.x1 = std::max(n.x1, p.x);
            n.y1 = std::max(n.y1, p.y);
        }
        if (clip_.active) {
            n.x0 = std::max(n.x0, clip_.x0);
            n.y0 = std::max(n.y0, clip_.y0);
            n.x1 = std::min(n.x1, clip_.x1);
            n.y1 = std::min(n.y1, clip_.y1);
        }
        if (n.x1 <= n.x0 || n.y1 <= n.y0) return;  // nothing of the group shows
        clip_ = n;
        applyClip();
    }
    for (const DisplayPtr& child : g.children()) drawNode(*child, c.t, c.alpha);
    if (g.clip()) {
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
    backend_.drawQuad(tex.id, src, corners, mod);
    ++stats_.quads;
}

void Renderer::drawSheetFrame(const ImageSheet& sheet, int frameNo, double w, double h, const Ctx& c,
                              const Color& tint) {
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
        backend_.fillConvexPolygon(scratch_, fill);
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
        backend_.fillConvexPolygon(scratch_, stroke);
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
    backend_.fillTriangles(tris, stroke);
    ++stats_.shapes;
}

void Renderer::drawText(const Text& t, const Ctx& c) {
    if (t.text().empty()) return;
    const FontLibrary::Loaded* f = font(t.font());
    if (!f) return;
    const TextLayout& layout = layoutFor(t, f->font);
    const DrawColor mod = modulate(t.fill, c.alpha);
    for (const GlyphQuad& q : layout.quads) {
        if (q.page < 0 || static_cast<size_t>(q.page) >= f->pages.size()) continue;
        const Texture& page = *f->pages[static_cast<size_t>(q.page)];
        const double kx = f->font.scaleW > 0 ? page.pixelWidth / static_cast<double>(f->font.scaleW) : page.resolution();
        const double ky = f->font.scaleH > 0 ? page.pixelHeight / static_cast<double>(f->font.scaleH) : page.resolution();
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
    const Texture* tex = path.empty() ? nullptr : texture(path);
    if (!tex) return;
    const SrcRect src{0, 0, static_cast<float>(tex->pixelWidth), static_cast<float>(tex->pixelHeight)};
    for (const Particle& p : ps.particles()) {
        if (p.a <= 0 || p.size <= 0) continue;
        // Each particle is its own small box: centred, sized and turned in local units.
        const Affine t = c.t * Affine::translate(p.x, p.y) * Affine::rotateDeg(p.rotation);
        const DrawColor mod{p.r * tint.r, p.g * tint.g, p.b * tint.b, static_cast<float>(p.a * tint.a * c.alpha)};
        quad(*tex, src, t, -p.size / 2, -p.size / 2, p.size, p.size, mod);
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
        backend_.drawQuad(0, {}, corners, {p.r, p.g, p.b, static_cast<float>(p.a * c.alpha)});
        ++stats_.particles;
        ++stats_.shapes;
    }
}

}  // namespace eng
