// The browser platform. Played: the canvas fills its box at the device pixel ratio, the
// real clock, Web Audio, and one loop iteration per animation frame (the page never
// blocks: an iteration with nothing due and no input draws nothing). Driven: the canvas
// has the device's size, the virtual clock, no sound and no animation-frame loop; each
// step runs one frame. Pointer events (touch, pen, mouse) become touches, keys take the
// engine's names, and a hidden, left or frozen page suspends the application at once (its
// store writes done before the page's listener returns) until it shows again. Browser
// gestures (scroll, pinch, double-tap zoom, long-press menu) are turned off on the canvas,
// and the first touch or key unlocks audio. Text entry on a played page is an invisible
// text field of the page over the canvas at the entry's box: a tap on the box focuses it,
// which opens a phone's keyboard, and what it takes reaches the game as typed keys do. Pointers, keys and resizes are queued by the
// page's listeners and delivered at the start of the next iteration, as the window
// platform delivers its queue.
#pragma once

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/system/frame_loop.hpp"
#include "engine/system/host.hpp"
#include "engine/web/webgl_backend.hpp"

namespace eng {

class WebPlatform final : public PlatformHost, public EventSource {
public:
    struct Options {
        std::string canvas = "#canvas";  // selector of the canvas to draw on
        bool driven = false;
        int deviceWidth = 640, deviceHeight = 960;  // the canvas's pixels when driven
    };
    /// Takes over the canvas; one platform per page. Throws RenderError without WebGL.
    explicit WebPlatform(const Options& options);
    ~WebPlatform() override;

    ClockMode clockMode() const override { return driven_ ? ClockMode::Virtual : ClockMode::Real; }
    RenderBackend& renderBackend() override { return *backend_; }
    /// The page draws on its one canvas only: throws RenderError.
    std::unique_ptr<RenderBackend> createOffscreen(int w, int h) override;
    bool presentsFrames() const override { return !driven_; }
    std::unique_ptr<AudioBackend> createAudioBackend() override;
    /// Names the local-storage namespace of the store.
    std::filesystem::path dataDir() const override { return "zenbloc"; }
    /// Opens the address in a new tab.
    bool openUrl(const std::string& url) override;
    bool copyToClipboard(const std::string& text) override;
    /// Played pages: the text field at the entry's box (moved there when asked again).
    void startTextInput(const TextEntry& entry) override;
    /// Removes the text field (blurred: a phone's keyboard closes).
    void stopTextInput() override;
    /// Pictures the page still fetches after the menu shows (the game screen's atlas).
    bool picturesPending() const override;
    bool step(FrameClient& client) override;
    /// The driven page's canvas takes the new size; the played page's follows its box.
    bool setOutputSize(int w, int h) override;

    /// Played pages: runs `client` on animation frames from now on, while something moves;
    /// an idle page asks for none until input, a timer or a sound's end is due.
    void runAnimationFrames(FrameClient& client);
    /// One animation frame of a played page, then the next one asked for or a wake set.
    void animationFrame();

    // The page never blocks: waiting and sleeping return at once.
    void waitEvent(std::optional<double>) override {}
    void sleep(double) override {}
    Pumped pumpEvents() override;

    /// Presents so far (frames drawn on the canvas).
    std::uint64_t presents() const { return backend_->presentCount(); }
    /// Script time in ms of the latest frames run by the animation-frame loop, oldest first.
    const std::deque<double>& frameTimes() const { return frameMs_; }

    // What the page's listeners report (queued until the next iteration).
    enum class Input { Pointer, Key, Text, Resize, Redraw };
    struct Queued {
        Input kind;
        int phase = 0;  // pointer: 0 began, 1 moved, 2 ended, 3 cancelled; key: 1 down
        int id = 0;
        bool mouse = false;
        double x = 0, y = 0;
        std::string key;  // key: its name; text: the typed text
    };
    /// Queues what a listener reports and wakes an idle page for it.
    void queue(Queued q);

    /// The page hidden, left or frozen (true), or shown again: dispatches the application's
    /// suspend or resume at once, once per change.
    void setAway(bool away);

private:
    void deliver(const Queued& q);
    void placeTextField();

    bool driven_;
    std::string canvas_;
    std::unique_ptr<WebGlBackend> backend_;
    std::unique_ptr<FrameLoop> loop_;
    FrameClient* client_ = nullptr;
    std::deque<Queued> queued_;
    std::deque<double> frameMs_;
    bool suspended_ = false, mouseDown_ = false, forceDraw_ = true, ranFrame_ = false, animating_ = false;
    std::vector<Point> touchStart_ = std::vector<Point>(16);
    std::optional<TextEntry> textEntry_;
    bool textEntryStarts_ = false;  // the field is still to take the entry's starting text
};

}  // namespace eng
