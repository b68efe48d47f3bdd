// The channel model shared by every audio backend: what plays where, how loud, until when.
#include "engine/audio/audio.hpp"
#include "engine/system/context.hpp"

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "engine/core/error.hpp"
#include "engine/core/log.hpp"
#include "engine/system/frame_services.hpp"

namespace eng {
namespace {

// Stands for "never ends": a position never reaches it, so endless sounds and channels without a
// fade-out need no special case in update().
constexpr double kForever = std::numeric_limits<double>::infinity();

// NaN and anything below 0 read as 0.
double clamp01(double v) {
    if (!(v > 0)) return 0;
    return v > 1 ? 1 : v;
}

}  // namespace

// `name_` is copied from the member `path_`, since the parameter has already been moved from.
// Members initialise in declaration order, so `path_` must stay declared before `name_`.
Sound::Sound(std::string path, bool stream, LoadedSound loaded)
    : path_(std::move(path)),
      name_(path_),
      stream_(stream),
      lengthMs_(loaded.lengthMs),
      data_(std::move(loaded.data)) {}

const char* actionName(AudioEvent::Action a) {
    switch (a) {
        case AudioEvent::Action::Play: return "play";
        case AudioEvent::Action::Stop: return "stop";
        case AudioEvent::Action::FadeOut: return "fadeout";
        case AudioEvent::Action::Pause: return "pause";
        case AudioEvent::Action::Resume: return "resume";
        case AudioEvent::Action::Rewind: return "rewind";
        case AudioEvent::Action::End: return "end";
    }
    return "?";
}

Audio::Audio(std::unique_ptr<AudioBackend> backend, AudioConfig config)
    : backend_(std::move(backend)), config_(config) {
    // At least one effect channel has to exist, while zero stream channels is allowed:
    // pickChannel() then places streams among the effects.
    config_.effectChannels = std::max(1, config_.effectChannels);
    config_.streamChannels = std::max(0, config_.streamChannels);
    // Channels are numbered from 1, so slot 0 is spare and 0 can mean "pick one" in the play
    // options and "not played" as a result. With 8 effect and 2 stream channels there are 11
    // slots: effects on 1 to 8, streams on 9 and 10.
    channels_.resize(static_cast<size_t>(config_.effectChannels + config_.streamChannels) + 1);
    backend_->setChannelCount(channelCount());
}

Audio::~Audio() {
    // Channels are only halted here: no stop event is sent and no onComplete runs.
    for (int ch = 1; ch <= channelCount(); ++ch)
        if (channels_[ch].sound) backend_->halt(ch);
}

// ---- loading -----------------------------------------------------------------------------

SoundHandle Audio::load(const std::string& path, bool stream) {
    LoadedSound loaded;
    std::string error;
    if (!backend_->load(path, stream, loaded, error)) {
        log::error("audio: cannot load " + std::string(stream ? "stream " : "sound ") + error);
        return nullptr;
    }
    return std::make_shared<Sound>(path, stream, std::move(loaded));
}

SoundHandle Audio::loadSound(const std::string& path) { return load(path, false); }
SoundHandle Audio::loadStream(const std::string& path) { return load(path, true); }

// ---- time --------------------------------------------------------------------------------

void Audio::setClock(std::function<double()> clock) { clock_ = std::move(clock); }

// Never before the last update: a clock that went back is caught up with in update().
double Audio::opTime() const { return std::max(now_, clock_ ? clock_() : eng::now()); }

// The anchor is the clock time at which the position was 0: anchored at 1000, a sound is at 500
// when the clock reads 1500. The position is not wrapped at a loop but counts on through the
// repeats, which is what totalLength() is compared with.
double Audio::position(const Channel& c, double t) const {
    return c.paused ? c.pausedAt : t - c.anchor;
}

double Audio::totalLength(const Channel& c) const {
    const double len = c.sound->lengthMs();
    // An empty sound has nothing to repeat, even endlessly.
    if (c.loops < 0) return len > 0 ? kForever : 0;
    // `loops` counts the repeats after the first pass, so 2000 ms with 2 loops lasts 6000 ms.
    return len * (c.loops + 1);
}

// Fades are measured in play position, not clock time, so a paused channel's fade stands still
// with it. From 0.8 to 0.2 over 500 ms starting at position 1000, position 1250 gives t = 0.5 and
// volume 0.5.
void Audio::applyFade(Channel& c, double pos) {
    Fade& f = c.fade;
    if (!f.active) return;
    const double t = f.duration > 0 ? (pos - f.start) / f.duration : 1;
    if (t >= 1) {
        c.volume = f.to;
        // A finished fade-out stays active because update() still needs its end to release the
        // channel.
        if (!f.out) f.active = false;
    } else {
        c.volume = f.from + (f.to - f.from) * std::max(0.0, t);
    }
}

// The backend hears the volume cut at the channel's cap, and only when that differs from the last
// value sent. Setting `sentVolume` to -1 forces a send, as no clamped volume can equal it.
void Audio::sendVolume(int channel, Channel& c) {
    const double heard = std::min(c.volume, c.maxVolume);
    if (heard != c.sentVolume) {
        backend_->setVolume(channel, heard);
        c.sentVolume = heard;
    }
}

// The earliest time at which update() has work. A running fade is due at once because its volume
// moves with each update; otherwise it is the sound's end. Paused and endless channels add
// nothing, so the result may be empty.
std::optional<double> Audio::nextDue() const {
    std::optional<double> due;
    for (int ch = 1; ch <= channelCount(); ++ch) {
        const Channel& c = channels_[ch];
        if (!c.sound || c.paused) continue;
        const double at = c.fade.active ? now_ : c.anchor + totalLength(c);
        if (at < kForever && (!due || at < *due)) due = at;
    }
    return due;
}

void Audio::update(double nowMs) {
    if (nowMs < now_) {
        // The clock went back (a reset): keep every position where it stands.
        for (auto& c : channels_)
            if (c.sound && !c.paused) c.anchor += nowMs - now_;
    }
    now_ = nowMs;

    std::vector<Pending> ended;
    for (int ch = 1; ch <= channelCount(); ++ch) {
        Channel& c = channels_[ch];
        if (!c.sound || c.paused) continue;
        const double pos = nowMs - c.anchor;
        const double end = totalLength(c);
        // Only a fade-out ends a channel; fade-ins and fadeTo() leave this at infinity.
        const double fadeEnd = c.fade.active && c.fade.out ? c.fade.start + c.fade.duration : kForever;
        // Whichever end comes first decides, even if a late update has passed both. A 1000 ms
        // sound fading out from 800 over 500 ms would fade until 1300, so it ends by itself at
        // 1000 and counts as completed.
        if (pos >= end && end <= fadeEnd) {
            ended.push_back(release(ch, AudioEvent::Action::End, true));
        } else if (pos >= fadeEnd) {
            ended.push_back(release(ch, AudioEvent::Action::Stop, false));
        } else {
            applyFade(c, pos);
            sendVolume(ch, c);
        }
    }
    // Callbacks run once the sweep is done, so they may play or stop anything.
    for (auto& p : ended) deliver(p);
}

// ---- playing -----------------------------------------------------------------------------

int Audio::pickChannel(bool stream) const {
    // Automatic picking skips the reserved channels: with 2 reserved, effects start looking at 3.
    // With all of them reserved the range is empty and the result is 0.
    int first = reserved_ + 1, last = config_.effectChannels;
    if (stream && config_.streamChannels > 0) {
        first = config_.effectChannels + 1;
        last = channelCount();
    }
    for (int ch = first; ch <= last; ++ch)
        if (!channels_[ch].sound) return ch;
    return 0;
}

// Returns the channel used, or 0 when refused. A refusal is still reported to observers, with
// `played` false, but the passed onComplete is not called. A channel named in the options may be a
// reserved or busy one; what plays there is replaced.
int Audio::play(const SoundHandle& sound, PlayOptions options) {
    auto refuse = [&](const std::string& why) {
        log::warn("audio: cannot play " + (sound ? "'" + sound->name() + "'" : "a sound") + ": " + why);
        AudioEvent e;
        e.played = false;
        if (sound) {
            e.name = sound->name();
            e.path = sound->path();
            e.stream = sound->isStream();
        }
        notify(e);
        return 0;
    };
    if (!sound) return refuse("it did not load");
    int ch = options.channel;
    if (ch != 0 && (ch < 1 || ch > channelCount()))
        return refuse("no channel " + std::to_string(ch));
    if (ch == 0) ch = pickChannel(sound->isStream());
    if (ch == 0) return refuse("every channel is taken");

    // The replaced sound's callbacks wait until the new sound is fully set up, so they never see a
    // half-filled channel. If the backend refuses the new sound, the old one is already gone and
    // its stop is still delivered.
    std::vector<Pending> replaced;
    if (channels_[ch].sound) replaced.push_back(release(ch, AudioEvent::Action::Stop, false));
    const int loops = options.loops < 0 ? -1 : options.loops;
    if (!backend_->start(ch, sound->data(), loops)) {
        for (auto& p : replaced) deliver(p);
        return refuse("the output refused it");
    }

    Channel& c = channels_[ch];
    c.sound = sound;
    c.paused = false;
    c.loops = loops;
    c.anchor = opTime();
    c.maxVolume = 1;
    c.fade = {};
    const double v = clamp01(options.volume);
    if (options.fadeInMs > 0) {
        c.volume = 0;
        // In order: active, out, from, to, start position, duration. The volume starts at 0 and
        // update() raises it.
        c.fade = {true, false, 0, v, 0, options.fadeInMs};
    } else {
        c.volume = v;
    }
    c.sentVolume = -1;
    sendVolume(ch, c);
    c.onComplete = std::move(options.onComplete);
    c.lastName = sound->name();
    c.lastPath = sound->path();
    c.lastStream = sound->isStream();
    // Never cleared here, so channels() goes on listing the channel after its sound is gone.
    c.used = true;

    for (auto& p : replaced) deliver(p);
    notify(eventFor(ch, AudioEvent::Action::Play));
    return ch;
}

// Empties the channel and hands back what must be told about it. No callback runs here: the caller
// passes the result to deliver() once its own changes are done. The completion holds the sound's
// handle, which keeps the sound alive until then.
Audio::Pending Audio::release(int channel, AudioEvent::Action action, bool completed) {
    Channel& c = channels_[channel];
    Pending p;
    p.event = eventFor(channel, action);
    p.completion = {channel, c.sound, completed};
    p.onComplete = std::move(c.onComplete);
    // A moved-from std::function is in an unspecified state, so it is cleared explicitly.
    c.onComplete = nullptr;
    // A sound that ended by itself is left to finish on the output: it started there a
    // buffer's latency after the model's start, and halting now would clip its tail.
    if (action != AudioEvent::Action::End) backend_->halt(channel);
    c.sound.reset();
    c.paused = false;
    c.fade = {};
    return p;
}

void Audio::deliver(Pending& p) {
    notify(p.event);
    if (p.onComplete) protectedCall([&] { p.onComplete(p.completion); }, "audio onComplete");
}

// ---- per channel -------------------------------------------------------------------------

Audio::Channel* Audio::active(int channel) {
    if (channel < 1 || channel > channelCount() || !channels_[channel].sound) return nullptr;
    return &channels_[channel];
}
const Audio::Channel* Audio::active(int channel) const {
    return const_cast<Audio*>(this)->active(channel);
}

bool Audio::stop(int channel) {
    if (!active(channel)) return false;
    Pending p = release(channel, AudioEvent::Action::Stop, false);
    deliver(p);
    return true;
}

bool Audio::pause(int channel) {
    Channel* c = active(channel);
    if (!c || c->paused) return false;
    // The position must be read before `paused` is set, since position() answers with `pausedAt`
    // from then on. The fade is brought up to the same point so that the volume holds its level at
    // the pause.
    c->pausedAt = position(*c, opTime());
    applyFade(*c, c->pausedAt);
    sendVolume(channel, *c);
    c->paused = true;
    backend_->pause(channel);
    notify(eventFor(channel, AudioEvent::Action::Pause));
    return true;
}

bool Audio::resume(int channel) {
    Channel* c = active(channel);
    if (!c || !c->paused) return false;
    // Shifts the anchor past the pause: paused at position 1500 and resumed at clock 9000, it
    // becomes 7500 and play goes on from 1500.
    c->anchor = opTime() - c->pausedAt;
    c->paused = false;
    backend_->resume(channel);
    notify(eventFor(channel, AudioEvent::Action::Resume));
    return true;
}

bool Audio::setVolume(int channel, double volume) {
    Channel* c = active(channel);
    if (!c) return false;
    c->volume = clamp01(volume);
    // Drops any running fade; a dropped fade-out no longer stops the channel.
    c->fade = {};
    sendVolume(channel, *c);
    return true;
}

bool Audio::setMaxVolume(int channel, double volume) {
    Channel* c = active(channel);
    if (!c) return false;
    // The wanted volume is kept beneath the cap: 0.8 under a cap of 0.5 is heard at 0.5, and
    // raising the cap to 1 brings 0.8 back.
    c->maxVolume = clamp01(volume);
    sendVolume(channel, *c);
    return true;
}

bool Audio::fadeTo(int channel, double volume, double ms) {
    Channel* c = active(channel);
    if (!c) return false;
    if (!(ms > 0)) return setVolume(channel, volume);
    // Starts from the heard level, not the wanted one. At volume 1 under a cap of 0.4, a fade to 0
    // would otherwise change nothing audible until it fell below 0.4.
    const double heard = std::min(c->volume, c->maxVolume);
    c->volume = heard;
    c->fade = {true, false, heard, clamp01(volume), position(*c, opTime()), ms};
    sendVolume(channel, *c);
    return true;
}

bool Audio::fadeOut(int channel, double ms) {
    Channel* c = active(channel);
    if (!c) return false;
    // update() skips paused channels, so a fade-out there could not progress; the channel stops at
    // once, with a stop event instead of a fade-out one.
    if (c->paused || !(ms > 0)) return stop(channel);
    const double heard = std::min(c->volume, c->maxVolume);
    c->volume = heard;
    c->fade = {true, true, heard, 0, position(*c, opTime()), ms};
    sendVolume(channel, *c);
    notify(eventFor(channel, AudioEvent::Action::FadeOut));
    return true;
}

bool Audio::rewind(int channel) {
    Channel* c = active(channel);
    if (!c) return false;
    const double pos = position(*c, opTime());
    // At position 3000, a 500 ms fade begun at 2800 gets start -200, so at the new position 0 it
    // is still 40% done.
    if (c->fade.active) c->fade.start -= pos;  // a running fade goes on from where it is
    if (c->paused)
        c->pausedAt = 0;
    else
        c->anchor = opTime();
    // Starting afresh would leave a paused channel sounding, hence the pause right after, and the
    // volume is sent again for the new start.
    backend_->start(channel, c->sound->data(), c->loops);
    if (c->paused) backend_->pause(channel);
    c->sentVolume = -1;
    sendVolume(channel, *c);
    notify(eventFor(channel, AudioEvent::Action::Rewind));
    return true;
}

bool Audio::rewind(const SoundHandle& sound) {
    // rewind(ch) stands first in the `||` below, so a channel already rewound does not keep the
    // later ones from their turn. A null handle ends the loop before the first channel.
    bool any = false;
    for (int ch = 1; sound && ch <= channelCount(); ++ch)
        if (channels_[ch].sound == sound) any = rewind(ch) || any;
    return any;
}

void Audio::stopAll() {
    // Every channel is released before any callback runs, so a sound started from a callback is
    // not stopped by this sweep.
    std::vector<Pending> stopped;
    for (int ch = 1; ch <= channelCount(); ++ch)
        if (channels_[ch].sound) stopped.push_back(release(ch, AudioEvent::Action::Stop, false));
    for (auto& p : stopped) deliver(p);
}

void Audio::pauseAll() {
    for (int ch = 1; ch <= channelCount(); ++ch) pause(ch);
}

void Audio::resumeAll() {
    for (int ch = 1; ch <= channelCount(); ++ch) resume(ch);
}

bool Audio::isPlaying(int channel) const {
    const Channel* c = active(channel);
    return c && !c->paused;
}
bool Audio::isPaused(int channel) const {
    const Channel* c = active(channel);
    return c && c->paused;
}
bool Audio::isActive(int channel) const { return active(channel) != nullptr; }

double Audio::getVolume(int channel) const {
    const Channel* c = active(channel);
    return c ? std::min(c->volume, c->maxVolume) : 0;
}
double Audio::getMaxVolume(int channel) const {
    const Channel* c = active(channel);
    return c ? c->maxVolume : 0;
}
SoundHandle Audio::soundOn(int channel) const {
    const Channel* c = active(channel);
    return c ? c->sound : nullptr;
}

int Audio::freeEffectChannels() const {
    int n = 0;
    for (int ch = reserved_ + 1; ch <= config_.effectChannels; ++ch)
        if (!channels_[ch].sound) ++n;
    return n;
}

int Audio::reserveChannels(int n) {
    // Reserving touches nothing that already plays; it only keeps automatic picks off the first n
    // channels. The clamped count is returned and may be less than asked for.
    reserved_ = std::clamp(n, 0, config_.effectChannels);
    return reserved_;
}

// ---- observers and snapshots -------------------------------------------------------------

AudioEvent Audio::eventFor(int channel, AudioEvent::Action action) const {
    const Channel& c = channels_[channel];
    AudioEvent e;
    e.action = action;
    e.channel = channel;
    e.name = c.sound ? c.sound->name() : c.lastName;
    e.path = c.sound ? c.sound->path() : c.lastPath;
    e.stream = c.sound ? c.sound->isStream() : c.lastStream;
    return e;
}

Audio::ObserverId Audio::addObserver(std::function<void(const AudioEvent&)> fn) {
    observers_.emplace_back(nextObserverId_, std::move(fn));
    return nextObserverId_++;
}

void Audio::removeObserver(ObserverId id) {
    std::erase_if(observers_, [&](const auto& o) { return o.first == id; });
}

void Audio::notify(const AudioEvent& e) {
    const auto snapshot = observers_;  // observers may add or remove observers
    for (const auto& observer : snapshot) {
        // An observer removed by an earlier one during this event is skipped; one added during it
        // first hears the next event.
        const bool still = std::any_of(observers_.begin(), observers_.end(),
                                       [&](const auto& o) { return o.first == observer.first; });
        if (still) protectedCall([&] { observer.second(e); }, "audio observer");
    }
}

std::vector<ChannelInfo> Audio::channels() const {
    std::vector<ChannelInfo> out;
    for (int ch = 1; ch <= channelCount(); ++ch) {
        const Channel& c = channels_[ch];
        // A channel whose sound has ended is listed under its last name, neither playing nor
        // paused, at volume 0.
        if (!c.used) continue;
        ChannelInfo info;
        info.channel = ch;
        info.name = c.sound ? c.sound->name() : c.lastName;
        info.path = c.sound ? c.sound->path() : c.lastPath;
        info.stream = c.sound ? c.sound->isStream() : c.lastStream;
        info.playing = isPlaying(ch);
        info.paused = isPaused(ch);
        info.volume = getVolume(ch);
        out.push_back(std::move(info));
    }
    return out;
}

// ---- the run's instance, kept in the engine context ---------------------------------------

std::unique_ptr<Audio> createSilentAudio(AudioConfig config) {
    return std::make_unique<Audio>(createSilentBackend(), config);
}

namespace {
std::unique_ptr<Audio>& instance() { return Context::current().audio; }
}  // namespace

Audio& audio() {
    // Created on first use, so code that plays sounds works in a context where setAudio() was not
    // called, or was given null.
    if (!instance()) instance() = createSilentAudio();
    return *instance();
}

// The previous instance is destroyed by this, which halts its busy channels.
void setAudio(std::unique_ptr<Audio> a) { instance() = std::move(a); }

}  // namespace eng
