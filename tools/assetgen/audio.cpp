// The game's sound effects and its background music, synthesized. Everything is in
// D major (melodies on its pentatonic scale D E F# A B) so effects sound right over
// the music. Effects are mono, 44.1 kHz; the music is stereo.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/assetgen/assetgen.hpp"
#include "tools/assetgen/synth_codec.hpp"
#include "tools/assetgen/synth_dsp.hpp"

namespace assetgen {

namespace {

using namespace synth;

// MIDI note numbers of the notes used.
enum Note : int {
    G2 = 43, A2 = 45, B2 = 47, D3 = 50, E3 = 52, Fs3 = 54, G3 = 55, A3 = 57, B3 = 59,
    Cs4 = 61, D4 = 62, E4 = 64, Fs4 = 66, G4 = 67, A4 = 69, B4 = 71,
    Cs5 = 73, D5 = 74, E5 = 76, Fs5 = 78, A5 = 81, B5 = 83,
    D6 = 86, E6 = 88, Fs6 = 90, A6 = 93,
};

double hz(int midi) { return noteHz(midi); }

/// Closes an effect: room reverb, rumble filter, tail trimmed to silence, a short fade
/// onto an exact zero, and the peak set to `peakDb`.
Mono finishEffect(Mono dry, double wet, double peakDb, double tailSec, double roomSize = 0.5) {
    dry.resize(dry.size() + static_cast<size_t>(toSamples(tailSec)));
    if (wet > 0) {
        Stereo room = reverb(dry, ReverbParams{roomSize, 0.5, 23});
        for (size_t i = 0; i < dry.size(); ++i) dry[i] += static_cast<float>(wet * 0.5 * (room.l[i] + room.r[i]));
    }
    applyFilter(dry, Biquad::highpass(30));
    trimTail(dry, 1e-4f, 0.01);
    fadeEdges(dry, 0.0, 0.015);
    normalizePeak(dry, peakDb);
    return dry;
}

// Tone colours shared by several sounds.
const BellParams kGlass{3.5, 1.6, 0.12, 0.35, 0.002};
const BellParams kKeys{1.0, 1.3, 0.25, 0.9, 0.004};  // soft electric-piano

/// Soft click for push buttons: a short D6 blip on a tiny noise tick.
Mono buttonTouch() {
    Mono s;
    mixAt(s, tone(hz(D6), 0.004, Adsr{0.001, 0.03, 0.0, 0.02}, {{1, 1}, {2, 0.25}, {3, 0.06}}), 0, 0.8);
    mixAt(s, noise(0.002, Adsr{0.0005, 0.003, 0.0, 0.002}, Biquad::bandpass(3500, 1.0), 11), 0, 0.6);
    return finishEffect(s, 0.06, -6, 0.06);
}

/// Gentle two-note blip (catalogued, not requested by the game).
Mono choose() {
    Mono s;
    mixAt(s, bell(hz(A5), 0.3, kGlass), 0, 0.6);
    mixAt(s, bell(hz(D6), 0.35, kGlass), 0.07, 0.7);
    return finishEffect(s, 0.1, -6, 0.2);
}

/// Pop of a removed group: an upward bubble glide, a soft puff and a little A5 plink.
Mono kill() {
    Mono s;
    mixAt(s, glide(260, 880, 0.05, 0.02, Adsr{0.002, 0.06, 0.0, 0.03}, {{1, 1}, {2, 0.15}}), 0, 1.0);
    mixAt(s, noise(0.004, Adsr{0.001, 0.012, 0.0, 0.01}, Biquad::lowpass(1800), 23), 0, 0.5);
    mixAt(s, bell(hz(A5), 0.25, kGlass), 0.03, 0.25);
    return finishEffect(s, 0.1, -3, 0.15);
}

/// Falling tick: a short woody blip gliding down an octave.
Mono fallen() {
    Mono s;
    mixAt(s, glide(hz(A6), hz(A5), 0.06, 0.01, Adsr{0.001, 0.06, 0.0, 0.02}, {{1, 1}, {2.76, 0.18}}), 0, 0.9);
    mixAt(s, noise(0.001, Adsr{0.0003, 0.002, 0.0, 0.002}, Biquad::bandpass(5000, 1.5), 37), 0, 0.35);
    return finishEffect(s, 0.05, -8, 0.06);
}

/// Rising chime for a big group: the pentatonic run D5..D6 in glass bells.
Mono multiplierFound() {
    const int run[] = {D5, E5, Fs5, A5, B5, D6};
    Mono s;
    double t = 0;
    double gain = 0.5;
    for (int n : run) {
        mixAt(s, bell(hz(n), 0.8, kGlass), t, gain);
        t += 0.055;
        gain += 0.05;
    }
    mixAt(s, bell(hz(A6), 0.9, BellParams{3.5, 1.0, 0.1, 0.4, 0.002}), t, 0.35);
    return finishEffect(s, 0.25, -3, 0.5, 0.6);
}

/// Brass-like tone: harmonics falling off as 1/n.
Mono brass(int midi, double gate) {
    return tone(hz(midi), gate, Adsr{0.025, 0.12, 0.65, 0.15},
                {{1, 1}, {2, 0.5}, {3, 0.33}, {4, 0.22}, {5, 0.14}, {6, 0.08}, {7, 0.05}});
}

/// Short fanfare for a reached target: A4 D5 F#5 leading to a held D major chord.
Mono complete() {
    Mono s;
    mixAt(s, brass(A4, 0.08), 0.00, 0.45);
    mixAt(s, brass(D5, 0.08), 0.12, 0.45);
    mixAt(s, brass(Fs5, 0.08), 0.24, 0.45);
    mixAt(s, brass(A5, 0.6), 0.36, 0.5);
    for (int n : {D4, Fs4, A4}) mixAt(s, brass(n, 0.6), 0.36, 0.22);
    mixAt(s, bell(hz(D6), 1.0, kGlass), 0.36, 0.3);
    mixAt(s, bell(hz(A6), 0.9, kGlass), 0.5, 0.2);
    return finishEffect(s, 0.25, -3, 0.6, 0.6);
}

/// Cadence for the end of a board: G, A, D chords on soft keys with a rising top line.
Mono finalCadence() {
    struct Chord {
        double at;
        std::vector<int> notes;
        int bass;
        double ring;
    };
    const Chord chords[] = {
        {0.0, {G3, B3, D4, B4}, G2, 0.7},
        {0.45, {A3, Cs4, E4, Cs5}, A2, 0.7},
        {0.9, {D3 + 12, Fs4, A4, D5}, D3, 1.6},
    };
    Mono s;
    for (const Chord& c : chords) {
        for (int n : c.notes) mixAt(s, bell(hz(n), c.ring, kKeys), c.at, 0.22);
        mixAt(s, tone(hz(c.bass), c.ring * 0.6, Adsr{0.01, 0.2, 0.6, 0.2}, {{1, 1}, {2, 0.3}}), c.at, 0.35);
    }
    mixAt(s, bell(hz(D6), 1.2, kGlass), 0.9, 0.18);
    return finishEffect(s, 0.3, -3, 0.5, 0.6);
}

/// Game-over phrase: a calm descent A5 F#5 E5 B4 settling on D5 over a soft D pad.
Mono over() {
    struct Step {
        double at;
        int note;
        double ring;
    };
    const Step melody[] = {{0.0, A5, 0.8}, {0.3, Fs5, 0.8}, {0.6, E5, 0.8}, {0.9, B4, 0.9}, {1.25, D5, 1.6}};
    Mono s;
    for (const Step& m : melody) mixAt(s, bell(hz(m.note), m.ring, kKeys), m.at, 0.45);
    for (int n : {D4, Fs4, A4}) mixAt(s, pad(hz(n), 0.9, Adsr{0.35, 0.3, 0.8, 0.8}, 1400), 0.9, 0.22);
    mixAt(s, tone(hz(D3), 1.2, Adsr{0.05, 0.3, 0.6, 0.5}, {{1, 1}, {2, 0.25}}), 1.25, 0.3);
    return finishEffect(s, 0.3, -4, 0.6, 0.6);
}

/// Count-down: three A5 beeps a sixth of a second apart and a higher D6 "go" at 0.5 s.
/// The game plays it as the "1" shows; the "go" picture comes 500 ms later.
Mono readyGo() {
    Mono s;
    const Adsr beep{0.003, 0.03, 0.6, 0.04};
    for (int i = 0; i < 3; ++i) mixAt(s, tone(hz(A5), 0.07, beep, {{1, 1}, {3, 0.12}}), i / 6.0, 0.45);
    mixAt(s, tone(hz(D6), 0.3, Adsr{0.004, 0.1, 0.7, 0.25}, {{1, 1}, {2, 0.2}, {3, 0.1}}), 0.5, 0.55);
    mixAt(s, bell(hz(D6), 0.8, kGlass), 0.5, 0.25);
    return finishEffect(s, 0.2, -3, 0.4);
}

// ---- Background music: 12 bars of 4/4 at 80 beats a minute, exactly 36 s, a loop.

constexpr double kBeat = 0.75;
constexpr double kBar = 4 * kBeat;
constexpr int kBars = 12;
constexpr double kLoopSec = kBars * kBar;

struct BarChord {
    int tones[3];
    int root, fifth;
};
// D - Bm - G - A, three times; the closing A leads back into the opening D.
const BarChord kProgression[4] = {
    {{A3, D4, Fs4}, D3, A3},
    {{B3, D4, Fs4}, B2, Fs3},
    {{B3, D4, G4}, G2, D3},
    {{A3, Cs4, E4}, A2, E3},
};

struct MelodyNote {
    double beat;  // from the start of the piece
    double beats;
    int note;
};

std::vector<MelodyNote> melodyLine() {
    // Per bar: (length in beats, note) pairs; note 0 is a rest.
    struct Cell {
        double beats;
        int note;
    };
    const std::vector<std::vector<Cell>> bars = {
        {{1, Fs5}, {1, A5}, {0.5, B5}, {0.5, A5}, {1, Fs5}},
        {{2, D5}, {1, E5}, {1, Fs5}},
        {{1, B4}, {1, D5}, {2, E5}},
        {{1, E5}, {0.5, D5}, {0.5, E5}, {2, A4}},
        {{2, A5}, {1, Fs5}, {1, E5}},
        {{1, Fs5}, {1, D5}, {2, B4}},
        {{1, D5}, {1, E5}, {1, Fs5}, {1, A5}},
        {{2, B5}, {2, A5}},
        {{3, D6}, {1, B5}},
        {{2, A5}, {2, Fs5}},
        {{1, E5}, {1, Fs5}, {2, D5}},
        {{2, E5}, {2, 0}},  // breath before the loop starts again
    };
    std::vector<MelodyNote> out;
    double beat = 0;
    for (const auto& bar : bars) {
        for (const Cell& c : bar) {
            if (c.note) out.push_back({beat, c.beats, c.note});
            beat += c.beats;
        }
    }
    return out;
}

Stereo background() {
    const size_t n = static_cast<size_t>(toSamples(kLoopSec));
    Stereo dry{Mono(n), Mono(n)};
    Mono lead(n);
    const bool wrap = true;  // tails past the end ring on at the start: the piece is a circle

    for (int bar = 0; bar < kBars; ++bar) {
        const BarChord& c = kProgression[bar % 4];
        const double at = bar * kBar;
        const bool last = bar == kBars - 1;
        // Pad: the chord held over the bar, gently panned; the last bar releases early.
        const double padGate = last ? 2.05 : kBar - 0.1;  // the last one has died away at the seam
        const double pans[3] = {-0.35, 0.0, 0.35};
        for (int i = 0; i < 3; ++i) {
            mixAt(dry, pad(hz(c.tones[i]), padGate, Adsr{0.5, 0.6, 0.8, 0.9}, 1100, 6), at, 0.11, pans[i], wrap);
        }
        // Bass: root on beat 1, fifth on beat 3.
        const Adsr bassEnv{0.01, 0.3, 0.6, 0.25};
        const std::initializer_list<Partial> bassTone = {{1, 1}, {2, 0.3}, {3, 0.08}};
        mixAt(dry, tone(hz(c.root), last ? 1.4 : 1.3, bassEnv, bassTone), at, 0.22, 0, wrap);
        if (!last) mixAt(dry, tone(hz(c.fifth), 1.3, bassEnv, bassTone), at + 2 * kBeat, 0.2, 0, wrap);
        // Plucked arpeggio an octave up: quarters in the first four bars, then eighths.
        const bool eighths = bar >= 4;
        const double step = eighths ? kBeat / 2 : kBeat;
        const int count = last ? 4 : (eighths ? 8 : 4);
        const int pattern[8] = {0, 1, 2, 1, 0, 2, 1, 2};
        for (int k = 0; k < count; ++k) {
            int note = c.tones[pattern[k]] + 12;
            uint32_t seed = static_cast<uint32_t>(1000 + bar * 16 + k);
            mixAt(dry, pluck(hz(note), 0.9, seed, 0.35), at + k * step, 0.16, (k % 2) ? 0.5 : -0.5, wrap);
        }
    }
    // Lead: soft keys with a faint glass overtone.
    for (const MelodyNote& m : melodyLine()) {
        double at = m.beat * kBeat;
        double ring = std::max(1.0, m.beats * kBeat + 0.6);
        mixAt(lead, bell(hz(m.note), ring, kKeys), at, 0.36, wrap);
        mixAt(lead, bell(hz(m.note), ring * 0.6, BellParams{3.5, 0.8, 0.1, 0.3, 0.003}), at, 0.06, wrap);
    }
    mixAt(dry, lead, 0, 1.0, 0.1);

    // The effects run over the loop twice (circular), so the end flows into the start.
    Stereo room = reverb(dry, ReverbParams{0.6, 0.45, 23}, true);
    Stereo echo = pingPong(lead, 1.5 * kBeat / 2, 0.3, 0.3, true);
    Stereo mix = dry;
    addInto(mix, room, 0.35);
    addInto(mix, echo, 0.22);
    removeDc(mix.l);
    removeDc(mix.r);
    // The seam sits in the breath of the last bar; both edges close on exact zeros, so
    // a player that keeps an MP3's priming silence still meets no step.
    fadeEdges(mix, 0.015, 0.08);
    normalizePeak(mix, -3);
    return mix;
}

}  // namespace

bool generateAudio(const std::string& out) {
    bool ok = true;
    ok = writeWav(out + "/sound/button_touch.wav", buttonTouch()) && ok;
    ok = writeWav(out + "/sound/choose.wav", choose()) && ok;
    ok = writeMp3(out + "/sound/complete.mp3", complete(), 128) && ok;
    ok = writeWav(out + "/sound/fallen02.wav", fallen()) && ok;
    ok = writeWav(out + "/sound/final.wav", finalCadence()) && ok;
    ok = writeWav(out + "/sound/kill.wav", kill()) && ok;
    ok = writeWav(out + "/sound/multiplierFound.wav", multiplierFound()) && ok;
    ok = writeWav(out + "/sound/over.wav", over()) && ok;
    ok = writeMp3(out + "/sound/readygo.mp3", readyGo(), 128) && ok;
    ok = writeMp3(out + "/music/background.mp3", background(), 160) && ok;
    return ok;
}

}  // namespace assetgen
