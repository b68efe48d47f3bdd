/*
 * Plays the game's sounds through Web Audio, or keeps them silent for a driven page. Loading
 * passes a file's bytes, or an address to fetch them from, to a page-side object under a number,
 * and the C++ handle holds just that number. Bytes wait there until a gesture has opened the audio
 * context, then are decoded, and channels already started on that sound begin to play. The channel
 * count has to be set first, since that call creates the page-side object the others use.
 */
#include "engine/web/webaudio_backend.hpp"

#include <emscripten.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/sound_file.hpp"

// The browser side: one context made on the first gesture, decoded buffers by sound id,
// one gain node and at most one source per channel. A channel remembers what it plays and
// from when, so that a pause can resume at the same place and a start before the unlock
// begins when audio opens.
EM_JS(void, zen_audio_init, (int channels), {
    const A = globalThis.zenAudio = {ctx : null, bytes : new Map(), buffers : new Map(), ch : []};
    for (let i = 0; i <= channels; ++i) A.ch.push({gain : null, src : null, sound : 0, loops : 0, volume : 1, offset : 0, started : 0, paused : false, live : false});
    A.decode = (id) => {
        const b = A.bytes.get(id);
        if (!b || !A.ctx) return;
        A.bytes.delete(id);
        A.ctx.decodeAudioData(b.buffer).then((buf) => {
            A.buffers.set(id, buf);
            A.ch.forEach((c, n) => { if (c.live && c.sound === id && !c.src && !c.paused) A.play(n); });
        }, (e) => console.warn("audio: cannot decode sound " + id + ": " + e));
    };
    A.stopSource = (c) => {
        if (!c.src) return;
        try { c.src.onended = null; c.src.stop(); } catch (e) {}
        c.src.disconnect();
        c.src = null;
    };
    A.play = (n) => {
        const c = A.ch[n], buf = A.buffers.get(c.sound);
        if (!A.ctx || !buf) return;
        A.stopSource(c);
        if (!c.gain) { c.gain = A.ctx.createGain(); c.gain.connect(A.ctx.destination); }
        c.gain.gain.value = c.volume;
        const s = A.ctx.createBufferSource();
        s.buffer = buf;
        s.loop = c.loops !== 0;
        s.connect(c.gain);
        const offset = c.offset % buf.duration;
        if (c.loops > 0) s.start(0, offset, (c.loops + 1) * buf.duration - c.offset);
        else s.start(0, offset);
        s.onended = () => { if (c.src === s) { c.src = null; c.live = false; } };
        c.src = s;
        c.started = A.ctx.currentTime - c.offset;
    };
    A.unlock = () => {
        try {
            // The context is made once, on the first unlock, and everything loaded before then is
            // decoded now. The keys are copied first because decode removes each entry from the
            // map being walked.
            if (!A.ctx) {
                const C = globalThis.AudioContext || globalThis.webkitAudioContext;
                if (!C) return;
                A.ctx = new C();
                for (const id of Array.from(A.bytes.keys())) A.decode(id);
            }
            // Later gestures come here too, so a context the browser has suspended gets started
            // again.
            if (A.ctx.state === "suspended") A.ctx.resume().then(() => {}, () => {});
        } catch (e) { console.warn("audio: " + e); }
    };
});

// The slice copies the bytes out of the WebAssembly heap, so the caller may free its buffer on
// return. Without a context yet, decode does nothing and the bytes stay in the map for the unlock.
EM_JS(void, zen_audio_bytes, (int id, const unsigned char* data, int size), {
    const A = globalThis.zenAudio;
    A.bytes.set(id, HEAPU8.slice(data, data + size));
    A.decode(id);
});

// Sounds the page fetches later (the music, after the menu shows: `zenbloc.later`),
// their addresses by sound id until they arrive; a sound started before its bytes arrive
// plays from its start when they are decoded.
EM_JS(void, zen_audio_later, (int id, const char* url), {
    const A = globalThis.zenAudio, u = UTF8ToString(url);
    A.later = A.later || new Map();
    A.later.set(id, u);
    const fetchIt = () => fetch(u).then((r) => {
        if (!r.ok) throw new Error("HTTP " + r.status);
        return r.arrayBuffer();
    }).then((b) => {
        if (!A.later.has(id)) return;  // forgotten meanwhile
        A.later.delete(id);
        A.bytes.set(id, new Uint8Array(b));
        A.decode(id);
    }, (e) => console.warn("audio: cannot fetch " + u + ": " + e));
    const Z = globalThis.zenbloc;
    if (Z && Z.later) Z.later(fetchIt);
    else fetchIt();
});

// Runs when the C++ handle is destroyed. Dropping the id from the later map makes a fetch still
// under way discard its result. A source already playing holds its own reference to the buffer and
// is not stopped here.
EM_JS(void, zen_audio_forget, (int id), {
    const A = globalThis.zenAudio;
    if (!A) return;
    A.bytes.delete(id);
    A.buffers.delete(id);
    if (A.later) A.later.delete(id);
});

// The channel's state is set before play is tried: if the context or buffer isn't there yet, play
// returns and the live flag lets decode start the channel later. The loops value counts repeats,
// so 0 plays once, 2 plays three times and a negative value repeats until halted.
EM_JS(void, zen_audio_start, (int channel, int id, int loops), {
    const c = globalThis.zenAudio.ch[channel];
    c.sound = id; c.loops = loops; c.offset = 0; c.paused = false; c.live = true;
    globalThis.zenAudio.play(channel);
});

EM_JS(void, zen_audio_halt, (int channel), {
    const A = globalThis.zenAudio, c = A.ch[channel];
    A.stopSource(c);
    c.live = false; c.paused = false; c.offset = 0;
});

// The offset counts from the sound's start through all its repeats. A 2 s sound with loops 2,
// paused after 3.5 s, resumes 1.5 s into the buffer with 6 - 3.5 = 2.5 s left to play. A channel
// paused before its sound is decoded keeps its offset, and decode leaves it quiet until it is
// resumed.
EM_JS(void, zen_audio_pause, (int channel), {
    const A = globalThis.zenAudio, c = A.ch[channel];
    if (!c.live || c.paused) return;
    if (c.src && A.ctx) c.offset = A.ctx.currentTime - c.started;
    A.stopSource(c);
    c.paused = true;
});

// Clearing the flag comes first, so that if the buffer is still missing, decode will start the
// channel when it arrives.
EM_JS(void, zen_audio_resume, (int channel), {
    const A = globalThis.zenAudio, c = A.ch[channel];
    if (!c.live || !c.paused) return;
    c.paused = false;
    A.play(channel);
});

// The volume is kept even when the channel has no gain node yet; play applies it when it makes
// one.
EM_JS(void, zen_audio_volume, (int channel, double volume), {
    const c = globalThis.zenAudio.ch[channel];
    c.volume = volume;
    if (c.gain) c.gain.gain.value = volume;
});

// The string is allocated on the WebAssembly heap and belongs to the caller, who must free it. It
// is "none" until the first unlock makes the context.
EM_JS(char*, zen_audio_state, (), {
    const A = globalThis.zenAudio;
    const s = A && A.ctx ? A.ctx.state : "none";
    const n = lengthBytesUTF8(s) + 1, p = _malloc(n);
    stringToUTF8(s, p, n);
    return p;
});

namespace eng {

namespace {

// Numbers start at 1, as 0 is what a channel holds before its first start. They aren't reused, so
// a late fetch or decode can't land on a newer sound.
int nextSoundId = 1;

// A sound the pack leaves for later: PATH.later gives its address and its length in ms.
bool readLaterNote(const std::string& path, std::string& url, double& lengthMs, std::string& error) {
    std::ifstream note(path + ".later");
    if (!note) {
        // Callers come here after failing to open the sound itself, so the message names that path
        // and not the note's.
        error = "cannot open " + path;
        return false;
    }
    // The two fields are split at white space, so the address can't contain any. A length of zero
    // or less is refused.
    if (!(note >> url >> lengthMs) || lengthMs <= 0) {
        error = path + ".later: not an address and a length";
        return false;
    }
    return true;
}

// The silent output of a driven page: a sound left for later has the length of its note.
class WebSilentBackend final : public AudioBackend {
public:
    const char* name() const override { return silent_->name(); }
    void setChannelCount(int count) override { silent_->setChannelCount(count); }
    bool load(const std::string& path, bool stream, LoadedSound& out, std::string& error) override {
        // The stream is opened only to see whether the file exists. Without it, the note supplies
        // the length and out.data is left as it was.
        if (std::ifstream(path, std::ios::binary)) return silent_->load(path, stream, out, error);
        std::string url;
        return readLaterNote(path, url, out.lengthMs, error);
    }
    bool start(int channel, const SoundData* data, int loops) override { return silent_->start(channel, data, loops); }
    void halt(int channel) override { silent_->halt(channel); }
    void pause(int channel) override { silent_->pause(channel); }
    void resume(int channel) override { silent_->resume(channel); }
    void setVolume(int channel, double volume) override { silent_->setVolume(channel, volume); }

private:
    std::unique_ptr<AudioBackend> silent_ = createSilentBackend();
};

// Owns the page's copy of a sound: destroying it frees the bytes and the decoded buffer there.
class WebSound final : public SoundData {
public:
    explicit WebSound(int id) : id(id) {}
    ~WebSound() override { zen_audio_forget(id); }
    const int id;
};

class WebAudioBackend final : public AudioBackend {
public:
    const char* name() const override { return "webaudio"; }
    // Makes count + 1 channels, so with 8 the valid indexes are 0 to 8.
    void setChannelCount(int count) override { zen_audio_init(count); }

    bool load(const std::string& path, bool, LoadedSound& out, std::string& error) override {
        // One read of the whole file, through C's files: a stream costs a few ms to open
        // in WebAssembly, and a byte at a time is slow.
        const std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(std::fopen(path.c_str(), "rb"), &std::fclose);
        if (!in) return loadLater(path, out, error);
        std::vector<uint8_t> bytes;
        // A failed ftell gives -1, which is clamped to 0 rather than becoming a huge size.
        if (std::fseek(in.get(), 0, SEEK_END) == 0) bytes.resize(static_cast<size_t>(std::max(0L, std::ftell(in.get()))));
        if (std::fseek(in.get(), 0, SEEK_SET) != 0 || std::fread(bytes.data(), 1, bytes.size(), in.get()) != bytes.size()) {
            error = "cannot read " + path;
            return false;
        }
        // Parsing comes before a number is taken, so a file that is refused leaves nothing on the
        // page. It also gives the length at once, while the browser decodes later.
        const auto info = parseSoundFile(bytes, path, error);
        if (!info) return false;
        const int id = nextSoundId++;
        zen_audio_bytes(id, bytes.data(), static_cast<int>(bytes.size()));
        out.data = std::make_unique<WebSound>(id);
        out.lengthMs = info->lengthMs;
        return true;
    }

    // Succeeds before the fetch has finished, with the length taken from the note. A fetch that
    // fails later is only logged, and the sound stays silent.
    static bool loadLater(const std::string& path, LoadedSound& out, std::string& error) {
        std::string url;
        if (!readLaterNote(path, url, out.lengthMs, error)) return false;
        const int id = nextSoundId++;
        zen_audio_later(id, url.c_str());
        out.data = std::make_unique<WebSound>(id);
        return true;
    }

    bool start(int channel, const SoundData* data, int loops) override {
        // A null pointer or another backend's sound fails the cast, and the channel is left
        // untouched.
        const auto* s = dynamic_cast<const WebSound*>(data);
        if (!s) return false;
        zen_audio_start(channel, s->id, loops);
        return true;
    }
    void halt(int channel) override { zen_audio_halt(channel); }
    void pause(int channel) override { zen_audio_pause(channel); }
    void resume(int channel) override { zen_audio_resume(channel); }
    void setVolume(int channel, double volume) override { zen_audio_volume(channel, volume); }
};

}  // namespace

std::unique_ptr<AudioBackend> createWebAudioBackend() { return std::make_unique<WebAudioBackend>(); }

std::unique_ptr<AudioBackend> createWebSilentBackend() { return std::make_unique<WebSilentBackend>(); }

const char* webAudioState() {
    // The static string keeps the returned pointer valid after the heap copy is freed, but only
    // until the next call changes it.
    static std::string state;
    char* s = zen_audio_state();
    state = s;
    free(s);
    return state.c_str();
}

}  // namespace eng
