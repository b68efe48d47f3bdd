// The header-only length reader both audio backends use.
#include <gtest/gtest.h>

#include "engine/audio/sound_file.hpp"
#include "engine/audio_fixtures.hpp"

using namespace eng;
using namespace audio_fixtures;

// Each spec is turned into WAV bytes in memory and parsed, and the length must equal frames * 1000
// / rate. Fields a case leaves out take the WavSpec defaults; 800 frames lasting 100 ms means the
// default rate is 8000. When the data is cut short, the bytes present count rather than the size
// the header declares: 2000 of 8000 frames at 8000 Hz give 250 ms.
TEST(SoundFile, WavLengthFromItsChunks) {
    struct Case {
        const char* what;
        WavSpec form;
        int64_t frames;
        double ms;
    };
    const Case cases[] = {
        {"8-bit mono", {8000, 1, 8, 4000}, 4000, 500},
        {"16-bit stereo", {44100, 2, 16, 44100}, 44100, 1000},
        {"32-bit float", {.rate = 48000, .channels = 2, .bits = 32, .frames = 12000, .formatTag = 3},
         12000, 250},
        {"odd chunk before data", {.frames = 800, .oddChunkBeforeData = true}, 800, 100},
        {"data size left unset", {.frames = 1600, .sizeUnset = true}, 1600, 200},
        {"truncated data", {.channels = 2, .bits = 16, .frames = 8000, .framesPresent = 2000}, 2000,
         250},
        {"empty data", {.frames = 0}, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        auto info = parseSoundFile(wavBytes(c.form), "t.wav", error);
        // An assertion rather than an expectation, because the lines below dereference info.
        ASSERT_TRUE(info) << error;
        EXPECT_EQ(info->format, "wav");
        EXPECT_EQ(info->frames, c.frames);
        EXPECT_EQ(info->channels, c.form.channels);
        EXPECT_EQ(info->sampleRate, c.form.rate);
        EXPECT_NEAR(info->lengthMs, c.ms, 1e-9);
    }
}

// The length comes from counting samples: 1152 per MPEG-1 Layer III frame and 576 per MPEG-2 one.
// Encoder delay and padding are taken off the total, so 100 frames with 576 + 1000 leave 115200 -
// 1576 = 113624 samples. The result stops at zero: one frame of 1152 with a delay of 2000 is an
// empty sound, not a negative one and not an error.
TEST(SoundFile, Mp3LengthFromItsFrames) {
    struct Case {
        const char* what;
        Mp3Spec form;
        int64_t samples;
        int rate;
    };
    const Case cases[] = {
        {"MPEG-1 Layer III", {.frames = 100}, 100 * 1152, 44100},
        {"MPEG-2 Layer III", {.mpeg2 = true, .frames = 50}, 50 * 576, 22050},
        {"tags before and after", {.frames = 40, .id3v2 = true, .id3v1 = true}, 40 * 1152, 44100},
        {"junk between frames", {.frames = 30, .junk = true}, 30 * 1152, 44100},
        {"encoder delay and padding", {.frames = 100, .infoDelay = 576, .infoPadding = 1000},
         100 * 1152 - 1576, 44100},
        {"summary frame without delay", {.mpeg2 = true, .frames = 10, .infoDelay = 0}, 10 * 576,
         22050},
        {"delay longer than the audio", {.frames = 1, .infoDelay = 2000}, 0, 44100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        auto info = parseSoundFile(mp3Bytes(c.form), "t.mp3", error);
        ASSERT_TRUE(info) << error;
        EXPECT_EQ(info->format, "mp3");
        EXPECT_EQ(info->frames, c.samples);
        EXPECT_EQ(info->sampleRate, c.rate);
        // The 1000.0 makes the whole expression floating point; integer division would drop the
        // fraction of a millisecond.
        EXPECT_NEAR(info->lengthMs, c.samples * 1000.0 / c.rate, 1e-9);
    }
}

TEST(SoundFile, UnreadableFilesGiveAClearError) {
    TempDir dir;
    Bytes noData = wavBytes({});
    noData.resize(36);  // RIFF header and format chunk only
    Bytes zeroChannels = wavBytes({});
    // Byte 22 is the low byte of the channel count: 12 bytes of RIFF header, 8 of chunk header and
    // 2 of format tag come before it.
    zeroChannels[22] = 0;
    Bytes loneHeader = mpegFrame(false);
    loneHeader.resize(100);  // a frame sync not followed by its frame
    // The filler keeps the file from simply ending after the header. No 0x11 byte can start a
    // frame sync, which begins with 0xFF, so nothing confirms the first one.
    loneHeader.insert(loneHeader.end(), 400, 0x11);
    Bytes noFmt;
    putTag(noFmt, "RIFF");
    // 16 bytes follow this field: 4 for "WAVE", 8 for the data chunk's header and 4 for its
    // payload. The sizes agree, so the absent format chunk is all there is to complain about.
    put32(noFmt, 16);
    putTag(noFmt, "WAVE");
    putTag(noFmt, "data");
    put32(noFmt, 4);
    put32(noFmt, 0);

    struct Case {
        const char* what;
        std::string path;
        const char* message;
    };
    const std::string text = "this is not a sound file at all, just words";
    const Case cases[] = {
        {"missing", (dir.path / "absent.wav").string(), "no such file"},
        {"directory", dir.path.string(), "is a directory, not a regular file"},
        {"empty", dir.file("empty.wav", {}), "empty"},
        {"text", dir.file("text.mp3", Bytes(text.begin(), text.end())), "not a WAV or MP3"},
        {"no data chunk", dir.file("nodata.wav", noData), "no data chunk"},
        {"no format chunk", dir.file("nofmt.wav", noFmt), "no format chunk"},
        {"zero channels", dir.file("zero.wav", zeroChannels), "no channels"},
        {"unconfirmed frame sync", dir.file("lone.mp3", loneHeader), "no MPEG audio frame"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        EXPECT_FALSE(readSoundFileInfo(c.path, error));
        // The message has to give the reason and, checked next, the path, so that a log line is
        // enough to find the file.
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        EXPECT_NE(error.find(c.path), std::string::npos) << error;
    }
}

// Every prefix of a file, and a file with bytes overwritten, must give an answer without
// reading past the buffer (the sanitizer build catches that) and never a longer sound.
TEST(SoundFile, TruncatedAndDamagedFilesNeverReadOutOfBounds) {
    const Bytes files[] = {
        wavBytes({.frames = 300, .oddChunkBeforeData = true}),
        mp3Bytes({.frames = 3, .id3v2 = true, .id3v1 = true, .infoDelay = 100, .infoPadding = 50}),
    };
    for (const Bytes& full : files) {
        std::string error;
        // The length of the intact file is the ceiling for each of its prefixes.
        const double fullMs = parseSoundFile(full, "full", error)->lengthMs;
        // Runs from the empty buffer up to and including the whole file, so cuts inside tags,
        // headers and payload are all tried.
        for (size_t n = 0; n <= full.size(); ++n) {
            // A separate copy of n bytes, not a view into the full file: a read past n then leaves
            // the buffer instead of landing on valid bytes.
            const Bytes prefix(full.begin(), full.begin() + long(n));
            auto info = parseSoundFile(prefix, "prefix", error);
            if (info) {
                EXPECT_LE(info->lengthMs, fullMs + 1e-9) << n;
            }
        }
        // A fixed start value gives the same damage on every run, so a failure can be repeated.
        uint32_t seed = 12345;
        for (int round = 0; round < 500; ++round) {
            Bytes damaged = full;
            for (int k = 0; k < 8; ++k) {
                seed = seed * 1664525u + 1013904223u;
                // Position and value come from the upper bits, since the low bits of such a
                // generator repeat quickly. Positions may coincide, so a round changes at most 8
                // bytes.
                damaged[(seed >> 8) % damaged.size()] = uint8_t(seed >> 24);
            }
            // The result is dropped: overwritten header fields can change the rate or the sizes,
            // so no particular length can be expected. The call only has to return.
            parseSoundFile(damaged, "damaged", error);
        }
    }
}
