/*
 * Runs the game from text requests: one JSON object per input line, one JSON reply line back. run
 * reads the lines, handleLine guards against escaping exceptions, and answer parses the request,
 * finds the command by name and lets it fill the reply. Commands act on the engine's runtime and
 * platform, while quit and the touch start point live in the Driver and reach them through Ctx.
 * Alongside, the observers set up by the constructor and attachObservers push signals, navigation,
 * alerts, sounds and store writes into an event log, which the events command hands out.
 */
#include "driver/Driver.hpp"

#include <chrono>
#include <climits>
#include <cstdlib>
#include <istream>
#include <ostream>

#include "AudioManager.hpp"
#include "GameGlobal.hpp"
#include "SceneTransition.hpp"
#include "engine/core/value.hpp"
#include "init.hpp"
#include "Setting.hpp"
#include "driver/BridgeHub.hpp"
#include "driver/DriverEvents.hpp"
#include "driver/DriverHooks.hpp"
#include "driver/GameReadout.hpp"
#include "driver/DriverLook.hpp"
#include "driver/LineReader.hpp"
#include "driver/RequestArgs.hpp"
#include "driver/RequestLine.hpp"
#include "engine/core/json_value.hpp"
#include "engine/display/display.hpp"
#include "engine/net/http.hpp"
#include "engine/core/base64.hpp"
#include "engine/render/backend.hpp"
#include "engine/render/screenshot.hpp"
#include "engine/render/viewport.hpp"
#include "engine/system/platform.hpp"
#include "engine/system/runtime.hpp"
#include "libs/event/EventBus.hpp"
#include "model/Record.hpp"

namespace zen {

using driver::Args;
using driver::Json;
using driver::RequestError;

namespace {

std::string errorLine(const std::string& message) {
    Json r;
    r["ok"] = false;
    r["error"] = message;
    // Indent -1 keeps the reply on one line, as the protocol needs. The replace handler
    // substitutes invalid UTF-8, which would otherwise make dump throw while an error is being
    // reported.
    return r.dump(-1, ' ', false, Json::error_handler_t::replace);
}

/// A value in the driver's JSON form; a value that has none reads as its diagnostic text
/// (an event must never fail the code that reports it).
nlohmann::json eventValue(const eng::Value& v) {
    try {
        return eng::toJson(v);
    } catch (const eng::JsonValueError&) {
        return v.debugString();
    }
}

// ---- the commands ----

struct Ctx {
    // References to the Driver's own members, so a touch begun by one request can be moved or
    // ended by a later one.
    bool& quit;
    double& touchStartX;
    double& touchStartY;
};

using Handler = void (*)(Args&, Json&, Ctx&);

void touchAt(Ctx& c, eng::TouchEvent::Phase phase, double x, double y) {
    // Later phases carry the start of the last began: began at (100, 200), then moved to (150,
    // 200), is sent with xStart 100 and yStart 200.
    if (phase == eng::TouchEvent::Phase::Began) {
        c.touchStartX = x;
        c.touchStartY = y;
    }
    eng::TouchEvent ev;
    ev.phase = phase;
    ev.x = x;
    ev.y = y;
    ev.xStart = c.touchStartX;
    ev.yStart = c.touchStartY;
    eng::Runtime::get().dispatchTouch(ev);
}

void tapAt(Ctx& c, double x, double y, Json& reply) {
    // Both phases go out at the same point with no frame run between them.
    touchAt(c, eng::TouchEvent::Phase::Began, x, y);
    touchAt(c, eng::TouchEvent::Phase::Ended, x, y);
    reply["x"] = x;
    reply["y"] = y;
}

void cmdFrames(Args& a, Json& r, Ctx&) {
    const int64_t n = a.count("n");
    a.finish();
    eng::Runtime& rt = eng::Runtime::get();
    for (int64_t i = 0; i < n; ++i) rt.runFrame();
    r["now_ms"] = rt.now();
}

void cmdAdvance(Args& a, Json& r, Ctx&) {
    const double ms = a.ms("ms");
    a.finish();
    eng::Runtime::get().advance(ms);
    r["now_ms"] = eng::Runtime::get().now();
}

void cmdTouch(Args& a, Json& r, Ctx& c) {
    const std::string phase = a.choice("phase", {"began", "moved", "ended", "cancelled"});
    const double x = a.number("x"), y = a.number("y");
    a.finish();
    using P = eng::TouchEvent::Phase;
    // The last branch takes whatever is not one of the first three, so a phase added to the choice
    // list needs its own branch here.
    const P p = phase == "began" ? P::Began : phase == "moved" ? P::Moved : phase == "ended" ? P::Ended : P::Cancelled;
    touchAt(c, p, x, y);
    (void)r;
}

void cmdTap(Args& a, Json& r, Ctx& c) {
    const double x = a.number("x"), y = a.number("y");
    a.finish();
    tapAt(c, x, y, r);
}

void cmdTapControl(Args& a, Json& r, Ctx& c) {
    const std::string name = a.text("name");
    const std::string screen = a.optionalText("screen").value_or("");
    a.finish();
    std::string shown;
    eng::DisplayPtr control = driver::findControl(screen, name, shown);
    if (!control) a.fail("no control " + driver::quoted(name) + " on " + shown);
    // Checked before touching, because a touch is sent to a point and not to the control: at a
    // hidden control's place it could reach something else.
    if (!control->effectivelyVisible()) a.fail("control " + driver::quoted(name) + " on " + shown + " is not visible");
    const eng::Rect b = control->contentBounds();
    r["screen"] = shown;
    // Taps the centre: bounds with x 100 and width 50 give 125.
    tapAt(c, b.x + b.w / 2, b.y + b.h / 2, r);
}

void cmdTapCell(Args& a, Json& r, Ctx& c) {
    const int col = static_cast<int>(a.integer("col", 1, 10));
    const int row = static_cast<int>(a.integer("row", 11, 20));
    a.finish();
    const std::optional<eng::Point> p = GameReadout(driver::screenManager()).cellPoint(col, row);
    if (!p) a.fail("no board");
    tapAt(c, p->x, p->y, r);
}

void cmdKey(Args& a, Json& r, Ctx&) {
    const std::string name = a.text("name");
    a.finish();
    if (name.empty()) a.fail("field 'name' must name a key");
    eng::Runtime& rt = eng::Runtime::get();
    // Both halves are sent before the results are combined; joining the calls with || would skip
    // the release whenever the press was handled.
    const bool down = rt.dispatchKey({name, "down"});
    const bool up = rt.dispatchKey({name, "up"});
    r["handled"] = down || up;
}

void cmdText(Args& a, Json& r, Ctx&) {
    const std::string text = a.text("text");
    a.finish();
    if (text.empty()) a.fail("field 'text' must hold the characters to type");
    // Typed text is sent as a single "down" event carrying the characters, with no "up" after it.
    r["handled"] = eng::Runtime::get().dispatchKey({"text", "down", text});
}

void cmdNetWait(Args& a, Json& r, Ctx&) {
    const double ms = a.ms("ms");
    a.finish();
    if (ms > 60000) a.fail("field 'ms' waits at most 60000 ms");
    eng::HttpClient* http = eng::Platform::get().http();
    if (!http) a.fail("no network in this run");
    // Answers may send more requests (a player made, then the game sent): wait for those too.
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double, std::milli>(ms);
    // Every pass waits for no more than what is left of the total, so follow-up requests cannot
    // stretch it. With ms 0 the loop stops before settling anything. The steady clock keeps the
    // limit independent of the game's wall clock.
    while (http->pending() > 0) {
        const double left = std::chrono::duration<double, std::milli>(until - std::chrono::steady_clock::now()).count();
        if (left <= 0) break;
        http->settle(left);
    }
    // Running out of time is not an error: the caller must look at this count, where 0 means that
    // all requests were answered.
    r["pending"] = http->pending();
}

void cmdPointer(Args& a, Json& r, Ctx&) {
    const double x = a.number("x"), y = a.number("y");
    a.finish();
    eng::Runtime::get().dispatchPointer({x, y});
    r["x"] = x;
    r["y"] = y;
}

void cmdApp(Args& a, Json&, Ctx&) {
    const std::string ev = a.choice("event", {"suspend", "resume", "exit"});
    a.finish();
    const char* type = ev == "suspend" ? "applicationSuspend" : ev == "resume" ? "applicationResume" : "applicationExit";
    eng::Runtime::get().dispatchSystem({type});
}

void cmdWallClock(Args& a, Json& r, Ctx&) {
    const bool set = a.has("set"), add = a.has("add");
    // Equal flags mean both fields or neither were given.
    if (set == add) a.fail("give exactly one of 'set' and 'add'");
    const int64_t n = a.integer(set ? "set" : "add", INT64_MIN, INT64_MAX);
    a.finish();
    eng::Platform& p = eng::Platform::get();
    if (set) {
        p.setWallClock(n);
    } else {
        int64_t sum = 0;
        // Signed overflow is undefined in C++, so the sum is checked first: adding 1 to a clock at
        // INT64_MAX is refused and the clock stays as it was.
        if (__builtin_add_overflow(p.wallClock(), n, &sum)) a.fail("the wall clock would leave the 64-bit range");
        p.setWallClock(sum);
    }
    r["wall_clock"] = p.wallClock();
}

// The output takes a new size as a rotation of the device would; the screens are laid out
// for it at once, or at the first frame in which they are settled (`relayout_pending`).
void cmdResize(Args& a, Json& r, Ctx&) {
    const int w = static_cast<int>(a.integer("width", 16, 16384));
    const int h = static_cast<int>(a.integer("height", 16, 16384));
    a.finish();
    App& app = App::get();
    if (!app.started() || !app.host()) a.fail("the game has not started");
    eng::PlatformHost& host = *app.host();
    if (!host.setOutputSize(w, h)) a.fail("this platform's output is sized by its user, not by the driver");
    // The size is read back from the backend, so the layout and the reply use what the output
    // really has, not what was asked for.
    const eng::OutputSize out = host.renderBackend().outputSize();
    app.resize(out.width, out.height);
    app.relayout();
    r["width"] = out.width;
    r["height"] = out.height;
    r["content_width"] = app.viewport().contentWidth();
    r["content_height"] = app.viewport().contentHeight();
    r["relayout_pending"] = app.relayoutPending();
}

void cmdQuit(Args& a, Json&, Ctx& c) {
    a.finish();
    // Sets a flag and nothing more; run looks at it after writing this reply, so the caller still
    // gets its answer.
    c.quit = true;
}

void cmdState(Args& a, Json& r, Ctx&) {
    a.finish();
    driver::describeState(r);
}

void cmdControls(Args& a, Json& r, Ctx&) {
    const std::string screen = a.optionalText("screen").value_or("");
    a.finish();
    std::string shown;
    Json controls = driver::describeControls(screen, shown);
    r["screen"] = shown;
    r["controls"] = std::move(controls);
}

void cmdEvents(Args& a, Json& r, Ctx&) {
    a.finish();
    const size_t dropped = DriverEvents::dropped();
    r["events"] = DriverEvents::take();
    if (dropped) r["dropped"] = dropped;
}

Setting& store(Args& a) {
    if (!Setting::hasShared()) a.fail("the store is not open");
    // The returned reference outlives the temporary pointer because the shared slot still owns the
    // setting. Don't keep it beyond the request, as closeShared or openShared may release it.
    return *Setting::shared();
}

void cmdStoreGet(Args& a, Json& r, Ctx&) {
    const std::string key = a.storeKey("key");
    a.finish();
    Setting& s = store(a);
    try {
        // The run's value and the device copy are reported apart: they differ after a failed
        // write, or when a stored table was changed without a new set.
        r["value"] = eng::toOrderedJson(s.get(key));
        r["persisted"] = eng::toOrderedJson(s.store().persisted(key));
    } catch (const eng::JsonValueError& e) {
        a.fail("the value of " + key + " has no JSON form: " + e.what());
    }
}

void cmdStoreSet(Args& a, Json& r, Ctx&) {
    const std::string key = a.storeKey("key");
    const Json& value = a.required("value");
    a.finish();
    eng::Value v;
    // Converted before the store is touched, so a value without a stored form changes nothing.
    try {
        v = eng::fromJson(value);
    } catch (const eng::JsonValueError& e) {
        a.fail(std::string("field 'value' has no stored form: ") + e.what());
    }
    // A failed device write still answers ok true, with persisted false, because the value is kept
    // for the run.
    r["persisted"] = store(a).set(key, v);
}

void cmdDisplay(Args& a, Json& r, Ctx&) {
    a.finish();
    r["tree"] = driver::describeDisplay(eng::stage());
}

void cmdAudio(Args& a, Json& r, Ctx&) {
    a.finish();
    r["channels"] = driver::describeAudio();
}

void cmdScreenshot(Args& a, Json& r, Ctx&) {
    const auto capture = driver::windowPicture();
    // In this mode the picture travels inside the reply as base64 PNG and no path is read;
    // otherwise it is written to the named file.
    if (driverHooks().inlinePictures) {
        a.finish();
        if (!capture) a.fail("nothing is drawn: the game is not started");
        try {
            const eng::PixelBuffer px = capture();
            const auto png = eng::encodePng(px.rgba.data(), px.width, px.height);
            r["png_base64"] = eng::base64({reinterpret_cast<const char*>(png.data()), png.size()});
        } catch (const std::exception& e) {
            a.fail(e.what());
        }
        return;
    }
    const std::string path = a.text("path");
    a.finish();
    if (path.empty()) a.fail("field 'path' must name a file");
    const auto toPng = driver::windowPictureToPng();
    if (!toPng) a.fail("nothing is drawn: the game is not started");
    try {
        toPng(path);
    } catch (const std::exception& e) {
        // Passing the text through fail gives the caller the plain message, without the
        // "screenshot failed:" prefix that answer puts before other exceptions.
        a.fail(e.what());
    }
    r["path"] = path;
}

void cmdAlert(Args& a, Json&, Ctx&) {
    const int button = static_cast<int>(a.integer("button", 1, INT_MAX));
    a.finish();
    const auto& alerts = eng::Platform::get().openAlerts();
    if (alerts.empty()) a.fail("no alert is open");
    const size_t count = alerts.back().buttons.size();
    // The upper limit depends on the newest alert, so it is tested here and not when the field is
    // read. Buttons count from 1: with two buttons, 2 is accepted and 3 refused.
    if (static_cast<size_t>(button) > count)
        a.fail("the newest alert has " + std::to_string(count) + " button" + (count == 1 ? "" : "s"));
    eng::Platform::get().pressAlertButton(button);
}

std::vector<std::string> permissionList(Args& a, const Json& token) {
    // The order of the tests matters: the object and contains checks come first because indexing a
    // constant JSON object by a missing key is undefined. Size 1 refuses extra fields.
    if (!token.is_object() || token.size() != 1 || !token.contains("permissions") || !token["permissions"].is_array())
        a.fail("field 'token' must be null or {\"permissions\": [texts]}");
    std::vector<std::string> out;
    for (const Json& p : token["permissions"]) {
        if (!p.is_string()) a.fail("a permission must be a text, not " + driver::describe(p));
        out.push_back(p.get<std::string>());
    }
    return out;
}

void cmdBridge(Args& a, Json&, Ctx&) {
    const std::string service = a.choice("service", {"ads", "games", "fb"});
    // Counts the forms given, so both an empty request and a mixed one are refused before the hub
    // is changed.
    const int given = int(a.has("event")) + int(a.has("loaded")) + int(a.has("token"));
    if (given != 1) a.fail("give exactly one of 'event', 'loaded' (ads) and 'token' (fb)");
    BridgeHub& hub = BridgeHub::get();
    if (a.has("loaded")) {
        if (service != "ads") a.fail("'loaded' is an arrangement of the ads service");
        const bool loaded = a.boolean("loaded");
        a.finish();
        hub.setAdsLoaded(loaded);
        return;
    }
    if (a.has("token")) {
        if (service != "fb") a.fail("'token' is an arrangement of the fb service");
        const Json& token = a.required("token");
        a.finish();
        // Null removes the token, while an empty permissions list leaves a token that grants
        // nothing.
        if (token.is_null())
            hub.setFbToken(std::nullopt);
        else
            hub.setFbToken(permissionList(a, token));
        return;
    }
    const Json& event = a.required("event");
    a.finish();
    if (!event.is_object()) a.fail("field 'event' must be an object, not " + driver::describe(event));
    // The event is converted to the JSON type the handlers take; an error text from the hub turns
    // into a failed request.
    if (auto error = hub.deliver(service, nlohmann::json(event))) a.fail(*error);
}

// The running or last finished game's record: null before any game, and for a game resumed
// from a save without its moves (then with "replayable": false).
void cmdRecord(Args& a, Json& r, Ctx&) {
    a.finish();
    const std::shared_ptr<model::GameModel> game = hasGlobal() ? global().game : nullptr;
    if (!game || !game->recorded()) {
        r["record"] = nullptr;
        if (game) r["replayable"] = false;
        return;
    }
    // The encoded record is text; parsing it nests the record in the reply as JSON instead of as a
    // quoted string.
    r["record"] = Json::parse(model::encodeRecord(game->record()));
}

struct Command {
    const char* name;
    Handler fn;
};

// A command can be requested once it has a row here. The search takes the first row with the name,
// so names must stay unique.
constexpr Command kCommands[] = {
    {"frames", cmdFrames},       {"advance", cmdAdvance},
    {"touch", cmdTouch},         {"tap", cmdTap},
    {"tap_control", cmdTapControl}, {"tap_cell", cmdTapCell},
    {"key", cmdKey},             {"pointer", cmdPointer},
    {"text", cmdText},           {"net_wait", cmdNetWait},
    {"app", cmdApp},
    {"wall_clock", cmdWallClock}, {"quit", cmdQuit},
    {"resize", cmdResize},
    {"state", cmdState},         {"controls", cmdControls},
    {"events", cmdEvents},       {"store_get", cmdStoreGet},
    {"store_set", cmdStoreSet},  {"display", cmdDisplay},
    {"audio", cmdAudio},         {"screenshot", cmdScreenshot},
    {"alert", cmdAlert},         {"bridge", cmdBridge},
    {"record", cmdRecord},
};

Handler findCommand(const std::string& name) {
    for (const Command& c : kCommands)
        if (name == c.name) return c.fn;
    return nullptr;
}

}  // namespace

// ---- observers reporting into the event log ----

struct Driver::Observers {
    // The callbacks found at construction, kept so that the destructor can put them back.
    std::function<void(const eng::Alert&)> prevAlert;
    std::function<void(const std::string&)> prevUrl;
    // Weak, so that watching does not keep a replaced store open: openShared relies on the old one
    // being released before it opens the next.
    std::weak_ptr<Setting> store;
    std::weak_ptr<AudioManager> audio;
};

// Hooks into global places (the event tap, the scene observer, the platform callbacks), so two
// drivers alive at once would overwrite each other's hooks.
Driver::Driver() : observers_(std::make_unique<Observers>()) {
    DriverEvents::enable(true);
    // Signals: a nested signal path is named by its parts joined with "."; the payload is
    // the one record a game signal posts (a list when a poster sends several values).
    EventBus::setTap([](const std::vector<std::string>& path, const Payload& payload) {
        // Tested before the payload is converted, which saves that work while logging is off.
        if (!DriverEvents::enabled()) return;
        std::string name;
        // The path {"a", "b"} becomes "a.b"; the separator is left out before the first part.
        for (const auto& p : path) name += (name.empty() ? "" : ".") + p;
        nlohmann::json body;
        if (payload.size() == 1) {
            body = eventValue(payload.front());
        } else if (payload.empty()) {
            body = nullptr;
        } else {
            body = nlohmann::json::array();
            for (const auto& v : payload) body.push_back(eventValue(v));
        }
        DriverEvents::push("signal", {{"name", name}, {"payload", std::move(body)}});
    });
    SceneTransition::setObserver([](NavEvent event) { DriverEvents::push("nav", {{"event", toText(event)}}); });

    eng::Platform& platform = eng::Platform::get();
    observers_->prevAlert = platform.onAlertOpened;
    observers_->prevUrl = platform.onUrlOpened;
    // The earlier callback runs first, then the alert is logged. The lambda holds its own copy of
    // that callback and so does not depend on the Driver's members.
    platform.onAlertOpened = [prev = observers_->prevAlert](const eng::Alert& a) {
        if (prev) prev(a);
        DriverEvents::push("alert", {{"title", a.title}, {"message", a.message}, {"buttons", a.buttons}});
    };
    platform.onUrlOpened = [prev = observers_->prevUrl](const std::string& url) {
        if (prev) prev(url);
        DriverEvents::push("url", {{"url", url}});
    };
    // There is no browser here: an address opens by being recorded.
    platform.setUrlOpener([](const std::string&) { return true; });
    attachObservers();
}

Driver::~Driver() {
    EventBus::setTap({});
    SceneTransition::setObserver({});
    eng::Platform& platform = eng::Platform::get();
    platform.onAlertOpened = observers_->prevAlert;
    platform.onUrlOpened = observers_->prevUrl;
    platform.setUrlOpener(nullptr);
    // The lock yields nothing when the store is already gone, so teardown works whichever of the
    // two ends first. The audio manager is handled the same way.
    if (auto s = observers_->store.lock()) s->store().setWriteObserver(nullptr);
    if (auto am = observers_->audio.lock()) {
        am->onSound = nullptr;
        am->onMusic = nullptr;
    }
    DriverEvents::enable(false);
}

void Driver::attachObservers() {
    // The store and the audio manager may be replaced (a restart in tests): follow them.
    if (Setting::hasShared()) {
        std::shared_ptr<Setting> s = Setting::shared();
        // An expired or different store compares unequal and is watched; the same store is left
        // alone, so calling this before every command is cheap.
        if (observers_->store.lock() != s) {
            DriverEvents::watchStore(s->store());
            observers_->store = s;
        }
    }
    if (hasGlobal() && global().audio_manager) {
        std::shared_ptr<AudioManager> am = global().audio_manager;
        if (observers_->audio.lock() != am) {
            am->onSound = [](const std::string& key, bool played) {
                DriverEvents::push("sound", {{"key", key}, {"played", played}});
            };
            am->onMusic = [](const std::string& key, const std::string& action) {
                DriverEvents::push("music", {{"key", key}, {"action", action}});
            };
            observers_->audio = am;
        }
    }
}

// ---- lines ----

std::optional<std::string> Driver::handleLine(std::string_view line) {
    try {
        return answer(line);
    } catch (const std::exception& e) {
        // Whatever happens (memory exhausted by a huge request ...), the line is answered.
        return errorLine(std::string("request not handled: ") + e.what());
    }
}

std::optional<std::string> Driver::answer(std::string_view line) {
    // A blank line gets no reply at all, so a caller must not wait for one.
    if (driver::isBlank(line)) return std::nullopt;
    Json request;
    // An empty text means the line was parsed into request; anything else is the reason for
    // refusing it.
    if (std::string refused = driver::parseRequestLine(line, kMaxDepth, request); !refused.empty())
        return errorLine(refused);
    auto cmd = request.find("cmd");
    if (cmd == request.end()) return errorLine("missing field 'cmd'");
    if (!cmd->is_string()) return errorLine("field 'cmd' must be a text, not " + driver::describe(*cmd));
    const std::string name = cmd->get<std::string>();
    const Handler fn = findCommand(name);
    if (!fn) return errorLine("unknown command " + driver::quoted(name));

    // Done before the command runs, so that its own store writes and sounds are logged even if the
    // store or audio manager was replaced since the last request.
    attachObservers();
    Json reply;
    reply["ok"] = true;
    try {
        Args args(request);
        Ctx ctx{quitRequested_, touchStartX_, touchStartY_};
        fn(args, reply, ctx);
    } catch (const RequestError& e) {
        return errorLine(e.what());
    } catch (const std::exception& e) {
        return errorLine(name + " failed: " + e.what());
    }
    return reply.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string Driver::tooLongAnswer() {
    return errorLine("request line longer than " + std::to_string(kMaxLineBytes) + " bytes; skipped");
}

int Driver::run(std::istream& in, std::ostream& out) {
    driver::LineReader reader(in, kMaxLineBytes);
    std::string line;
    // Flushes first because _Exit ends the process without running destructors or flushing
    // streams. A host that must live on sets onQuit.
    auto end = [&] {
        out.flush();
        if (onQuit)
            onQuit();
        else
            std::_Exit(0);
    };
    // An outside request to stop sends applicationExit to the game and makes run return without
    // calling end, so onQuit is not run on this path.
    auto exiting = [this, &out] {
        if (!exitRequested || !exitRequested()) return false;
        out.flush();
        eng::Runtime::get().dispatchSystem({"applicationExit"});
        return true;
    };
    for (;;) {
        const auto got = reader.next(line);
        // Tested right after the read, so a line that arrives together with the exit request is
        // not carried out.
        if (exiting()) return 0;
        if (got == driver::LineReader::Result::End) break;
        std::optional<std::string> response =
            got == driver::LineReader::Result::TooLong ? tooLongAnswer() : handleLine(line);
        if (response) {
            out << *response << '\n';
            // Flushed per reply, since a caller that waits for the answer before sending its next
            // request would otherwise hang.
            out.flush();
        }
        if (quitRequested_) {
            end();
            return 0;
        }
    }
    // The end of the input closes the run just as the quit command does.
    end();
    return 0;
}

}  // namespace zen
