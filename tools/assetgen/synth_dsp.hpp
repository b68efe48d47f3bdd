// Small sound synthesis kit for the generated sounds and music: note buffers from a few
// instruments (additive tones, FM bells, plucked strings, detuned pads, pitch glides,
// filtered noise), filters, a light stereo reverb and delay, and level tools.
// Everything is deterministic: noise comes from seeded generators, never the clock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace assetgen::synth {

constexpr int kRate = 44100;

using Mono = std::vector<float>;

struct Stereo {
    Mono l, r;
    size_t size() const { return l.size(); }
};

int toSamples(double seconds);
/// Frequency of a MIDI note number (69 = A4 = 440 Hz).
double noteHz(double midi);

/// Small deterministic white-noise source, uniform in [-1, 1).
class Noise {
public:
    explicit Noise(uint32_t seed) : state_(seed ? seed : 0x9E3779B9u) {}
    float next();

private:
    uint32_t state_;
};

/// Attack / decay / sustain / release envelope; times in seconds. The gate is how long
/// the note is held; the release follows it.
struct Adsr {
    double attack = 0.005, decay = 0.1, sustain = 0.7, release = 0.1;
    double level(double t, double gate) const;
};

// Instruments: each returns the samples of one note, starting at its onset.

/// Sum of sine partials (harmonic number, relative amplitude) under an envelope.
struct Partial {
    double ratio, amp;
};
Mono tone(double hz, double gate, const Adsr& env, std::initializer_list<Partial> partials);

/// Two-operator FM bell: the modulation index and the loudness decay exponentially.
struct BellParams {
    double ratio = 3.5;     // modulator / carrier frequency
    double index = 2.0;     // modulation index at the onset
    double indexDecay = 0.35;  // s, time constant of the index
    double ampDecay = 0.6;     // s, time constant of the loudness
    double attack = 0.002;
};
Mono bell(double hz, double length, const BellParams& p);

/// Plucked string (Karplus-Strong) with a seeded excitation; brightness 0..1.
Mono pluck(double hz, double length, uint32_t seed, double brightness = 0.5);

/// Soft pad: detuned saw voices, low-passed, under an envelope.
Mono pad(double hz, double gate, const Adsr& env, double cutoffHz, double detuneCents = 7);

/// Sine partials whose pitch glides exponentially from hz0 to hz1 over glideTime.
Mono glide(double hz0, double hz1, double glideTime, double gate, const Adsr& env,
           std::initializer_list<Partial> partials);

/// Second-order filter (cookbook biquad).
class Biquad {
public:
    static Biquad lowpass(double hz, double q = 0.707) { return make(hz, q, Kind::Lowpass); }
    static Biquad highpass(double hz, double q = 0.707) { return make(hz, q, Kind::Highpass); }
    static Biquad bandpass(double hz, double q) { return make(hz, q, Kind::Bandpass); }
    float process(float x);
    void reset() { z1_ = z2_ = 0; }

private:
    enum class Kind { Lowpass, Highpass, Bandpass };
    static Biquad make(double hz, double q, Kind kind);
    double b0_ = 1, b1_ = 0, b2_ = 0, a1_ = 0, a2_ = 0;
    double z1_ = 0, z2_ = 0;
};

/// Filtered noise burst under an envelope.
Mono noise(double gate, const Adsr& env, Biquad filter, uint32_t seed);

/// Runs the filter over the buffer. With `circular` the buffer is treated as one period
/// of a loop: the filter first runs over it once to settle, so the end flows into the
/// start.
void applyFilter(Mono& buf, Biquad filter, bool circular = false);

/// Adds src into dst at startSec, times gain. Samples past dst's end lengthen it, or
/// with `wrap` (loops) continue at its start.
void mixAt(Mono& dst, const Mono& src, double startSec, double gain, bool wrap = false);
/// Adds a mono buffer into both channels with an equal-power pan (-1 left .. 1 right).
void mixAt(Stereo& dst, const Mono& src, double startSec, double gain, double pan, bool wrap = false);

/// Light room reverb (parallel damped combs into all-passes), stereo out, wet only.
struct ReverbParams {
    double roomSize = 0.75;  // comb feedback, 0..1
    double damping = 0.4;    // high-frequency loss in the combs, 0..1
    double spread = 23;      // extra delay in samples on the right channel
};
Stereo reverb(const Mono& in, const ReverbParams& p, bool circular = false);
Stereo reverb(const Stereo& in, const ReverbParams& p, bool circular = false);

/// Ping-pong echo, wet only.
Stereo pingPong(const Mono& in, double delaySec, double feedback, double damping, bool circular = false);

/// dst += src * gain, sample by sample (src no longer than dst).
void addInto(Mono& dst, const Mono& src, double gain);
void addInto(Stereo& dst, const Stereo& src, double gain);

float peak(const Mono& buf);
float peak(const Stereo& buf);
/// Scales so that the largest sample is at `dbfs` (e.g. -3).
void normalizePeak(Mono& buf, double dbfs);
void normalizePeak(Stereo& buf, double dbfs);
void removeDc(Mono& buf);
/// Raised-cosine fades at the head and the tail, ending on exact zeros.
void fadeEdges(Mono& buf, double inSec, double outSec);
void fadeEdges(Stereo& buf, double inSec, double outSec);
/// Drops the trailing samples below `floor` (linear), keeping `keepSec` of tail.
void trimTail(Mono& buf, float floor, double keepSec);

}  // namespace assetgen::synth
