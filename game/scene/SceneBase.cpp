/*
 * Runs a screen from creation to destruction and lays out its named controls. Creation builds the
 * controller and the controls, places each control against a reference box and files it under its
 * name in two maps, from which lookups, focus, key presses and entrance tweens later find it.
 * Showing and hiding come in a will and a did phase, which pair up: what one sets (dimming, held
 * time, key listener, music, entrance timer) a later one undoes. Taps and the enter key meet in
 * one release handler that tries the dispatch table before the controller. A rebuild for a new
 * size passes counts and focus through a map kept in the context.
 */
#include "scene/SceneBase.hpp"

#include <algorithm>
#include <cmath>

#include "GameGlobal.hpp"
#include "engine/core/value.hpp"
#include "engine/display/button.hpp"
#include "engine/display/focus_ring.hpp"
#include "engine/system/context.hpp"
#include "engine/system/platform.hpp"
#include "engine/core/log.hpp"
#include "engine/display/image_size.hpp"
#include "engine/system/runtime.hpp"
#include "libs/BitmapString.hpp"
#include "libs/Sprite.hpp"
#include "libs/ads/AdManager.hpp"
#include "libs/devinfo.hpp"

namespace zen {

// Gives the centre of a control of length `size` on one axis. With a reference from 0 to 200, m =
// 10 and size = 40: InsideStart gives 30, InsideEnd 170, AfterEnd 230 and BeforeStart -30. A
// positive m is thus a gap from the edge, inwards or outwards by the case; for Centre it is a
// signed shift.
double placeOnAxis(const AxisRule& rule, double refCentre, double refStart, double refEnd, double size) {
    switch (rule.align) {
        case Align::Centre: return refCentre + rule.m;
        case Align::InsideStart: return refStart + rule.m + size / 2;
        case Align::InsideEnd: return refEnd - rule.m - size / 2;
        case Align::AfterEnd: return refEnd + rule.m + size / 2;
        case Align::BeforeStart: return refStart - rule.m - size / 2;
    }
    // Reached only by a value outside the five cases; the offset is then ignored.
    return refCentre;
}

// The two axes may use different references, so a control can be centred on the screen and still
// hang below another control.
Transform place(const Transform& refX, const AxisRule& x, const Transform& refY, const AxisRule& y, double w,
                double h) {
    const double cx = placeOnAxis(x, refX.cx, refX.left, refX.right, w);
    const double cy = placeOnAxis(y, refY.cy, refY.top, refY.bottom, h);
    return Transform::around(cx, cy, w, h);
}

namespace {

// What a screen's build hands to its next build when a rebuild for a new size destroys it,
// by screen name: the showings and the controller's count that pace its advertisements,
// and the control holding the focus ring.
struct KeptScreen {
    int show_count = 0;
    int64_t controllerCount = 0;
    std::string focus;
};
struct KeptScreens {
    std::map<std::string, KeptScreen> byName;
};
// The map belongs to the context, not to a scene, so an entry outlasts the scene that wrote it and
// the next build can read it.
std::map<std::string, KeptScreen>& keptScreens() { return eng::Context::current().slot<KeptScreens>().byName; }

}  // namespace

SceneBase::SceneBase(std::string sceneName, eng::ScreenManager& screens)
    : scene_name(std::move(sceneName)), screens_(screens) {}

SceneBase::~SceneBase() {
    *alive_ = false;
    // The listener's callback captures `this`, so it must not stay registered. Code that removes
    // it earlier also zeroes the id, which keeps this from removing it twice.
    if (keyListener_) eng::Runtime::get().remove(keyListener_);
}

// The order matters: the screen box must be set before controls are placed against it, the
// controller's `create` can look up controls only once they are built, and `takeKept` needs both
// the controller and the controls.
void SceneBase::onCreate(const eng::SceneEvent& event) {
    // The name, the configuration and the click sound.
    const eng::TablePtr common = game_setting.getCommonConfig();
    const eng::Value sound = common ? common->get("button_sound") : eng::Value();
    if (sound.isString() && !sound.asString().empty()) button_sound = sound.asString();
    else button_sound.reset();

    // Set ahead of `makeImpl` and `buildControls`, so a value they choose is not overwritten here.
    should_tween_at_start = true;
    show_count = 0;

    const ScreenMetrics& m = metrics();
    // The whole screen as a reference box, for controls placed by its centre or edges.
    transform = Transform{m.CX, m.CY, m.MINY, m.MAXY, m.MINX, m.MAXX};

    if (!scene_impl) {
        scene_impl = makeImpl();
        if (scene_impl && scene_impl->getView()) insert(scene_impl->getView());
    }

    buildControls();

    rect_alpha_ = eng::RectShape::create(m.W, m.H);
    rect_alpha_->name = "rect_alpha";
    rect_cover_ = std::make_unique<ScreenCover>(rect_alpha_);
    rect_alpha_->setFillColor(0, 0, 0, 1);
    rect_alpha_->alpha = kDimAlpha;
    rect_alpha_->isVisible = false;
    insert(rect_alpha_);

    if (scene_impl) scene_impl->create(event);
    if (event.rebuilt) takeKept();
}

// Restores what `onRebuild` saved under this name. With a saved show_count of 3, `onCreate` has
// just set 0, this puts back 3, the rebuilt showing leaves it at 3 and the next ordinary showing
// makes it 4.
void SceneBase::takeKept() {
    auto& kept = keptScreens();
    const auto it = kept.find(sceneName());
    if (it == kept.end()) return;
    show_count = it->second.show_count;
    if (scene_impl) scene_impl->restoreCount(it->second.controllerCount);
    // Drawn when the rebuilt screen shows, once its controls stand; a control gone loses it.
    focus_ = has(it->second.focus) ? it->second.focus : std::string();
    // An entry serves one rebuild; left in place, it could bring old counts and focus to a later
    // one.
    kept.erase(it);
}

void SceneBase::onShow(const eng::SceneEvent& event) {
    if (event.phase == eng::SceneEvent::Phase::Will) willShow(event);
    else if (event.phase == eng::SceneEvent::Phase::Did) didShow(event);
}

void SceneBase::onHide(const eng::SceneEvent& event) {
    if (event.phase == eng::SceneEvent::Phase::Will) willHide(event);
    else if (event.phase == eng::SceneEvent::Phase::Did) didHide(event);
}

// Timers and transitions stop before the controller and the view go, so none of them works on a
// screen that is being taken apart.
void SceneBase::onDestroy(const eng::SceneEvent& event) {
    if (keyListener_) {
        eng::Runtime::get().remove(keyListener_);
        keyListener_ = 0;
    }
    timers.stopAllTimers();
    transitions.cancelAllTransitions();
    rect_cover_.reset();
    if (scene_impl) scene_impl->destroy(event);
    view()->removeSelf();
}

// Null when there is no parent, and also when the parent is a screen of another type, so callers
// must test the result.
SceneBase* SceneBase::sceneBeneath(const std::string& parentName) const {
    if (parentName.empty()) return nullptr;
    return dynamic_cast<SceneBase*>(screens_.get(parentName).get());
}

void SceneBase::willShow(const eng::SceneEvent& event) {
    overlay_ = !event.parent.empty();
    // Each appearance starts without a focus; one built for a new size keeps its own.
    if (!event.rebuilt) clearFocus();
    // The screen beneath an overlay is dimmed and its time held (its tweens, sprites and
    // effects, the game-over confetti), as the pause holds the game, until it comes back.
    if (SceneBase* beneath = sceneBeneath(event.parent)) {
        beneath->showRectAlpha();
        beneath->view()->holdsTime = true;
        if (beneath->scene_impl) beneath->scene_impl->overlaid(scene_name);
    }
    // The entrance controls stay transparent until their entrance, so they never flash
    // at their final place. A screen built again for a new size has no entrance.
    if (should_tween_at_start && !event.rebuilt) setControlAlpha(0);
    if (scene_impl) scene_impl->will_show(event);
}

void SceneBase::didShow(const eng::SceneEvent& event) {
    if (should_tween_at_start && !event.rebuilt) {
        std::weak_ptr<bool> alive = alive_;
        // Started under a key so that `willHide` can stop it when the screen leaves before the
        // delay is over. The tweens start before the alpha returns to 1, so controls are already
        // on their way when they appear.
        timers.startTimer(eng::Key(kEntranceTimer), kEntranceDelayMs, [this, alive](const auto&) {
            if (alive.expired()) return;
            startTween();
            setControlAlpha(1);
        });
    }
    // A build for a new size is the same appearance: the advertisements' pace holds.
    if (!event.rebuilt) ++show_count;

    // The id doubles as a guard: a second `didShow` without a hide between adds no second
    // listener, which would handle each key twice.
    if (!keyListener_) {
        std::weak_ptr<bool> alive = alive_;
        keyListener_ = eng::Runtime::get().onKey([this, alive](const eng::KeyEvent& ev) {
            // Only the press counts; a release is declined, so one keystroke moves the focus once.
            if (alive.expired() || ev.phase != "down") return false;
            return key(ev.keyName);
        });
    }

    if (scene_impl) scene_impl->did_show(event);
    if (!focus_.empty() && !focusRing_.shown()) drawFocusRing();  // kept from the build before

    // Built again for a new size, the screen was shown already: its music plays on and
    // its advertisements were shown.
    if (event.rebuilt) return;
    const eng::Value music = game_setting.getSceneComponentConfig(scene_name, "music");
    if (music.isTable()) global().playMusic(music.asTable());
    applyAdsOnShow();
}

// Runs after `didShow` has raised show_count, so the first showing counts as 1. A frequency of 3
// is due on showings 3, 6 and 9; a frequency of 1 is due each time.
void SceneBase::applyAdsOnShow() {
    const eng::Value ads = game_setting.getSceneComponentConfig(scene_name, "ads_config");
    if (!ads.isTable()) return;
    if (!global().ads) {
        eng::log::warn(scene_name + ": no ad manager, advertisement options skipped");
        return;
    }
    AdManager& manager = *global().ads;
    // A frequency is only read when its switch is on; a switched-on frequency below 1
    // would divide by zero and is skipped with a warning.
    auto due = [&](const char* freqKey) {
        // A missing key reads as 0 and so ends in the warning below.
        const int64_t freq = ads[freqKey].asInt(0);
        if (freq < 1) {
            eng::log::warn(scene_name + ": ads_config " + freqKey + " must be 1 or more");
            return false;
        }
        return show_count % freq == 0;
    };
    if (ads["show_fullscreen"].asInt(0) == 1) {
        // Asked for on each showing while the switch is on, also when none is due yet; only the
        // display waits for the frequency.
        manager.loadFullscreen();
        if (due("fullscreen_freq")) manager.showFullscreen();
    }
    if (ads["show_banner"].asInt(0) == 1 && due("banner_freq")) manager.showBanner();
}

// The screen beneath loses its dimming here, at the start of the hide, but its time stays held
// until `didHide`.
void SceneBase::willHide(const eng::SceneEvent& event) {
    if (SceneBase* beneath = sceneBeneath(event.parent)) beneath->hideRectAlpha();
    // Without this, a screen hidden within the delay would start its entrance while leaving.
    timers.stopTimer(eng::Key(kEntranceTimer));
    transitions.cancelAllTransitions();

    const eng::Value music = game_setting.getSceneComponentConfig(scene_name, "music");
    // Music marked `nonstop` plays on into the next screen.
    if (music.isTable() && !music["nonstop"].truthy()) global().stopMusic(music.asTable());
    const eng::Value ads = game_setting.getSceneComponentConfig(scene_name, "ads_config");
    if (ads.isTable() && ads["show_banner"].asInt(0) == 1) {
        if (global().ads) global().ads->hideBanner();
        else eng::log::warn(scene_name + ": no ad manager to hide the banner");
    }

    if (keyListener_) {
        eng::Runtime::get().remove(keyListener_);
        // Zero lets the next `didShow` register the listener again.
        keyListener_ = 0;
    }
    if (scene_impl) scene_impl->will_hide(event);
}

// The overlay's own controller finishes first; then time runs again beneath, and only then is the
// screen there told which overlay closed and by which button.
void SceneBase::didHide(const eng::SceneEvent& event) {
    if (scene_impl) scene_impl->did_hide(event);
    if (SceneBase* beneath = sceneBeneath(event.parent)) {
        // An empty name is reported as "none", so the receiver can compare one plain string.
        if (button_clicked.empty()) button_clicked = "none";
        beneath->view()->holdsTime = false;
        beneath->resumeFromOverlay(OverlayReport{scene_name, button_clicked});
    }
}

bool SceneBase::onKey(const std::string& keyName) { return key(keyName); }

bool SceneBase::settled() const { return !scene_impl || scene_impl->settled(); }

// Saves under the screen's name what `takeKept` reads after the next build, replacing any earlier
// entry. A screen without a controller saves 0 for its count.
void SceneBase::onRebuild() {
    keptScreens()[sceneName()] = {show_count, scene_impl ? scene_impl->keptCount() : 0, focus_};
    const std::vector<std::string> shown = screens_.shownScreens();
    // A screen that is built but not shown still has its counts saved; its controller just gets no
    // `will_rebuild`.
    if (scene_impl && std::find(shown.begin(), shown.end(), sceneName()) != shown.end()) scene_impl->will_rebuild();
}

// Returns true when the key is used up. The controller is asked before the focus keys, so it can
// take the arrows or enter for itself.
bool SceneBase::key(const std::string& keyName) {
    // An open alert is modal: no key reaches the screens beneath it. The screen declines
    // it, so the alert's own listener (asked after the screens) takes it.
    if (!eng::Platform::get().openAlerts().empty()) return false;
    if (scene_impl && scene_impl->key(keyName)) return true;
    if (keyName == "tab" || keyName == "down" || keyName == "right") {
        moveFocus(1);
        return true;
    }
    if (keyName == "shift+tab" || keyName == "up" || keyName == "left") {
        moveFocus(-1);
        return true;
    }
    if (keyName == "enter" || keyName == "space") {
        // Enter and space are used up even without a focus, so they do not pass on to another
        // listener.
        if (!focus_.empty()) pressControl(focus_);
        return true;
    }
    // The back key neither goes back nor closes the game.
    return keyName == "back" || overlay_;
}

namespace {

/// The first shown push button at or under `o`.
eng::PushButton* shownButton(const eng::DisplayObject& o) {
    // A hidden object ends the search for everything under it, so a button inside a hidden group
    // cannot get the focus.
    if (!o.effectivelyVisible()) return nullptr;
    // The cast drops const because callers put the button into a touch event as its target.
    if (auto* b = dynamic_cast<const eng::PushButton*>(&o)) return const_cast<eng::PushButton*>(b);
    if (o.kind() != eng::DisplayObject::Kind::Group) return nullptr;
    for (const auto& child : static_cast<const eng::Group&>(o).children())
        if (eng::PushButton* b = shownButton(*child)) return b;
    return nullptr;
}

}  // namespace

// Rebuilt from the controls at each call, so buttons shown, hidden or moved since the last key are
// taken into account. A control without a shown button is left out.
std::vector<std::string> SceneBase::focusOrder() const {
    struct Entry {
        std::string name;
        eng::Point at;
    };
    std::vector<Entry> entries;
    for (const auto& [name, display] : controls_)
        if (eng::PushButton* b = display ? shownButton(*display) : nullptr) {
            const eng::Rect r = b->contentBounds();
            // The centre stands for the button, so buttons of different heights on one line still
            // compare as level.
            entries.push_back({name, {r.x + r.w / 2, r.y + r.h / 2}});
        }
    // Reading order; buttons within a few units of one height count as one row.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (std::abs(a.at.y - b.at.y) > 8) return a.at.y < b.at.y;
        return a.at.x < b.at.x;
    });
    std::vector<std::string> out;
    out.reserve(entries.size());
    for (auto& e : entries) out.push_back(std::move(e.name));
    return out;
}

// Moves by `step` through the current order. A focus whose button has since been hidden is not
// found and counts as -1, the same as no focus at all.
void SceneBase::moveFocus(int step) {
    const std::vector<std::string> order = focusOrder();
    const auto it = std::find(order.begin(), order.end(), focus_);
    const int at = it == order.end() ? -1 : static_cast<int>(it - order.begin());
    const int next = eng::cycleFocus(at, static_cast<int>(order.size()), step);
    // A negative index means there is nothing to focus, so the ring goes too.
    if (next < 0) return clearFocus();
    focus_ = order[static_cast<size_t>(next)];
    drawFocusRing();
}

void SceneBase::clearFocus() {
    focus_.clear();
    focusRing_.hide();
}

// Drops the focus when its control is gone or shows no button, so the ring never surrounds
// something that cannot be pressed.
void SceneBase::drawFocusRing() {
    eng::PushButton* b = controls_.count(focus_) ? shownButton(*controls_.at(focus_)) : nullptr;
    if (!b) return clearFocus();
    focusRing_.showAround(*view(), b->contentBounds());  // on top of everything of the screen
}

// Imitates a finger lifted at the button's centre, so a key press takes the same path as a tap,
// click sound included. Bounds of x 100, y 40, w 60, h 20 give the point (130, 50). False when the
// control is unknown, shows no button or has no handler.
bool SceneBase::pressControl(const std::string& name) {
    auto it = controls_.find(name);
    eng::PushButton* b = it != controls_.end() && it->second ? shownButton(*it->second) : nullptr;
    if (!b || !b->onRelease) return false;
    const eng::Rect r = b->contentBounds();
    eng::TouchEvent ev;
    ev.phase = eng::TouchEvent::Phase::Ended;
    // Start and end are the same point, so the event shows no travel.
    ev.x = ev.xStart = r.x + r.w / 2;
    ev.y = ev.yStart = r.y + r.h / 2;
    ev.target = b;
    const eng::ReleaseHandler handler = b->onRelease;  // the press may destroy the button
    handler(ev);
    return true;
}

void SceneBase::resumeFromOverlay(const OverlayReport& report) {
    if (scene_impl) scene_impl->resumeFromOverlay(report);
}

bool SceneBase::onButtonRelease(const eng::TouchEvent& event) {
    auto* button = dynamic_cast<eng::PushButton*>(event.target);
    // A target that is not a push button goes by its display name, which `store` sets to the
    // control's name; without a target the id is empty.
    const std::string id = button ? button->id : (event.target ? event.target->name : std::string());
    button_clicked = id;
    // The click sound comes first, on every release, handled or not.
    if (button_sound) global().playSound(eng::Table::record({{"name", *button_sound}}));
    // An entry in the table wins: the controller's `onClick` is not asked about that id.
    if (auto it = dispatch_table.find(id); it != dispatch_table.end()) {
        // A copy, because the action may change the table or destroy the scene, and with it the
        // function that is running.
        const std::function<void()> action = it->second;
        action();
        return true;
    }
    if (scene_impl) return scene_impl->onClick(ButtonEvent{id, event.target, event.x, event.y});
    return false;
}

// Lookup ------------------------------------------------------------------------------

std::string SceneBase::missing(const std::string& name, const char* what) const {
    return scene_name + " has no " + what + " named '" + name + "'";
}

// Throws for an unknown name, so a misspelt control shows up at its first use with the screen's
// name in the message.
eng::DisplayPtr SceneBase::get(const std::string& name) const {
    auto it = controls_.find(name);
    if (it == controls_.end()) throw std::out_of_range(missing(name, "control"));
    return it->second;
}

// Also throws when the control exists but was not added through `addText`.
std::shared_ptr<BitmapString> SceneBase::getText(const std::string& name) const {
    auto it = meta_.find(name);
    if (it == meta_.end() || !it->second.text) throw std::out_of_range(missing(name, "bitmap text"));
    return it->second.text;
}

// An unknown name throws from `get` as a missing control; a control of another kind throws here as
// a missing push button.
std::shared_ptr<eng::PushButton> SceneBase::getButton(const std::string& name) const {
    auto b = std::dynamic_pointer_cast<eng::PushButton>(get(name));
    if (!b) throw std::out_of_range(missing(name, "push button"));
    return b;
}

// Unlike the other lookups, gives null both for an unknown name and for a control without a
// widget.
std::shared_ptr<Sprite> SceneBase::widgetOf(const std::string& name) const {
    auto it = meta_.find(name);
    return it == meta_.end() ? nullptr : it->second.widget;
}

const Transform& SceneBase::transformOf(const std::string& name) const {
    auto it = meta_.find(name);
    if (it == meta_.end()) throw std::out_of_range(missing(name, "control"));
    return it->second.transform;
}

eng::Point SceneBase::homeOf(const std::string& name) const {
    auto it = meta_.find(name);
    if (it == meta_.end()) throw std::out_of_range(missing(name, "control"));
    return it->second.home;
}

void SceneBase::setHome(const std::string& name, eng::Point home) {
    auto it = meta_.find(name);
    if (it == meta_.end()) throw std::out_of_range(missing(name, "control"));
    Control& c = it->second;
    c.transform = Transform::around(home.x, home.y, c.transform.width(), c.transform.height());
    // `entranceFrom` puts the control back at this point, so one moved without updating it would
    // jump back at its next entrance.
    c.home = home;
    c.display->setPosition(home.x, home.y);
}

void SceneBase::insert(const eng::DisplayPtr& obj) {
    if (obj) view()->insert(obj);
}

void SceneBase::insert(std::initializer_list<eng::DisplayPtr> objs) {
    for (const auto& o : objs) insert(o);
}

// Dim rectangle and entrance ----------------------------------------------------------

void SceneBase::showRectAlpha() {
    if (!rect_alpha_) return;
    rect_alpha_->isVisible = true;
    // Raised at each showing, since anything inserted after it, such as later controls or the
    // focus ring, would otherwise lie above the dimming.
    view()->toFront(rect_alpha_.get());
}

void SceneBase::hideRectAlpha() {
    if (rect_alpha_) rect_alpha_->isVisible = false;
}

// Each listed name must be a stored control, or `get` throws.
void SceneBase::setControlAlpha(double alpha) {
    for (const auto& name : entrance_controls_) get(name)->alpha = alpha;
}

// Puts the control back at its home place and scale before the tween, so that an entrance broken
// off halfway does not become the new resting place.
void SceneBase::entranceFrom(const std::string& name, const TweenDesc& from) {
    const eng::DisplayPtr obj = get(name);
    const eng::Point home = homeOf(name);
    obj->setPosition(home.x, home.y);
    const eng::Point scale = meta_.at(name).homeScale;
    obj->xScale = scale.x;
    obj->yScale = scale.y;
    transitions.transitionFrom(obj, from);
}

// Building controls -------------------------------------------------------------------

void SceneBase::store(const std::string& name, Control c) {
    // Checked before anything changes, so a refused duplicate leaves the first control and both
    // maps as they were.
    if (controls_.count(name)) throw std::logic_error(missing(name, "second control") + ": duplicate name");
    c.display->name = name;
    // The display's current place and scale become its home, so callers must position and mirror
    // it before they store it.
    c.home = {c.display->x, c.display->y};
    c.homeScale = {c.display->xScale, c.display->yScale};
    insert(c.display);
    controls_[name] = c.display;
    // Last, because the move empties `c`, whose display the lines above still need. Both maps get
    // the same name, which the lookups rely on.
    meta_[name] = std::move(c);
}

std::shared_ptr<eng::PushButton> SceneBase::addButton(const std::string& name, const std::string& image,
                                                      const Transform& refX, AxisRule x, const Transform& refY,
                                                      AxisRule y) {
    std::weak_ptr<bool> alive = alive_;
    auto button = eng::PushButton::create({.id = name,
                                           .image = image,
                                           .size = std::nullopt,
                                           .onRelease = [this, alive](const eng::TouchEvent& ev) {
                                               // The button can outlive the scene, since others may
                                               // hold it; the weak pointer then makes its release
                                               // do nothing.
                                               if (!alive.expired()) onButtonRelease(ev);
                                           }});
    // The button has to exist first, because its size comes from the loaded image.
    const Transform t = place(refX, x, refY, y, button->image()->width(), button->image()->height());
    button->setPosition(t.cx, t.cy);
    store(name, Control{button, nullptr, nullptr, t, {}});
    return button;
}

std::shared_ptr<eng::Image> SceneBase::addFrameImage(const std::string& name, const std::string& atlas,
                                                     const std::string& frame, const Transform& refX, AxisRule x,
                                                     const Transform& refY, AxisRule y, bool mirrored) {
    auto img = global().newFrameImage(atlas, frame);
    const Transform t = place(refX, x, refY, y, img->width(), img->height());
    img->setPosition(t.cx, t.cy);
    // Done before `store`, which then records -1 as the home scale; an entrance would otherwise
    // turn the image round again.
    if (mirrored) img->xScale = -1;
    store(name, Control{img, nullptr, nullptr, t, {}});
    return img;
}

std::shared_ptr<BitmapString> SceneBase::addText(const std::string& name, std::shared_ptr<BitmapString> text,
                                                 const Transform& refX, AxisRule x, const Transform& refY,
                                                 AxisRule y, double anchorX, double anchorY) {
    const auto& view = text->getView();
    const double w = view->width(), h = view->height();
    const Transform t = place(refX, x, refY, y, w, h);
    text->setAnchor(anchorX, anchorY);
    // The box is placed by its centre, then the view is put where its anchor falls in that box.
    // With w = 100 and a centre at 200, anchorX 0 gives x = 150, 0.5 gives 200 and 1 gives 250.
    // The stored transform describes the box, while the home is the anchor point.
    view->setPosition(t.cx + (anchorX - 0.5) * w, t.cy + (anchorY - 0.5) * h);
    store(name, Control{view, text, nullptr, t, {}});
    return text;
}

// The panel comes first because the title is placed against it: centred across, its top edge 50
// units below the panel's. The panel's fixed name allows one panel per screen.
void SceneBase::addPanel(const std::string& titleName, const std::string& titleFrame) {
    addFrameImage("img_layout", "sheet_common", "layout", transform, {Align::Centre}, transform, {Align::Centre});
    const Transform& panel = transformOf("img_layout");
    addFrameImage(titleName, "sheet_common", titleFrame, panel, {Align::Centre}, panel, {Align::InsideStart, 50});
}

void SceneBase::addWidget(const std::string& name, std::shared_ptr<Sprite> widget, const Transform& refX,
                          AxisRule x, const Transform& refY, AxisRule y) {
    const auto& group = widget->getView();
    const eng::Rect b = group->localBounds();
    const Transform t = place(refX, x, refY, y, b.w, b.h);
    // A group's content need not be centred on its origin, so the offset of its middle is taken
    // off. Bounds with x = -10 and w = 60 have their middle at 20, so the group goes to cx - 20
    // and the content itself ends up centred on cx.
    group->setPosition(t.cx - (b.x + b.w / 2), t.cy - (b.y + b.h / 2));
    store(name, Control{group, nullptr, std::move(widget), t, {}});
}

}  // namespace zen
