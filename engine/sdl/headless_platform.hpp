// The platform without a display: drawing into memory, no sound device, on the virtual
// clock. The driver and the tests run the game on it; each step runs one frame.
#pragma once

#include <memory>

#include "engine/sdl/headless_backend.hpp"
#include "engine/system/host.hpp"

namespace eng {

class HeadlessPlatform final : public PlatformHost {
public:
    /// An output of w x h pixels. Throws RenderError.
    HeadlessPlatform(int w, int h) : backend_(w, h) {}

    ClockMode clockMode() const override { return ClockMode::Virtual; }
    RenderBackend& renderBackend() override { return backend_; }
    std::unique_ptr<RenderBackend> createOffscreen(int w, int h) override;
    bool presentsFrames() const override { return false; }
    std::unique_ptr<AudioBackend> createAudioBackend() override;
    std::filesystem::path dataDir() const override;
    /// Nothing opens here; the driver records the addresses asked for.
    bool openUrl(const std::string&) override { return false; }
    bool copyToClipboard(const std::string&) override { return false; }
    /// No text entry of its own: the driver's `text` types.
    void startTextInput(const TextEntry&) override {}
    void stopTextInput() override {}
    bool step(FrameClient& client) override;
    bool setOutputSize(int w, int h) override {
        backend_.setOutputSize(w, h);
        return true;
    }

private:
    HeadlessBackend backend_;
};

}  // namespace eng
