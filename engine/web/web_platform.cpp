#include "engine/web/web_platform.hpp"

#include <emscripten.h>

#include <stdexcept>
#include <string>

#include "engine/system/runtime.hpp"

namespace {
eng::WebPlatform* current = nullptr;
}

extern "C" {
EMSCRIPTEN_KEEPALIVE void zen_web_pointer(int phase, int pointerId, int mouse, double x, double y) {
    if (current) current->pointer(phase, pointerId, mouse != 0, x, y);
}
EMSCRIPTEN_KEEPALIVE void zen_web_visibility(int hidden) {
    if (current) current->visibility(hidden != 0);
}
EMSCRIPTEN_KEEPALIVE void zen_web_resized() {
    if (current) current->resized();
}
EMSCRIPTEN_KEEPALIVE int zen_web_key(const char* name, int down) {
    return eng::Runtime::get().dispatchKey({name, down ? "down" : "up"}) ? 1 : 0;
}
}

// Listeners on the canvas and the page. Pointer positions go to the game in the canvas's
// output pixels; phases: 0 began, 1 moved, 2 ended, 3 cancelled.
EM_JS(void, zen_web_listen, (const char* selectorPtr), {
    const canvas = document.querySelector(UTF8ToString(selectorPtr));
    const toPixels = (e) => {
        const r = canvas.getBoundingClientRect();
        return [ (e.clientX - r.left) * canvas.width / Math.max(1, r.width), (e.clientY - r.top) * canvas.height / Math.max(1, r.height) ];
    };
    const unlock = () => { if (globalThis.zenAudio) globalThis.zenAudio.unlock(); };
    const send = (phase) => (e) => {
        e.preventDefault();
        if (phase === 0) { try { canvas.setPointerCapture(e.pointerId); } catch (x) {} }
        if (phase !== 1) unlock();
        const p = toPixels(e);
        _zen_web_pointer(phase, e.pointerId, e.pointerType === "mouse" ? 1 : 0, p[0], p[1]);
    };
    canvas.addEventListener("pointerdown", send(0), {passive : false});
    canvas.addEventListener("pointermove", send(1), {passive : false});
    canvas.addEventListener("pointerup", send(2), {passive : false});
    canvas.addEventListener("pointercancel", send(3), {passive : false});
    for (const type of ["touchstart", "touchmove", "touchend", "contextmenu", "dblclick", "gesturestart"])
        canvas.addEventListener(type, (e) => { e.preventDefault(); if (type === "touchend") unlock(); }, {passive : false});
    const names = {ArrowLeft : "left", ArrowRight : "right", ArrowUp : "up", ArrowDown : "down", Enter : "enter", " " : "space", Tab : "tab", Escape : "escape", p : "p", P : "p", F11 : "f11", BrowserBack : "back"};
    const key = (down) => (e) => {
        let name = names[e.key];
        if (e.key === "Tab" && e.shiftKey) name = "shift+tab";
        if (e.key === "Enter" && e.altKey) name = "f11";
        if (!name) return;
        if (down) unlock();
        const s = lengthBytesUTF8(name) + 1, p = _malloc(s);
        stringToUTF8(name, p, s);
        const taken = _zen_web_key(p, down ? 1 : 0);
        _free(p);
        if (taken || name === "tab" || name === "shift+tab" || name === "space") e.preventDefault();
    };
    window.addEventListener("keydown", key(true));
    window.addEventListener("keyup", key(false));
    document.addEventListener("visibilitychange", () => _zen_web_visibility(document.hidden ? 1 : 0));
    window.addEventListener("resize", () => _zen_web_resized());
});

EM_JS(void, zen_web_fit, (const char* selectorPtr, int* out), {
    const canvas = document.querySelector(UTF8ToString(selectorPtr));
    const dpr = window.devicePixelRatio || 1;
    const r = canvas.getBoundingClientRect();
    const w = Math.max(1, Math.round(r.width * dpr)), h = Math.max(1, Math.round(r.height * dpr));
    if (canvas.width !== w) canvas.width = w;
    if (canvas.height !== h) canvas.height = h;
    HEAP32[out >> 2] = w;
    HEAP32[(out >> 2) + 1] = h;
});

EM_JS(void, zen_web_measure, (const char* selectorPtr, int* out), {
    const canvas = document.querySelector(UTF8ToString(selectorPtr));
    const dpr = window.devicePixelRatio || 1;
    const r = canvas.getBoundingClientRect();
    HEAP32[out >> 2] = Math.max(1, Math.round(r.width * dpr));
    HEAP32[(out >> 2) + 1] = Math.max(1, Math.round(r.height * dpr));
});

namespace eng {

namespace {
std::string selectorText;

void loopFrame() {
    if (current) current->tick();
}
}  // namespace

WebPlatform::WebPlatform(const char* selector, Handlers handlers) : handlers_(std::move(handlers)) {
    if (current) throw std::logic_error("the page has a platform already");
    current = this;
    selectorText = selector;
    zen_web_listen(selector);
}

WebPlatform::~WebPlatform() {
    if (running_) emscripten_cancel_main_loop();
    current = nullptr;
}

void WebPlatform::fitCanvas() {
    int size[2] = {0, 0};
    zen_web_fit(selectorText.c_str(), size);
}

void WebPlatform::run() {
    running_ = true;
    emscripten_set_main_loop(loopFrame, 0, 0);
}

void WebPlatform::pointer(int phase, int pointerId, bool mouse, double x, double y) {
    // The window build's numbering: the mouse is 0, a finger 1 + its id modulo 15.
    const int id = mouse ? 0 : 1 + static_cast<int>(static_cast<unsigned>(pointerId) % 15u);
    if (mouse) {
        if (phase == 0) mouseButtons_ = 1;
        else if (!mouseButtons_) return;  // a mouse moving without a press is no touch
        if (phase >= 2) mouseButtons_ = 0;
    }
    const TouchEvent::Phase p = phase == 0   ? TouchEvent::Phase::Began
                                : phase == 1 ? TouchEvent::Phase::Moved
                                : phase == 2 ? TouchEvent::Phase::Ended
                                             : TouchEvent::Phase::Cancelled;
    if (handlers_.touch) handlers_.touch(p, id, x, y);
}

void WebPlatform::visibility(bool hidden) {
    if (hidden == suspended_) return;
    suspended_ = hidden;
    Runtime::get().dispatchSystem({hidden ? "applicationSuspend" : "applicationResume"});
    if (!running_) return;
    if (hidden) emscripten_pause_main_loop();
    else emscripten_resume_main_loop();
}

void WebPlatform::resized() {
    int size[2] = {0, 0};
    zen_web_fit(selectorText.c_str(), size);
    if (handlers_.resize) handlers_.resize(size[0], size[1]);
}

void canvasPixelSize(const char* selector, int& width, int& height) {
    int size[2] = {0, 0};
    zen_web_measure(selector, size);
    width = size[0];
    height = size[1];
}

}  // namespace eng
