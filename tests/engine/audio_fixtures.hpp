// Tiny sound files written by the audio tests: PCM WAVs of a chosen length, and MP3s made of
// silent MPEG frames (a header and zero side information), with optional tags.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace audio_fixtures {

using Bytes = std::vector<uint8_t>;

inline void put32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}
inline void put16(Bytes& b, uint16_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
inline void putTag(Bytes& b, const char* tag) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(tag[i]));
}

struct WavSpec {
    int rate = 8000;
    int channels = 1;
    int bits = 8;
    int frames = 800;  // 100 ms at 8000 Hz
    uint16_t formatTag = 1;
    bool oddChunkBeforeData = false;  // a 3-byte "LIST" chunk (padded to 4)
    bool sizeUnset = false;           // data size 0xFFFFFFFF, as streaming writers leave it
    int framesPresent = -1;           // fewer frames than declared: a truncated file
};

inline Bytes wavBytes(const WavSpec& s) {
    const uint32_t block = uint32_t(s.channels * s.bits / 8);
    const uint32_t declared = block * uint32_t(s.frames);
    const uint32_t present = s.framesPresent < 0 ? declared : block * uint32_t(s.framesPresent);
    Bytes b;
    putTag(b, "RIFF");
    put32(b, 0);  // patched below
    putTag(b, "WAVE");
    putTag(b, "fmt ");
    put32(b, 16);
    put16(b, s.formatTag);
    put16(b, uint16_t(s.channels));
    put32(b, uint32_t(s.rate));
    put32(b, uint32_t(s.rate) * block);
    put16(b, uint16_t(block));
    put16(b, uint16_t(s.bits));
    if (s.oddChunkBeforeData) {
        putTag(b, "LIST");
        put32(b, 3);
        b.insert(b.end(), {'a', 'b', 'c', 0});
    }
    putTag(b, "data");
    put32(b, s.sizeUnset ? 0xFFFFFFFFu : declared);
    b.insert(b.end(), present, uint8_t(s.bits == 8 ? 0x80 : 0));
    const uint32_t riff = uint32_t(b.size() - 8);
    for (int i = 0; i < 4; ++i) b[4 + i] = uint8_t(riff >> (8 * i));
    return b;
}

struct Mp3Spec {
    bool mpeg2 = false;  // MPEG-2 Layer III at 22050 Hz, 64 kbit/s (else MPEG-1 at 44100, 128)
    int frames = 100;
    bool id3v2 = false;     // a leading tag whose body holds a false frame sync
    bool id3v1 = false;     // a trailing 128-byte tag
    bool junk = false;      // stray bytes between two frames
    int infoDelay = -1;     // >= 0: a leading "Info" frame with encoder delay and padding
    int infoPadding = 0;
};

inline Bytes mpegFrame(bool mpeg2) {
    // MPEG-1: 144 * 128000 / 44100 = 417 bytes; MPEG-2: 72 * 64000 / 22050 = 208 bytes.
    Bytes f(mpeg2 ? 208 : 417, 0);
    f[0] = 0xFF;
    f[1] = mpeg2 ? 0xF3 : 0xFB;
    f[2] = mpeg2 ? 0x80 : 0x90;
    f[3] = 0x40;  // joint stereo
    return f;
}

inline Bytes mp3Bytes(const Mp3Spec& s) {
    Bytes b;
    if (s.id3v2) {
        b.insert(b.end(), {'I', 'D', '3', 3, 0, 0, 0, 0, 0, 20});
        Bytes body(20, 0);
        body[4] = 0xFF;  // looks like a frame header, must be skipped with the tag
        body[5] = 0xFB;
        body[6] = 0x90;
        b.insert(b.end(), body.begin(), body.end());
    }
    if (s.infoDelay >= 0) {
        Bytes f = mpegFrame(s.mpeg2);
        const size_t xing = 4 + (s.mpeg2 ? 17 : 32);
        std::copy_n("Info", 4, f.begin() + long(xing));
        f[xing + 7] = 0x0F;  // frames, bytes, seek table, quality
        const size_t lame = xing + 8 + 4 + 4 + 100 + 4;
        std::copy_n("LAME3.100", 9, f.begin() + long(lame));
        f[lame + 21] = uint8_t(s.infoDelay >> 4);
        f[lame + 22] = uint8_t((s.infoDelay & 0x0F) << 4 | (s.infoPadding >> 8));
        f[lame + 23] = uint8_t(s.infoPadding);
        b.insert(b.end(), f.begin(), f.end());
    }
    for (int i = 0; i < s.frames; ++i) {
        if (s.junk && i == s.frames / 2) b.insert(b.end(), {1, 2, 3, 0xFF, 5});
        Bytes f = mpegFrame(s.mpeg2);
        b.insert(b.end(), f.begin(), f.end());
    }
    if (s.id3v1) {
        Bytes tag(128, 0);
        std::copy_n("TAG", 3, tag.begin());
        tag[3] = 0xFF;
        tag[4] = 0xFB;
        b.insert(b.end(), tag.begin(), tag.end());
    }
    return b;
}

inline void writeFile(const std::filesystem::path& p, const Bytes& b) {
    std::ofstream out(p, std::ios::binary);
    out.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

/// A fresh directory under the system's temp dir, removed with its contents.
struct TempDir {
    std::filesystem::path path;
    TempDir() {
        static int counter = 0;
        path = std::filesystem::temp_directory_path() /
               ("zen_audio_test_" + std::to_string(getpid()) + "_" + std::to_string(++counter));
        std::filesystem::create_directories(path);
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::string file(const std::string& name, const Bytes& b) const {
        writeFile(path / name, b);
        return (path / name).string();
    }
};

}  // namespace audio_fixtures
