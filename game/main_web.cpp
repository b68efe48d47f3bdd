// Entry point of the web build. The page calls main with the command-line options of its
// query (`index.html?driver&seed=7` gives --driver --seed 7). Played: the canvas at the
// device pixel ratio on the real clock, one step per animation frame, Web Audio. Driven:
// the virtual clock with no animation-frame loop, one request line at a time through
// zen_web_driver (window.zenbloc.driver), screenshots answered as base64 PNG.
#include <emscripten.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "driver/Driver.hpp"
#include "driver/DriverHooks.hpp"
#include "driver/DriverLook.hpp"
#include "driver/Options.hpp"
#include "engine/audio/audio.hpp"
#include "engine/core/log.hpp"
#include "engine/render/renderer.hpp"
#include "engine/render/viewport.hpp"
#include "engine/system/platform.hpp"
#include "engine/system/runtime.hpp"
#include "engine/web/webaudio_backend.hpp"
#include "engine/web/webgl_backend.hpp"
#include "engine/web/web_platform.hpp"
#include "init.hpp"
#include "libs/devinfo.hpp"

namespace {

using zen::App;

constexpr const char* kCanvas = "#canvas";

// The page lives as long as the tab: these outlive main.
std::unique_ptr<eng::WebGlBackend> backend;
std::unique_ptr<eng::WebPlatform> platform;
std::unique_ptr<zen::Driver> driver;
std::string answer;

EM_JS(void, zen_page_failed, (const char* message), {
    const m = UTF8ToString(message);
    if (globalThis.zenbloc && globalThis.zenbloc.fail) globalThis.zenbloc.fail(m);
    else console.error(m);
});

EM_JS(void, zen_page_ready, (int driven), {
    if (globalThis.zenbloc && globalThis.zenbloc.ready) globalThis.zenbloc.ready(driven !== 0);
});

EM_JS(void, zen_page_size_canvas, (const char* selector, int w, int h), {
    const c = document.querySelector(UTF8ToString(selector));
    c.width = w;
    c.height = h;
});

EM_JS(int, zen_page_open_url, (const char* url), {
    try {
        return window.open(UTF8ToString(url), "_blank", "noopener") || true ? 1 : 0;
    } catch (e) {
        return 0;
    }
});

void deliverTouch(eng::TouchEvent::Phase phase, int id, double px, double py) {
    static eng::Point start[16];
    const eng::Vec2d c = App::get().viewport().outputToContent(px, py);
    if (phase == eng::TouchEvent::Phase::Began) start[id] = {c.x, c.y};
    eng::TouchEvent ev;
    ev.phase = phase;
    ev.x = c.x;
    ev.y = c.y;
    ev.xStart = start[id].x;
    ev.yStart = start[id].y;
    ev.id = id;
    eng::Runtime::get().dispatchTouch(ev);
}

void frame() {
    eng::Runtime::get().runFrame();
    App::get().renderer().renderFrame(eng::stage());
}

int startDriven(zen::StartOptions o) {
    zen_page_size_canvas(kCanvas, o.deviceWidth, o.deviceHeight);
    backend = std::make_unique<eng::WebGlBackend>(kCanvas);
    eng::setAudio(eng::createAudio(eng::AudioBackendKind::Silent));
    eng::Runtime::get().setClockMode(eng::ClockMode::Virtual);
    driver = std::make_unique<zen::Driver>();
    driver->onQuit = [] {};  // a page cannot end its process; the driver just stops answering
    zen::driverHooks().inlinePictures = true;
    App::get().start(o, *backend);
    zen_page_ready(1);
    return 0;
}

int startPlayed(zen::StartOptions o) {
    platform = std::make_unique<eng::WebPlatform>(
        kCanvas, eng::WebPlatform::Handlers{deliverTouch, [](int w, int h) { App::get().resize(w, h); }, frame});
    platform->fitCanvas();
    backend = std::make_unique<eng::WebGlBackend>(kCanvas);
    const eng::OutputSize out = backend->outputSize();
    o.deviceWidth = out.width;
    o.deviceHeight = out.height;
    eng::setAudio(eng::createAudio(eng::AudioBackendKind::Mixer));  // Web Audio here
    eng::Platform::get().setUrlOpener([](const std::string& url) { return zen_page_open_url(url.c_str()) == 1; });
    eng::Runtime::get().setClockMode(eng::ClockMode::Real);
    App::get().start(o, *backend);
    zen_page_ready(0);
    platform->run();
    return 0;
}

}  // namespace

extern "C" {

/// One driver request line in, its response line out ("" for a blank line or when the
/// page is not driven).
EMSCRIPTEN_KEEPALIVE const char* zen_web_driver(const char* line) {
    answer.clear();
    if (driver && !driver->quitRequested()) {
        if (auto r = driver->handleLine(line)) answer = *r;
    }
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
/// units to output pixels (`scale`, `offset_x`, `offset_y`), the frames drawn and the
/// audio context's state.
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
    r["presents"] = backend ? backend->presentCount() : 0;
    r["audio"] = eng::webAudioState();
    answer = r.dump();
    return answer.c_str();
}

/// Centre of a board cell (col 1-10, row 11-20) in content units as "[x, y]", or "null"
/// when no board is shown.
EMSCRIPTEN_KEEPALIVE const char* zen_web_cell(int col, int row) {
    const auto& cellPoint = zen::driverHooks().cellPoint;
    const auto p = cellPoint ? cellPoint(col, row) : std::nullopt;
    answer = p ? nlohmann::ordered_json::array({p->x, p->y}).dump() : "null";
    return answer.c_str();
}

/// Animation frames drawn since start (the page's idle check).
EMSCRIPTEN_KEEPALIVE double zen_web_presents() { return backend ? static_cast<double>(backend->presentCount()) : 0; }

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
        return o.driver ? startDriven(o) : startPlayed(o);
    } catch (const std::exception& e) {
        zen_page_failed((std::string("zenbloc: ") + e.what()).c_str());
        return 1;
    }
}
