// Screen manager: named screens created on first use and kept for the run (or until a
// rebuild for a new screen size makes the shown ones again). A screen is
// shown by replacing the current one at once, or laid over it as a modal overlay that
// slides in from the left. Each screen hears create, show and hide notifications (show
// and hide twice: Will before the change and Did after), destroy when the manager goes;
// an overlay's notifications name the screen beneath as `parent`.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/value_fwd.hpp"
#include "engine/display/display.hpp"
#include "engine/tween/tween.hpp"

namespace eng {

struct SceneEvent {
    enum class Kind { Create, Show, Hide, Destroy };
    enum class Phase { None, Will, Did };  // Will or Did for show and hide, None otherwise

    Kind kind = Kind::Create;
    Phase phase = Phase::None;
    std::string parent;  // the screen beneath, for an overlay
    const Value& params;  // what the screen was shown with; lives as long as the notification
    /// Built again for a new screen size (ScreenManager::rebuild): the screen comes back as
    /// it stood, without its entrance. A hidden screen's next create says it too (its
    /// show does not: it is an ordinary showing).
    bool rebuilt = false;
};

/// "create", "show", "hide", "destroy".
const char* toText(SceneEvent::Kind kind);
/// "", "will", "did".
const char* toText(SceneEvent::Phase phase);

class Scene {
public:
    virtual ~Scene() = default;
    virtual void onCreate(const SceneEvent&) {}
    virtual void onShow(const SceneEvent&) {}
    virtual void onHide(const SceneEvent&) {}
    virtual void onDestroy(const SceneEvent&) {}
    /// Whether the screen may be built again now; false while something it cannot get back
    /// is under way (a move being animated, a start or an end in progress).
    virtual bool settled() const { return true; }
    /// Before a rebuild destroys the screen, shown or not: stores what its new build needs
    /// to come back. That build's create event says `rebuilt`, whenever it comes.
    virtual void onRebuild() {}
    /// Key while this screen is on top; true when handled.
    virtual bool onKey(const std::string& keyName) {
        (void)keyName;
        return false;
    }

    const GroupPtr& view() const { return view_; }
    const std::string& sceneName() const { return sceneName_; }

private:
    friend class ScreenManager;
    GroupPtr view_ = Group::create();
    std::string sceneName_;
};

class ScreenManager {
public:
    using Factory = std::function<std::shared_ptr<Scene>()>;
    static constexpr double kDefaultEffectMs = 500;

    ScreenManager();
    ~ScreenManager();

    void registerScene(const std::string& name, Factory factory);
    /// Replaces the shown screen (and closes an open overlay first) at once.
    void gotoScene(const std::string& name);
    void gotoScene(const std::string& name, const Value& params);
    /// Lays a modal overlay over the current screen, sliding in from the left edge.
    void showOverlay(const std::string& name);
    void showOverlay(const std::string& name, const Value& params, double slideMs = kDefaultEffectMs);
    /// Slides the overlay out to the left; `done` runs once it is gone.
    void hideOverlay(double slideMs = 1000, const std::function<void()>& done = nullptr);
    /// Destroys every screen and builds the shown ones again with the parameters they were
    /// shown with (the screen, then its overlay), for a new content size. Every screen
    /// hears onRebuild first (the shown ones first); the new builds' create and show events
    /// say `rebuilt`, and so does the create of a hidden one when it is next shown.
    /// Meant for a settled() manager: an overlay sliding out would lose its closing.
    void rebuild();
    /// True when no overlay is sliding and every shown screen is settled.
    bool settled() const;

    /// The screens' display layer; start-up stacks it between the background and the
    /// wait indicator.
    const GroupPtr& layer() const { return layer_; }
    /// Visible-area width used for the slide (content units) and its left edge.
    void setSlideArea(double minX, double width) {
        minX_ = minX;
        width_ = width;
    }

    std::shared_ptr<Scene> get(const std::string& name) const;
    const std::string& currentName() const { return current_; }
    const std::string& overlayName() const { return overlay_; }
    /// Shown screens, bottom to top; an overlay counts until it has slid out.
    std::vector<std::string> shownScreens() const;
    /// Offers a key to the topmost screen.
    bool dispatchKey(const std::string& keyName);

private:
    std::shared_ptr<Scene> ensure(const std::string& name, const Value& params);
    void notify(Scene& s, SceneEvent::Kind kind, SceneEvent::Phase phase, const std::string& parent,
                const Value& params, bool rebuilt = false);
    void show(const std::string& name, const Value& params, bool rebuilt);
    void overlay(const std::string& name, const Value& params, double slideMs, bool rebuilt);
    void destroyAll();

    GroupPtr layer_ = Group::create();
    std::map<std::string, Factory> factories_;
    std::map<std::string, std::shared_ptr<Scene>> scenes_;
    std::string current_, overlay_;
    std::unique_ptr<Value> currentParams_, overlayParams_;  // what the shown screens were shown with
    std::string hiding_;  // an overlay sliding out: still drawn and still taking touches
    std::shared_ptr<RectShape> blocker_;
    TweenHandle slide_;
    std::vector<std::string> rebuiltAway_;  // destroyed by a rebuild, not built again yet
    double minX_ = 0, width_ = 800;
};

}  // namespace eng
