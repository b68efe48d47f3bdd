// The display list: a tree of display objects under one stage, in content coordinates.
// Groups hold children in drawing order (last drawn on top). Every object has a position,
// scale, rotation (degrees), alpha and an anchor (0.5, 0.5 = centred on its position);
// groups ignore anchors and have their origin at their position. Objects are shared
// pointers; removeSelf takes an object (and everything in it) out of the display for
// good, which also stops its tweens.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/display/image_sheet.hpp"
#include "engine/tween/tweenable.hpp"

namespace eng {

class Group;
class DisplayObject;
using DisplayPtr = std::shared_ptr<DisplayObject>;
using GroupPtr = std::shared_ptr<Group>;

struct Color {
    float r = 1, g = 1, b = 1, a = 1;
    bool operator==(const Color&) const = default;
};

struct Point {
    double x = 0, y = 0;
};

struct Rect {
    double x = 0, y = 0, w = 0, h = 0;  // top-left corner and size
    bool contains(double px, double py) const { return px >= x && px <= x + w && py >= y && py <= y + h; }
};

/// 2D affine transform: (x, y) -> (a x + c y + tx, b x + d y + ty).
struct Affine {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
    static Affine translate(double x, double y) { return {1, 0, 0, 1, x, y}; }
    static Affine scale(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
    static Affine rotateDeg(double deg);
    Affine operator*(const Affine& o) const;  // this after o
    Point apply(double x, double y) const { return {a * x + c * y + tx, b * x + d * y + ty}; }
    std::optional<Affine> inverse() const;
};

struct TouchEvent {
    enum class Phase { Began, Moved, Ended, Cancelled };
    Phase phase = Phase::Began;
    double x = 0, y = 0;            // content coordinates
    double xStart = 0, yStart = 0;  // where this touch began
    int id = 0;
    DisplayObject* target = nullptr;  // the object whose listener is called
};
const char* phaseName(TouchEvent::Phase p);
/// A touch of `id` at content point `at`; `start` keeps where the touch began (set by a
/// Began touch), for the touch's xStart and yStart.
TouchEvent touchAt(TouchEvent::Phase phase, Point at, Point& start, int id);

/// Returns true when the touch is handled: it then stops at this object.
using TouchListener = std::function<bool(const TouchEvent&)>;

class DisplayObject : public Tweenable, public std::enable_shared_from_this<DisplayObject> {
public:
    enum class Kind { Group, Image, Rect, Text, Sprite, Emitter, Confetti };
    ~DisplayObject() override = default;
    virtual Kind kind() const = 0;
    static const char* kindName(Kind k);

    double x = 0, y = 0;
    double xScale = 1, yScale = 1;
    double rotation = 0;  // degrees, clockwise on screen
    double alpha = 1;
    double anchorX = 0.5, anchorY = 0.5;
    bool isVisible = true;
    /// Invisible or fully transparent objects take touches only when this is set.
    bool isHitTestable = false;
    /// Holds the time of this object and everything in it: their tweens, sprites and
    /// emitters stand still, drawn as they are, and go on without a jump once cleared.
    bool holdsTime = false;
    std::string name;
    Color fill;  // tint of images and texts, fill of rectangles

    /// Unscaled size in local units.
    virtual double width() const { return width_; }
    virtual double height() const { return height_; }
    virtual void setSize(double w, double h) {
        width_ = w;
        height_ = h;
    }

    void setFillColor(float r, float g, float b, float a = 1) { fill = {r, g, b, a}; }
    void setPosition(double px, double py) {
        x = px;
        y = py;
    }
    void scale(double sx, double sy) {
        xScale *= sx;
        yScale *= sy;
    }

    Group* parent() const { return parent_; }
    /// Takes the object out of its parent for good; its tweens stop at their next step.
    void removeSelf();
    bool removed() const { return removed_; }

    /// Transform from this object's drawing box (0..w, 0..h; for groups: their origin)
    /// to its parent's coordinates, and to content coordinates.
    Affine localTransform() const;
    Affine contentTransform() const;
    Point localToContent(double lx, double ly) const;
    Point contentToLocal(double cx, double cy) const;
    /// The object's centre-of-anchor position in content coordinates.
    Point contentPosition() const;
    /// Axis-aligned bounds in content coordinates.
    virtual Rect contentBounds() const;
    /// Alpha multiplied down from the stage; false when any ancestor is hidden.
    double effectiveAlpha() const;
    bool effectivelyVisible() const;

    void setTouchListener(TouchListener l) { touch_ = std::move(l); }
    const TouchListener& touchListener() const { return touch_; }

    // Tweenable
    double getProp(Prop p) const override;
    void setProp(Prop p, double v) override;
    bool inDisplay() const override { return !removed_; }
    /// This object or a group holding it holds time.
    bool held() const override;

protected:
    friend class Group;
    virtual void markRemoved();
    /// Offset from the drawing box origin to the anchor point.
    virtual Point anchorOffset() const { return {anchorX * width(), anchorY * height()}; }

    Group* parent_ = nullptr;
    bool removed_ = false;
    double width_ = 0, height_ = 0;
    TouchListener touch_;
};

class Group : public DisplayObject {
public:
    Kind kind() const override { return Kind::Group; }
    static GroupPtr create();
    /// Children that outlive their group (held elsewhere) are left without a parent.
    ~Group() override;

    /// Adds on top (or at a 0-based index); an object is first taken from its old parent.
    void insert(const DisplayPtr& child);
    void insert(size_t index, const DisplayPtr& child);
    /// Takes the child out without removing it from the display for good.
    bool detach(DisplayObject* child);
    void toFront(DisplayObject* child);
    void toBack(DisplayObject* child);
    size_t numChildren() const { return children_.size(); }
    const DisplayPtr& child(size_t i) const { return children_[i]; }
    const std::vector<DisplayPtr>& children() const { return children_; }
    int indexOf(const DisplayObject* child) const;

    /// Rectangular mask in the group's own coordinates: only that area shows and takes
    /// touches.
    void setClip(std::optional<Rect> clip) { clip_ = clip; }
    const std::optional<Rect>& clip() const { return clip_; }

    /// Size of the children's bounds, in the group's coordinates.
    double width() const override;
    double height() const override;
    Rect localBounds() const;
    Rect contentBounds() const override;

protected:
    void markRemoved() override;
    Point anchorOffset() const override { return {0, 0}; }

private:
    std::vector<DisplayPtr> children_;
    std::optional<Rect> clip_;
};

/// A picture: a whole image file or one frame of an image sheet.
class ImageSheet {
public:
    ImageSheet(std::string path, SheetDesc desc) : path_(std::move(path)), desc_(std::move(desc)) {}
    const std::string& path() const { return path_; }
    const SheetDesc& desc() const { return desc_; }
    int frameCount() const { return static_cast<int>(desc_.frames.size()); }
    /// 1-based frame number; throws std::out_of_range for a bad number.
    const SheetFrame& frame(int index) const;

private:
    std::string path_;
    SheetDesc desc_;
};
using ImageSheetPtr = std::shared_ptr<ImageSheet>;

class Image : public DisplayObject {
public:
    Kind kind() const override { return Kind::Image; }
    /// A whole image file of the given content size.
    static std::shared_ptr<Image> fromFile(std::string path, double w, double h);
    /// A frame (1-based) of a sheet, at the frame's untrimmed size.
    static std::shared_ptr<Image> fromSheet(ImageSheetPtr sheet, int frame);

    const std::string& path() const { return path_; }
    const ImageSheetPtr& sheet() const { return sheet_; }
    int frameIndex() const { return frame_; }

private:
    std::string path_;
    ImageSheetPtr sheet_;
    int frame_ = 0;
};

class RectShape : public DisplayObject {
public:
    Kind kind() const override { return Kind::Rect; }
    static std::shared_ptr<RectShape> create(double w, double h, double cornerRadius = 0);
    double cornerRadius = 0;
    double strokeWidth = 0;
    Color stroke{0, 0, 0, 1};
};

/// Text in a font by name: a bitmap font, or "system"/"system_bold" for the system font.
class Text : public DisplayObject {
public:
    Kind kind() const override { return Kind::Text; }
    static std::shared_ptr<Text> create(std::string text, std::string font, double size);
    enum class Align { Left, Center, Right };

    const std::string& text() const { return text_; }
    void setText(std::string t);
    const std::string& font() const { return font_; }
    void setFont(std::string f);
    double fontSize() const { return size_; }
    void setFontSize(double s);
    Align align = Align::Center;

    double width() const override;
    double height() const override;

private:
    void measure() const;
    std::string text_, font_;
    double size_ = 20;
    mutable bool measured_ = false;
    mutable double mw_ = 0, mh_ = 0;
};

/// Measures text for layout and hit-tests; installed by the renderer (fonts are assets).
/// Without one, an estimate from the font size serves.
using TextMeasurer = std::function<Point(const std::string& font, double size, const std::string& text)>;
void setTextMeasurer(TextMeasurer m);

/// Objects that move by themselves with the frame clock (sprites, emitters).
class Animated {
public:
    virtual ~Animated() = default;
    virtual void advance(double nowMs) = 0;
    /// Called instead of advance while the object's time is held: the time passes without
    /// it, so it later goes on from where it stood.
    virtual void hold(double nowMs) = 0;
    /// Whether the next advance may change what shows.
    virtual bool moving() const { return true; }
};

/// Frame-by-frame sprite over an image sheet with named sequences.
struct SpriteSequence {
    std::string name;
    int start = 1;      // first frame number of the sheet
    int count = 1;      // frames in the sequence
    double time = 0;    // ms for the whole sequence; 0: one frame per display frame
    int loopCount = 0;  // 0: endless
};

struct SpriteEvent {
    enum class Phase { Began, Next, Loop, Ended };
    Phase phase;
    std::string sequence;
};

class SpriteObject : public DisplayObject, public Animated {
public:
    Kind kind() const override { return Kind::Sprite; }
    static std::shared_ptr<SpriteObject> create(ImageSheetPtr sheet, std::vector<SpriteSequence> seqs);

    void setSequence(const std::string& name);
    void play();
    void pause();
    /// 1-based frame within the current sequence.
    void setFrame(int frame);
    int frame() const { return frame_; }
    const std::string& sequence() const { return seq_.name; }
    bool isPlaying() const { return playing_; }
    /// The sheet frame number shown now.
    int sheetFrame() const { return seq_.start + frame_ - 1; }
    const ImageSheetPtr& sheet() const { return sheet_; }
    std::function<void(const SpriteEvent&)> listener;

    void advance(double nowMs) override;
    void hold(double nowMs) override;
    bool moving() const override { return playing_; }

private:
    void emit(SpriteEvent::Phase p);
    ImageSheetPtr sheet_;
    std::vector<SpriteSequence> seqs_;
    SpriteSequence seq_;
    int frame_ = 1;
    bool playing_ = false;
    double startMs_ = -1;   // clock when the current play began (-1: on the next advance)
    double pausedAt_ = 0;   // elapsed ms kept while paused
    int loops_ = 0;
};

/// The root of the display. One per run; touches are dispatched from here.
class Stage : public Group {
public:
    static std::shared_ptr<Stage> create();

    /// Delivers a touch: to the focused object of that touch if any, otherwise to the
    /// objects under the point from the top, until one handles it.
    void dispatchTouch(TouchEvent ev);
    /// Sends later events of this touch id to obj (nullptr clears the focus).
    void setFocus(DisplayObject* obj, int touchId = 0);
    DisplayObject* focus(int touchId = 0) const;
    /// The objects with touch listeners under a content point, topmost first.
    std::vector<DisplayObject*> hitTest(double cx, double cy) const;

    /// Animated objects register themselves when created; dropped once gone.
    void trackAnimated(std::weak_ptr<DisplayObject> obj);
    void advanceAnimated(double nowMs);
    /// Whether any animated object still in the display is moving.
    bool animating() const;
    /// Removes every child from the display for good.
    void clear() { Group::markRemoved(); removed_ = false; }

private:
    struct FocusEntry {
        int id;
        std::weak_ptr<DisplayObject> obj;
    };
    std::vector<FocusEntry> focus_;
    std::vector<std::weak_ptr<DisplayObject>> animated_;
};

/// The stage of the run (created on first use).
Stage& stage();
std::shared_ptr<Stage> stagePtr();
/// Replaces the stage with a fresh one (tests, restarts).
void resetStage();

}  // namespace eng
