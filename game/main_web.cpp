// Entry point of the web build. The page calls main with the command-line options of its
// query (`index.html?driver&seed=7` gives --driver --seed 7). Played: the canvas at the
// device pixel ratio on the real clock, one step per animation frame, Web Audio. Driven:
// the virtual clock with no animation-frame loop, one request line at a time through
// zen_web_driver (window.zenbloc.driver), screenshots answered as base64 PNG.
#include <emscripten.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "driver/Driver.hpp"
#include "driver/DriverHooks.hpp"
#include "driver/GameReadout.hpp"
#include "driver/DriverLook.hpp"
#include "driver/Options.hpp"
#include "engine/audio/audio.hpp"
#include "engine/core/log.hpp"
#include "engine/render/textures.hpp"
#include "engine/render/viewport.hpp"
#include "engine/system/platform.hpp"
#include "engine/system/runtime.hpp"
#include "engine/web/web_http.hpp"
#include "engine/web/web_platform.hpp"
#include "engine/web/web_services.hpp"
#include "engine/web/webaudio_backend.hpp"
#include "engine/system/context.hpp"
#include "GameGlobal.hpp"
#include "SceneTransition.hpp"
#include "init.hpp"
#include "libs/devinfo.hpp"
#include "warmup/PopRehearsal.hpp"

namespace {

using zen::App;

// The page lives as long as the tab: these outlive main. The engine context comes first,
// so that it is built before and goes after everything that runs on it.
std::unique_ptr<eng::Context> engine;
std::unique_ptr<eng::WebPlatform> platform;
std::unique_ptr<zen::Driver> driver;
std::string answer;
std::optional<zen::PopRehearsal> rehearsal;  // the warm-up's report, once it has run
double rehearsalMs = 0;                      // and how long its task took, in real time

EM_JS(void, zen_page_failed, (const char* message), {
    const m = UTF8ToString(message);
    if (globalThis.zenbloc && globalThis.zenbloc.fail) globalThis.zenbloc.fail(m);
    else console.error(m);
});

EM_JS(void, zen_page_ready, (int driven), {
    if (globalThis.zenbloc && globalThis.zenbloc.ready) globalThis.zenbloc.ready(driven !== 0);
});

EM_JS(void, zen_page_shown, (), {
    if (globalThis.zenbloc && globalThis.zenbloc.shown) globalThis.zenbloc.shown();
});

// Runs zen_web_warm_up in a task of its own when the page is next idle (at the latest a
// second later), outside every animation frame.
EM_JS(void, zen_page_when_idle, (), {
    const run = () => Module["_zen_web_warm_up"]();
    if (globalThis.requestIdleCallback) requestIdleCallback(run, {timeout: 1000});
    else setTimeout(run, 0);
});

// Tells the page once, on the frame that presents the first screen past the loading one
// (the menu), so that what waits for the menu starts then. Once the later pictures are in
// too, a pop is rehearsed while the player looks at the menu (see PopRehearsal.hpp).
void tellPageOnceShown() {
    static eng::Runtime::Id listener = 0;
    static bool shown = false;
    listener = eng::Runtime::get().onAfterFrame([](double) {
        if (!shown) {
            if (!zen::hasGlobal() || !zen::global().sceneManager || !App::get().frameDrew()) return;
            shown = true;
            zen_page_shown();
        }
        if (platform->picturesPending()) return;
        eng::Runtime::get().remove(listener);
        zen_page_when_idle();
    });
}

int start(const zen::StartOptions& o) {
    engine = std::make_unique<eng::Context>();
    platform = std::make_unique<eng::WebPlatform>(
        eng::WebPlatform::Options{"#canvas", o.driver, o.deviceWidth, o.deviceHeight});
    zen::StartOptions run = o;
    if (!o.driver) {
        run.platformShare = [] { return eng::createWebShare(); };
        // Played: the device is the screen, its canvas at the device pixel ratio.
        const eng::OutputSize out = platform->renderBackend().outputSize();
        run.deviceWidth = out.width;
        run.deviceHeight = out.height;
    }
    engine->runOn(*platform);
    // The page's fetch, for a leaderboard server given by the query (?server=URL).
    eng::Platform::get().setHttp(std::make_shared<eng::WebHttpClient>());
    if (o.driver) {
        // Made before start-up, so that its event log sees start-up too.
        driver = std::make_unique<zen::Driver>();
        driver->onQuit = [] {};  // a page cannot end its process: the driver stops answering
        zen::driverHooks().inlinePictures = true;
    }
    App::get().start(run, *platform);
    zen_page_ready(o.driver ? 1 : 0);
    if (!o.driver) {
        tellPageOnceShown();
        platform->runAnimationFrames(App::get());
    }
    return 0;
}

}  // namespace

extern "C" {

/// The warm-up, run once from an idle task of the page while the menu shows: on a screen
/// already animating, the rehearsal's task would hold up its frames.
EMSCRIPTEN_KEEPALIVE void zen_web_warm_up() {
    if (rehearsal) return;
    if (!zen::hasGlobal() || !zen::global().sceneManager || zen::global().sceneManager->state() != zen::NavState::Menu) {
        rehearsal = zen::PopRehearsal{.error = "the menu was left before the page was idle"};
        return;
    }
    const double start = emscripten_get_now();
    rehearsal = zen::rehearsePop();
    rehearsalMs = emscripten_get_now() - start;
    if (!rehearsal->ran) eng::log::printOnly("warm-up skipped: " + rehearsal->error);
}

/// One driver request line of `bytes` bytes in (NUL bytes included, which the driver
/// refuses), its response line out ("" for a blank line or when the page is not driven).
EMSCRIPTEN_KEEPALIVE const char* zen_web_driver(const char* line, int bytes) {
    answer.clear();
    if (driver && !driver->quitRequested()) {
        const size_t n = bytes > 0 ? static_cast<size_t>(bytes) : 0;
        if (n > zen::Driver::kMaxLineBytes)
            answer = zen::Driver::tooLongAnswer();
        else if (auto r = driver->handleLine(std::string_view(line, n)))
            answer = *r;
    }
    return answer.c_str();
}

/// The longest driver line in bytes; the page answers a longer one with
/// zen_web_driver_too_long() without copying it into the program's memory.
EMSCRIPTEN_KEEPALIVE double zen_web_driver_max_line() { return static_cast<double>(zen::Driver::kMaxLineBytes); }

EMSCRIPTEN_KEEPALIVE const char* zen_web_driver_too_long() {
    answer = zen::Driver::tooLongAnswer();
    return answer.c_str();
}

/// Checks the page's command line (a JSON array of texts) as main will: "" when it is
/// good, else the message the page shows instead of the game.
EMSCRIPTEN_KEEPALIVE const char* zen_web_options_error(const char* argsJson) {
    answer.clear();
    std::vector<std::string> args;
    try {
        args = nlohmann::json::parse(argsJson).get<std::vector<std::string>>();
    } catch (const std::exception& e) {
        answer = std::string("zenbloc: the page's options are not a list of texts: ") + e.what();
        return answer.c_str();
    }
    zen::StartOptions o;
    std::string error;
    if (!zen::parseOptions(args, o, error)) answer = "zenbloc: " + error;
    return answer.c_str();
}

/// Whether a screen of w x h output pixels is drawn from the double-resolution art (the
/// page fetches only that density).
EMSCRIPTEN_KEEPALIVE int zen_web_prefers_double(int w, int h) {
    int cw = 0, ch = 0;
    zen::contentSizeFor(w, h, cw, ch);
    eng::Viewport vp(cw, ch);
    vp.setOutputSize(w, h);
    return vp.prefersDoubleRes() ? 1 : 0;
}

/// What the page shows now, for the page's tests: the driver's `state` record and the
/// controls of the shown screen, both in content units, with the mapping from content
/// units to output pixels (`scale`, `offset_x`, `offset_y`), the frames drawn, the pictures
/// decoded (`textures`) and whether some are still fetched, the script time of the latest
/// frames (`frame_ms`), the audio context's state and, once it has run, the warm-up's report (`warm_up`).
EMSCRIPTEN_KEEPALIVE const char* zen_web_state() {
    nlohmann::ordered_json r;
    try {
        if (App::get().started()) {
            zen::driver::describeState(r);
            std::string shown;
            r["controls"] = zen::driver::describeControls("", shown);
            const eng::Viewport& vp = App::get().viewport();
            r["scale"] = vp.scale();
            r["offset_x"] = vp.offsetX();
            r["offset_y"] = vp.offsetY();
        }
    } catch (const std::exception& e) {
        r["error"] = e.what();  // no screen to describe yet (still loading)
    }
    r["presents"] = platform ? platform->presents() : 0;
    r["textures"] = App::get().started() ? App::get().textures().size() : 0;
    r["pictures_pending"] = platform && platform->picturesPending();
    r["frame_ms"] = nlohmann::ordered_json::array();
    if (platform)
        for (double ms : platform->frameTimes()) r["frame_ms"].push_back(ms);
    r["audio"] = eng::webAudioState();
    if (rehearsal)
        r["warm_up"] = {{"ran", rehearsal->ran}, {"pops", rehearsal->pops}, {"frames", rehearsal->frames},
                        {"quads", rehearsal->quads}, {"bursts", rehearsal->bursts}, {"ms", rehearsalMs},
                        {"error", rehearsal->error}};
    answer = r.dump();
    return answer.c_str();
}

/// Centre of a board cell (col 1-10, row 11-20) in content units as "[x, y]", or "null"
/// when no board is shown.
EMSCRIPTEN_KEEPALIVE const char* zen_web_cell(int col, int row) {
    const auto p = zen::GameReadout(zen::driver::screenManager()).cellPoint(col, row);
    answer = p ? nlohmann::ordered_json::array({p->x, p->y}).dump() : "null";
    return answer.c_str();
}

/// The display tree as the driver's `tree` answers it.
EMSCRIPTEN_KEEPALIVE const char* zen_web_tree() {
    answer = zen::driver::describeDisplay(eng::stage()).dump();
    return answer.c_str();
}

/// Animation frames drawn since start (the page's idle check).
EMSCRIPTEN_KEEPALIVE double zen_web_presents() { return platform ? static_cast<double>(platform->presents()) : 0; }

/// The audio context's state: "none" before the first gesture, then "suspended" or "running".
EMSCRIPTEN_KEEPALIVE const char* zen_web_audio_state() { return eng::webAudioState(); }
}

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    zen::StartOptions o;
    std::string error;
    if (!zen::parseOptions(args, o, error)) {
        zen_page_failed(("zenbloc: " + error).c_str());
        return 2;
    }
    o.assetsDir = "/assets";
    if (o.dataDir.empty()) o.dataDir = "zenbloc";
    try {
        return start(o);
    } catch (const std::exception& e) {
        zen_page_failed((std::string("zenbloc: ") + e.what()).c_str());
        return 1;
    }
}
