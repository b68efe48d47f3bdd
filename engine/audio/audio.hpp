// The engine's audio layer: loaded sounds and music streams played on numbered channels,
// with per-channel volume, fades, pause and rewind. One instance serves the process
// (`audio()`), installed at start-up by the platform with `setAudio`.
//
// Channels: 1..effectChannels take sounds, the numbers above them (up to channelCount())
// take streams, so music always finds a channel however many effects sound at once.
// Channel 0 never names a playing sound: `play` returns 0 when nothing could play, and
// every per-channel operation given 0 (or any unknown number) does nothing.
//
// Time: the layer runs on the engine clock. Operations take effect at the clock's time
// (eng::now() unless `setClock` says otherwise); fades, ends of sounds and completion
// callbacks advance only in `update`, which the frame loop calls once per frame. A paused
// channel is frozen whole: its position and any fade on it resume where they stood.
// The same happens with or without an audio device: the backend only mirrors the model.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/audio/audio_backend.hpp"

namespace eng {

/// A loaded sound or an opened music stream.
class Sound {
public:
    Sound(std::string path, bool stream, LoadedSound loaded);

    const std::string& path() const { return path_; }
    /// What snapshots and events call it: the path unless the owner names it (a catalogue
    /// key such as "s_kill").
    const std::string& name() const { return name_; }
    void setName(std::string name) { name_ = std::move(name); }
    bool isStream() const { return stream_; }
    /// One pass through the sound, in ms.
    double lengthMs() const { return lengthMs_; }
    const SoundData* data() const { return data_.get(); }

private:
    std::string path_;
    std::string name_;
    bool stream_;
    double lengthMs_;
    std::unique_ptr<SoundData> data_;
};
using SoundHandle = std::shared_ptr<Sound>;

/// Sent to a play's onComplete when its sound leaves the channel.
struct AudioCompletion {
    int channel = 0;
    SoundHandle sound;
    bool completed = false;  // true: played to its end; false: stopped or faded out
};

struct PlayOptions {
    int loops = 0;          // extra passes after the first; -1 (any negative) for endless
    int channel = 0;        // 0: the lowest free channel of the sound's kind
    double fadeInMs = 0;    // > 0: start silent and fade up to `volume` over that time
    double volume = 1;      // 0..1; a play always starts at this volume and maximum 1
    std::function<void(const AudioCompletion&)> onComplete = nullptr;
};

/// Reported to observers for every change a caller or the clock makes on a channel.
struct AudioEvent {
    enum class Action { Play, Stop, FadeOut, Pause, Resume, Rewind, End };
    Action action = Action::Play;
    int channel = 0;    // 0 for a play that found no channel
    std::string name;   // the sound's name (see Sound::name)
    std::string path;
    bool stream = false;
    bool played = true;  // Play only: false when nothing could play
};
const char* actionName(AudioEvent::Action a);

/// One channel in a snapshot.
struct ChannelInfo {
    int channel = 0;
    std::string name;  // the sound playing, or the last one played there
    std::string path;
    bool stream = false;
    bool playing = false;  // has a sound and is not paused
    bool paused = false;
    double volume = 0;     // what is heard: the volume held under the maximum volume
};

struct AudioConfig {
    int effectChannels = 32;
    int streamChannels = 4;  // 0: streams share the effect channels
};

class Audio {
public:
    Audio(std::unique_ptr<AudioBackend> backend, AudioConfig config = {});
    ~Audio();
    Audio(const Audio&) = delete;
    Audio& operator=(const Audio&) = delete;

    const char* backendName() const { return backend_->name(); }
    int channelCount() const { return static_cast<int>(channels_.size()) - 1; }
    int effectChannels() const { return config_.effectChannels; }
    /// The first channel of the stream range (above the effect channels).
    int firstStreamChannel() const { return config_.effectChannels + 1; }

    /// Loads a sound whole. Null (and an error in the log) for a missing or undecodable file.
    SoundHandle loadSound(const std::string& path);
    /// Opens a music file as a stream; null as for loadSound.
    SoundHandle loadStream(const std::string& path);

    /// Starts the sound from its beginning; returns its channel, or 0 when it cannot play
    /// (null sound, unknown channel, every channel of its kind taken). An explicit channel
    /// that is busy is stopped first.
    int play(const SoundHandle& sound, PlayOptions options = {});

    // Per channel. Each returns false (and does nothing) when the channel holds no sound.
    bool stop(int channel);
    bool pause(int channel);
    bool resume(int channel);
    /// Sets the volume (0..1) and ends any fade on the channel, a fade-out included.
    bool setVolume(int channel, double volume);
    /// Caps what the channel's volume can reach, now and through later fades (0..1).
    bool setMaxVolume(int channel, double volume);
    /// Fades from the volume heard now to `volume` over `ms` of play; replaces any fade.
    bool fadeTo(int channel, double volume, double ms);
    /// Fades to silence over `ms` of play, then stops the channel. A paused channel has
    /// nothing to fade and stops at once.
    bool fadeOut(int channel, double ms);
    /// Back to the sound's start with all its loops; a paused channel stays paused.
    bool rewind(int channel);
    /// Rewinds every channel playing this sound; false when none does. (Each play starts
    /// from the beginning anyway.)
    bool rewind(const SoundHandle& sound);

    void stopAll();
    void pauseAll();
    void resumeAll();

    /// Holds a sound and is not paused.
    bool isPlaying(int channel) const;
    bool isPaused(int channel) const;
    /// Holds a sound, paused or not.
    bool isActive(int channel) const;
    /// The volume heard (0 for a channel without a sound).
    double getVolume(int channel) const;
    double getMaxVolume(int channel) const;
    /// The sound on the channel now, or null.
    SoundHandle soundOn(int channel) const;
    /// Channels of the effect range that a play could pick now.
    int freeEffectChannels() const;

    /// Keeps channels 1..n out of automatic choice (an explicit `channel` still reaches
    /// them). Returns the number reserved, clamped to the effect range.
    int reserveChannels(int n);

    /// Advances fades and ends sounds up to `nowMs`; then sends the events and callbacks.
    void update(double nowMs);
    /// Where operations take their time from; eng::now() by default.
    void setClock(std::function<double()> clock);
    /// The time of the last update.
    double lastUpdate() const { return now_; }
    /// The clock time by which `update` must run next: now while a fade moves, the end of
    /// the first sound to end, or nothing while no sound will end by itself.
    std::optional<double> nextDue() const;

    using ObserverId = int;
    ObserverId addObserver(std::function<void(const AudioEvent&)> fn);
    void removeObserver(ObserverId id);

    /// Every channel that has held a sound, in channel order.
    std::vector<ChannelInfo> channels() const;

private:
    struct Fade {
        bool active = false;
        bool out = false;   // stop the channel when it ends
        double from = 0, to = 0;
        double start = 0;   // play position (ms) where it begins
        double duration = 0;
    };
    struct Channel {
        SoundHandle sound;
        bool paused = false;
        int loops = 0;
        double anchor = 0;         // clock time at play position 0 (while not paused)
        double pausedAt = 0;       // play position while paused
        double volume = 1, maxVolume = 1;
        double sentVolume = -1;    // last volume given to the backend
        Fade fade;
        std::function<void(const AudioCompletion&)> onComplete;
        // Kept after the sound leaves, for snapshots.
        std::string lastName, lastPath;
        bool lastStream = false;
        bool used = false;
    };
    struct Pending {
        AudioEvent event;
        std::function<void(const AudioCompletion&)> onComplete;
        AudioCompletion completion;
    };

    Channel* active(int channel);
    const Channel* active(int channel) const;
    SoundHandle load(const std::string& path, bool stream);
    int pickChannel(bool stream) const;
    double opTime() const;
    double position(const Channel& c, double t) const;
    double totalLength(const Channel& c) const;
    void applyFade(Channel& c, double pos);
    void sendVolume(int channel, Channel& c);
    /// Takes the sound off the channel and returns what to report.
    Pending release(int channel, AudioEvent::Action action, bool completed);
    void deliver(Pending& p);
    void notify(const AudioEvent& e);
    AudioEvent eventFor(int channel, AudioEvent::Action action) const;

    std::unique_ptr<AudioBackend> backend_;
    AudioConfig config_;
    std::vector<Channel> channels_;  // index 0 unused
    int reserved_ = 0;
    double now_ = 0;
    std::function<double()> clock_;
    ObserverId nextObserverId_ = 1;
    std::vector<std::pair<ObserverId, std::function<void(const AudioEvent&)>>> observers_;
};

/// The layer on the silent backend (headless runs, tests). Platforms with a device build
/// `Audio` on their own backend.
std::unique_ptr<Audio> createSilentAudio(AudioConfig config = {});

/// The run's instance (in the engine context); a silent one is made on first use when none was set.
Audio& audio();
/// Installs the run's instance (in the engine context) (null: drop it, closing its device).
void setAudio(std::unique_ptr<Audio> instance);

}  // namespace eng
