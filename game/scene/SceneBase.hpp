// The screen shell shared by the five views. A view is created by the screen manager the
// first time its screen is shown and kept for the run. It builds its controller and its
// controls, plays the click sound and dispatches button releases, runs the show and hide
// phases (entrance fade, music and advertisement hooks from the screen's configuration,
// the dim rectangle beneath an overlay, key presses), and passes an overlay's closing report
// to its controller.
//
// Controls are stored under their names (btn_ push buttons whose id is the name, img_
// images, txt_ changing texts, lbl_ fixed labels); each carries a placement record
// `transform`, as does the screen itself.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "GameSetting.hpp"
#include "engine/display/button.hpp"
#include "engine/display/focus_ring.hpp"
#include "engine/scene/screen_manager.hpp"
#include "libs/extend/TimerLib.hpp"
#include "libs/extend/TransitionLib.hpp"
#include "libs/gui/ScreenCover.hpp"
#include "scene_impl/SceneImpl.hpp"

namespace zen {

class BitmapString;
class Sprite;

/// Placement record in content coordinates: the centre and the four edges.
struct Transform {
    double cx = 0, cy = 0;
    double top = 0, bottom = 0, left = 0, right = 0;

    double width() const { return right - left; }
    double height() const { return bottom - top; }
    /// The record of a box of size w by h centred on (x, y).
    static Transform around(double x, double y, double w, double h) {
        return {x, y, y - h / 2, y + h / 2, x - w / 2, x + w / 2};
    }
    /// A reference of no size at a point, for placements against a line ("its top edge
    /// 50 px below the screen's centre").
    static Transform point(double x, double y) { return around(x, y, 0, 0); }
};

/// One axis of the placement rule, relative to a reference record.
enum class Align {
    Centre,       // on the reference's centre (plus the offset)
    InsideStart,  // inside, from the left or top edge:    start + m + size/2
    InsideEnd,    // inside, from the right or bottom edge: end - m - size/2
    AfterEnd,     // outside, right of or below:           end + m + size/2
    BeforeStart,  // outside, left of or above:            start - m - size/2
};

struct AxisRule {
    Align align = Align::Centre;
    double m = 0;  // margin (may be negative to overlap), or the offset for Centre
};

/// The centre coordinate on one axis for an item of `size` from a reference span.
double placeOnAxis(const AxisRule& rule, double refCentre, double refStart, double refEnd, double size);
/// The centre of a w by h item placed against `ref` by one rule per axis.
Transform place(const Transform& refX, const AxisRule& x, const Transform& refY, const AxisRule& y, double w,
                double h);

class SceneBase : public eng::Scene {
public:
    static constexpr double kDimAlpha = 0.7;
    static constexpr double kPressedAlpha = 0.7;
    static constexpr double kEntranceDelayMs = 10;
    static constexpr const char* kEntranceTimer = "entrance";

    /// `screens` is the manager that shows the view; an overlay closes itself through it.
    SceneBase(std::string sceneName, eng::ScreenManager& screens);
    ~SceneBase() override;

    /// The screen's own tweens and timers; both stop when the screen is hidden or goes.
    TransitionSet transitions;
    TimerSet timers;

    // The screen manager's lifecycle notifications.
    void onCreate(const eng::SceneEvent& event) override;
    void onShow(const eng::SceneEvent& event) override;
    void onHide(const eng::SceneEvent& event) override;
    void onDestroy(const eng::SceneEvent& event) override;
    /// A key offered by the screen manager: handled like a key going down.
    bool onKey(const std::string& keyName) override;
    /// The controller's.
    bool settled() const override;
    /// Keeps the showings, the controller's count and the focus for the next build; a
    /// shown screen's controller stores what it needs too (SceneImpl::will_rebuild).
    void onRebuild() override;

    /// Key handler: the controller's key first; then Tab / Shift+Tab and the arrows move
    /// the focus ring over the screen's shown buttons and Enter or Space presses the
    /// focused one; the back key is swallowed. An overlay takes every key, so nothing
    /// reaches the screen beneath it. While an alert is open the screen takes no key (false):
    /// they are the alert's own.
    bool key(const std::string& keyName);

    /// Name of the control holding the focus ring; empty when none.
    const std::string& focusedControl() const { return focus_; }
    void clearFocus();
    /// Presses the named control's shown button as a click would (its sound included);
    /// false when it has no shown button.
    bool pressControl(const std::string& name);
    /// Passes an overlay's report to the controller.
    void resumeFromOverlay(const OverlayReport& report);

    /// The display object stored under the name; throws std::out_of_range naming the
    /// screen and the control when there is none.
    eng::DisplayPtr get(const std::string& name) const;
    /// The bitmap text stored under the name; throws std::out_of_range when the name holds
    /// no bitmap text.
    std::shared_ptr<BitmapString> getText(const std::string& name) const;
    /// The push button stored under the name; throws std::out_of_range likewise.
    std::shared_ptr<eng::PushButton> getButton(const std::string& name) const;
    /// The widget (ButtonOnOff ...) stored under the name, of type T; throws
    /// std::out_of_range likewise.
    template <class T>
    std::shared_ptr<T> getWidget(const std::string& name) const {
        auto w = std::dynamic_pointer_cast<T>(widgetOf(name));
        if (!w) throw std::out_of_range(missing(name, "widget of that kind"));
        return w;
    }
    /// The placement record of a control, as filled when it was placed.
    const Transform& transformOf(const std::string& name) const;
    /// The position a control was placed at.
    eng::Point homeOf(const std::string& name) const;
    /// Places a control again, centred on `home`: its record, its home and its display.
    void setHome(const std::string& name, eng::Point home);
    bool has(const std::string& name) const { return controls_.count(name) != 0; }
    /// Every control by name, for the headless driver and tests.
    const std::map<std::string, eng::DisplayPtr>& controls() const { return controls_; }

    /// The view's display group; insert adds display objects on top of it.
    const eng::GroupPtr& getView() const { return view(); }
    void insert(const eng::DisplayPtr& obj);
    void insert(std::initializer_list<eng::DisplayPtr> objs);

    /// The dim rectangle, shown while an overlay lies on this screen.
    void showRectAlpha();
    void hideRectAlpha();
    const std::shared_ptr<eng::RectShape>& rectAlpha() const { return rect_alpha_; }

    /// The screen's entrance animation (empty on screens without one).
    virtual void startTween() {}
    void setTweenAtStart(bool on) { should_tween_at_start = on; }
    void disableTween() { should_tween_at_start = false; }
    /// Opacity of the screen's entrance controls.
    void setControlAlpha(double alpha);
    const std::vector<std::string>& entranceControls() const { return entrance_controls_; }

    SceneImpl* impl() const { return scene_impl.get(); }

    std::string scene_name;
    GameSetting game_setting;
    std::optional<std::string> button_sound;
    bool should_tween_at_start = true;
    int show_count = 0;
    std::string button_clicked;
    /// The screen's placement record (the visible area), set at creation.
    Transform transform;

protected:
    /// Makes the screen's controller (once, at creation).
    virtual std::shared_ptr<SceneImpl> makeImpl() = 0;
    /// Builds the controls in drawing order with the add* helpers below.
    virtual void buildControls() = 0;

    /// Adds a push button of that image under `name` (its id), placed by the rules against
    /// the references; its release goes through the click dispatcher.
    std::shared_ptr<eng::PushButton> addButton(const std::string& name, const std::string& image,
                                               const Transform& refX, AxisRule x, const Transform& refY,
                                               AxisRule y);
    /// Adds an atlas frame image under `name`, mirrored left to right when asked.
    std::shared_ptr<eng::Image> addFrameImage(const std::string& name, const std::string& atlas,
                                              const std::string& frame, const Transform& refX, AxisRule x,
                                              const Transform& refY, AxisRule y, bool mirrored = false);
    /// Adds a bitmap text under `name`, placed by its rendered size at creation, then set at
    /// the anchor given (the placement rule places its box; the anchor keeps that edge).
    std::shared_ptr<BitmapString> addText(const std::string& name, std::shared_ptr<BitmapString> text,
                                          const Transform& refX, AxisRule x, const Transform& refY, AxisRule y,
                                          double anchorX = 0.5, double anchorY = 0.5);
    /// Adds a widget's group under `name`, placed by the widget's size.
    void addWidget(const std::string& name, std::shared_ptr<Sprite> widget, const Transform& refX, AxisRule x,
                   const Transform& refY, AxisRule y);

    /// The shared panel: `img_layout` (frame `layout` of sheet_common) centred on the screen
    /// and the title frame under `titleName`, centred on it, 50 px inside its top edge.
    void addPanel(const std::string& titleName, const std::string& titleFrame);

    /// The dispatch table: button id -> action, run after the click sound.
    std::map<std::string, std::function<void()>> dispatch_table;
    /// Controls whose opacity setControlAlpha sets.
    void setEntranceControls(std::vector<std::string> names) { entrance_controls_ = std::move(names); }

    /// The click dispatcher, on the release of a button; true when handled.
    bool onButtonRelease(const eng::TouchEvent& event);

    /// Entrance step: puts the control back at its placed position and scale (an
    /// entrance cut short on a hide would otherwise leave it halfway), then tweens it from
    /// the described values to there.
    void entranceFrom(const std::string& name, const TweenDesc& from);
    eng::ScreenManager& screens() const { return screens_; }

private:
    struct Control {
        eng::DisplayPtr display;
        std::shared_ptr<BitmapString> text;
        std::shared_ptr<Sprite> widget;
        Transform transform;
        eng::Point home;
        eng::Point homeScale{1, 1};
    };
    void store(const std::string& name, Control c);
    std::shared_ptr<Sprite> widgetOf(const std::string& name) const;
    std::string missing(const std::string& name, const char* what) const;
    void willShow(const eng::SceneEvent& event);
    void didShow(const eng::SceneEvent& event);
    void willHide(const eng::SceneEvent& event);
    void didHide(const eng::SceneEvent& event);
    SceneBase* sceneBeneath(const std::string& parentName) const;
    void applyAdsOnShow();
    /// In a build for a new size: takes what the build before kept.
    void takeKept();
    /// The controls holding a shown button, top to bottom, then left to right.
    std::vector<std::string> focusOrder() const;
    void moveFocus(int step);
    void drawFocusRing();

    eng::ScreenManager& screens_;
    std::shared_ptr<SceneImpl> scene_impl;
    std::map<std::string, Control> meta_;
    std::map<std::string, eng::DisplayPtr> controls_;
    std::vector<std::string> entrance_controls_;
    std::shared_ptr<eng::RectShape> rect_alpha_;
    std::unique_ptr<ScreenCover> rect_cover_;  // keeps the dim over the whole visible area
    int keyListener_ = 0;
    bool overlay_ = false;  ///< shown above another screen
    std::string focus_;
    eng::FocusRing focusRing_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

/// The game screen's controller, the game flow (defined with SCENE_GAME_IMPL).
std::shared_ptr<SceneImpl> makeSceneGameImpl(SceneBase& parent);

}  // namespace zen
