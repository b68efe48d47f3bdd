/*
 * Places, draws together and animates a tree of objects: positions and bounds come from
 * multiplying transforms up the parent chain, and nothing of that is cached, so moving a group
 * takes effect at once for its contents. A group owns its children through shared pointers while
 * each child points back with a raw pointer, which insertion, detaching, removal and the group's
 * destructor keep in step. The stage at the root routes touches by focus or hit test, and steps
 * sprites from the frame clock. It holds focused and animated objects weakly, so neither list
 * keeps an object alive. Listeners may change the tree while they run, so the code that calls them
 * works on copies and holds references.
 */
#include "engine/display/display.hpp"
#include "engine/system/context.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace eng {

// ---------------------------------------------------------------- transforms

Affine Affine::rotateDeg(double deg) {
    // With y pointing down, a positive angle turns clockwise on screen: 90 degrees takes (1, 0) to
    // (0, 1), which is below the origin.
    const double r = deg * M_PI / 180.0;
    const double cs = std::cos(r), sn = std::sin(r);
    return {cs, sn, -sn, cs, 0, 0};
}

// The right-hand transform acts first. For example translate(10, 0) * scale(2, 2) takes x = 1 to 2
// and then to 12; the other order would give 22.
Affine Affine::operator*(const Affine& o) const {
    return {a * o.a + c * o.b,        b * o.a + d * o.b,        a * o.c + c * o.d,
            b * o.c + d * o.d,        a * o.tx + c * o.ty + tx, b * o.tx + d * o.ty + ty};
}

std::optional<Affine> Affine::inverse() const {
    const double det = a * d - b * c;
    // The determinant is the factor by which areas grow, so an object scaled to 0 on either axis
    // has no inverse. Dividing by it would give infinities, hence the empty result, which callers
    // must check.
    if (std::abs(det) < 1e-12) return std::nullopt;
    const double ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
    // The offset is the inverted linear part applied to -t. Scaling by 2 and then moving by 10
    // inverts to a factor of 0.5 and an offset of -5, so 12 goes back to 1.
    return Affine{ia, ib, ic, id, -(ia * tx + ic * ty), -(ib * tx + id * ty)};
}

TouchEvent touchAt(TouchEvent::Phase phase, Point at, Point& start, int id) {
    // The caller keeps `start` between calls: a Began overwrites it and later phases only read it,
    // so each touch followed at the same time needs a Point of its own.
    if (phase == TouchEvent::Phase::Began) start = at;
    TouchEvent ev;
    ev.phase = phase;
    ev.x = at.x;
    ev.y = at.y;
    ev.xStart = start.x;
    ev.yStart = start.y;
    ev.id = id;
    return ev;
}

const char* phaseName(TouchEvent::Phase p) {
    switch (p) {
        case TouchEvent::Phase::Began: return "began";
        case TouchEvent::Phase::Moved: return "moved";
        case TouchEvent::Phase::Ended: return "ended";
        case TouchEvent::Phase::Cancelled: return "cancelled";
    }
    return "?";
}

// ---------------------------------------------------------------- DisplayObject

const char* DisplayObject::kindName(Kind k) {
    switch (k) {
        case Kind::Group: return "group";
        case Kind::Image: return "image";
        case Kind::Rect: return "rect";
        case Kind::Text: return "text";
        case Kind::Sprite: return "sprite";
        case Kind::Emitter: return "emitter";
        case Kind::Confetti: return "confetti";
    }
    return "?";
}

void DisplayObject::removeSelf() {
    // The parent may hold the last reference: keep the object alive until it is done.
    auto self = weak_from_this().lock();
    // Detaching comes first because it looks the object up in the parent's list and clears
    // parent_. What follows only marks the object, and for a group its contents, as gone.
    if (parent_) parent_->detach(this);
    markRemoved();
}

void DisplayObject::markRemoved() {
    removed_ = true;
    // Dropping the listener also frees whatever it captured. This can happen while that very
    // listener is running, which is why dispatchTouch calls a copy.
    touch_ = nullptr;
}

// Read from right to left: shift the box so that its anchor is at the origin, scale, rotate, then
// move to the position. A box 100 wide with anchor 0.5, xScale 2 and x = 300 has its left edge go
// from 0 to -50, -100 and finally 200.
Affine DisplayObject::localTransform() const {
    const Point off = anchorOffset();
    return Affine::translate(x, y) * Affine::rotateDeg(rotation) * Affine::scale(xScale, yScale) *
           Affine::translate(-off.x, -off.y);
}

Affine DisplayObject::contentTransform() const {
    Affine t = localTransform();
    // Each ancestor is multiplied on the left, so the innermost transform acts first and the
    // root's last.
    for (const Group* p = parent_; p; p = p->parent()) t = p->localTransform() * t;
    return t;
}

Point DisplayObject::localToContent(double lx, double ly) const {
    // Local points are measured from the anchor but the transform starts at the box corner, so the
    // anchor offset is added here and taken off again in contentToLocal. For groups it is zero.
    const Point off = anchorOffset();
    return contentTransform().apply(lx + off.x, ly + off.y);
}

Point DisplayObject::contentToLocal(double cx, double cy) const {
    auto inv = contentTransform().inverse();
    if (!inv) return {0, 0};
    const Point p = inv->apply(cx, cy);
    const Point off = anchorOffset();
    return {p.x - off.x, p.y - off.y};
}

Point DisplayObject::contentPosition() const { return localToContent(0, 0); }

// Axis-aligned box around a rectangle after a transform.
static Rect transformedBounds(const Affine& t, const Rect& r) {
    // All four corners are needed, as a rotation can make any of them the extreme one: a 100 by
    // 100 box turned by 45 degrees is about 141 wide.
    const Point pts[4] = {t.apply(r.x, r.y), t.apply(r.x + r.w, r.y), t.apply(r.x, r.y + r.h),
                          t.apply(r.x + r.w, r.y + r.h)};
    double x0 = pts[0].x, x1 = pts[0].x, y0 = pts[0].y, y1 = pts[0].y;
    for (const Point& p : pts) {
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

Rect DisplayObject::contentBounds() const { return transformedBounds(contentTransform(), {0, 0, width(), height()}); }

double DisplayObject::effectiveAlpha() const {
    double a = alpha;
    for (const Group* p = parent_; p; p = p->parent()) a *= p->alpha;
    return a;
}

bool DisplayObject::effectivelyVisible() const {
    // Only the object's own removed_ is read, because removing a group marks everything inside it
    // as well. Alpha plays no part here.
    if (!isVisible || removed_) return false;
    for (const Group* p = parent_; p; p = p->parent())
        if (!p->isVisible) return false;
    return true;
}

bool DisplayObject::held() const {
    if (holdsTime) return true;
    for (const Group* p = parent_; p; p = p->parent())
        if (p->holdsTime) return true;
    return false;
}

double DisplayObject::getProp(Prop p) const {
    switch (p) {
        case Prop::X: return x;
        case Prop::Y: return y;
        case Prop::XScale: return xScale;
        case Prop::YScale: return yScale;
        case Prop::Alpha: return alpha;
        case Prop::Rotation: return rotation;
    }
    return 0;
}

void DisplayObject::setProp(Prop p, double v) {
    switch (p) {
        case Prop::X: x = v; break;
        case Prop::Y: y = v; break;
        case Prop::XScale: xScale = v; break;
        case Prop::YScale: yScale = v; break;
        // Values beyond the range are cut, so 1.2 is stored as 1. Writing the alpha field directly
        // bypasses this.
        case Prop::Alpha: alpha = std::clamp(v, 0.0, 1.0); break;
        case Prop::Rotation: rotation = v; break;
    }
}

// ---------------------------------------------------------------- Group

GroupPtr Group::create() { return std::make_shared<Group>(); }

Group::~Group() {
    // parent_ is a raw pointer, so a child held elsewhere would otherwise be left pointing at a
    // destroyed group.
    for (auto& c : children_) c->parent_ = nullptr;
}

void Group::insert(const DisplayPtr& child) { insert(children_.size(), child); }

void Group::insert(size_t index, const DisplayPtr& child) {
    if (!child || child.get() == this) return;
    if (child->parent_) child->parent_->detach(child.get());
    // Inserting brings a removed object back into the display, but its touch listener was dropped
    // on removal and has to be set again.
    child->removed_ = false;
    child->parent_ = this;
    // The clamp must follow the detach, which may have shortened this same list. Moving the first
    // of three children to index 3 leaves two, so the index becomes 2 and the child lands last.
    index = std::min(index, children_.size());
    children_.insert(children_.begin() + static_cast<long>(index), child);
}

bool Group::detach(DisplayObject* child) {
    auto it = std::find_if(children_.begin(), children_.end(),
                           [&](const DisplayPtr& c) { return c.get() == child; });
    if (it == children_.end()) return false;
    DisplayPtr keep = *it;  // the caller may hold the last reference through us
    keep->parent_ = nullptr;
    children_.erase(it);
    return true;
}

void Group::toFront(DisplayObject* child) {
    int i = indexOf(child);
    if (i < 0) return;
    // The copy keeps the child alive across the erase. parent_ stays as it is, since the child
    // only changes its place in the drawing order.
    DisplayPtr keep = children_[static_cast<size_t>(i)];
    children_.erase(children_.begin() + i);
    children_.push_back(keep);
}

void Group::toBack(DisplayObject* child) {
    int i = indexOf(child);
    if (i < 0) return;
    DisplayPtr keep = children_[static_cast<size_t>(i)];
    children_.erase(children_.begin() + i);
    children_.insert(children_.begin(), keep);
}

int Group::indexOf(const DisplayObject* child) const {
    for (size_t i = 0; i < children_.size(); ++i)
        if (children_[i].get() == child) return static_cast<int>(i);
    return -1;
}

void Group::markRemoved() {
    DisplayObject::markRemoved();
    // Children are released along with the group, and are gone from the display too.
    std::vector<DisplayPtr> kids;
    // Emptying children_ first means the group already counts as childless while its children are
    // being marked, and the local list holds them until the loop is done.
    kids.swap(children_);
    for (auto& c : kids) {
        c->parent_ = nullptr;
        // The call is virtual, so a nested group empties itself in the same way. A removed tree is
        // taken apart, and inserting its top group again does not bring the contents back.
        c->markRemoved();
    }
}

// Joins the transformed boxes of the direct children, recursing into nested groups. Hidden
// children count too, so toggling isVisible does not change a group's size.
Rect Group::localBounds() const {
    bool any = false;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    for (const auto& c : children_) {
        const Affine t = c->localTransform();
        const double w = c->width(), h = c->height();
        Point pts[4];
        if (c->kind() == Kind::Group) {
            const Rect r = static_cast<const Group&>(*c).localBounds();
            // An empty group has no extent, yet its origin would still stretch the bounds to
            // wherever it stands.
            if (r.w <= 0 && r.h <= 0 && static_cast<const Group&>(*c).numChildren() == 0) continue;
            pts[0] = t.apply(r.x, r.y);
            pts[1] = t.apply(r.x + r.w, r.y);
            pts[2] = t.apply(r.x, r.y + r.h);
            pts[3] = t.apply(r.x + r.w, r.y + r.h);
        } else {
            pts[0] = t.apply(0, 0);
            pts[1] = t.apply(w, 0);
            pts[2] = t.apply(0, h);
            pts[3] = t.apply(w, h);
        }
        for (const Point& p : pts) {
            // The first point seeds the extremes. Starting from the zeros would pull in the
            // origin, and a lone child spanning 100 to 200 would measure 200 wide instead of 100.
            if (!any) {
                x0 = x1 = p.x;
                y0 = y1 = p.y;
                any = true;
            }
            x0 = std::min(x0, p.x);
            x1 = std::max(x1, p.x);
            y0 = std::min(y0, p.y);
            y1 = std::max(y1, p.y);
        }
    }
    Rect r{x0, y0, x1 - x0, y1 - y0};
    if (clip_) {
        // Intersects with the clip: bounds from 0 to 300 with a clip at 50 of width 100 give x =
        // 50 and w = 100. If the two do not meet, the size is floored at 0 rather than going
        // negative.
        const double cx0 = std::max(r.x, clip_->x), cy0 = std::max(r.y, clip_->y);
        const double cx1 = std::min(r.x + r.w, clip_->x + clip_->w), cy1 = std::min(r.y + r.h, clip_->y + clip_->h);
        r = {cx0, cy0, std::max(0.0, cx1 - cx0), std::max(0.0, cy1 - cy0)};
    }
    return r;
}

double Group::width() const { return localBounds().w; }
double Group::height() const { return localBounds().h; }

// Starts from localBounds rather than (0, 0, w, h), because children may lie left of or above the
// group's origin.
Rect Group::contentBounds() const { return transformedBounds(contentTransform(), localBounds()); }

// ---------------------------------------------------------------- Image, Rect

const SheetFrame& ImageSheet::frame(int index) const {
    if (index < 1 || index > frameCount())
        throw std::out_of_range("image sheet " + path_ + " has no frame " + std::to_string(index));
    return desc_.frames[static_cast<size_t>(index - 1)];
}

std::shared_ptr<Image> Image::fromFile(std::string path, double w, double h) {
    auto img = std::make_shared<Image>();
    img->path_ = std::move(path);
    img->setSize(w, h);
    return img;
}

std::shared_ptr<Image> Image::fromSheet(ImageSheetPtr sheet, int frame) {
    // A bad frame number throws here, before anything is built. `f` points into the sheet and
    // stays valid after the move below, since the image then holds the sheet.
    const SheetFrame& f = sheet->frame(frame);
    auto img = std::make_shared<Image>();
    img->path_ = sheet->path();
    img->name = f.name;
    img->sheet_ = std::move(sheet);
    img->frame_ = frame;
    // A trimmed frame takes its source size, so layout and hit tests do not depend on how much was
    // cut away.
    if (f.trimmed)
        img->setSize(f.sourceWidth, f.sourceHeight);
    else
        img->setSize(f.width, f.height);
    return img;
}

std::shared_ptr<RectShape> RectShape::create(double w, double h, double cornerRadius) {
    auto r = std::make_shared<RectShape>();
    r->setSize(w, h);
    r->cornerRadius = cornerRadius;
    return r;
}

// ---------------------------------------------------------------- Text

namespace {
// The measurer belongs to the current context, so installing one affects that context alone. Texts
// already measured keep their cached size until their text, font or size is set.
TextMeasurer& measurer() { return Context::current().textMeasurer; }
}  // namespace

void setTextMeasurer(TextMeasurer m) { measurer() = std::move(m); }

std::shared_ptr<Text> Text::create(std::string text, std::string font, double size) {
    auto t = std::make_shared<Text>();
    t->text_ = std::move(text);
    t->font_ = std::move(font);
    t->size_ = size;
    t->name = t->font_;
    return t;
}

void Text::setText(std::string t) {
    if (t == text_) return;
    text_ = std::move(t);
    measured_ = false;
}
void Text::setFont(std::string f) {
    font_ = std::move(f);
    measured_ = false;
}
void Text::setFontSize(double s) {
    size_ = s;
    measured_ = false;
}

void Text::measure() const {
    // Measuring waits until a size is asked for, so several setter calls in a row cost one
    // measurement.
    if (measured_) return;
    if (measurer()) {
        const Point p = measurer()(font_, size_, text_);
        mw_ = p.x;
        mh_ = p.y;
    } else {
        // Estimate: an average glyph is a little over half the size wide.
        size_t glyphs = 0;
        // Counts characters rather than bytes by skipping UTF-8 continuation bytes (10xxxxxx): an
        // accented letter stored in two bytes counts once. Five glyphs at size 20 come to 55 wide
        // and 20 high.
        for (unsigned char ch : text_)
            if ((ch & 0xC0) != 0x80) ++glyphs;
        mw_ = 0.55 * size_ * static_cast<double>(glyphs);
        mh_ = size_;
    }
    measured_ = true;
}

double Text::width() const {
    measure();
    return mw_;
}
double Text::height() const {
    measure();
    return mh_;
}

// ---------------------------------------------------------------- Sprite

std::shared_ptr<SpriteObject> SpriteObject::create(ImageSheetPtr sheet, std::vector<SpriteSequence> seqs) {
    if (seqs.empty()) throw std::invalid_argument("sprite needs at least one sequence");
    // Checking every sequence up front means later frame steps cannot leave the sheet. A start of
    // 5 with a count of 4 uses frames 5 to 8 and needs a sheet of at least 8.
    for (const auto& s : seqs)
        if (s.count < 1 || s.start < 1 || s.start + s.count - 1 > sheet->frameCount())
            throw std::out_of_range("sprite sequence '" + s.name + "' lies outside sheet " + sheet->path());
    auto sp = std::make_shared<SpriteObject>();
    sp->sheet_ = std::move(sheet);
    sp->seqs_ = std::move(seqs);
    sp->seq_ = sp->seqs_.front();
    const SheetFrame& f = sp->sheet_->frame(sp->seq_.start);
    // The size comes from the first frame of the first sequence; neither setSequence nor a frame
    // step changes it.
    sp->setSize(f.trimmed ? f.sourceWidth : f.width, f.trimmed ? f.sourceHeight : f.height);
    sp->name = sp->seq_.name;
    // The stage must already exist in the current context, otherwise stage() throws.
    stage().trackAnimated(sp);
    return sp;
}

void SpriteObject::setSequence(const std::string& n) {
    for (const auto& s : seqs_)
        if (s.name == n) {
            // The new sequence starts stopped at its first frame, so play() must be called again,
            // even if the sprite was playing. An unknown name throws and leaves the state
            // untouched.
            seq_ = s;
            frame_ = 1;
            loops_ = 0;
            playing_ = false;
            pausedAt_ = 0;
            startMs_ = -1;
            return;
        }
    throw std::invalid_argument("sprite has no sequence '" + n + "'");
}

void SpriteObject::play() {
    if (playing_) return;
    playing_ = true;
    startMs_ = -1;  // measured from the next frame, keeping time already played
    emit(SpriteEvent::Phase::Began);
}

// No clock is needed: the last advance left the elapsed time in pausedAt_, and play() resumes from
// it.
void SpriteObject::pause() { playing_ = false; }

void SpriteObject::setFrame(int f) {
    frame_ = std::clamp(f, 1, seq_.count);
    // Turns the frame back into elapsed time so that playback goes on from it: frame 3 of 4 in a
    // 400 ms sequence is 200 ms, which advance maps to step 2, frame 3 again.
    pausedAt_ = seq_.time > 0 ? (frame_ - 1) * seq_.time / seq_.count : 0;
    startMs_ = -1;
}

void SpriteObject::emit(SpriteEvent::Phase p) {
    if (listener) listener({p, seq_.name});
}

void SpriteObject::hold(double nowMs) {
    // Keeps the time played so far: the sequence goes on from this frame when released.
    if (playing_ && startMs_ >= 0 && seq_.time > 0) startMs_ = nowMs - pausedAt_;
}

void SpriteObject::advance(double nowMs) {
    if (!playing_ || removed_) return;
    // The first advance after play() or setFrame() only fixes the start time of a timed sequence;
    // one without a time steps at once.
    if (startMs_ < 0) {
        startMs_ = nowMs - pausedAt_;
        if (seq_.time > 0) return;
    }
    long step;
    if (seq_.time > 0) {
        const double per = seq_.time / seq_.count;
        pausedAt_ = nowMs - startMs_;
        // The step counts frames since the start across loops. It comes from the clock, so a slow
        // display frame may skip sprite frames. The small addend keeps a rounding error at an
        // exact frame boundary from showing the previous frame once more.
        step = static_cast<long>(std::floor(pausedAt_ / per + 1e-9));
    } else {
        // One past the current absolute step: frame 3 of 4 in the second loop (loops_ = 1) gives 2
        // + 4 + 1 = 7, which is loop 1, frame 4.
        step = (frame_ - 1) + loops_ * seq_.count + 1;
    }
    const long loop = step / seq_.count;
    // With 4 frames and a loopCount of 2 the end comes at step 8. The last frame stays shown, and
    // the state is settled before the event so that the listener may call play() or setSequence().
    if (seq_.loopCount > 0 && loop >= seq_.loopCount) {
        frame_ = seq_.count;
        playing_ = false;
        pausedAt_ = 0;
        emit(SpriteEvent::Phase::Ended);
        return;
    }
    const int nf = static_cast<int>(step % seq_.count) + 1;
    // At most one event is sent per call, however many frames were skipped. Comparing the loop as
    // well lets a one-frame sequence still report its loops.
    if (nf != frame_ || loop != loops_) {
        const bool looped = loop != loops_;
        frame_ = nf;
        loops_ = static_cast<int>(loop);
        emit(looped ? SpriteEvent::Phase::Loop : SpriteEvent::Phase::Next);
    }
}

// ---------------------------------------------------------------- Stage

std::shared_ptr<Stage> Stage::create() { return std::make_shared<Stage>(); }

void Stage::setFocus(DisplayObject* obj, int touchId) {
    // The old entry goes first, so a touch id has at most one focus; a null obj therefore just
    // clears it.
    focus_.erase(std::remove_if(focus_.begin(), focus_.end(), [&](const FocusEntry& f) { return f.id == touchId; }),
                 focus_.end());
    if (obj) focus_.push_back({touchId, obj->weak_from_this()});
}

DisplayObject* Stage::focus(int touchId) const {
    for (const auto& f : focus_)
        if (f.id == touchId) {
            auto p = f.obj.lock();
            // A removed or destroyed object counts as no focus, and the touch then goes through
            // the hit test again.
            return p && !p->removed() ? p.get() : nullptr;
        }
    return nullptr;
}

// Returns whether the point lies on a visible part of obj; appends the objects with
// listeners that it hits, topmost first.
static bool collect(const DisplayObject* obj, double cx, double cy, std::vector<DisplayPtr>& out) {
    if (!obj->isVisible) return false;
    bool inside = false;
    if (obj->kind() == DisplayObject::Kind::Group) {
        const auto* g = static_cast<const Group*>(obj);
        if (g->clip()) {
            const Point lp = g->contentToLocal(cx, cy);
            // A point outside the clip ends the search here, so neither the children nor the
            // group's own listener gets it.
            if (!g->clip()->contains(lp.x, lp.y)) return false;
        }
        const auto& kids = g->children();
        // Later children are drawn on top, so they are searched first. There is no early exit:
        // siblings underneath are collected too, for when those above decline the touch.
        for (size_t i = kids.size(); i-- > 0;)
            if (collect(kids[i].get(), cx, cy, out)) inside = true;
    } else {
        if (obj->alpha <= 0 && !obj->isHitTestable) return false;
        const Point lp = obj->contentToLocal(cx, cy);
        // Adding the anchor offset turns the anchor-based point back into box coordinates: in a
        // centred box 100 wide, -50 becomes 0, the left edge, which still counts as inside.
        const Point off{obj->anchorX * obj->width(), obj->anchorY * obj->height()};
        const double bx = lp.x + off.x, by = lp.y + off.y;
        inside = bx >= 0 && by >= 0 && bx <= obj->width() && by <= obj->height();
    }
    // Coming after the children, a group lands behind them in the list, so an unhandled touch
    // passes from the child to the groups around it.
    if (inside && obj->touchListener())
        out.push_back(const_cast<DisplayObject*>(obj)->shared_from_this());
    return inside;
}

std::vector<DisplayObject*> Stage::hitTest(double cx, double cy) const {
    std::vector<DisplayPtr> hits;
    collect(this, cx, cy, hits);
    std::vector<DisplayObject*> out;
    out.reserve(hits.size());
    // The shared references end with this call, so the returned pointers last only as long as
    // something else, normally the tree, owns the objects.
    for (auto& h : hits) out.push_back(h.get());
    return out;
}

void Stage::dispatchTouch(TouchEvent ev) {
    if (DisplayObject* f = focus(ev.id)) {
        // Keeps the target alive while its listener runs, as the listener may remove it. A focused
        // touch ends here whatever the listener returns; nothing beneath is tried.
        DisplayPtr keep = f->shared_from_this();
        ev.target = f;
        if (keep->touchListener()) {
            TouchListener l = keep->touchListener();
            l(ev);
        }
        return;
    }
    std::vector<DisplayPtr> hits;
    collect(this, ev.x, ev.y, hits);
    for (auto& h : hits) {
        // A listener called earlier in this loop may have removed an object further down the list.
        if (h->removed() || !h->touchListener()) continue;
        ev.target = h.get();
        TouchListener l = h->touchListener();  // the listener may replace itself
        if (l(ev)) return;
    }
}

void Stage::trackAnimated(std::weak_ptr<DisplayObject> obj) { animated_.push_back(std::move(obj)); }

bool Stage::animating() const {
    return std::any_of(animated_.begin(), animated_.end(), [](const std::weak_ptr<DisplayObject>& w) {
        const auto p = w.lock();
        // Held time changes nothing that shows, so a held object needs no frames.
        const auto* a = p && !p->removed() && !p->held() ? dynamic_cast<const Animated*>(p.get()) : nullptr;
        return a && a->moving();
    });
}

void Stage::advanceAnimated(double nowMs) {
    // Iterate over a snapshot: listeners of sprite events may create or remove sprites.
    std::vector<DisplayPtr> live;
    live.reserve(animated_.size());
    size_t keep = 0;
    for (auto& w : animated_) {
        auto p = w.lock();
        if (!p || p->removed()) continue;
        // Moves live entries down over dead ones. The list is cut to size before any listener
        // runs, so sprites created by listeners are appended intact and take their first step on
        // the next call.
        animated_[keep++] = w;
        live.push_back(std::move(p));
    }
    animated_.resize(keep);
    for (auto& p : live)
        if (auto* a = dynamic_cast<Animated*>(p.get())) {
            if (p->held())
                a->hold(nowMs);
            else
                a->advance(nowMs);
        }
}

namespace {
std::shared_ptr<Stage>& stageSlot() {
    auto& s = Context::current().stage;
    if (!s) throw std::logic_error("the engine context has no stage (it is closing)");
    return s;
}
}  // namespace

Stage& stage() { return *stageSlot(); }
std::shared_ptr<Stage> stagePtr() { return stageSlot(); }
void resetStage() {
    // The old stage is held until its replacement is in place, so code run by the clearing already
    // finds the new one. Clearing marks the old objects as removed, even those still held
    // elsewhere.
    auto old = stageSlot();
    stageSlot() = Stage::create();
    old->clear();
}

}  // namespace eng
