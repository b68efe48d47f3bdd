// The seam between the engine and the machine it runs on. A platform gives the frame loop
// its time and input (touches, pointer, keys, application and window events) and owns the
// outputs: the render backend, the audio backend, the store's folder and the opening of web
// addresses. It is stepped one loop iteration at a time, because some hosts (a browser)
// call the application once per animation frame and never let it block.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "engine/audio/audio_backend.hpp"
#include "engine/display/display.hpp"
#include "engine/render/backend.hpp"
#include "engine/system/platform.hpp"
#include "engine/system/runtime.hpp"

namespace eng {

/// What a platform asks of the application it runs.
class FrameClient {
public:
    virtual ~FrameClient() = default;
    /// Whether the frame that just ran showed a new picture (it was drawn).
    virtual bool frameDrew() const = 0;
    /// Draws and presents the current picture whatever changed (the window was exposed).
    virtual void redraw() = 0;
    /// Follows a new output size in pixels.
    virtual void resize(int outputWidth, int outputHeight) = 0;
    /// Output pixels to content coordinates.
    virtual Point outputToContent(double px, double py) const = 0;
    /// Content coordinates to output pixels.
    virtual Point contentToOutput(double x, double y) const = 0;
};

class PlatformHost {
public:
    virtual ~PlatformHost() = default;

    /// The clock the runtime runs on: virtual (headless) or real.
    virtual ClockMode clockMode() const = 0;
    /// Where the application draws.
    virtual RenderBackend& renderBackend() = 0;
    /// A drawing surface of its own, w x h pixels, for pictures rendered off screen.
    /// Throws RenderError.
    virtual std::unique_ptr<RenderBackend> createOffscreen(int w, int h) = 0;
    /// Whether every new picture is drawn and presented as its frame ends (a window).
    /// Otherwise pictures are drawn only when read back (screenshots).
    virtual bool presentsFrames() const = 0;
    /// The sound output, chosen once here.
    virtual std::unique_ptr<AudioBackend> createAudioBackend() = 0;
    /// The folder of the player's store.
    virtual std::filesystem::path dataDir() const = 0;
    /// Opens a web address outside the application; false when it could not be opened.
    virtual bool openUrl(const std::string& url) = 0;
    /// Puts a text on the system clipboard; false when there is none.
    virtual bool copyToClipboard(const std::string& text) = 0;
    /// Takes text entry for a box of the content: the platform's input method or on-screen
    /// keyboard is placed there, and what is typed arrives as "text" keys (with
    /// "backspace", "enter" and "escape"). Asked again, the entry moves. A platform without
    /// text entry does nothing.
    virtual void startTextInput(const TextEntry& entry) { (void)entry; }
    /// Ends text entry: the box's field and keyboard go.
    virtual void stopTextInput() {}
    /// Whether pictures fetched after the start are still awaited (their textures hold
    /// transparent stand-ins until they arrive).
    virtual bool picturesPending() const { return false; }
    /// Runs one loop iteration for `client`: input, then a frame when one is due. A host
    /// that may block waits there while nothing moves. False once the application should
    /// end.
    virtual bool step(FrameClient& client) = 0;
    /// Gives the output a new size in pixels, as a rotation of the device would (where the
    /// program sizes it: headless, the driven page); the caller then resizes the client.
    /// False where the user sizes the output (a window, the played page). Throws
    /// RenderError for a size the output cannot take.
    virtual bool setOutputSize(int w, int h) {
        (void)w;
        (void)h;
        return false;
    }
};

}  // namespace eng
