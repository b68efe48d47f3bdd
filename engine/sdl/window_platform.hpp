// The desktop window platform: an SDL window with its renderer, SDL_mixer sound, the
// user's data folder and the system browser for addresses. Its loop draws only new
// pictures, paces frames at 60 per second while something moves, and blocks on SDL's
// event queue while nothing does, up to the next timer.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/sdl/sdl_backend.hpp"
#include "engine/system/frame_loop.hpp"
#include "engine/system/host.hpp"

union SDL_Event;

namespace eng {

/// No window can be opened; the message says why and what to do instead.
class PlatformError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// The key name delivered for an SDL key (with its modifiers), or nullptr for a key the
/// application does not use.
const char* keyNameFor(std::int32_t sym, std::uint16_t mod);

class SdlWindowPlatform final : public PlatformHost, public EventSource {
public:
    struct Options {
        std::string title = "Zenbloc";
        int deviceWidth = 640, deviceHeight = 960;  // the window gets this shape, fitted to the screen
    };
    /// Opens the window. Throws PlatformError.
    explicit SdlWindowPlatform(const Options& opts);
    ~SdlWindowPlatform() override;

    ClockMode clockMode() const override { return ClockMode::Real; }
    RenderBackend& renderBackend() override { return *window_; }
    std::unique_ptr<RenderBackend> createOffscreen(int w, int h) override;
    bool presentsFrames() const override { return true; }
    std::unique_ptr<AudioBackend> createAudioBackend() override;
    std::filesystem::path dataDir() const override;
    bool openUrl(const std::string& url) override;
    bool copyToClipboard(const std::string& text) override;
    /// SDL's text input, its input method's box at the content box (kept there through
    /// resizes); off while no text entry is asked for, so keys type nothing then.
    void startTextInput(const TextEntry& entry) override;
    void stopTextInput() override;
    bool step(FrameClient& client) override;
    /// Ends the idle wait from any thread (an answer from the network came in).
    std::function<void()> waker() const;

    // The event queue the loop waits on.
    void waitEvent(std::optional<double> timeoutMs) override;
    void sleep(double ms) override;
    Pumped pumpEvents() override;

private:
    void handle(const SDL_Event& e);
    void deliverTouch(TouchEvent::Phase phase, float wx, float wy, int id);
    void toggleFullscreen();
    void placeTextInput();
    double sinceStart() const;  // wall ms since the window was asked for

    // ZENBLOC_FRAME_LOG set: each drawn frame's wall and CPU time, and each window event,
    // go to standard error, for tools that measure the window from outside.
    bool frameLog_ = false;
    std::chrono::steady_clock::time_point started_;

    std::unique_ptr<SdlWindowBackend> window_;
    std::unique_ptr<FrameLoop> loop_;
    FrameClient* client_ = nullptr;
    bool suspended_ = false, mouseDown_ = false, quit_ = false, forceDraw_ = true;
    std::vector<Point> touchStart_ = std::vector<Point>(16);
    std::optional<Rect> textBox_;
};

}  // namespace eng
