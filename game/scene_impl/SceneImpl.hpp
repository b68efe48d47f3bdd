// The controller side of a screen. Each screen is a view (game/scene, built on SceneBase)
// and a controller made once by the view with the view as its `parent`. The controller holds
// the screen's logic and reaches the controls only through the view's get. The view calls
// every operation below; the defaults do nothing, so a controller overrides only what it
// needs.
#pragma once

#include <cstdint>
#include <string>

#include "engine/display/display.hpp"
#include "engine/scene/screen_manager.hpp"

namespace zen {

class SceneBase;

/// The release of a push button on a screen. The id is the button's control name.
struct ButtonEvent {
    std::string id;
    eng::DisplayObject* target = nullptr;  // the pressed button
    double x = 0, y = 0;                   // where it was released, content units
};

/// What an overlay reports to the screen beneath when it has gone.
struct OverlayReport {
    std::string from;            // the overlay's screen name ("SCENE_PAUSE")
    std::string button_clicked;  // the button that closed it, or "none"
};

class SceneImpl {
public:
    explicit SceneImpl(SceneBase& owner) : parent(owner) {}
    virtual ~SceneImpl() = default;
    SceneImpl(const SceneImpl&) = delete;
    SceneImpl& operator=(const SceneImpl&) = delete;

    /// The controller's own display group; the view inserts it beneath its controls.
    virtual const eng::GroupPtr& getView() const = 0;

    /// Once, at the end of the view's creation.
    virtual void create(const eng::SceneEvent& event) { (void)event; }
    /// Before and after each appearance.
    virtual void will_show(const eng::SceneEvent& event) { (void)event; }
    virtual void did_show(const eng::SceneEvent& event) { (void)event; }
    /// Before and after each disappearance.
    virtual void will_hide(const eng::SceneEvent& event) { (void)event; }
    virtual void did_hide(const eng::SceneEvent& event) { (void)event; }
    /// A released button the view's own dispatch table does not handle; true when handled.
    virtual bool onClick(const ButtonEvent& event) {
        (void)event;
        return false;
    }
    /// The overlay of that screen name is being laid on this screen.
    virtual void overlaid(const std::string& overlay) { (void)overlay; }
    /// An overlay laid on this screen has closed.
    virtual void resumeFromOverlay(const OverlayReport& report) { (void)report; }
    /// Whether the screen may be built again for a new size now (see Scene::settled).
    virtual bool settled() const { return true; }
    /// Before the shown screen is destroyed to be built again: stores what the new build
    /// reads.
    virtual void will_rebuild() {}
    /// The controller's count that a rebuild keeps whether the screen is shown or not (the
    /// game's starts, which pace its interstitial); the new build gets it after create.
    virtual int64_t keptCount() const { return 0; }
    virtual void restoreCount(int64_t count) { (void)count; }
    /// The view is being destroyed; the controller removes its group.
    virtual void destroy(const eng::SceneEvent& event) { (void)event; }
    /// A key went down while the screen is shown; true when handled.
    virtual bool key(const std::string& keyName) {
        (void)keyName;
        return false;
    }

protected:
    SceneBase& parent;
};

/// A controller with a display group of its own and no logic: it records the id of each
/// release it is asked about and leaves it unhandled, and removes its group on destroy.
class GroupSceneImpl : public SceneImpl {
public:
    explicit GroupSceneImpl(SceneBase& owner) : SceneImpl(owner) {}
    const eng::GroupPtr& getView() const override { return view_; }
    bool onClick(const ButtonEvent& event) override {
        button_clicked = event.id;
        return false;
    }
    void destroy(const eng::SceneEvent&) override { view_->removeSelf(); }

    std::string button_clicked;

private:
    eng::GroupPtr view_ = eng::Group::create();
};

}  // namespace zen
