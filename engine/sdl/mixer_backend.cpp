// The SDL_mixer backend. Sounds are decoded whole into Mix_Chunks and played on the mixer
// channel of the same number as the model's channel (less one). Music streams from its
// file through SDL_mixer's one music slot, so that a track is never held decoded (about
// 10 MB a minute at 44.1 kHz stereo); the slot follows the model's channel of that music.
// A second music file playing while the slot is taken (a cross-fade) is decoded whole and
// played on its channel like a sound.
//
// The model decides when a sound ends (from the file's length, as the silent backend does)
// and halts the mixer channel then; no mixer callback is used, since those run on the
// audio thread.
#include <SDL.h>
#include <SDL_mixer.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "engine/sdl/sdl_audio.hpp"
#include "engine/audio/sound_file.hpp"
#include "engine/core/file_read.hpp"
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
    MixerSound(std::shared_ptr<MixerDevice> device, std::string path, Mix_Chunk* chunk, Mix_Music* music)
        : device_(std::move(device)), path_(std::move(path)), chunk_(chunk), music_(music) {}
    ~MixerSound() override {
        if (chunk_) Mix_FreeChunk(chunk_);
        if (music_) Mix_FreeMusic(music_);
    }
    Mix_Music* music() const { return music_; }
    /// The decoded sound, decoded on first need for a music file.
    Mix_Chunk* chunk() const {
        if (!chunk_ && music_) chunk_ = Mix_LoadWAV(path_.c_str());
        return chunk_;
    }

private:
    std::shared_ptr<MixerDevice> device_;  // outlives the chunk and the music
    std::string path_;
    mutable Mix_Chunk* chunk_;
    Mix_Music* music_;
};

class MixerBackend final : public AudioBackend {
public:
    explicit MixerBackend(std::shared_ptr<MixerDevice> device) : device_(std::move(device)) {}
    ~MixerBackend() override {
        if (musicChannel_) Mix_HaltMusic();
    }

    const char* name() const override { return "mixer"; }
    void setChannelCount(int count) override {
        Mix_AllocateChannels(count);
        volumes_.assign(static_cast<size_t>(count) + 1, MIX_MAX_VOLUME);
    }

    bool load(const std::string& path, bool stream, LoadedSound& out, std::string& error) override {
        if (std::string problem = regularFileProblem(path, kMaxSoundFileBytes); !problem.empty()) {
            error = path + ": " + problem;
            return false;
        }
        std::string ignored;
        const auto info = readSoundFileInfo(path, ignored);
        Mix_Chunk* chunk = nullptr;
        Mix_Music* music = nullptr;
        // Music streams when its length is known from the headers; otherwise it is decoded
        // like a sound, for the length.
        if (stream && info) {
            music = Mix_LoadMUS(path.c_str());
            if (!music) {
                error = path + ": " + Mix_GetError();
                return false;
            }
        } else {
            chunk = Mix_LoadWAV(path.c_str());
            if (!chunk) {
                error = path + ": " + Mix_GetError();
                return false;
            }
        }
        // The length from the file's headers, as the silent backend reads it, so both end
        // a sound at the same time; the decoded length for formats that reader lacks.
        if (info) {
            out.lengthMs = info->lengthMs;
        } else {
            const int frameBytes = SDL_AUDIO_BITSIZE(device_->format) / 8 * device_->channels;
            out.lengthMs = frameBytes > 0 && device_->frequency > 0
                               ? double(chunk->alen) / frameBytes * 1000.0 / device_->frequency
                               : 0;
        }
        out.data = std::make_unique<MixerSound>(device_, path, chunk, music);
        return true;
    }

    bool start(int channel, const SoundData* data, int loops) override {
        const auto* sound = dynamic_cast<const MixerSound*>(data);
        if (!sound) return false;
        if (channel == musicChannel_) haltMusic();
        if (sound->music() && !musicChannel_) {
            // SDL_mixer counts plays, the model counts repeats.
            if (Mix_PlayMusic(sound->music(), loops < 0 ? -1 : loops + 1) < 0) {
                log::warn(std::string("audio: mixer cannot play music: ") + Mix_GetError());
                return false;
            }
            musicChannel_ = channel;
            Mix_VolumeMusic(volumes_[static_cast<size_t>(channel)]);
            return true;
        }
        Mix_Chunk* chunk = sound->chunk();
        if (!chunk || Mix_PlayChannel(channel - 1, chunk, loops) < 0) {
            log::warn(std::string("audio: mixer cannot play: ") + Mix_GetError());
            return false;
        }
        return true;
    }
    void halt(int channel) override {
        if (channel == musicChannel_) haltMusic();
        Mix_HaltChannel(channel - 1);
    }
    void pause(int channel) override {
        if (channel == musicChannel_) Mix_PauseMusic();
        Mix_Pause(channel - 1);
    }
    void resume(int channel) override {
        if (channel == musicChannel_) Mix_ResumeMusic();
        Mix_Resume(channel - 1);
    }
    void setVolume(int channel, double volume) override {
        const int v = static_cast<int>(std::lround(volume * MIX_MAX_VOLUME));
        if (channel > 0 && static_cast<size_t>(channel) < volumes_.size()) volumes_[static_cast<size_t>(channel)] = v;
        if (channel == musicChannel_) Mix_VolumeMusic(v);
        Mix_Volume(channel - 1, v);
    }

private:
    void haltMusic() {
        Mix_HaltMusic();
        musicChannel_ = 0;
    }

    std::shared_ptr<MixerDevice> device_;
    int musicChannel_ = 0;     // the model's channel that the music slot plays, 0: none
    std::vector<int> volumes_;  // per channel, so that the music slot starts at its channel's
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
