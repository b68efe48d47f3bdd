#include "engine/web/web_platform.hpp"

#include <emscripten.h>

#include <algorithm>
#include <utility>

#include "engine/core/error.hpp"
#include "engine/web/webaudio_backend.hpp"

namespace {
// The platform the page's callbacks reach. They carry no object pointer of their own, which is why
// a page can have just one.
eng::WebPlatform* current = nullptr;

// Listeners stay on the page after the platform is gone; with no current platform their events are
// dropped.
void queue(eng::WebPlatform::Queued q) {
    if (current) current->queue(std::move(q));
}
}  // namespace

extern "C" {
EMSCRIPTEN_KEEPALIVE void zen_web_pointer(int phase, int pointerId, int mouse, double x, double y) {
    queue({eng::WebPlatform::Input::Pointer, phase, pointerId, mouse != 0, x, y, {}});
}
EMSCRIPTEN_KEEPALIVE void zen_web_key(const char* name, int down) {
    queue({eng::WebPlatform::Input::Key, down, 0, false, 0, 0, name});
}
EMSCRIPTEN_KEEPALIVE void zen_web_text(const char* text) {
    queue({eng::WebPlatform::Input::Text, 1, 0, false, 0, 0, text});
}
EMSCRIPTEN_KEEPALIVE void zen_web_lifecycle(int away) {
    if (current) current->setAway(away != 0);
}
EMSCRIPTEN_KEEPALIVE void zen_web_redraw() { queue({eng::WebPlatform::Input::Redraw, 0, 0, false, 0, 0, {}}); }
EMSCRIPTEN_KEEPALIVE void zen_web_resized() { queue({eng::WebPlatform::Input::Resize, 0, 0, false, 0, 0, {}}); }
EMSCRIPTEN_KEEPALIVE void zen_web_animation_frame() {
    if (current) current->animationFrame();
}
}

// The played page's frames: one animation frame asked for at a time, and one timer for
// the next wake of an idle page (a new wake replaces it; asking for a frame clears it).
EM_JS(void, zen_web_frames, (int what, double ms), {
    const F = globalThis.zenFrames || (globalThis.zenFrames = {
        frame : 0, timer : 0,
        request() {
            if (F.timer) { clearTimeout(F.timer); F.timer = 0; }
            if (!F.frame) F.frame = requestAnimationFrame(() => { F.frame = 0; _zen_web_animation_frame(); });
        },
        wakeIn(ms) {
            if (F.timer) clearTimeout(F.timer);
            F.timer = ms < 0 ? 0 : setTimeout(() => { F.timer = 0; F.request(); }, ms);
        },
        stop() {
            if (F.frame) cancelAnimationFrame(F.frame);
            if (F.timer) clearTimeout(F.timer);
            F.frame = F.timer = 0;
        },
    });
    if (what === 0) F.request();
    else if (what === 1) F.wakeIn(ms);
    else F.stop();
});

namespace {
void requestFrame() { zen_web_frames(0, 0); }
void wakeIn(double ms) { zen_web_frames(1, ms); }
void stopFrames() { zen_web_frames(2, 0); }
}  // namespace

// The listeners of a played page. Pointer positions are given in the canvas's output pixels.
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
    const names = {ArrowLeft : "left", ArrowRight : "right", ArrowUp : "up", ArrowDown : "down", Enter : "enter", " " : "space", Tab : "tab", Escape : "escape", p : "p", P : "p", F11 : "f11", BrowserBack : "back", Backspace : "backspace"};
    const key = (down) => (e) => {
        // The text field's keys are its own: what it takes goes to the game from there.
        const field = globalThis.zenTextField;
        if (field && field.owns(e.target)) return;
        let name = names[e.key];
        if (e.key === "Tab" && e.shiftKey) name = "shift+tab";
        if (e.key === "Enter" && e.altKey) name = "f11";
        // A key that types one character types it too, as a text field would take it.
        if (down && Array.from(e.key).length === 1 && !e.ctrlKey && !e.metaKey && !e.altKey) {
            const s = lengthBytesUTF8(e.key) + 1, p = _malloc(s);
            stringToUTF8(e.key, p, s);
            _zen_web_text(p);
            _free(p);
            if (field) field.typed(e.key);
        }
        if (down && field && e.key === "Backspace") field.erased();
        if (!name) return;
        e.preventDefault();
        if (down) unlock();
        const s = lengthBytesUTF8(name) + 1, p = _malloc(s);
        stringToUTF8(name, p, s);
        _zen_web_key(p, down ? 1 : 0);
        _free(p);
    };
    window.addEventListener("keydown", key(true));
    window.addEventListener("keyup", key(false));
    window.addEventListener("resize", () => _zen_web_resized());
});

// The text field of a played page's text entry (what 0 removes it, 1 places it, 2 takes it
// away while the page is away, keeping its text): an invisible <input> over the canvas at
// x0, y0 - x1, y1 (canvas pixels), so that a tap there focuses it and a phone opens its
// keyboard. Its value is the game's text: an edit goes to the game as the keys' text does
// (a "backspace" for each character removed from the end, then the text added), Enter and
// Escape as their keys, and keys typed while it has no focus change its value too. It
// takes at most `most` characters (0: any number) and no control characters. What: 3 starts
// an entry from `text` (the game's text so far), 1 places the field, 2 takes it away for a
// while (its text kept), 0 ends the entry.
EM_JS(void, zen_web_text_field, (const char* selectorPtr, int what, double x0, double y0, double x1, double y1, int most, const char* textPtr), {
    const sendKey = (name) => {
        const s = lengthBytesUTF8(name) + 1, p = _malloc(s);
        stringToUTF8(name, p, s);
        _zen_web_key(p, 1);
        _zen_web_key(p, 0);
        _free(p);
    };
    const sendText = (text) => {
        const s = lengthBytesUTF8(text) + 1, p = _malloc(s);
        stringToUTF8(text, p, s);
        _zen_web_text(p);
        _free(p);
    };
    const F = globalThis.zenTextField || (globalThis.zenTextField = {
        input : null, value : "", most : 0,
        owns(target) { return F.input !== null && target === F.input; },
        clean(text) {
            const chars = Array.from(text).filter((c) => { const n = c.codePointAt(0); return n >= 0x20 && (n < 0x7f || n > 0x9f); });
            return (F.most > 0 ? chars.slice(0, F.most) : chars).join("");
        },
        // The game's text changed by the canvas's keys.
        typed(text) { F.value = F.clean(F.value + text); if (F.input) F.input.value = F.value; },
        erased() { F.value = Array.from(F.value).slice(0, -1).join(""); if (F.input) F.input.value = F.value; },
        edited() {
            const now = F.clean(F.input.value);
            if (now !== F.input.value) F.input.value = now;
            const was = Array.from(F.value), is = Array.from(now);
            let same = 0;
            while (same < was.length && same < is.length && was[same] === is[same]) ++same;
            for (let i = same; i < was.length; ++i) sendKey("backspace");
            if (same < is.length) sendText(is.slice(same).join(""));
            F.value = now;
        },
        make() {
            const i = document.createElement("input");
            i.type = "text";
            i.autocomplete = "off";
            i.spellcheck = false;
            i.setAttribute("autocapitalize", "words");
            i.setAttribute("autocorrect", "off");
            i.setAttribute("enterkeyhint", "go");
            // 16 px: a phone's browser zooms into a smaller field it focuses; the page's
            // "no selection" would keep some from typing into it.
            i.style.cssText = "position:fixed;margin:0;padding:0;border:0;outline:none;background:transparent;color:transparent;caret-color:transparent;opacity:0;font-size:16px;z-index:1;-webkit-user-select:text;user-select:text";
            i.value = F.value;
            i.addEventListener("input", () => F.edited());
            i.addEventListener("keydown", (e) => {
                if (e.isComposing) return;
                if (e.key === "Enter" || e.key === "Escape") {
                    e.preventDefault();
                    sendKey(e.key === "Enter" ? "enter" : "escape");
                }
            });
            document.body.appendChild(i);
            return i;
        },
        drop() {
            if (!F.input) return;
            const i = F.input;
            F.input = null;
            i.blur();
            i.remove();
        },
    });
    if (what === 3) {
        F.drop();
        F.most = most;
        F.value = F.clean(UTF8ToString(textPtr));
        what = 1;
    }
    if (what === 1) {
        F.most = most;
        if (!F.input) F.input = F.make();
        const canvas = document.querySelector(UTF8ToString(selectorPtr)), r = canvas.getBoundingClientRect();
        const sx = r.width / Math.max(1, canvas.width), sy = r.height / Math.max(1, canvas.height);
        Object.assign(F.input.style, {left : (r.left + x0 * sx) + "px", top : (r.top + y0 * sy) + "px",
                                      width : ((x1 - x0) * sx) + "px", height : ((y1 - y0) * sy) + "px"});
        return;
    }
    F.drop();
    if (what === 0) F.value = "";
});

// The page's lifecycle: hidden, left (a reload, a closed tab, a navigation away) or frozen
// is the application's suspend; shown again, or back from the browser's page cache, its
// resume.
EM_JS(void, zen_web_listen_lifecycle, (), {
    const away = () => _zen_web_lifecycle(1);
    const back = () => { if (!document.hidden) _zen_web_lifecycle(0); };
    document.addEventListener("visibilitychange", () => (document.hidden ? away() : back()));
    window.addEventListener("pagehide", away);
    window.addEventListener("pageshow", (e) => { if (e.persisted) back(); });
    document.addEventListener("freeze", away);
    document.addEventListener("resume", back);
});

// Sizes the canvas: to its box at the device pixel ratio (w, h 0) or to w x h pixels.
EM_JS(void, zen_web_size_canvas, (const char* selectorPtr, int w, int h), {
    const canvas = document.querySelector(UTF8ToString(selectorPtr));
    if (w <= 0) {
        // The box is measured in CSS pixels: 320 x 480 at a ratio of 2 gives 640 x 960. The floor
        // of 1 keeps a collapsed box from giving an empty canvas. Sizes are assigned below only
        // when they differ, since setting a canvas dimension clears the picture.
        const dpr = window.devicePixelRatio || 1, r = canvas.getBoundingClientRect();
        w = Math.max(1, Math.round(r.width * dpr));
        h = Math.max(1, Math.round(r.height * dpr));
    }
    if (canvas.width !== w) canvas.width = w;
    if (canvas.height !== h) canvas.height = h;
});

// The asynchronous clipboard; 1 when the browser took the text to write.
EM_JS(int, zen_web_copy_text, (const char* text), {
    try {
        if (!navigator.clipboard || !navigator.clipboard.writeText) return 0;
        // The write finishes later, so a refusal that arrives through the promise is only logged;
        // the caller has already been told 1.
        navigator.clipboard.writeText(UTF8ToString(text)).catch((e) => console.info("clipboard: " + e));
        return 1;
    } catch (e) {
        return 0;
    }
});

EM_JS(int, zen_web_pictures_pending, (), {
    return globalThis.zenPending ? globalThis.zenPending.size : 0;
});

EM_JS(int, zen_web_open_url, (const char* url), {
    try {
        // With noopener, window.open returns null even on success, so the answer reports only that
        // the call did not throw.
        window.open(UTF8ToString(url), "_blank", "noopener");
        return 1;
    } catch (e) {
        return 0;
    }
});

namespace eng {

WebPlatform::WebPlatform(const Options& options) : driven_(options.driven), canvas_(options.canvas) {
    if (current) throw std::logic_error("the page has a platform already");
    if (driven_) zen_web_size_canvas(canvas_.c_str(), options.deviceWidth, options.deviceHeight);
    else zen_web_size_canvas(canvas_.c_str(), 0, 0);
    backend_ = std::make_unique<WebGlBackend>(canvas_);
    current = this;
    if (!driven_) {
        zen_web_listen(canvas_.c_str());
        zen_web_listen_lifecycle();
    }
}

WebPlatform::~WebPlatform() {
    if (animating_) stopFrames();
    current = nullptr;
}

bool WebPlatform::setOutputSize(int w, int h) {
    if (!driven_) return false;
    zen_web_size_canvas(canvas_.c_str(), w, h);
    return true;
}

std::unique_ptr<RenderBackend> WebPlatform::createOffscreen(int, int) {
    throw RenderError("the browser build draws on its canvas only");
}

std::unique_ptr<AudioBackend> WebPlatform::createAudioBackend() {
    return driven_ ? createWebSilentBackend() : createWebAudioBackend();
}

bool WebPlatform::openUrl(const std::string& url) { return zen_web_open_url(url.c_str()) == 1; }

bool WebPlatform::copyToClipboard(const std::string& text) { return zen_web_copy_text(text.c_str()) == 1; }

void WebPlatform::startTextInput(const TextEntry& entry) {
    if (driven_) return;  // the driver's `text` types
    if (!textEntry_) textEntryStarts_ = true;
    textEntry_ = entry;
    placeTextField();
}

void WebPlatform::stopTextInput() {
    if (!textEntry_) return;
    textEntry_.reset();
    zen_web_text_field(canvas_.c_str(), 0, 0, 0, 0, 0, 0, "");
}

void WebPlatform::placeTextField() {
    if (!textEntry_ || !client_ || suspended_) return;
    const Rect& b = textEntry_->box;
    const Point a = client_->contentToOutput(b.x, b.y), z = client_->contentToOutput(b.x + b.w, b.y + b.h);
    zen_web_text_field(canvas_.c_str(), std::exchange(textEntryStarts_, false) ? 3 : 1, a.x, a.y, z.x, z.y,
                       textEntry_->maxChars, textEntry_->text.c_str());
}
bool WebPlatform::picturesPending() const { return zen_web_pictures_pending() > 0; }

bool WebPlatform::step(FrameClient& client) {
    client_ = &client;
    // The previous frame's texture uploads, checked once they are done.
    protectedCall([this] { backend_->checkUploads(); }, "texture upload");
    if (driven_) {
        Runtime::get().runFrame();
        return true;
    }
    if (!loop_) {
        loop_ = std::make_unique<FrameLoop>(Runtime::get(), *this,
                                            [this] {
                                                ranFrame_ = true;
                                                return runShownFrame(*client_, forceDraw_);
                                            });
    }
    const double t0 = emscripten_get_now();
    ranFrame_ = false;
    const bool go = loop_->step(false);
    if (ranFrame_) {
        frameMs_.push_back(emscripten_get_now() - t0);
        if (frameMs_.size() > 600) frameMs_.pop_front();
    }
    return go;
}

void WebPlatform::runAnimationFrames(FrameClient& client) {
    client_ = &client;
    animating_ = true;
    animationFrame();
}

void WebPlatform::animationFrame() {
    if (!animating_) return;
    step(*client_);
    if (loop_->moving() || !queued_.empty()) {
        requestFrame();
        return;
    }
    // Idle: no animation frame until something is due. A wake already due gets the next
    // display frame; input asks for one itself (queue).
    Runtime& rt = Runtime::get();
    if (const auto wake = rt.nextWake()) wakeIn(std::max(0.0, *wake - rt.clockNow()));
    else wakeIn(-1);
}

void WebPlatform::queue(Queued q) {
    queued_.push_back(std::move(q));
    if (animating_) requestFrame();
}

EventSource::Pumped WebPlatform::pumpEvents() {
    Pumped p;
    while (!queued_.empty()) {
        // Taken off the queue before delivery, so a handler that queues another event cannot
        // disturb this one; the new event is handled in the same pass.
        const Queued q = std::move(queued_.front());
        queued_.pop_front();
        ++p.events;
        deliver(q);
    }
    return p;
}

void WebPlatform::deliver(const Queued& q) {
    Runtime& rt = Runtime::get();
    switch (q.kind) {
        case Input::Pointer: {
            const Point c = client_->outputToContent(q.x, q.y);
            if (q.mouse && !mouseDown_ && q.phase != 0) {
                if (q.phase == 1) rt.dispatchPointer({c.x, c.y});  // hover
                return;
            }
            if (q.mouse) mouseDown_ = q.phase <= 1;
            // The window build's numbering: the mouse is 0, a finger 1 + its id modulo 15.
            const int id = q.mouse ? 0 : 1 + static_cast<int>(static_cast<unsigned>(q.id) % 15u);
            const auto phase = q.phase == 0   ? TouchEvent::Phase::Began
                               : q.phase == 1 ? TouchEvent::Phase::Moved
                               : q.phase == 2 ? TouchEvent::Phase::Ended
                                              : TouchEvent::Phase::Cancelled;
            rt.dispatchTouch(touchAt(phase, c, touchStart_[static_cast<size_t>(id)], id));
            break;
        }
        case Input::Key:
            rt.dispatchKey({q.key, q.phase ? "down" : "up"});
            break;
        case Input::Text:
            rt.dispatchKey({"text", "down", q.key});
            break;
        case Input::Redraw:  // a texture changed under the picture
            forceDraw_ = true;
            break;
        case Input::Resize: {
            zen_web_size_canvas(canvas_.c_str(), 0, 0);
            const OutputSize out = backend_->outputSize();
            client_->resize(out.width, out.height);
            placeTextField();
            forceDraw_ = true;
            break;
        }
    }
}

void WebPlatform::setAway(bool away) {
    if (away == suspended_) return;
    suspended_ = away;
    // At once, not at the next iteration: a page that is left gets no frame again, and
    // every store write of the suspend is in local storage when the page's listener returns.
    Runtime::get().dispatchSystem({away ? "applicationSuspend" : "applicationResume"});
    // The text field goes while the page is away (its keyboard closes) and comes back with
    // the page, holding the game's text.
    if (away && textEntry_) zen_web_text_field(canvas_.c_str(), 2, 0, 0, 0, 0, 0, "");
    if (!away) placeTextField();
    // The browser stops animation frames of a hidden tab by itself; the first frame after
    // it shows again draws the picture whatever changed; an idle page asks for that frame.
    if (!away) {
        forceDraw_ = true;
        if (animating_) requestFrame();
    }
}

}  // namespace eng
