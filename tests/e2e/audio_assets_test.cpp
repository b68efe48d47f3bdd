// The generated sound and music files: each is where the audio manager looks for it, in
// the format its name says, decodes, and keeps to the level and length limits; the
// count-down beeps land on the count-down pictures; the music loops without a step.
#include <SDL.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

const std::string kAssets = ZEN_TEST_ASSETS;
constexpr int kRate = 44100;

std::vector<uint8_t> readBytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
uint16_t le16(const std::vector<uint8_t>& b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }

/// Decoded sound, channels de-interleaved, samples in [-1, 1).
struct Pcm {
    std::vector<float> l, r;
    size_t frames() const { return l.size(); }
    double seconds() const { return double(frames()) / kRate; }
};

double dbfs(double v) { return 20 * std::log10(std::max(v, 1e-9)); }

double rms(const std::vector<float>& v, size_t from, size_t to) {
    double s = 0;
    for (size_t i = from; i < to; ++i) s += double(v[i]) * v[i];
    return to > from ? std::sqrt(s / double(to - from)) : 0;
}

double peakOf(const Pcm& p) {
    double m = 0;
    for (size_t i = 0; i < p.frames(); ++i) m = std::max({m, double(std::fabs(p.l[i])), double(std::fabs(p.r[i]))});
    return m;
}

/// Strength of one frequency in a window (Goertzel), as an amplitude.
double toneLevel(const std::vector<float>& v, size_t from, size_t len, double hz) {
    const double w = 2 * M_PI * hz / kRate, c = 2 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (size_t i = from; i < from + len && i < v.size(); ++i) {
        double s0 = v[i] + c * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return std::sqrt(s1 * s1 + s2 * s2 - c * s1 * s2) * 2 / double(len);
}

class AudioAssets : public ::testing::Test {
protected:
    // Decoding goes through the same library the game plays with, on the silent driver.
    static void SetUpTestSuite() {
        SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
        ready_ = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0 && Mix_OpenAudio(kRate, AUDIO_S16SYS, 2, 1024) == 0;
        if (!ready_) error_ = SDL_GetError();
        int freq = 0, channels = 0;
        Uint16 format = 0;
        if (ready_ && (!Mix_QuerySpec(&freq, &format, &channels) || freq != kRate || format != AUDIO_S16SYS ||
                       channels != 2)) {
            ready_ = false;
            error_ = "the mixer opened with another output format";
        }
    }
    static void TearDownTestSuite() {
        if (ready_) Mix_CloseAudio();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        SDL_ResetHint(SDL_HINT_AUDIODRIVER);
    }
    void SetUp() override { ASSERT_TRUE(ready_) << "audio decoding unavailable: " << error_; }

    static Pcm decode(const std::string& path) {
        Pcm p;
        Mix_Chunk* c = Mix_LoadWAV(path.c_str());
        EXPECT_NE(c, nullptr) << path << ": " << Mix_GetError();
        if (!c) return p;
        const auto* s = reinterpret_cast<const int16_t*>(c->abuf);
        const size_t n = c->alen / 4;
        p.l.resize(n);
        p.r.resize(n);
        for (size_t i = 0; i < n; ++i) {
            p.l[i] = s[2 * i] / 32768.f;
            p.r[i] = s[2 * i + 1] / 32768.f;
        }
        Mix_FreeChunk(c);
        return p;
    }

    static inline bool ready_ = false;
    static inline std::string error_;
};

struct SoundCase {
    const char* file;
    double minSec, maxSec;
};

// Every file of the sound catalogue, by the name the audio manager loads.
const SoundCase kSounds[] = {
    {"sound/button_touch.wav", 0.03, 0.2}, {"sound/choose.wav", 0.1, 1.0},
    {"sound/complete.mp3", 1.0, 3.0},      {"sound/fallen02.wav", 0.03, 0.25},
    {"sound/final.wav", 1.5, 4.0},         {"sound/kill.wav", 0.1, 0.6},
    {"sound/multiplierFound.wav", 0.5, 2.0}, {"sound/over.wav", 1.5, 4.5},
    {"sound/readygo.mp3", 0.6, 2.0},       {"music/background.mp3", 30.0, 90.0},
};

bool endsWith(const std::string& s, const char* tail) {
    std::string t = tail;
    return s.size() >= t.size() && s.compare(s.size() - t.size(), t.size(), t) == 0;
}

}  // namespace

TEST_F(AudioAssets, FilesHaveTheFormatTheirNameSays) {
    for (const SoundCase& c : kSounds) {
        SCOPED_TRACE(c.file);
        const std::vector<uint8_t> b = readBytes(kAssets + "/" + c.file);
        ASSERT_GE(b.size(), 64u) << "missing or truncated";
        if (endsWith(c.file, ".wav")) {
            ASSERT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
            EXPECT_EQ(le32(b, 4), b.size() - 8);
            ASSERT_EQ(std::string(b.begin() + 8, b.begin() + 16), "WAVEfmt ");
            EXPECT_EQ(le16(b, 20), 1) << "PCM";
            const uint16_t channels = le16(b, 22);
            EXPECT_TRUE(channels == 1 || channels == 2);
            EXPECT_EQ(le32(b, 24), uint32_t(kRate));
            EXPECT_EQ(le16(b, 34), 16) << "bits per sample";
            EXPECT_EQ(le16(b, 32), channels * 2) << "block align";
            ASSERT_EQ(std::string(b.begin() + 36, b.begin() + 40), "data");
            EXPECT_EQ(le32(b, 40), b.size() - 44);
            EXPECT_EQ(le32(b, 40) % (channels * 2u), 0u);
        } else {
            // No leading tag: the first bytes are an MPEG-1 Layer III frame at 44.1 kHz
            // whose body is the info frame that carries the encoder delay and padding.
            ASSERT_EQ(b[0], 0xFF);
            ASSERT_EQ(b[1] & 0xFE, 0xFA) << "MPEG-1 Layer III sync";
            EXPECT_EQ((b[2] >> 2) & 3, 0) << "44.1 kHz";
            const std::string head(b.begin(), b.begin() + 64);
            EXPECT_TRUE(head.find("Info") != std::string::npos || head.find("Xing") != std::string::npos);
        }
    }
}

TEST_F(AudioAssets, SoundsDecodeWithinLengthAndLevelLimits) {
    for (const SoundCase& c : kSounds) {
        SCOPED_TRACE(c.file);
        const Pcm p = decode(kAssets + "/" + c.file);
        ASSERT_GT(p.frames(), 0u);
        EXPECT_GE(p.seconds(), c.minSec);
        EXPECT_LE(p.seconds(), c.maxSec);
        // Gentle peaks, never at full scale, and a level neither faint nor loud.
        const double peak = peakOf(p);
        EXPECT_LE(dbfs(peak), -1.0);
        EXPECT_GE(dbfs(peak), -12.0);
        const double level = dbfs(rms(p.l, 0, p.frames()));
        EXPECT_GE(level, -30.0);
        EXPECT_LE(level, -12.0);
        double mean = 0;
        for (float s : p.l) mean += s;
        EXPECT_LT(std::fabs(mean / double(p.frames())), 1e-3) << "DC offset";
        // Starts and stops on silence: no click at either end.
        EXPECT_LT(std::fabs(p.l.front()), 0.01f);
        EXPECT_LT(std::fabs(p.l.back()), 0.01f);
    }
}

TEST_F(AudioAssets, CountDownBeepsLandOnTheCountDownPictures) {
    // The game starts the sound as "1" shows and shows "go" 500 ms later: three even
    // beeps from 0 to a third of a second, and a higher tone at half a second.
    const Pcm p = decode(kAssets + "/sound/readygo.mp3");
    ASSERT_GT(p.seconds(), 0.8);
    const size_t win = kRate / 100;  // 10 ms
    std::vector<double> env;
    for (size_t at = 0; at + win <= p.frames(); at += win) env.push_back(rms(p.l, at, at + win));
    std::vector<double> onsets;
    for (size_t i = 0; i < env.size(); ++i) {
        double before = i ? env[i - 1] : 0;
        double t = double(i * win) / kRate;
        bool rising = dbfs(env[i]) > -35 && env[i] > 2.5 * before;
        if (rising && (onsets.empty() || t - onsets.back() > 0.05)) onsets.push_back(t);
    }
    const double expected[] = {0.0, 1.0 / 6, 1.0 / 3, 0.5};
    ASSERT_EQ(onsets.size(), std::size(expected)) << ::testing::PrintToString(onsets);
    for (size_t i = 0; i < onsets.size(); ++i) EXPECT_NEAR(onsets[i], expected[i], 0.02) << "onset " << i;
    // The beeps are A5, the last tone the D6 above.
    const size_t look = kRate / 20;
    const size_t beep = size_t(0.01 * kRate), go = size_t(0.51 * kRate);
    EXPECT_GT(toneLevel(p.l, beep, look, 880.0), 4 * toneLevel(p.l, beep, look, 1174.66));
    EXPECT_GT(toneLevel(p.l, go, look, 1174.66), 4 * toneLevel(p.l, go, look, 880.0));
}

TEST_F(AudioAssets, MusicLoopsWithoutAStep) {
    const Pcm p = decode(kAssets + "/music/background.mp3");
    ASSERT_GT(p.seconds(), 30.0);
    // The decoder honours the info frame: the loop is a whole number of bars at 80
    // beats a minute (3 s), not lengthened by the encoder's priming and padding.
    EXPECT_EQ(p.frames() % size_t(3 * kRate), 0u) << p.frames();
    const size_t edge = kRate / 500;  // 2 ms
    for (const std::vector<float>* ch : {&p.l, &p.r}) {
        const std::vector<float>& v = *ch;
        // Across the seam the wave goes on as smoothly as anywhere inside the piece.
        double steepest = 0;
        for (size_t i = 1; i < v.size(); ++i) steepest = std::max(steepest, double(std::fabs(v[i] - v[i - 1])));
        const double seam = std::fabs(v.front() - v.back());
        EXPECT_LT(seam, 0.01);
        EXPECT_LT(seam, 0.1 * steepest);
        // Both edges sit near silence, so a player that keeps the priming silence meets
        // no step either.
        EXPECT_LT(dbfs(rms(v, 0, edge)), -40.0);
        EXPECT_LT(dbfs(rms(v, v.size() - edge, v.size())), -40.0);
    }
    // Stereo: the two channels differ (panning, the room).
    double diff = 0;
    for (size_t i = 0; i < p.frames(); ++i) diff = std::max(diff, double(std::fabs(p.l[i] - p.r[i])));
    EXPECT_GT(diff, 0.01);
}
