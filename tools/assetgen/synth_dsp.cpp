/*
 * Synthesizes notes as float sample buffers, then mixes, filters and levels them, all at the fixed
 * rate kRate. The note generators share a pattern: durations in seconds become a buffer size
 * through toSamples, and each sample is shaped by Adsr::level or by a decay and closing fade of
 * the generator's own. The mixAt functions place such notes on a timeline, effects return wet
 * buffers for addInto to blend in, and the level tools work in place. Effects with memory can
 * treat a buffer as one loop period by running over it twice and keeping the second result.
 */
#include "tools/assetgen/synth_dsp.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace assetgen::synth {

namespace {

constexpr double kTwoPi = 6.283185307179586;

double dbToGain(double db) { return std::pow(10.0, db / 20.0); }

/// Band-limited saw step correction (polyBLEP), t = phase in [0, 1), dt = phase step.
double polyBlep(double t, double dt) {
    // Just after the wrap the correction climbs from -1 to 0. At t = 0 the plain saw is -1, so
    // subtracting -1 gives 0, the middle of the jump.
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1.0;
    }
    // Just before the wrap it climbs from 0 to 1, pulling the saw's +1 down to the same middle
    // value.
    if (t > 1.0 - dt) {
        t = (t - 1.0) / dt;
        return t * t + t + t + 1.0;
    }
    return 0.0;
}

/// Runs `pass` over the buffer once to settle (when circular), then for real.
template <class Pass>
void runPasses(bool circular, Pass&& pass) {
    // The settling pass writes nothing, so both passes read the same input and only the filter or
    // delay state carries over.
    if (circular) pass(false);
    pass(true);
}

}  // namespace

// Negative times become 0, which lets callers cast the result to size_t. Example: 0.5 s gives
// 22050.
int toSamples(double seconds) { return static_cast<int>(std::lround(std::max(0.0, seconds) * kRate)); }

double noteHz(double midi) { return 440.0 * std::pow(2.0, (midi - 69.0) / 12.0); }

// A zero state would stay zero forever, so the constructor replaces a zero seed.
float Noise::next() {
    // xorshift32: fast, fixed sequence per seed.
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return static_cast<float>(state_ / 4294967296.0 * 2.0 - 1.0);
}

// The release starts from the level reached at the gate, not from the sustain level, so a note let
// go during its attack does not jump. With attack 0.005, release 0.1 and gate 0.0025, atGate is
// 0.5, and halfway through the release the level is 0.25.
double Adsr::level(double t, double gate) const {
    auto held = [this](double u) {
        if (u < 0) return 0.0;
        // The strict comparisons skip a zero attack or decay, which also avoids dividing by it.
        if (u < attack) return u / attack;
        u -= attack;
        if (u < decay) return 1.0 - (1.0 - sustain) * (u / decay);
        return sustain;
    };
    if (t < gate) return held(t);
    double atGate = held(gate);
    double r = t - gate;
    if (release <= 0 || r >= release) return 0.0;
    // Cosine-shaped release: no corner at its end.
    return atGate * 0.5 * (1.0 + std::cos(M_PI * r / release));
}

Mono tone(double hz, double gate, const Adsr& env, std::initializer_list<Partial> partials) {
    Mono out(static_cast<size_t>(toSamples(gate + env.release)));
    for (size_t i = 0; i < out.size(); ++i) {
        double t = static_cast<double>(i) / kRate;
        double s = 0;
        for (const Partial& p : partials) {
            // Partials from 19845 Hz up are left out, because beyond half the sample rate they
            // would fold back as false pitches. For hz = 5000, ratio 4 (20000 Hz) is dropped.
            if (hz * p.ratio < kRate * 0.45) s += p.amp * std::sin(kTwoPi * hz * p.ratio * t);
        }
        out[i] = static_cast<float>(s * env.level(t, gate));
    }
    return out;
}

Mono bell(double hz, double length, const BellParams& p) {
    Mono out(static_cast<size_t>(toSamples(length)));
    // Short bells get a proportionally shorter fade: 0.1 s of length gives 0.02 s, 1 s gives 0.05
    // s.
    const double fade = std::min(0.05, length * 0.2);  // closes the tail on zero
    for (size_t i = 0; i < out.size(); ++i) {
        double t = static_cast<double>(i) / kRate;
        double index = p.index * std::exp(-t / p.indexDecay);
        double amp = std::exp(-t / p.ampDecay);
        if (t < p.attack) amp *= t / p.attack;
        double left = length - t;
        if (left < fade) amp *= 0.5 * (1.0 - std::cos(M_PI * left / fade));
        // The modulator shifts the carrier's phase. As index decays faster or slower than amp, the
        // overtones fade separately from the loudness.
        double mod = index * std::sin(kTwoPi * hz * p.ratio * t);
        out[i] = static_cast<float>(amp * std::sin(kTwoPi * hz * t + mod));
    }
    return out;
}

Mono pluck(double hz, double length, uint32_t seed, double brightness) {
    Mono out(static_cast<size_t>(toSamples(length)));
    // Loop delay = whole samples + the averaging half sample + a fractional all-pass.
    const double period = kRate / hz - 0.5;
    // Example: 441 Hz has a period of 100 samples, so period is 99.5, loopLen 99, frac 0.5 and c =
    // 1/3.
    int loopLen = static_cast<int>(std::floor(period));
    double frac = period - loopLen;
    // A frac near 0 would put c near 1, where the all-pass rings for long. Moving one sample over
    // turns 100.05 into 99 + 1.05, and c drops from about 0.905 to -0.024.
    if (frac < 0.1 && loopLen > 2) {  // keeps the all-pass coefficient well behaved
        --loopLen;
        frac += 1.0;
    }
    loopLen = std::max(2, loopLen);
    const double c = (1.0 - frac) / (1.0 + frac);

    std::vector<double> line(static_cast<size_t>(loopLen));
    Noise n(seed);
    double lp = 0;
    // One-pole smoothing of the noise: a higher brightness follows it more closely and keeps more
    // treble.
    const double excite = 0.15 + 0.8 * std::clamp(brightness, 0.0, 1.0);
    for (double& v : line) {
        lp += excite * (n.next() - lp);
        v = lp;
    }
    // The averaging in the loop does not weaken a constant offset, only loss does, so it is
    // removed before it can linger under the note.
    double mean = 0;
    for (double v : line) mean += v;
    mean /= static_cast<double>(line.size());
    for (double& v : line) v -= mean;

    // For brightness in 0..1 this is 0.996 to 0.999, below one, so the string dies away.
    const double loss = 0.996 + 0.003 * brightness;
    double prev = 0, apX = 0, apY = 0;
    size_t pos = 0;
    const double fade = std::min(0.05, length * 0.2);
    for (size_t i = 0; i < out.size(); ++i) {
        double y = line[pos];
        double avg = 0.5 * (y + prev) * loss;
        double ap = c * avg + apX - c * apY;
        apX = avg;
        apY = ap;
        prev = y;
        // The slot just read takes the filtered value, which comes round again after one loop
        // length.
        line[pos] = ap;
        pos = (pos + 1) % line.size();
        double t = static_cast<double>(i) / kRate;
        double left = length - t;
        double g = left < fade ? 0.5 * (1.0 - std::cos(M_PI * left / fade)) : 1.0;
        // Ramps the output alone over the first millisecond; the loop itself keeps its full
        // excitation.
        if (t < 0.001) g *= t / 0.001;
        out[i] = static_cast<float>(y * g);
    }
    return out;
}

Mono pad(double hz, double gate, const Adsr& env, double cutoffHz, double detuneCents) {
    Mono out(static_cast<size_t>(toSamples(gate + env.release)));
    // At 440 Hz, 7 cents puts the outer voices near 438.2 and 441.8 Hz, and their slow beating
    // gives the pad its movement.
    const std::array<double, 3> detune = {-detuneCents, 0.0, detuneCents};
    // Fixed, unequal phases keep the saws from jumping together at the onset and make every render
    // identical.
    const std::array<double, 3> startPhase = {0.0, 0.37, 0.71};
    std::array<double, 3> phase = startPhase;
    std::array<double, 3> step{};
    for (size_t v = 0; v < 3; ++v) step[v] = hz * std::pow(2.0, detune[v] / 1200.0) / kRate;
    // Two filters in series double the slope; each needs its own state.
    Biquad f1 = Biquad::lowpass(cutoffHz), f2 = Biquad::lowpass(cutoffHz);
    for (size_t i = 0; i < out.size(); ++i) {
        double s = 0;
        for (size_t v = 0; v < 3; ++v) {
            s += (2.0 * phase[v] - 1.0) - polyBlep(phase[v], step[v]);
            phase[v] += step[v];
            // One subtraction is enough as long as the step stays below 1, that is, the voice is
            // below kRate.
            if (phase[v] >= 1.0) phase[v] -= 1.0;
        }
        double t = static_cast<double>(i) / kRate;
        float filtered = f2.process(f1.process(static_cast<float>(s / 3.0)));
        out[i] = static_cast<float>(filtered * env.level(t, gate));
    }
    return out;
}

Mono glide(double hz0, double hz1, double glideTime, double gate, const Adsr& env,
           std::initializer_list<Partial> partials) {
    Mono out(static_cast<size_t>(toSamples(gate + env.release)));
    // Phase is accumulated per partial because multiplying a changing frequency by t would bend
    // the pitch wrongly.
    std::vector<double> phase(partials.size(), 0.0);
    const double ratio = hz1 / hz0;
    for (size_t i = 0; i < out.size(); ++i) {
        double t = static_cast<double>(i) / kRate;
        // Equal times cover equal intervals: 220 to 880 Hz passes 440 halfway. Afterwards hz1
        // holds, and a glideTime of 0 starts there. Both frequencies must be positive.
        double hz = hz0 * std::pow(ratio, std::min(1.0, glideTime > 0 ? t / glideTime : 1.0));
        double s = 0;
        size_t k = 0;
        for (const Partial& p : partials) {
            if (hz * p.ratio < kRate * 0.45) s += p.amp * std::sin(phase[k]);
            // Advances even while the partial is muted, so it re-enters at the right phase.
            phase[k] += kTwoPi * hz * p.ratio / kRate;
            ++k;
        }
        out[i] = static_cast<float>(s * env.level(t, gate));
    }
    return out;
}

// Dividing by a0 here spares process() the division. q must not be zero, and hz belongs between 0
// and 22050.
Biquad Biquad::make(double hz, double q, Kind kind) {
    const double w = kTwoPi * hz / kRate, cw = std::cos(w), alpha = std::sin(w) / (2 * q), a0 = 1 + alpha;
    Biquad f;
    switch (kind) {
        case Kind::Lowpass:
            f.b0_ = f.b2_ = (1 - cw) / 2 / a0;
            f.b1_ = (1 - cw) / a0;
            break;
        case Kind::Highpass:
            f.b0_ = f.b2_ = (1 + cw) / 2 / a0;
            f.b1_ = -(1 + cw) / a0;
            break;
        case Kind::Bandpass:
            f.b0_ = alpha / a0;
            f.b1_ = 0;
            f.b2_ = -alpha / a0;
            break;
    }
    f.a1_ = -2 * cw / a0;
    f.a2_ = (1 - alpha) / a0;
    return f;
}

// The result depends on z1_ and z2_ from earlier calls, so samples must arrive in order and
// unrelated signals need a fresh or reset filter.
float Biquad::process(float x) {
    // Transposed direct form II.
    double y = b0_ * x + z1_;
    z1_ = b1_ * x - a1_ * y + z2_;
    z2_ = b2_ * x - a2_ * y;
    return static_cast<float>(y);
}

Mono noise(double gate, const Adsr& env, Biquad filter, uint32_t seed) {
    Mono out(static_cast<size_t>(toSamples(gate + env.release)));
    Noise n(seed);
    for (size_t i = 0; i < out.size(); ++i) {
        double t = static_cast<double>(i) / kRate;
        // The envelope comes after the filter so that it also shapes the filter's ringing.
        out[i] = static_cast<float>(filter.process(n.next()) * env.level(t, gate));
    }
    return out;
}

// The filter is a copy, so the caller's state is untouched, while the lambda's reference carries
// the copy's state from one pass to the next.
void applyFilter(Mono& buf, Biquad filter, bool circular) {
    runPasses(circular, [&](bool write) {
        for (float& s : buf) {
            float y = filter.process(s);
            if (write) s = y;
        }
    });
}

void mixAt(Mono& dst, const Mono& src, double startSec, double gain, bool wrap) {
    const long start = toSamples(startSec);
    if (!wrap && start + static_cast<long>(src.size()) > static_cast<long>(dst.size())) {
        dst.resize(static_cast<size_t>(start) + src.size(), 0.f);
    }
    const long n = static_cast<long>(dst.size());
    // An empty loop has no period, and the modulo below would divide by zero.
    if (n == 0) return;
    for (size_t i = 0; i < src.size(); ++i) {
        // With wrap, a source longer than dst goes round several times: n = 100, start = 90, i =
        // 15 lands on 5. Without it, the resize above keeps the index below n.
        long at = (start + static_cast<long>(i)) % n;
        dst[static_cast<size_t>(at)] += static_cast<float>(src[i] * gain);
    }
}

void mixAt(Stereo& dst, const Mono& src, double startSec, double gain, double pan, bool wrap) {
    // Pan -1..1 maps to 0..π/2. The √2 factor gives unit gain per channel at the centre and about
    // 1.41 on one side at the extremes.
    double angle = (std::clamp(pan, -1.0, 1.0) + 1.0) * M_PI / 4.0;
    mixAt(dst.l, src, startSec, gain * std::cos(angle) * M_SQRT2, wrap);
    mixAt(dst.r, src, startSec, gain * std::sin(angle) * M_SQRT2, wrap);
}

namespace {

/// Damped feedback comb of the reverb.
struct Comb {
    // Must be sized before process(), since its length is both the echo period and the modulus.
    std::vector<float> line;
    size_t pos = 0;
    float store = 0;
    float process(float x, float feedback, float damp) {
        float out = line[pos];
        // One-pole low-pass inside the loop, so each repeat is duller than the last.
        store = out * (1 - damp) + store * damp;
        line[pos] = x + store * feedback;
        pos = (pos + 1) % line.size();
        return out;
    }
};

struct AllPass {
    std::vector<float> line;
    size_t pos = 0;
    float process(float x) {
        float b = line[pos];
        // Feeding half of the delayed value back turns every incoming echo into a denser series.
        line[pos] = x + b * 0.5f;
        pos = (pos + 1) % line.size();
        return b - x;
    }
};

Mono reverbChannel(const Mono& in, const ReverbParams& p, int extra, bool circular) {
    // Delay lengths tuned for 44.1 kHz; mutually prime-ish so the echoes do not stack.
    static constexpr std::array<int, 8> kCombs = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
    static constexpr std::array<int, 4> kAllPasses = {556, 441, 341, 225};
    std::array<Comb, 8> combs;
    std::array<AllPass, 4> passes;
    for (size_t i = 0; i < combs.size(); ++i) {
        // The offset makes the two channels' echoes differ, which widens the image. A negative one
        // must stay above -225, or the shortest all-pass has no line.
        const int length = kCombs[i] + extra;
        combs[i].line.assign(static_cast<size_t>(length), 0.f);
    }
    for (size_t i = 0; i < passes.size(); ++i) {
        const int length = kAllPasses[i] + extra;
        passes[i].line.assign(static_cast<size_t>(length), 0.f);
    }
    // Stays within 0.7 to 0.98, below one, so the tail decays; roomSize 0.75 gives 0.91.
    const float feedback = static_cast<float>(0.7 + 0.28 * std::clamp(p.roomSize, 0.0, 1.0));
    const float damp = static_cast<float>(std::clamp(p.damping, 0.0, 1.0) * 0.4);
    Mono out(in.size());
    runPasses(circular, [&](bool write) {
        for (size_t i = 0; i < in.size(); ++i) {
            // Scaled down because eight combs with strong feedback add up.
            float x = in[i] * 0.015f;
            float s = 0;
            for (Comb& c : combs) s += c.process(x, feedback, damp);
            for (AllPass& a : passes) s = a.process(s);
            if (write) out[i] = s;
        }
    });
    return out;
}

}  // namespace

Stereo reverb(const Mono& in, const ReverbParams& p, bool circular) {
    int spread = static_cast<int>(std::lround(p.spread));
    return {reverbChannel(in, p, 0, circular), reverbChannel(in, p, spread, circular)};
}

// Each side feeds its own channel, with no crossfeed.
Stereo reverb(const Stereo& in, const ReverbParams& p, bool circular) {
    int spread = static_cast<int>(std::lround(p.spread));
    return {reverbChannel(in.l, p, 0, circular), reverbChannel(in.r, p, spread, circular)};
}

Stereo pingPong(const Mono& in, double delaySec, double feedback, double damping, bool circular) {
    // At least one sample, so the lines are never empty.
    const size_t d = static_cast<size_t>(std::max(1, toSamples(delaySec)));
    std::vector<float> lineL(d, 0.f), lineR(d, 0.f);
    Stereo out{Mono(in.size()), Mono(in.size())};
    const float fb = static_cast<float>(std::clamp(feedback, 0.0, 0.95));
    const float damp = static_cast<float>(std::clamp(damping, 0.0, 0.99));
    float lpL = 0, lpR = 0;
    size_t pos = 0;
    runPasses(circular, [&](bool write) {
        for (size_t i = 0; i < in.size(); ++i) {
            float eL = lineL[pos], eR = lineR[pos];
            lpL = eL * (1 - damp) + lpL * damp;
            lpR = eR * (1 - damp) + lpR * damp;
            // The left line takes the dry input and the right echo; the right line the
            // left echo: the repeats bounce from side to side.
            lineL[pos] = in[i] + lpR * fb;
            lineR[pos] = lpL * fb;
            pos = (pos + 1) % d;
            if (write) {
                out.l[i] = eL;
                out.r[i] = eR;
            }
        }
    });
    return out;
}

void addInto(Mono& dst, const Mono& src, double gain) {
    // Unlike mixAt, this never lengthens dst; a longer src is cut off.
    size_t n = std::min(dst.size(), src.size());
    for (size_t i = 0; i < n; ++i) dst[i] += static_cast<float>(src[i] * gain);
}

void addInto(Stereo& dst, const Stereo& src, double gain) {
    addInto(dst.l, src.l, gain);
    addInto(dst.r, src.r, gain);
}

float peak(const Mono& buf) {
    float p = 0;
    for (float s : buf) p = std::max(p, std::fabs(s));
    return p;
}

float peak(const Stereo& buf) { return std::max(peak(buf.l), peak(buf.r)); }

void normalizePeak(Mono& buf, double dbfs) {
    float p = peak(buf);
    // Silence has no peak to scale by and stays as it is.
    if (p <= 0) return;
    float g = static_cast<float>(dbToGain(dbfs) / p);
    for (float& s : buf) s *= g;
}

void normalizePeak(Stereo& buf, double dbfs) {
    float p = peak(buf);
    if (p <= 0) return;
    // One gain from the louder channel serves both, which preserves the stereo balance.
    float g = static_cast<float>(dbToGain(dbfs) / p);
    for (float& s : buf.l) s *= g;
    for (float& s : buf.r) s *= g;
}

// Shifts every sample, so run it before fadeEdges, whose zero end points it would move.
void removeDc(Mono& buf) {
    if (buf.empty()) return;
    double mean = 0;
    for (float s : buf) mean += s;
    mean /= static_cast<double>(buf.size());
    for (float& s : buf) s = static_cast<float>(s - mean);
}

void fadeEdges(Mono& buf, double inSec, double outSec) {
    const size_t n = buf.size();
    // Fades are capped at the buffer length and may overlap, in which case their gains multiply. A
    // zero length skips its loop and thus the division.
    const size_t fi = std::min(n, static_cast<size_t>(toSamples(inSec)));
    const size_t fo = std::min(n, static_cast<size_t>(toSamples(outSec)));
    for (size_t i = 0; i < fi; ++i) buf[i] *= static_cast<float>(0.5 * (1.0 - std::cos(M_PI * i / fi)));
    for (size_t i = 0; i < fo; ++i) {
        // i = 0 is the last sample, which lands on zero.
        buf[n - 1 - i] *= static_cast<float>(0.5 * (1.0 - std::cos(M_PI * i / fo)));
    }
}

void fadeEdges(Stereo& buf, double inSec, double outSec) {
    fadeEdges(buf.l, inSec, outSec);
    fadeEdges(buf.r, inSec, outSec);
}

void trimTail(Mono& buf, float floor, double keepSec) {
    size_t last = buf.size();
    while (last > 0 && std::fabs(buf[last - 1]) < floor) --last;
    // The min keeps a short tail from lengthening the buffer. With 1000 samples, last = 600 and
    // 100 kept, 700 remain; an entirely quiet buffer keeps just its first keepSec.
    buf.resize(std::min(buf.size(), last + static_cast<size_t>(toSamples(keepSec))));
}

}  // namespace assetgen::synth
