// The game's sound effects and background music by short name, with the player's two
// switches (music, sound effects) kept in the settings store, and pause and resume of what
// it plays across application suspension.
//
// Requests are records: `name` (without prefix), `volume` (0..1, default 1), `fadein` (ms),
// `options` (its `loops`: extra passes, -1 endless; music defaults to -1) and, for stops,
// `fadeout` (ms). The manager writes the prefix it used ("s_" effects, "m_" music) into the
// request as `prefix`. A request for the same key within 100 ms of the last accepted one
// is dropped.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/audio/audio.hpp"
#include "engine/core/value_fwd.hpp"
#include "engine/system/runtime.hpp"

namespace zen {

class Setting;

struct SoundEntry {
    std::string file;             // asset-relative
    eng::SoundHandle soundHandle; // null before it is loaded and when the file did not load
    bool loaded = false;          // the file was read (or found missing)
    double minimumInterval = 100; // ms
    std::optional<double> lastTimePlayed;  // clock ms of the last accepted request
    bool isBackground = false;    // music, opened as a stream
};

struct AudioManagerConfig {
    std::string assetRoot;         // folder holding "sound/" and "music/"; empty: working folder
    eng::Audio* audio = nullptr;   // null: eng::audio(), taken at construction
};

class AudioManager {
public:
    static constexpr const char* kSoundPrefix = "s_";
    static constexpr const char* kMusicPrefix = "m_";
    static constexpr const char* kMusicEnableKey = "music_enable";
    static constexpr const char* kSoundEnableKey = "sound_enable";

    /// Reads (storing 1 when absent) both switches, lists the sounds of the catalogue and
    /// listens to the application's suspend and resume events. A sound's file is read on its
    /// first request or by loadNext, whichever comes first. The audio layer must outlive the
    /// manager.
    AudioManager(std::shared_ptr<Setting> setting, const AudioManagerConfig& config = {});
    ~AudioManager();
    AudioManager(const AudioManager&) = delete;
    AudioManager& operator=(const AudioManager&) = delete;

    /// Plays "s_" + name, unless sound effects are switched off.
    void playSound(const eng::TablePtr& request);
    /// Plays "m_" + name; with music switched off the music starts paused.
    void playMusic(const eng::TablePtr& request);
    /// Stops the key on every channel recorded for it (fading out with `fadeout`).
    void stopSound(const eng::TablePtr& request);
    void stopMusic(const eng::TablePtr& request);

    /// 1 on, 0 off (any other number counts as on). Pauses or resumes the recorded
    /// channels of that kind and stores the switch.
    void setEnableMusic(int v);
    void setEnableSound(int v);
    bool getEnableMusic() const { return music_enable == 1; }
    bool getEnableSound() const { return sound_enable == 1; }

    /// Reads the next sound of the catalogue not read yet (idle time after the first screen
    /// shows, so that a later first request finds it ready). False once all are read.
    bool loadNext();

    /// The application's suspend and resume, also reached through the runtime's events.
    void suspend();
    void resume();

    std::map<std::string, SoundEntry> loadedSounds;
    std::map<int, std::string> soundChannels;  // channel -> key last started there
    std::vector<int> channelsToPause;
    int music_enable = 1;
    int sound_enable = 1;

    /// Observer hooks for the driver. onSound: every effect request, `played` false when it
    /// was dropped (switched off, too soon, unknown, no channel). onMusic: "play", "paused"
    /// (started paused, music off), "dropped", "stop", "fadeout", "pause", "resume".
    std::function<void(const std::string& key, bool played)> onSound;
    std::function<void(const std::string& key, const std::string& action)> onMusic;

private:
    enum class Kind { Effect, Music };
    void play(Kind kind, const eng::TablePtr& request);
    void stop(Kind kind, const eng::TablePtr& request);
    /// The catalogue entry for the request (prefix written into it), or null with a log line.
    SoundEntry* lookUp(Kind kind, const eng::TablePtr& request, std::string& key);
    void setEnable(Kind kind, int v);
    /// The recorded channels of one kind that still hold their own sound.
    std::vector<int> channelsOf(Kind kind) const;
    bool holdsOwnSound(int channel, const std::string& key) const;
    bool isMusicKey(const std::string& key) const;
    void report(Kind kind, const std::string& key, const char* action, bool played);
    int readSwitch(const char* storeKey);
    /// Reads the entry's file unless it was read.
    void load(const std::string& key, SoundEntry& e);

    std::shared_ptr<Setting> setting_;
    eng::Audio& audio_;
    std::string assetRoot_;
    size_t nextToLoad_ = 0;  // catalogue index from which loadNext looks
    eng::Runtime::Id systemListener_ = 0;
};

}  // namespace zen
