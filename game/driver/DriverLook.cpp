/*
 * Reads the running application into JSON for the driver's answers. Screen lookups begin at
 * screenManager, which prefers a hook over the application; shownScreen then settles which screen
 * is meant, and controlsOf gathers its controls from the hook, the screen shell or a walk of the
 * view. describeControls and findControl both take that path, so they resolve screens and names
 * alike. describeState joins the clock, screens, alerts, board and online state into one object,
 * while describeDisplay walks a display tree without regard to screens.
 */
#include "driver/DriverLook.hpp"

#include <algorithm>

#include "GameGlobal.hpp"
#include "SceneTransition.hpp"
#include "driver/GameReadout.hpp"
#include "engine/audio/audio.hpp"
#include "engine/core/json_value.hpp"
#include "engine/core/value.hpp"
#include "engine/render/renderer.hpp"
#include "engine/render/screenshot.hpp"
#include "engine/scene/screen_manager.hpp"
#include "engine/system/platform.hpp"
#include "engine/system/runtime.hpp"
#include "init.hpp"
#include "libs/gui/PleaseWait.hpp"
#include "libs/online/OnlineGames.hpp"
#include "scene/SceneBase.hpp"

namespace zen::driver {

namespace {

constexpr const char* kControlPrefixes[] = {"btn_", "img_", "txt_", "lbl_"};

// Searching backwards from position 0 can match only at the start, which makes this a prefix test:
// "btn_ok" passes, "big_btn_ok" does not.
bool isControlName(const std::string& name) {
    return std::any_of(std::begin(kControlPrefixes), std::end(kControlPrefixes),
                       [&](const char* p) { return name.rfind(p, 0) == 0; });
}

/// Named controls under `g`, not looking inside a control.
void collectControls(const eng::Group& g, DriverHooks::Controls& out) {
    for (const auto& child : g.children()) {
        // The name is tested before the kind, so a group called "btn_ok" is listed as one control,
        // while a group without such a name is only passed through and its children are tested in
        // turn.
        if (isControlName(child->name)) {
            out.emplace_back(child->name, child);
        } else if (child->kind() == eng::DisplayObject::Kind::Group) {
            collectControls(static_cast<const eng::Group&>(*child), out);
        }
    }
}

/// The shown screen to look at: `screen`, or the topmost.
std::string shownScreen(const std::string& screen) {
    eng::ScreenManager* sm = screenManager();
    // No manager is treated as no screens, so both kinds of request end in a RequestError: an
    // unnamed one in "no screen is shown", a named one in "is not shown".
    const std::vector<std::string> shown = sm ? sm->shownScreens() : std::vector<std::string>{};
    if (screen.empty()) {
        if (shown.empty()) throw RequestError("no screen is shown");
        return shown.back();
    }
    if (std::find(shown.begin(), shown.end(), screen) == shown.end())
        throw RequestError("screen " + quoted(screen) + " is not shown");
    return screen;
}

// Expects a name that shownScreen has returned. The manager is used without a null test here,
// which relies on shownScreen having thrown when there is none. A screen that is neither a shell
// nor has a view gives an empty list, not an error.
DriverHooks::Controls controlsOf(const std::string& screen) {
    if (driverHooks().controls) return driverHooks().controls(screen);
    DriverHooks::Controls out;
    auto scene = screenManager()->get(screen);
    if (auto* shell = dynamic_cast<SceneBase*>(scene.get())) {
        out.assign(shell->controls().begin(), shell->controls().end());
    } else if (scene && scene->view()) {
        // A screen outside the shell: its controls by their name prefixes.
        collectControls(*scene->view(), out);
    }
    return out;
}

Json describeControl(const eng::DisplayObject& o) {
    const eng::Rect b = o.contentBounds();
    Json c;
    c["kind"] = eng::DisplayObject::kindName(o.kind());
    // Bounds that start at 100 and are 40 wide give 100 + 40 / 2 = 120, a point inside the control
    // rather than its corner.
    c["x"] = b.x + b.w / 2;
    c["y"] = b.y + b.h / 2;
    c["width"] = b.w;
    c["height"] = b.h;
    c["alpha"] = o.alpha;
    c["visible"] = o.effectivelyVisible();
    if (o.kind() == eng::DisplayObject::Kind::Text) c["text"] = static_cast<const eng::Text&>(o).text();
    return c;
}

}  // namespace

eng::ScreenManager* screenManager() {
    // A hook that is set has the last word, even when it returns null. Otherwise the application's
    // screens are touched only once it has started.
    if (const auto& fn = driverHooks().screens) return fn();
    App& app = App::get();
    return app.started() ? &app.screens() : nullptr;
}

std::function<eng::PixelBuffer()> windowPicture() {
    if (const auto& fn = driverHooks().capture) return fn;
    if (!App::get().started()) return nullptr;
    // The picture is taken when the returned function is called, not here, so it shows the stage
    // as it is at that moment.
    return [] { return App::get().renderer().capture(eng::stage()); };
}

std::function<void(const std::string& path)> windowPictureToPng() {
    // The hook is captured by value, so the returned function still works if driverHooks().capture
    // is replaced before it runs.
    if (const auto& fn = driverHooks().capture) return [fn](const std::string& path) { eng::writePng(fn(), path); };
    if (!App::get().started()) return nullptr;
    return [](const std::string& path) { App::get().renderer().captureToPng(eng::stage(), path); };
}

void describeState(Json& out) {
    out["now_ms"] = eng::Runtime::get().now();
    out["drawn_frames"] = App::get().drawnFrames();
    // The scene is null until both the global object and its scene manager exist, so a state
    // request can be answered early in start-up.
    if (hasGlobal() && global().sceneManager)
        out["scene"] = toText(global().sceneManager->state());
    else
        out["scene"] = nullptr;
    eng::ScreenManager* sm = screenManager();
    out["screens"] = sm ? Json(sm->shownScreens()) : Json::array();
    out["please_wait"] = hasPleaseWait() && pleaseWait().is_show;
    Json alerts = Json::array();
    for (const eng::Alert& a : eng::Platform::get().openAlerts())
        alerts.push_back({{"title", a.title}, {"message", a.message}, {"buttons", a.buttons}});
    out["alerts"] = std::move(alerts);

    const GameReadout game(sm);
    // Without a board or counters the keys "grid" and "game" are left out altogether, whereas
    // "cursor" and "highlight" are present with null. A reader of the answer has to handle both
    // forms.
    if (const eng::Value board = game.grid(); !board.isNil()) out["grid"] = GameReadout::boardJson(board);
    if (const eng::Value counters = game.game(); !counters.isNil()) out["game"] = GameReadout::toJson(counters);
    auto orNull = [](const eng::Value& v) { return v.isNil() ? Json(nullptr) : GameReadout::toJson(v); };
    out["cursor"] = orNull(game.cursor());
    out["highlight"] = orNull(game.highlight());
    const std::vector<std::string> shown = sm ? sm->shownScreens() : std::vector<std::string>{};
    // Dereferencing sm is sound because shown has entries only when sm supplied them. A topmost
    // screen that is not a SceneBase leaves top null, and the focus is then reported as null
    // unless an alert is open.
    auto* top = shown.empty() ? nullptr : dynamic_cast<SceneBase*>(sm->get(shown.back()).get());
    // An open alert takes the keys: the focus is its ring's, not the screen's beneath.
    const std::string focus = !eng::Platform::get().openAlerts().empty() ? App::get().alertFocus()
                              : top                                       ? top->focusedControl()
                                                                          : std::string();
    out["focus"] = focus.empty() ? Json(nullptr) : Json(focus);

    // Playing online: the name panel, the logged-in player (never the token) and the
    // records not yet acknowledged by the server.
    out["name_panel"] = std::find(shown.begin(), shown.end(), "SCENE_NAME") != shown.end();
    // Without an online object the player is null and the outbox 0, the same answer as for no
    // player name and nothing waiting.
    const OnlineGames* online = hasGlobal() ? global().online.get() : nullptr;
    const std::optional<std::string> player = online ? online->playerName() : std::nullopt;
    out["player"] = player ? Json(*player) : Json(nullptr);
    out["outbox"] = online ? online->outboxSize() : 0;
    const std::optional<eng::TextEntry>& entry = eng::Platform::get().textInput();
    out["text_input"] = entry ? Json{{"x", entry->box.x}, {"y", entry->box.y}, {"w", entry->box.w},
                                     {"h", entry->box.h}, {"max_chars", entry->maxChars}}
                              : Json(nullptr);
}

Json describeControls(const std::string& screen, std::string& screenName) {
    screenName = shownScreen(screen);
    Json controls = Json::object();
    // Entries with a null object are skipped, since describeControl needs a real one.
    for (const auto& [name, obj] : controlsOf(screenName))
        if (obj) controls[name] = describeControl(*obj);
    return controls;
}

// Null can mean that the name is unknown or that the entry of that name holds no object; a screen
// that is not shown throws instead. The first entry with the name decides.
eng::DisplayPtr findControl(const std::string& screen, const std::string& name, std::string& screenName) {
    screenName = shownScreen(screen);
    for (const auto& [n, obj] : controlsOf(screenName))
        if (n == name) return obj;
    return nullptr;
}

Json describeDisplay(const eng::DisplayObject& o) {
    using Kind = eng::DisplayObject::Kind;
    Json n;
    n["kind"] = eng::DisplayObject::kindName(o.kind());
    std::string name = o.name;
    if (name.empty() && o.kind() == Kind::Image) {
        const auto& img = static_cast<const eng::Image&>(o);
        // Frame indices count from 1, so a sheet of 8 frames accepts 1 to 8. With index 0 or 9, or
        // no sheet, the lookup is skipped and the image stays without a name.
        if (img.sheet() && img.frameIndex() >= 1 && img.frameIndex() <= img.sheet()->frameCount())
            name = img.sheet()->frame(img.frameIndex()).name;
    }
    // An unnamed text is identified by its font; the words it displays go under "text" below.
    if (name.empty() && o.kind() == Kind::Text) name = static_cast<const eng::Text&>(o).font();
    if (!name.empty()) n["name"] = name;
    const eng::Point p = o.contentPosition();
    n["x"] = p.x;
    n["y"] = p.y;
    n["width"] = o.width();
    n["height"] = o.height();
    n["alpha"] = o.alpha;
    n["rotation"] = o.rotation;
    n["xScale"] = o.xScale;
    n["yScale"] = o.yScale;
    // This is the object's own flag: a child of a hidden group can still read true here, unlike in
    // describeControl, which asks for the effective visibility.
    n["visible"] = o.isVisible;
    if (o.kind() == Kind::Text) n["text"] = static_cast<const eng::Text&>(o).text();
    if (o.kind() == Kind::Sprite) {
        const auto& s = static_cast<const eng::SpriteObject&>(o);
        n["sequence"] = s.sequence();
        n["frame"] = s.frame();
    }
    if (o.kind() == Kind::Group) {
        // A group without children still gets an empty list, so the presence of "children" tells a
        // group from the other kinds.
        Json children = Json::array();
        for (const auto& c : static_cast<const eng::Group&>(o).children()) children.push_back(describeDisplay(*c));
        n["children"] = std::move(children);
    }
    return n;
}

Json describeAudio() {
    Json channels = Json::array();
    for (const eng::ChannelInfo& c : eng::audio().channels())
        channels.push_back({{"channel", c.channel},
                            {"key", c.name},
                            {"playing", c.playing},
                            {"paused", c.paused},
                            {"volume", c.volume},
                            {"stream", c.stream}});
    return channels;
}

}  // namespace zen::driver
