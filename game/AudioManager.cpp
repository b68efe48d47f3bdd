/*
 * Plays effects and music on request, in step with two stored on/off switches and with the
 * application's suspension. A request's name, with a prefix for its kind, is looked up in a fixed
 * catalogue; the file is loaded if it has not been, and the sound starts on a channel that
 * soundChannels ties to its key. A channel can end or pass to another sound while that record
 * remains, so stopping, switching and suspending first ask holdsOwnSound(). Outcomes go to the
 * onSound and onMusic callbacks.
 */
#include "AudioManager.hpp"

#include <algorithm>
#include <iterator>

#include "Setting.hpp"
#include "engine/core/file_paths.hpp"
#include "engine/core/log.hpp"
#include "engine/system/frame_services.hpp"
#include "engine/core/value.hpp"

namespace zen {

namespace {

struct CatalogueItem {
    const char* key;
    const char* file;
    bool music;
};

// The keys a request can reach, since lookUp() refuses others. The last field marks music, which
// is streamed and given its own default for loops.
constexpr CatalogueItem kCatalogue[] = {
    {"s_button_touch", "sound/button_touch.wav", false},
    {"s_choose", "sound/choose.wav", false},
    {"s_complete", "sound/complete.mp3", false},
    {"s_fallen02", "sound/fallen02.wav", false},
    {"s_final", "sound/final.wav", false},
    {"s_kill", "sound/kill.wav", false},
    {"s_multiplierFound", "sound/multiplierFound.wav", false},
    {"s_over", "sound/over.wav", false},
    {"s_readygo", "sound/readygo.mp3", false},
    {"m_background", "music/background.mp3", true},
};

std::string joinPath(const std::string& root, const std::string& file) {
    // Roots "assets" and "assets/" both give "assets/sound/kill.wav"; an empty root leaves the
    // path relative.
    if (root.empty()) return file;
    return root.back() == '/' ? root + file : root + "/" + file;
}

}  // namespace

AudioManager::AudioManager(std::shared_ptr<Setting> setting, const AudioManagerConfig& config)
    : setting_(std::move(setting)), audio_(config.audio ? *config.audio : eng::audio()), assetRoot_(config.assetRoot) {
    if (!setting_) throw std::invalid_argument("AudioManager needs the settings store");
    // The switches come first: on a first run both are stored as 1 before anything plays.
    music_enable = readSwitch(kMusicEnableKey);
    sound_enable = readSwitch(kSoundEnableKey);

    // Only the entries are made here; files are read later, by loadNext() or by the first request
    // for a key.
    for (const CatalogueItem& item : kCatalogue) {
        SoundEntry e;
        e.file = item.file;
        e.isBackground = item.music;
        loadedSounds.emplace(item.key, std::move(e));
    }

    systemListener_ = eng::Runtime::get().onSystem([this](const eng::SystemEvent& ev) {
        if (ev.type == "applicationSuspend") suspend();
        else if (ev.type == "applicationResume") resume();
    });
}

// The listener holds this object's address, so it must be removed before the object goes.
AudioManager::~AudioManager() { eng::Runtime::get().remove(systemListener_); }

void AudioManager::load(const std::string& key, SoundEntry& e) {
    if (e.loaded) return;
    // Means "tried", and is set before the attempt: a file that is refused or fails to load is not
    // read again with every request.
    e.loaded = true;
    const std::string path = joinPath(assetRoot_, e.file);
    if (!assetRoot_.empty() && !eng::liesWithin(assetRoot_, path)) {
        eng::log::error("sound " + path + " leads outside the asset folder; it stays silent");
        return;
    }
    e.soundHandle = e.isBackground ? audio_.loadStream(path) : audio_.loadSound(path);
    if (e.soundHandle) e.soundHandle->setName(key);
}

// Loads at most one file a call and tells whether more remain, so a caller can spread the reading
// out. With none of the ten entries loaded, the tenth call loads the last and returns false.
bool AudioManager::loadNext() {
    // In the catalogue's order, so that every run reads the files in the same order.
    const auto unread = [this] {
        while (nextToLoad_ < std::size(kCatalogue) && loadedSounds.at(kCatalogue[nextToLoad_].key).loaded) ++nextToLoad_;
        return nextToLoad_ < std::size(kCatalogue);
    };
    // Steps over entries that a request has already loaded through lookUp().
    if (!unread()) return false;
    const char* key = kCatalogue[nextToLoad_].key;
    load(key, loadedSounds.at(key));
    return unread();
}

int AudioManager::readSwitch(const char* storeKey) {
    const eng::Value v = setting_->get(storeKey);
    // Any number but 0 counts as on, and the stored number is left as it is. A missing value or
    // one of another type is replaced by 1 in the store.
    if (v.isNumber()) return v.asNumber() != 0 ? 1 : 0;
    if (!v.isNil()) eng::log::warn(std::string("audio manager: '") + storeKey + "' holds " + v.debugString() +
                                   ", not 1 or 0; switching it on");
    setting_->set(storeKey, 1);
    return 1;
}

// ---- requests -----------------------------------------------------------------------------

SoundEntry* AudioManager::lookUp(Kind kind, const eng::TablePtr& request, std::string& key) {
    const char* prefix = kind == Kind::Music ? kMusicPrefix : kSoundPrefix;
    // Filled in before the checks, so that a refused request can still be reported, if only by its
    // prefix.
    key = prefix;
    if (!request) {
        eng::log::error("audio manager: a request without a record");
        return nullptr;
    }
    // Writes into the caller's own table, which therefore carries the prefix afterwards.
    request->set("prefix", prefix);
    const eng::Value name = request->get("name");
    if (!name.isString() || name.asString().empty()) {
        eng::log::error("audio manager: a request without a name: " + eng::Value(request).debugString());
        return nullptr;
    }
    key += name.asString();
    auto it = loadedSounds.find(key);
    if (it == loadedSounds.end()) {
        eng::log::warn("audio manager: no sound '" + key + "' in the catalogue");
        return nullptr;
    }
    load(key, it->second);
    return &it->second;
}

void AudioManager::report(Kind kind, const std::string& key, const char* action, bool played) {
    // An effect's listener gets the key and whether it was heard; a music listener gets the
    // action's name instead.
    if (kind == Kind::Effect) {
        if (onSound) onSound(key, played);
    } else if (onMusic) {
        onMusic(key, action);
    }
}

void AudioManager::playSound(const eng::TablePtr& request) {
    if (!getEnableSound()) {
        // Switched off: nothing happens, not even the time of the last request.
        report(Kind::Effect, kSoundPrefix + (request ? request->get("name").asString() : std::string()), "dropped",
               false);
        return;
    }
    play(Kind::Effect, request);
}

// Music has no early return for its switch: play() starts it and pauses it at once, so that
// switching music on has something to resume.
void AudioManager::playMusic(const eng::TablePtr& request) { play(Kind::Music, request); }
void AudioManager::stopSound(const eng::TablePtr& request) { stop(Kind::Effect, request); }
void AudioManager::stopMusic(const eng::TablePtr& request) { stop(Kind::Music, request); }

void AudioManager::play(Kind kind, const eng::TablePtr& request) {
    std::string key;
    SoundEntry* e = lookUp(kind, request, key);
    if (!e) return report(kind, key, "dropped", false);

    // A key that never played is always accepted.
    const double t = eng::now();
    // A gap equal to the interval is still too short: with an interval of 50 and a last time of
    // 1000, a request at 1050 is dropped and one at 1051 goes on.
    if (e->lastTimePlayed && t - *e->lastTimePlayed <= e->minimumInterval) return report(kind, key, "dropped", false);
    // Noted before the start is tried, so a request that gets no channel also delays the next.
    e->lastTimePlayed = t;

    eng::PlayOptions options;
    const eng::Value loops = request->get("options")["loops"];
    // A number in the request wins, even for music; an effect without one keeps the default of
    // PlayOptions.
    if (loops.isNumber()) options.loops = static_cast<int>(loops.asInt());
    else if (e->isBackground) options.loops = -1;

    const int ch = audio_.play(e->soundHandle, options);
    if (ch == 0) return report(kind, key, "dropped", false);

    const double volume = request->get("volume").asNumber(1);
    audio_.setVolume(ch, volume);
    audio_.setMaxVolume(ch, volume);
    const eng::Value fadein = request->get("fadein");
    if (fadein.isNumber()) {
        // The fade climbs from silence to the requested volume, so the volume set above is taken
        // back to 0 first.
        audio_.setVolume(ch, 0);
        audio_.fadeTo(ch, volume, fadein.asNumber());
    }
    // Replaces the key of an earlier sound on this channel, which stop() for that key will then no
    // longer find.
    soundChannels[ch] = key;

    const bool off = e->isBackground ? !getEnableMusic() : !getEnableSound();
    if (off) audio_.pause(ch);
    report(kind, key, off ? "paused" : "play", !off);
}

void AudioManager::stop(Kind kind, const eng::TablePtr& request) {
    std::string key;
    SoundEntry* e = lookUp(kind, request, key);
    if (!e) return;
    const eng::Value fadeout = request->get("fadeout");
    // One key may be playing on several channels, and all of them are stopped.
    for (auto it = soundChannels.begin(); it != soundChannels.end();) {
        if (it->second != key) {
            ++it;
            continue;
        }
        // A channel whose sound has ended (or was taken over) only loses its record.
        if (holdsOwnSound(it->first, key)) {
            if (fadeout.isNumber()) audio_.fadeOut(it->first, fadeout.asNumber());
            else audio_.stop(it->first);
        }
        it = soundChannels.erase(it);
    }
    // Not done for a fade-out, where the sound is still playing its last part.
    if (!fadeout.isNumber() && e->soundHandle) audio_.rewind(e->soundHandle);
    report(kind, key, fadeout.isNumber() ? "fadeout" : "stop", false);
}

// ---- switches -----------------------------------------------------------------------------

bool AudioManager::holdsOwnSound(int channel, const std::string& key) const {
    auto it = loadedSounds.find(key);
    // The null check matters: a sound that failed to load must not match a channel that holds
    // nothing.
    return it != loadedSounds.end() && it->second.soundHandle && audio_.soundOn(channel) == it->second.soundHandle;
}

bool AudioManager::isMusicKey(const std::string& key) const {
    auto it = loadedSounds.find(key);
    return it != loadedSounds.end() && it->second.isBackground;
}

std::vector<int> AudioManager::channelsOf(Kind kind) const {
    std::vector<int> out;
    for (const auto& [ch, key] : soundChannels)
        if (isMusicKey(key) == (kind == Kind::Music) && holdsOwnSound(ch, key)) out.push_back(ch);
    return out;
}

void AudioManager::setEnable(Kind kind, int v) {
    // Folded to 0 or 1, so the comparisons below see every real change and the store gets no other
    // number.
    v = v != 0 ? 1 : 0;
    int& current = kind == Kind::Music ? music_enable : sound_enable;
    if (current == 1 && v == 0) {
        // Paused, not stopped, so that switching on again continues from the same place. The
        // switch itself changes after the loop, so callbacks still see its old value.
        for (int ch : channelsOf(kind))
            if (audio_.pause(ch)) report(kind, soundChannels[ch], "pause", false);
    } else if (current == 0 && v == 1) {
        for (int ch : channelsOf(kind))
            if (audio_.resume(ch)) report(kind, soundChannels[ch], "resume", true);
    }
    current = v;
    setting_->set(kind == Kind::Music ? kMusicEnableKey : kSoundEnableKey, v);
}

void AudioManager::setEnableMusic(int v) { setEnable(Kind::Music, v); }
void AudioManager::setEnableSound(int v) { setEnable(Kind::Effect, v); }

// ---- suspension ---------------------------------------------------------------------------

void AudioManager::suspend() {
    // Added to, not replaced: a second suspension before a resume must not forget the
    // channels the first one paused.
    for (const auto& [ch, key] : soundChannels) {
        // Channels already paused by a switch are not noted, so resume() will not start them.
        if (!audio_.isPlaying(ch) || !holdsOwnSound(ch, key)) continue;
        if (std::find(channelsToPause.begin(), channelsToPause.end(), ch) == channelsToPause.end())
            channelsToPause.push_back(ch);
        audio_.pause(ch);
    }
}

void AudioManager::resume() {
    for (int ch : channelsToPause) {
        auto it = soundChannels.find(ch);
        // The sound may have been stopped, or its channel given to another, since the suspension.
        if (it == soundChannels.end() || !holdsOwnSound(ch, it->second)) continue;
        // A switch turned off meanwhile keeps its kind paused.
        const bool on = isMusicKey(it->second) ? getEnableMusic() : getEnableSound();
        if (on) audio_.resume(ch);
    }
    // Also forgets channels left paused by a switch; setEnable() finds those through soundChannels
    // when it is turned on.
    channelsToPause.clear();
}

}  // namespace zen
