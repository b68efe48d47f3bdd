// What an audio backend does for the channel model in audio.hpp: load files, and mirror the
// model's decisions onto a real output. The model alone decides when a sound starts, how
// loud it is and when it ends (on the engine clock), so every backend behaves the same;
// the silent backend simply has no output.
#pragma once

#include <memory>
#include <string>

namespace eng {

/// Backend-owned data of one loaded sound (decoded samples for the mixer, nothing for the
/// silent backend). Freed when the last handle to the sound goes.
class SoundData {
public:
    virtual ~SoundData() = default;
};

struct LoadedSound {
    std::unique_ptr<SoundData> data;
    double lengthMs = 0;  // one pass through the sound
};

class AudioBackend {
public:
    virtual ~AudioBackend() = default;
    /// "mixer" or "silent".
    virtual const char* name() const = 0;
    /// Called once by the model before anything plays; channels are numbered 1..count.
    virtual void setChannelCount(int count) = 0;
    /// Reads a whole sound (stream false) or a music file (stream true). On failure
    /// returns false with a message in `error`.
    virtual bool load(const std::string& path, bool stream, LoadedSound& out,
                      std::string& error) = 0;
    /// Starts `data` on `channel` from its beginning with `loops` extra passes (-1: endless),
    /// replacing whatever the output played there. False when the output refused.
    virtual bool start(int channel, const SoundData* data, int loops) = 0;
    virtual void halt(int channel) = 0;
    virtual void pause(int channel) = 0;
    virtual void resume(int channel) = 0;
    /// 0..1, already clamped by the model.
    virtual void setVolume(int channel, double volume) = 0;
};

/// The backend without output: loads only read the file's headers for its length.
std::unique_ptr<AudioBackend> createSilentBackend();

}  // namespace eng
