#include "engine/sdl/window_platform.hpp"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <thread>

#include "engine/sdl/exit_signals.hpp"
#include "engine/sdl/headless_backend.hpp"
#include "engine/sdl/sdl_audio.hpp"
#include "engine/storage/kv_store.hpp"

namespace eng {

const char* keyNameFor(std::int32_t sym, std::uint16_t mod) {
    const bool alt = (mod & KMOD_ALT) != 0, shift = (mod & KMOD_SHIFT) != 0;
    switch (sym) {
        case SDLK_LEFT: return "left";
        case SDLK_RIGHT: return "right";
        case SDLK_UP: return "up";
        case SDLK_DOWN: return "down";
        case SDLK_RETURN:
        case SDLK_KP_ENTER: return alt ? "f11" : "enter";
        case SDLK_SPACE: return "space";
        case SDLK_TAB: return shift ? "shift+tab" : "tab";
        case SDLK_ESCAPE: return "escape";
        case SDLK_p: return "p";
        case SDLK_F11: return "f11";
        case SDLK_AC_BACK: return "back";
        case SDLK_BACKSPACE: return "backspace";
        default: return nullptr;
    }
}

namespace {

// Without a GPU, the GL renderer is a software rasteriser of its own that costs tens of
// megabytes of shader compiler and more time per frame than SDL's 2D software renderer.
// A GPU shows as a DRM render node or the NVIDIA control device. SDL_RENDER_DRIVER, when
// set, chooses instead.
bool drawInSoftware() {
    if (std::getenv("SDL_RENDER_DRIVER")) return false;
    std::error_code ec;
    if (std::filesystem::exists("/dev/nvidiactl", ec)) return false;
    // With the error code, a missing /dev/dri gives an empty loop instead of an exception. The
    // rfind tests for a prefix: "renderD128" counts as a GPU, "card0" does not.
    for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", ec))
        if (entry.path().filename().string().rfind("renderD", 0) == 0) return false;
    return true;
}

}  // namespace

SdlWindowPlatform::SdlWindowPlatform(const Options& opts)
    : frameLog_(std::getenv("ZENBLOC_FRAME_LOG") != nullptr), started_(std::chrono::steady_clock::now()) {
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    const std::string instead = "; run it headless instead, e.g. zenbloc --headless --driver";
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)
        throw PlatformError(std::string("no display can be opened (") + SDL_GetError() + ")" + instead);
    // SDL falls back to drawing offscreen when there is no display at all; that is not a
    // window anyone can see, unless it was asked for on purpose.
    const std::string videoDriver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
    if ((videoDriver == "offscreen" || videoDriver == "dummy") && !std::getenv("SDL_VIDEODRIVER")) {
        SDL_Quit();
        throw PlatformError("no display can be opened (only SDL's " + videoDriver + " driver is available)" +
                            instead);
    }
    // A window of the device's shape that fits the screen.
    int w = opts.deviceWidth, h = opts.deviceHeight;
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0) {
        const double fit = std::min(1.0, std::min(usable.w * 0.95 / w, usable.h * 0.92 / h));
        w = static_cast<int>(w * fit);
        h = static_cast<int>(h * fit);
    }
    try {
        window_ = std::make_unique<SdlWindowBackend>(SdlWindowBackend::Options{opts.title, w, h, true, drawInSoftware()});
    } catch (const std::exception& e) {
        SDL_Quit();
        throw PlatformError(std::string("cannot open a window (") + e.what() + ")" + instead);
    }
    SDL_StopTextInput();  // SDL starts it with the window; only a text field asks for it
}

SdlWindowPlatform::~SdlWindowPlatform() {
    // Both go before SDL_Quit: left to themselves, the members would be destroyed after this body,
    // when SDL has already shut down.
    loop_.reset();
    window_.reset();
    SDL_Quit();
}

std::unique_ptr<RenderBackend> SdlWindowPlatform::createOffscreen(int w, int h) {
    return std::make_unique<HeadlessBackend>(w, h);
}

std::unique_ptr<AudioBackend> SdlWindowPlatform::createAudioBackend() { return openDeviceAudio(); }

std::filesystem::path SdlWindowPlatform::dataDir() const { return userDataDir(); }

bool SdlWindowPlatform::openUrl(const std::string& url) { return SDL_OpenURL(url.c_str()) == 0; }

bool SdlWindowPlatform::copyToClipboard(const std::string& text) { return SDL_SetClipboardText(text.c_str()) == 0; }

void SdlWindowPlatform::startTextInput(const TextEntry& entry) {
    textBox_ = entry.box;
    placeTextInput();
    if (!SDL_IsTextInputActive()) SDL_StartTextInput();
}

void SdlWindowPlatform::stopTextInput() {
    textBox_.reset();
    SDL_StopTextInput();
}

void SdlWindowPlatform::placeTextInput() {
    if (!textBox_ || !client_) return;
    // Content units to output pixels to window coordinates (the inverse of windowToOutput).
    int ww = 0, wh = 0;
    SDL_GetWindowSize(window_->window(), &ww, &wh);
    const OutputSize out = window_->outputSize();
    const double sx = out.width > 0 ? ww / static_cast<double>(out.width) : 1;
    const double sy = out.height > 0 ? wh / static_cast<double>(out.height) : 1;
    const Point a = client_->contentToOutput(textBox_->x, textBox_->y);
    const Point b = client_->contentToOutput(textBox_->x + textBox_->w, textBox_->y + textBox_->h);
    SDL_Rect r{static_cast<int>(std::lround(a.x * sx)), static_cast<int>(std::lround(a.y * sy)),
               static_cast<int>(std::lround((b.x - a.x) * sx)), static_cast<int>(std::lround((b.y - a.y) * sy))};
    SDL_SetTextInputRect(&r);
}

namespace {

double threadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

}  // namespace

bool SdlWindowPlatform::step(FrameClient& client) {
    client_ = &client;
    if (!loop_) {
        loop_ = std::make_unique<FrameLoop>(Runtime::get(), *this, [this] {
            if (!frameLog_) return runShownFrame(*client_, forceDraw_);
            const auto wall0 = std::chrono::steady_clock::now();
            const double cpu0 = threadCpuMs();
            const bool drew = runShownFrame(*client_, forceDraw_);
            const double wall = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wall0).count();
            if (drew) std::fprintf(stderr, "frame drawn wall %.3f ms cpu %.3f ms at %.1f ms\n", wall, threadCpuMs() - cpu0, sinceStart());
            return drew;
        });
    }
    return loop_->step(true);
}

double SdlWindowPlatform::sinceStart() const {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started_).count();
}

void SdlWindowPlatform::waitEvent(std::optional<double> timeoutMs) {
    // SDL's wait on the X connection restarts when a signal interrupts it, so the exit
    // that SIGTERM, SIGINT or SIGHUP asks for would wait for the next window event: a
    // wait without limit wakes twice a second to look. Rounded up, so that a wait never ends
    // just short of the due time.
    constexpr double kSignalCheckMs = 500;
    const double ms = std::ceil(std::min(timeoutMs.value_or(kSignalCheckMs), kSignalCheckMs));
    // A null event leaves what arrived in the queue for pumpEvents. A wait of 16.2 ms becomes 17,
    // and one of 2000 ms or without limit becomes 500.
    SDL_WaitEventTimeout(nullptr, static_cast<int>(ms));
}

void SdlWindowPlatform::sleep(double ms) {
    std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(ms));
}

EventSource::Pumped SdlWindowPlatform::pumpEvents() {
    Pumped p;
    SDL_Event e;
    while (!quit_ && SDL_PollEvent(&e)) {
        ++p.events;
        handle(e);
    }
    // An exit signal ends the game as closing the window does.
    if (!quit_ && exitSignal() != 0) {
        Runtime::get().dispatchSystem({"applicationExit"});
        quit_ = true;
    }
    p.quit = quit_;
    return p;
}

// Takes window units, which differ from output pixels on a high-density display, hence the two
// conversions. id indexes touchStart_ and must be 0 to 15: 0 is the mouse, the rest are fingers.
void SdlWindowPlatform::deliverTouch(TouchEvent::Phase phase, float wx, float wy, int id) {
    const Vec2 px = window_->windowToOutput(wx, wy);
    const Point c = client_->outputToContent(px.x, px.y);
    Runtime::get().dispatchTouch(touchAt(phase, c, touchStart_[static_cast<size_t>(id)], id));
}

void SdlWindowPlatform::toggleFullscreen() {
    const bool full = (SDL_GetWindowFlags(window_->window()) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    SDL_SetWindowFullscreen(window_->window(), full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
}

void SdlWindowPlatform::handle(const SDL_Event& e) {
    Runtime& rt = Runtime::get();
    auto system = [&](const char* type) { rt.dispatchSystem({type}); };
    // Sent to the background or minimised, then back: each once, whichever says it.
    auto suspend = [&] {
        if (!suspended_) system("applicationSuspend");
        suspended_ = true;
    };
    auto resume = [&] {
        if (suspended_) system("applicationResume");
        suspended_ = false;
        window_->showAgain();
        forceDraw_ = true;
    };
    using Phase = TouchEvent::Phase;
    switch (e.type) {
        case SDL_QUIT:
            system("applicationExit");
            quit_ = true;
            break;
        case SDL_APP_WILLENTERBACKGROUND: suspend(); break;
        case SDL_APP_DIDENTERFOREGROUND: resume(); break;
        case SDL_WINDOWEVENT:
            if (frameLog_) std::fprintf(stderr, "window event %d at %.1f ms\n", e.window.event, sinceStart());
            switch (e.window.event) {
                case SDL_WINDOWEVENT_MINIMIZED: suspend(); break;
                case SDL_WINDOWEVENT_RESTORED: resume(); break;
                case SDL_WINDOWEVENT_SIZE_CHANGED: {
                    const OutputSize os = window_->outputSize();
                    client_->resize(os.width, os.height);
                    placeTextInput();
                    window_->showAgain();
                    forceDraw_ = true;
                    break;
                }
                case SDL_WINDOWEVENT_EXPOSED:
                case SDL_WINDOWEVENT_SHOWN:
                    // Shown at once, not after the next frame's work: the picture drawn
                    // last is shown again, or drawn when it cannot be.
                    window_->showAgain();
                    if (!window_->presentAgain()) forceDraw_ = true;
                    break;
                default: break;
            }
            break;
        case SDL_MOUSEBUTTONDOWN:
            if (e.button.button == SDL_BUTTON_LEFT) {
                mouseDown_ = true;
                deliverTouch(Phase::Began, static_cast<float>(e.button.x),
                             static_cast<float>(e.button.y), 0);
            }
            break;
        case SDL_MOUSEMOTION:
            if (mouseDown_) {
                deliverTouch(Phase::Moved, static_cast<float>(e.motion.x),
                             static_cast<float>(e.motion.y), 0);
            } else if (e.motion.which != SDL_TOUCH_MOUSEID) {  // a finger's copy is no hover
                const Vec2 px = window_->windowToOutput(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y));
                const Point c = client_->outputToContent(px.x, px.y);
                rt.dispatchPointer({c.x, c.y});
            }
            break;
        case SDL_MOUSEBUTTONUP:
            if (e.button.button == SDL_BUTTON_LEFT && mouseDown_) {
                mouseDown_ = false;
                deliverTouch(Phase::Ended, static_cast<float>(e.button.x),
                             static_cast<float>(e.button.y), 0);
            }
            break;
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            int ow = 0, oh = 0;
            SDL_GetWindowSize(window_->window(), &ow, &oh);
            const int id = 1 + static_cast<int>(e.tfinger.fingerId % 15);
            const Phase phase = e.type == SDL_FINGERDOWN ? Phase::Began
                                : e.type == SDL_FINGERUP ? Phase::Ended
                                                         : Phase::Moved;
            deliverTouch(phase, e.tfinger.x * static_cast<float>(ow),
                         e.tfinger.y * static_cast<float>(oh), id);
            break;
        }
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            const char* name = keyNameFor(e.key.keysym.sym, e.key.keysym.mod);
            if (!name) break;
            const bool down = e.type == SDL_KEYDOWN;
            if (down && !e.key.repeat && std::string(name) == "f11") toggleFullscreen();
            rt.dispatchKey({name, down ? "down" : "up"});
            break;
        }
        case SDL_TEXTINPUT: rt.dispatchKey({"text", "down", e.text.text}); break;
        default: break;  // a waker's user event only ends the wait
    }
}

std::function<void()> SdlWindowPlatform::waker() const {
    return [] {
        SDL_Event e{};
        e.type = SDL_USEREVENT;
        SDL_PushEvent(&e);
    };
}

}  // namespace eng
