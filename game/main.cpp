// Entry point: the window build, or headless on a virtual clock (the line driver, a
// script of driver lines, or a render of chosen pictures to PNG).
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "driver/Driver.hpp"
#include "driver/Options.hpp"
#include "driver/RenderCommand.hpp"
#include "engine/audio/audio.hpp"
#include "engine/core/log.hpp"
#include "engine/render/headless_backend.hpp"
#include "engine/render/renderer.hpp"
#include "engine/render/sdl_backend.hpp"
#include "engine/system/platform.hpp"
#include "engine/system/runtime.hpp"
#include "engine/system/signals.hpp"
#include "init.hpp"

namespace {

using zen::App;
using zen::StartOptions;

int runHeadless(const StartOptions& o) {
    eng::HeadlessBackend backend(o.deviceWidth, o.deviceHeight);
    eng::setAudio(eng::createAudio(eng::AudioBackendKind::Silent));
    eng::Runtime::get().setClockMode(eng::ClockMode::Virtual);
    if (!o.renderWhat.empty()) return zen::renderCommand(o, backend);
    // The driver is made before start-up, so that its event log sees start-up too.
    std::unique_ptr<zen::Driver> driver;
    if (o.driver || !o.script.empty()) driver = std::make_unique<zen::Driver>();
    App::get().start(o, backend);
    int rc = 0;
    if (o.driver) {
        rc = driver->run(std::cin, std::cout);
    } else if (!o.script.empty()) {
        std::ifstream in(o.script);
        if (!in) {
            std::fprintf(stderr, "zenbloc: cannot read script %s\n", o.script.c_str());
            rc = 1;
        } else {
            rc = driver->run(in, std::cout);
        }
    } else {
        std::fprintf(stderr, "zenbloc: --headless needs --driver, --script FILE or --render WHAT OUT.png\n");
        rc = 2;
    }
    App::get().shutdown();
    eng::setAudio(nullptr);
    return rc;
}

// Mouse and finger events become touches in content coordinates.
void deliverTouch(eng::SdlWindowBackend& win, eng::TouchEvent::Phase phase, float wx, float wy, int id,
                  eng::Point& start) {
    const eng::Vec2 px = win.windowToOutput(wx, wy);
    const eng::Vec2d c = App::get().viewport().outputToContent(px.x, px.y);
    if (phase == eng::TouchEvent::Phase::Began) start = {c.x, c.y};
    eng::TouchEvent ev;
    ev.phase = phase;
    ev.x = c.x;
    ev.y = c.y;
    ev.xStart = start.x;
    ev.yStart = start.y;
    ev.id = id;
    eng::Runtime::get().dispatchTouch(ev);
}

// The name a key goes by in KeyEvent::keyName, or nothing for a key the game ignores.
// Escape is a desktop key; only the phone's back key is "back".
std::string keyName(const SDL_Keysym& k) {
    switch (k.sym) {
        case SDLK_LEFT: return "left";
        case SDLK_RIGHT: return "right";
        case SDLK_UP: return "up";
        case SDLK_DOWN: return "down";
        case SDLK_RETURN:
        case SDLK_KP_ENTER: return (k.mod & KMOD_ALT) ? "f11" : "enter";
        case SDLK_SPACE: return "space";
        case SDLK_TAB: return (k.mod & KMOD_SHIFT) ? "shift+tab" : "tab";
        case SDLK_ESCAPE: return "escape";
        case SDLK_p: return "p";
        case SDLK_F11: return "f11";
        case SDLK_AC_BACK: return "back";
        default: return "";
    }
}

void toggleFullscreen(SDL_Window* window) {
    const bool full = (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    if (SDL_SetWindowFullscreen(window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP) != 0)
        eng::log::warn(std::string("window: fullscreen could not be switched: ") + SDL_GetError());
    else
        eng::log::info(full ? "window: fullscreen off" : "window: fullscreen on");
}

int runWindow(StartOptions o) {
    zen::applyWindowDefaults(o);
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        std::fprintf(stderr,
                     "zenbloc: no display can be opened (%s); run it headless instead, e.g. "
                     "zenbloc --headless --driver\n",
                     SDL_GetError());
        return 1;
    }
    // SDL falls back to drawing offscreen when there is no display at all; that is not a
    // window anyone can see, unless it was asked for on purpose.
    const std::string videoDriver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
    if ((videoDriver == "offscreen" || videoDriver == "dummy") && !std::getenv("SDL_VIDEODRIVER")) {
        std::fprintf(stderr,
                     "zenbloc: no display can be opened (only SDL's %s driver is available); run it headless "
                     "instead, e.g. zenbloc --headless --driver\n",
                     videoDriver.c_str());
        SDL_Quit();
        return 1;
    }
    // A window of the device's shape that fits the screen.
    int w = o.deviceWidth, h = o.deviceHeight;
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0) {
        const double fit = std::min(1.0, std::min(usable.w * 0.95 / w, usable.h * 0.92 / h));
        w = static_cast<int>(w * fit);
        h = static_cast<int>(h * fit);
    }
    std::unique_ptr<eng::SdlWindowBackend> backend;
    try {
        backend = std::make_unique<eng::SdlWindowBackend>(eng::SdlWindowBackend::Options{"Zenbloc Aurelian", w, h, true});
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zenbloc: cannot open a window (%s); run it headless instead, e.g. zenbloc --headless --driver\n",
                     e.what());
        SDL_Quit();
        return 1;
    }
    eng::setAudio(eng::createAudio(eng::AudioBackendKind::Mixer));
    eng::Platform::get().setUrlOpener([](const std::string& url) { return SDL_OpenURL(url.c_str()) == 0; });
    eng::Platform::get().setClipboardWriter(
        [](const std::string& text) { return SDL_SetClipboardText(text.c_str()) == 0; });
    eng::Runtime& rt = eng::Runtime::get();
    rt.setClockMode(eng::ClockMode::Real);
    App::get().start(o, *backend);

    bool running = true, suspended = false, mouseDown = false;
    eng::Point start;
    std::vector<eng::Point> fingerStart(16);
    auto system = [&](const char* type) { rt.dispatchSystem({type}); };
    while (running) {
        const uint64_t frameStart = SDL_GetTicks64();
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            switch (e.type) {
                case SDL_QUIT:
                    system("applicationExit");
                    running = false;
                    break;
                case SDL_APP_WILLENTERBACKGROUND:
                    if (!suspended) system("applicationSuspend");
                    suspended = true;
                    break;
                case SDL_APP_DIDENTERFOREGROUND:
                    if (suspended) system("applicationResume");
                    suspended = false;
                    break;
                case SDL_WINDOWEVENT:
                    if (e.window.event == SDL_WINDOWEVENT_MINIMIZED && !suspended) {
                        system("applicationSuspend");
                        suspended = true;
                    } else if (e.window.event == SDL_WINDOWEVENT_RESTORED && suspended) {
                        system("applicationResume");
                        suspended = false;
                    } else if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                        const eng::OutputSize os = backend->outputSize();
                        App::get().resize(os.width, os.height);
                    }
                    break;
                case SDL_MOUSEBUTTONDOWN:
                    if (e.button.button == SDL_BUTTON_LEFT) {
                        mouseDown = true;
                        deliverTouch(*backend, eng::TouchEvent::Phase::Began, e.button.x, e.button.y, 0, start);
                    }
                    break;
                case SDL_MOUSEMOTION:
                    if (mouseDown) {
                        deliverTouch(*backend, eng::TouchEvent::Phase::Moved, e.motion.x, e.motion.y, 0, start);
                    } else if (e.motion.which != SDL_TOUCH_MOUSEID) {
                        const eng::Vec2 px = backend->windowToOutput(static_cast<float>(e.motion.x),
                                                                     static_cast<float>(e.motion.y));
                        const eng::Vec2d c = App::get().viewport().outputToContent(px.x, px.y);
                        rt.dispatchPointer({c.x, c.y});
                    }
                    break;
                case SDL_MOUSEBUTTONUP:
                    if (e.button.button == SDL_BUTTON_LEFT && mouseDown) {
                        mouseDown = false;
                        deliverTouch(*backend, eng::TouchEvent::Phase::Ended, e.button.x, e.button.y, 0, start);
                    }
                    break;
                case SDL_FINGERDOWN:
                case SDL_FINGERMOTION:
                case SDL_FINGERUP: {
                    int ow = 0, oh = 0;
                    SDL_GetWindowSize(backend->window(), &ow, &oh);
                    const int id = 1 + static_cast<int>(e.tfinger.fingerId % 15);
                    const auto phase = e.type == SDL_FINGERDOWN   ? eng::TouchEvent::Phase::Began
                                       : e.type == SDL_FINGERUP   ? eng::TouchEvent::Phase::Ended
                                                                  : eng::TouchEvent::Phase::Moved;
                    deliverTouch(*backend, phase, e.tfinger.x * ow, e.tfinger.y * oh, id, fingerStart[static_cast<size_t>(id)]);
                    break;
                }
                case SDL_KEYDOWN:
                case SDL_KEYUP: {
                    const std::string name = keyName(e.key.keysym);
                    if (name.empty()) break;
                    const bool down = e.type == SDL_KEYDOWN;
                    if (name == "f11" && down && !e.key.repeat) toggleFullscreen(backend->window());
                    rt.dispatchKey({name, down ? "down" : "up"});
                    break;
                }
                default: break;
            }
        }
        if (!running) break;
        rt.runFrame();
        App::get().renderer().renderFrame(eng::stage());
        // Without vsync, keep to about 60 frames per second.
        const uint64_t spent = SDL_GetTicks64() - frameStart;
        if (spent < 16) SDL_Delay(static_cast<uint32_t>(16 - spent));
    }
    App::get().shutdown();
    eng::setAudio(nullptr);
    backend.reset();
    SDL_Quit();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    eng::ignoreFileSizeSignal();
    std::vector<std::string> args(argv + 1, argv + argc);
    StartOptions o;
    std::string error;
    if (!zen::parseOptions(args, o, error)) {
        std::fprintf(stderr, "zenbloc: %s\n", error.c_str());
        return 2;
    }
    if (o.help) {
        std::fputs(zen::usageText().c_str(), stdout);
        return 0;
    }
    if (o.assetsDir.empty()) o.assetsDir = App::defaultAssetRoot(argv[0]);
    try {
        return o.headless ? runHeadless(o) : runWindow(o);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zenbloc: %s\n", e.what());
        return 1;
    }
}
