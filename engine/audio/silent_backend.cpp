// The backend without a device: sounds load by their headers alone (for their length) and
// play nowhere. The channel model above it behaves exactly as with a device.
#include "engine/audio/audio_backend.hpp"
#include "engine/audio/sound_file.hpp"

namespace eng {
namespace {

class SilentBackend final : public AudioBackend {
public:
    const char* name() const override { return "silent"; }
    void setChannelCount(int) override {}
    bool load(const std::string& path, bool, LoadedSound& out, std::string& error) override {
        auto info = readSoundFileInfo(path, error);
        if (!info) return false;
        out.lengthMs = info->lengthMs;
        return true;
    }
    bool start(int, const SoundData*, int) override { return true; }
    void halt(int) override {}
    void pause(int) override {}
    void resume(int) override {}
    void setVolume(int, double) override {}
};

}  // namespace

std::unique_ptr<AudioBackend> createSilentBackend() { return std::make_unique<SilentBackend>(); }

}  // namespace eng
