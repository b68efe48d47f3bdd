// The page around the game: the canvas sized to the viewport at the device pixel ratio,
// pointer events (touch, pen, mouse) as touches in output pixels, keys by the engine's
// names, the tab's visibility as suspend and resume, and the animation-frame loop. Browser
// gestures (scroll, pinch, double-tap zoom, long-press menu) are turned off on the canvas.
// The first touch or key unlocks audio. Everything runs on the page's one thread.
#pragma once

#include <functional>

#include "engine/display/display.hpp"

namespace eng {

class WebPlatform {
public:
    struct Handlers {
        /// A touch in output pixels; id 0 is the mouse, 1..15 the fingers and pens.
        std::function<void(TouchEvent::Phase, int id, double x, double y)> touch;
        /// The canvas now has this many output pixels.
        std::function<void(int width, int height)> resize;
        /// One animation frame while the tab is shown.
        std::function<void()> frame;
    };

    /// Takes over the canvas matched by `selector`. One platform per page.
    WebPlatform(const char* selector, Handlers handlers);
    ~WebPlatform();
    WebPlatform(const WebPlatform&) = delete;
    WebPlatform& operator=(const WebPlatform&) = delete;

    /// Sizes the canvas to its box at the device pixel ratio (no frame is run).
    void fitCanvas();
    /// Starts the animation-frame loop; it pauses while the tab is hidden.
    void run();

    // Entry points of the page's listeners.
    void pointer(int phase, int pointerId, bool mouse, double x, double y);
    void visibility(bool hidden);
    void resized();
    void tick() {
        if (handlers_.frame) handlers_.frame();
    }

private:
    Handlers handlers_;
    bool suspended_ = false;
    bool running_ = false;
    int mouseButtons_ = 0;
};

/// Size in output pixels that the canvas matched by `selector` would have now.
void canvasPixelSize(const char* selector, int& width, int& height);

}  // namespace eng
