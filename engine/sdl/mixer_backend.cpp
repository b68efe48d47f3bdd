// The SDL_mixer backend. Every sound, music included, is decoded whole into a Mix_Chunk and
// played on a mixer channel of the same number as the model's channel (less one). Music
// does not go through Mix_Music: that has a single global slot with its own volume and
// pause calls, so it could not carry a channel number of its own, fade per channel, or
// play beside a second copy. The cost is the decoded track in memory (about 10 MB per
// minute at 44.1 kHz stereo).
//
// The model decides when a sound ends (from the file's length, as the silent backend does)
// and halts the mixer channel then; no mixer callback is used, since those run on the
// audio thread.
#include <SDL.h>
#include <SDL_mixer.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "engine/sdl/sdl_audio.hpp"
#include "engine/audio/sound_file.hpp"
#include "engine/core/log.hpp"

namespace eng {
namespace {

// The open device. Shared by the backend and every loaded chunk, so it closes only once
// nothing can touch the mixer any more.
struct MixerDevice {
    int frequency = 0;
    Uint16 format = 0;
    int channels = 0;
    ~MixerDevice() {
        Mix_HaltChannel(-1);
        Mix_CloseAudio();
        Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
};

class MixerSound final : public SoundData {
public:
    MixerSound(std::shared_ptr<MixerDevice> device, Mix_Chunk* chunk)
        : device_(std::move(device)), chunk_(chunk) {}
    ~MixerSound() override { Mix_FreeChunk(chunk_); }
    Mix_Chunk* chunk() const { return chunk_; }

private:
    std::shared_ptr<MixerDevice> device_;  // outlives the chunk
    Mix_Chunk* chunk_;
};

class MixerBackend final : public AudioBackend {
public:
    explicit MixerBackend(std::shared_ptr<MixerDevice> device) : device_(std::move(device)) {}

    const char* name() const override { return "mixer"; }

    void setChannelCount(int count) override { Mix_AllocateChannels(count); }

    bool load(const std::string& path, bool, LoadedSound& out, std::string& error) override {
        std::error_code ec;
        if (!std::filesystem::is_regular_file(path, ec)) {
            error = path + ": no such file";
            return false;
        }
        Mix_Chunk* chunk = Mix_LoadWAV(path.c_str());
        if (!chunk) {
            error = path + ": " + Mix_GetError();
            return false;
        }
        // The length from the file's headers, as the silent backend reads it, so both end
        // a sound at the same time; the decoded length for formats that reader lacks.
        std::string ignored;
        if (auto info = readSoundFileInfo(path, ignored)) {
            out.lengthMs = info->lengthMs;
        } else {
            const int frameBytes = SDL_AUDIO_BITSIZE(device_->format) / 8 * device_->channels;
            out.lengthMs = frameBytes > 0 && device_->frequency > 0
                               ? double(chunk->alen) / frameBytes * 1000.0 / device_->frequency
                               : 0;
        }
        out.data = std::make_unique<MixerSound>(device_, chunk);
        return true;
    }

    bool start(int channel, const SoundData* data, int loops) override {
        const auto* sound = dynamic_cast<const MixerSound*>(data);
        if (!sound) return false;
        if (Mix_PlayChannel(channel - 1, sound->chunk(), loops) < 0) {
            log::warn(std::string("audio: mixer cannot play: ") + Mix_GetError());
            return false;
        }
        return true;
    }
    void halt(int channel) override { Mix_HaltChannel(channel - 1); }
    void pause(int channel) override { Mix_Pause(channel - 1); }
    void resume(int channel) override { Mix_Resume(channel - 1); }
    void setVolume(int channel, double volume) override {
        Mix_Volume(channel - 1, static_cast<int>(std::lround(volume * MIX_MAX_VOLUME)));
    }

private:
    std::shared_ptr<MixerDevice> device_;
};

}  // namespace

std::unique_ptr<AudioBackend> createMixerBackend(std::string& error) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        error = std::string("SDL audio: ") + SDL_GetError();
        return nullptr;
    }
    const int decoders = Mix_Init(MIX_INIT_MP3);
    if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
        error = std::string("SDL_mixer: ") + Mix_GetError();
        Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    auto device = std::make_shared<MixerDevice>();
    Mix_QuerySpec(&device->frequency, &device->format, &device->channels);
    if (!(decoders & MIX_INIT_MP3)) log::warn("audio: SDL_mixer has no MP3 decoder; MP3 files will not load");
    log::info(log::format("audio: mixer open on '%s' at %d Hz, %d channels",
                          SDL_GetCurrentAudioDriver() ? SDL_GetCurrentAudioDriver() : "?",
                          device->frequency, device->channels));
    return std::make_unique<MixerBackend>(std::move(device));
}

std::unique_ptr<AudioBackend> openDeviceAudio() {
    const char* driver = std::getenv("SDL_AUDIODRIVER");
    if (driver && std::string(driver) == "dummy") {
        log::info("audio: SDL_AUDIODRIVER=dummy, playing silently");
        return createSilentBackend();
    }
    std::string error;
    if (auto mixer = createMixerBackend(error)) return mixer;
    log::warn("audio: no audio device (" + error + "), playing silently");
    return createSilentBackend();
}

}  // namespace eng
