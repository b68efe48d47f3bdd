#include "engine/scene/screen_manager.hpp"

#include <stdexcept>

#include "engine/core/error.hpp"
#include "engine/core/log.hpp"
#include "engine/core/services.hpp"

namespace eng {

ScreenManager::ScreenManager() = default;

ScreenManager::~ScreenManager() {
    if (slide_) tweens().cancel(slide_);
    for (auto& [name, s] : scenes_) {
        Scene& sc = *s;
        protectedCall([&] { sc.onDestroy({"destroy", "", "", {}}); }, "screen destroy");
        sc.view_->removeSelf();
    }
}

void ScreenManager::registerScene(const std::string& name, Factory factory) { factories_[name] = std::move(factory); }

std::shared_ptr<Scene> ScreenManager::get(const std::string& name) const {
    auto it = scenes_.find(name);
    return it == scenes_.end() ? nullptr : it->second;
}

void ScreenManager::notify(Scene& s, const std::string& what, const std::string& phase, const std::string& parent,
                           const Value& params) {
    SceneEvent ev{what, phase, parent, params};
    protectedCall(
        [&] {
            if (what == "create") s.onCreate(ev);
            else if (what == "show") s.onShow(ev);
            else if (what == "hide") s.onHide(ev);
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
    layer_->insert(s->view_);
    scenes_[name] = s;
    notify(*s, "create", "", "", params);
    return s;
}

void ScreenManager::gotoScene(const std::string& name, Value params) {
    if (!overlay_.empty()) hideOverlay(0);
    auto next = ensure(name, params);
    auto cur = current_.empty() ? nullptr : get(current_);
    if (cur == next) {
        // Showing the screen that is already up runs a fresh hide and show.
        notify(*cur, "hide", "will", "", params);
        notify(*cur, "hide", "did", "", params);
        notify(*cur, "show", "will", "", params);
        notify(*cur, "show", "did", "", params);
        return;
    }
    if (cur) notify(*cur, "hide", "will", "", params);
    notify(*next, "show", "will", "", params);
    if (cur) cur->view_->isVisible = false;
    next->view_->x = 0;
    next->view_->isVisible = true;
    layer_->toFront(next->view_.get());
    current_ = name;
    if (cur) notify(*cur, "hide", "did", "", params);
    notify(*next, "show", "did", "", params);
}

void ScreenManager::showOverlay(const std::string& name, Value params, double slideMs) {
    if (!overlay_.empty()) hideOverlay(0);
    auto ov = ensure(name, params);
    overlay_ = name;
    // The overlay is modal: a clear blocker beneath it takes every touch.
    if (!blocker_) {
        blocker_ = RectShape::create(1, 1);
        blocker_->name = "overlay_blocker";
        blocker_->alpha = 0;
        blocker_->isHitTestable = true;
        blocker_->setTouchListener([](const TouchEvent&) { return true; });
    }
    blocker_->setSize(width_ * 4, 100000);
    blocker_->setPosition(minX_ + width_ / 2, 0);
    layer_->insert(blocker_);
    layer_->toFront(ov->view_.get());
    notify(*ov, "show", "will", current_, params);
    ov->view_->isVisible = true;
    ov->view_->x = minX_ - width_;
    if (slide_) tweens().cancel(slide_);
    std::weak_ptr<Scene> weak = ov;
    const std::string parent = current_;
    auto finish = [this, weak, parent, params] {
        slide_.reset();
        if (auto s = weak.lock()) notify(*s, "show", "did", parent, params);
    };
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

void ScreenManager::hideOverlay(double slideMs, std::function<void()> done) {
    if (overlay_.empty()) {
        if (done) done();
        return;
    }
    auto ov = get(overlay_);
    const std::string parent = current_;
    hiding_ = overlay_;
    overlay_.clear();
    if (slide_) {
        tweens().cancel(slide_);
        slide_.reset();
    }
    notify(*ov, "hide", "will", parent, {});
    std::weak_ptr<Scene> weak = ov;
    auto finish = [this, weak, parent, done] {
        slide_.reset();
        hiding_.clear();
        if (auto s = weak.lock()) {
            s->view_->isVisible = false;
            s->view_->x = 0;
            if (blocker_ && overlay_.empty()) {
                blocker_->removeSelf();
                blocker_.reset();
            }
            notify(*s, "hide", "did", parent, {});
        }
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

std::vector<std::string> ScreenManager::shownScreens() const {
    std::vector<std::string> out;
    if (!current_.empty()) out.push_back(current_);
    if (!overlay_.empty()) out.push_back(overlay_);
    else if (!hiding_.empty()) out.push_back(hiding_);
    return out;
}

bool ScreenManager::dispatchKey(const std::string& keyName) {
    const std::string top = !overlay_.empty() ? overlay_ : current_;
    auto s = get(top);
    if (!s) return false;
    bool handled = false;
    protectedCall([&] { handled = s->onKey(keyName); }, "screen key");
    return handled;
}

}  // namespace eng
