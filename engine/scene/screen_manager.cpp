/*
 * Keeps named screens, built on first use from registered factories, and shows one current screen
 * with at most one open overlay above it. A change of screen passes through ensure, which builds
 * what is needed, and then through notify, which tells the scenes about it in will and did phases
 * around the visible change. Overlays slide by a single tween held in slide_, whose completion
 * sends the did phase. The names and parameters of what is shown are remembered so that rebuild
 * can destroy every screen and bring the same ones back.
 */
#include "engine/scene/screen_manager.hpp"

#include <stdexcept>

#include "engine/core/error.hpp"
#include "engine/core/log.hpp"
#include "engine/core/value.hpp"
#include "engine/system/frame_services.hpp"

namespace eng {

const char* toText(SceneEvent::Kind kind) {
    switch (kind) {
        case SceneEvent::Kind::Create: return "create";
        case SceneEvent::Kind::Show: return "show";
        case SceneEvent::Kind::Hide: return "hide";
        case SceneEvent::Kind::Destroy: return "destroy";
    }
    return "";
}

const char* toText(SceneEvent::Phase phase) {
    switch (phase) {
        case SceneEvent::Phase::None: return "";
        case SceneEvent::Phase::Will: return "will";
        case SceneEvent::Phase::Did: return "did";
    }
    return "";
}

namespace {
using Kind = SceneEvent::Kind;
using Phase = SceneEvent::Phase;
}  // namespace

// Both parameter values exist from the start, because rebuild reads them even when nothing was
// ever shown.
ScreenManager::ScreenManager()
    : currentParams_(std::make_unique<Value>()), overlayParams_(std::make_unique<Value>()) {}

ScreenManager::~ScreenManager() {
    // The tween's completion callback holds a plain pointer to this manager, so it must not
    // outlive it.
    if (slide_) tweens().cancel(slide_);
    destroyAll();
}

void ScreenManager::destroyAll() {
    for (auto& [name, s] : scenes_) {
        Scene& sc = *s;
        // The scene hears of its end while its view is still in place; the view is taken out
        // afterwards.
        protectedCall([&] { sc.onDestroy({Kind::Destroy, Phase::None, "", {}}); }, "screen destroy");
        sc.view_->removeSelf();
    }
    scenes_.clear();
}

// Registering a name again replaces the factory only. A screen already built stays until it is
// destroyed, and the new factory serves the next build.
void ScreenManager::registerScene(const std::string& name, Factory factory) { factories_[name] = std::move(factory); }

// Finds built screens only: a name that is registered but not yet shown gives null.
std::shared_ptr<Scene> ScreenManager::get(const std::string& name) const {
    auto it = scenes_.find(name);
    return it == scenes_.end() ? nullptr : it->second;
}

void ScreenManager::notify(Scene& s, Kind kind, Phase phase, const std::string& parent, const Value& params,
                           bool rebuilt) {
    SceneEvent ev{kind, phase, parent, params, rebuilt};
    protectedCall(
        [&] {
            switch (kind) {
                case Kind::Create: s.onCreate(ev); break;
                case Kind::Show: s.onShow(ev); break;
                case Kind::Hide: s.onHide(ev); break;
                case Kind::Destroy: s.onDestroy(ev); break;
            }
        },
        "screen notification");
}

std::shared_ptr<Scene> ScreenManager::ensure(const std::string& name, const Value& params) {
    if (auto s = get(name)) return s;
    auto f = factories_.find(name);
    if (f == factories_.end()) throw std::invalid_argument("no screen named '" + name + "'");
    auto s = f->second();
    s->sceneName_ = name;
    s->view_->isVisible = false;
    // The view goes in hidden and the scene is stored before its create event, so a handler that
    // looks the screen up by name finds it, and asking for it again does not build a second one.
    layer_->insert(s->view_);
    scenes_[name] = s;
    // Taking the name off the list marks just the first build after a rebuild. A hidden screen
    // that rebuild destroyed thus gets its flag whenever it is next visited, even by a plain
    // gotoScene.
    const bool rebuilt = std::erase(rebuiltAway_, name) > 0;
    notify(*s, Kind::Create, Phase::None, "", params, rebuilt);
    return s;
}

void ScreenManager::gotoScene(const std::string& name) { gotoScene(name, Value()); }

void ScreenManager::gotoScene(const std::string& name, const Value& params) { show(name, params, false); }

void ScreenManager::show(const std::string& name, const Value& params, bool rebuilt) {
    // An open overlay belongs to the screen being left, so it is closed at once, and its hide
    // events come before those of the current screen.
    if (!overlay_.empty()) hideOverlay(0);
    auto next = ensure(name, params);
    *currentParams_ = params;
    auto cur = current_.empty() ? nullptr : get(current_);
    if (cur == next) {
        // Showing the screen that is already up runs a fresh hide and show.
        notify(*cur, Kind::Hide, Phase::Will, "", params);
        notify(*cur, Kind::Hide, Phase::Did, "", params);
        notify(*cur, Kind::Show, Phase::Will, "", params);
        notify(*cur, Kind::Show, Phase::Did, "", params);
        return;
    }
    // Both will events run while the old screen is still visible and current_ still names it; both
    // did events run after the swap. On the very first show there is no old screen, and only the
    // show events are sent.
    if (cur) notify(*cur, Kind::Hide, Phase::Will, "", params);
    notify(*next, Kind::Show, Phase::Will, "", params, rebuilt);
    if (cur) cur->view_->isVisible = false;
    next->view_->x = 0;
    next->view_->isVisible = true;
    layer_->toFront(next->view_.get());
    current_ = name;
    if (cur) notify(*cur, Kind::Hide, Phase::Did, "", params);
    notify(*next, Kind::Show, Phase::Did, "", params, rebuilt);
}

void ScreenManager::showOverlay(const std::string& name) { showOverlay(name, Value()); }

void ScreenManager::showOverlay(const std::string& name, const Value& params, double slideMs) {
    overlay(name, params, slideMs, false);
}

void ScreenManager::overlay(const std::string& name, const Value& params, double slideMs, bool rebuilt) {
    if (!overlay_.empty()) hideOverlay(0);
    auto ov = ensure(name, params);
    overlay_ = name;
    *overlayParams_ = params;
    // The overlay is modal: a clear blocker beneath it takes every touch.
    if (!blocker_) {
        blocker_ = RectShape::create(1, 1);
        blocker_->name = "overlay_blocker";
        blocker_->alpha = 0;
        blocker_->isHitTestable = true;
        blocker_->setTouchListener([](const TouchEvent&) { return true; });
    }
    // The blocker reaches well past the visible width on both sides. It is inserted before the
    // overlay's view is brought to the front, which keeps the overlay itself touchable.
    blocker_->setSize(width_ * 4, 100000);
    blocker_->setPosition(minX_ + width_ / 2, 0);
    layer_->insert(blocker_);
    layer_->toFront(ov->view_.get());
    notify(*ov, Kind::Show, Phase::Will, current_, params, rebuilt);
    ov->view_->isVisible = true;
    // Starts one visible width to the left of its place, just out of sight: with minX_ -100 and
    // width_ 1000 it slides from -1100 to 0.
    ov->view_->x = minX_ - width_;
    if (slide_) tweens().cancel(slide_);
    // The callback may run much later, so it copies the parent name and parameters, and holds the
    // scene weakly: a scene destroyed meanwhile is neither kept alive nor notified.
    std::weak_ptr<Scene> weak = ov;
    const std::string parent = current_;
    auto finish = [this, weak, parent, params, rebuilt] {
        slide_.reset();
        if (auto s = weak.lock()) notify(*s, Kind::Show, Phase::Did, parent, params, rebuilt);
    };
    // Without a slide the did event is sent before this call returns.
    if (slideMs <= 0) {
        ov->view_->x = 0;
        finish();
        return;
    }
    TweenParams tp;
    tp.set(Prop::X, 0);
    tp.time = slideMs;
    tp.onComplete = finish;
    slide_ = tweens().to(ov->view_, tp);
}

void ScreenManager::hideOverlay(double slideMs, const std::function<void()>& done) {
    if (overlay_.empty()) {
        // With no overlay open the callback still runs, so a caller can chain its next step
        // without checking first.
        if (done) done();
        return;
    }
    auto ov = get(overlay_);
    const std::string parent = current_;
    // From here on keys go to the current screen, while hiding_ keeps the departing overlay listed
    // as shown and the manager unsettled until the slide ends.
    hiding_ = overlay_;
    overlay_.clear();
    // A slide-in that is still running would otherwise pull the same view back towards 0.
    if (slide_) {
        tweens().cancel(slide_);
        slide_.reset();
    }
    notify(*ov, Kind::Hide, Phase::Will, parent, {});
    std::weak_ptr<Scene> weak = ov;
    auto finish = [this, weak, parent, done] {
        // The state is cleared before any handler runs, so a handler that opens another overlay
        // does not have its new slide or name wiped afterwards.
        slide_.reset();
        hiding_.clear();
        if (auto s = weak.lock()) {
            s->view_->isVisible = false;
            s->view_->x = 0;
            // The blocker stays during the slide out, and goes only if no other overlay has been
            // opened since, because that one needs it.
            if (blocker_ && overlay_.empty()) {
                blocker_->removeSelf();
                blocker_.reset();
            }
            notify(*s, Kind::Hide, Phase::Did, parent, {});
        }
        // Runs last, after the hide did event, and also when the scene is already gone.
        if (done) done();
    };
    if (slideMs <= 0) {
        finish();
        return;
    }
    TweenParams tp;
    tp.set(Prop::X, minX_ - width_);
    tp.time = slideMs;
    tp.onComplete = finish;
    slide_ = tweens().to(ov->view_, tp);
}

void ScreenManager::rebuild() {
    if (slide_) {
        tweens().cancel(slide_);
        slide_.reset();
    }
    // Copies are needed: the members are cleared below and written again while the screens are
    // shown.
    const std::string current = current_, overlay = overlay_;
    const Value currentParams = *currentParams_, overlayParams = *overlayParams_;
    // Every screen goes, the hidden ones too: each stores what its next build keeps, the
    // shown ones first.
    std::vector<std::shared_ptr<Scene>> going;
    for (const std::string& name : {current, overlay})
        if (auto s = get(name)) going.push_back(s);
    for (const auto& [name, s] : scenes_)
        if (name != current && name != overlay) going.push_back(s);
    // Every screen stores its state before the first one is destroyed. The list holds its own
    // references, so the old scene objects last until this function returns, although their views
    // are removed earlier.
    for (const auto& s : going) {
        protectedCall([&] { s->onRebuild(); }, "screen rebuild");
        rebuiltAway_.push_back(s->sceneName());
    }
    if (blocker_) {
        blocker_->removeSelf();
        blocker_.reset();
    }
    destroyAll();
    current_.clear();
    overlay_.clear();
    hiding_.clear();
    // The screen comes back before the overlay, which reports it as its parent. The overlay
    // returns without a slide. Hidden screens are not built here but on their next visit.
    if (!current.empty()) show(current, currentParams, true);
    if (!overlay.empty()) this->overlay(overlay, overlayParams, 0, true);
}

bool ScreenManager::settled() const {
    // A slide or a departing overlay is enough to be unsettled; otherwise the shown scenes are
    // asked themselves. With nothing shown the answer is true.
    if (slide_ || !hiding_.empty()) return false;
    for (const std::string& name : {current_, overlay_})
        if (auto s = get(name); s && !s->settled()) return false;
    return true;
}

std::vector<std::string> ScreenManager::shownScreens() const {
    // Listed from bottom to top. A departing overlay counts only while no new one has taken its
    // place.
    std::vector<std::string> out;
    if (!current_.empty()) out.push_back(current_);
    if (!overlay_.empty()) out.push_back(overlay_);
    else if (!hiding_.empty()) out.push_back(hiding_);
    return out;
}

bool ScreenManager::dispatchKey(const std::string& keyName) {
    // An open overlay gets the key alone: one it does not handle is reported as unhandled, not
    // passed on to the screen beneath.
    const std::string top = !overlay_.empty() ? overlay_ : current_;
    auto s = get(top);
    if (!s) return false;
    bool handled = false;
    protectedCall([&] { handled = s->onKey(keyName); }, "screen key");
    return handled;
}

}  // namespace eng
