/*
 * Works out how long a WAV or MP3 file plays, along with its sample rate and channel count, by
 * reading headers and without decoding audio. readSoundFileInfo loads the whole file into memory
 * and passes the bytes to parseSoundFile, which picks the parser from the leading tags and tries
 * MP3 for whatever is not RIFF/WAVE. The WAV path walks chunks and derives frames from sizes; the
 * MP3 path finds a confirmed first frame, then adds up the samples of the frames after it.
 * Failures return nullopt with a message in `error` that begins with the given name.
 */
#include "engine/audio/sound_file.hpp"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/core/file_read.hpp"

namespace eng {
namespace {

using Bytes = std::vector<uint8_t>;

// Built byte by byte, so neither alignment nor the host's byte order matters: 44 AC 00 00 gives
// 44100. The caller must have checked that four bytes are there.
uint32_t le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t be32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}
// False when the tag would run past the end, so callers may probe an offset without checking the
// size first.
bool tagAt(const Bytes& b, size_t pos, const char* tag) {
    const size_t n = std::strlen(tag);
    return pos + n <= b.size() && std::memcmp(b.data() + pos, tag, n) == 0;
}

// ---- WAV -------------------------------------------------------------------------------

std::optional<SoundFileInfo> parseWav(const Bytes& b, const std::string& name, std::string& error) {
    bool haveFmt = false, haveData = false, haveFact = false;
    uint16_t formatTag = 0, channels = 0, blockAlign = 0;
    uint32_t sampleRate = 0, byteRate = 0, factFrames = 0;
    uint64_t dataSize = 0;

    // Chunks begin after the 12 bytes of "RIFF", size and "WAVE". The size in that header is not
    // consulted.
    size_t pos = 12;
    while (pos + 8 <= b.size()) {
        const uint8_t* id = b.data() + pos;
        const uint64_t size = le32(id + 4);
        const size_t body = pos + 8;
        // Cannot wrap below zero: the loop condition guarantees that the 8-byte chunk header fits.
        const uint64_t avail = b.size() - body;
        if (std::memcmp(id, "fmt ", 4) == 0) {
            if (size < 16 || avail < 16) {
                error = name + ": WAV format chunk is too short";
                return std::nullopt;
            }
            formatTag = le16(b.data() + body);
            channels = le16(b.data() + body + 2);
            sampleRate = le32(b.data() + body + 4);
            byteRate = le32(b.data() + body + 8);
            blockAlign = le16(b.data() + body + 12);
            haveFmt = true;
        } else if (std::memcmp(id, "fact", 4) == 0 && size >= 4 && avail >= 4) {
            factFrames = le32(b.data() + body);
            haveFact = true;
        } else if (std::memcmp(id, "data", 4) == 0) {
            // Writers that stream leave the size unset (0 or 0xFFFFFFFF); a truncated file
            // holds less than it says. Either way only the bytes present can play.
            dataSize = (size == 0 || size > avail) ? avail : size;
            haveData = true;
            // With the format known the walk can end; when the data comes first, it goes on to
            // look for the format chunk.
            if (haveFmt) break;
        }
        // A chunk reaching past the end of the file leaves no room for another header.
        if (size > avail) break;
        // Chunks are padded to an even length: one of 5 bytes takes 6, though its size field still
        // says 5.
        pos = body + size + (size & 1);
    }

    if (!haveFmt) {
        error = name + ": WAV file has no format chunk";
        return std::nullopt;
    }
    if (!haveData) {
        error = name + ": WAV file has no data chunk";
        return std::nullopt;
    }
    // Sample rate and block size are divisors below, so zero must be refused here.
    if (channels == 0 || sampleRate == 0 || blockAlign == 0) {
        error = name + ": WAV format chunk names no channels, rate or block size";
        return std::nullopt;
    }

    SoundFileInfo info;
    info.format = "wav";
    info.sampleRate = static_cast<int>(sampleRate);
    info.channels = channels;
    // PCM, IEEE float, A-law, mu-law and the extensible wrapper store whole frames of
    // blockAlign bytes; compressed formats say their frame count in "fact".
    const bool framed = formatTag == 1 || formatTag == 3 || formatTag == 6 || formatTag == 7 ||
                        formatTag == 0xFFFE;
    if (framed) {
        // 176400 data bytes in 4-byte blocks are 44100 frames, which is 1000 ms at 44100 Hz. The
        // division drops an incomplete last block.
        info.frames = static_cast<int64_t>(dataSize / blockAlign);
    } else if (haveFact) {
        info.frames = factFrames;
    } else if (byteRate > 0) {
        // An estimate from the average byte rate. Multiplying first, in 64 bits, keeps the
        // fraction of a second that dividing first would lose.
        info.frames = static_cast<int64_t>(dataSize * sampleRate / byteRate);
    } else {
        error = name + ": compressed WAV file without a frame count or byte rate";
        return std::nullopt;
    }
    info.lengthMs = static_cast<double>(info.frames) * 1000.0 / sampleRate;
    return info;
}

// ---- MP3 -------------------------------------------------------------------------------

struct MpegHeader {
    int version = 0;  // 1 = MPEG-1, 2 = MPEG-2, 3 = MPEG-2.5
    int layer = 0;    // 1, 2 or 3
    bool crc = false;
    bool mono = false;
    int sampleRate = 0;
    int samples = 0;      // samples per channel in this frame
    size_t length = 0;    // bytes, header included
    uint32_t signature = 0;  // the bits every frame of one stream shares
};

// Decodes the four bytes at `pos` if they could be a frame header. Chance data can pass too, so
// callers also check the neighbouring frame or the signature. An accepted header has a length of
// at least 24 bytes, so a walk that steps by it always advances.
std::optional<MpegHeader> mpegHeaderAt(const Bytes& b, size_t pos) {
    if (pos + 4 > b.size()) return std::nullopt;
    const uint32_t h = be32(b.data() + pos);
    if ((h & 0xFFE00000u) != 0xFFE00000u) return std::nullopt;
    const int versionBits = (h >> 19) & 3;
    const int layerBits = (h >> 17) & 3;
    const int bitrateIndex = (h >> 12) & 15;
    const int rateIndex = (h >> 10) & 3;
    // Reserved values, and free-format streams (bitrate 0), whose frame size the header
    // cannot tell.
    if (versionBits == 1 || layerBits == 0 || bitrateIndex == 0 || bitrateIndex == 15 ||
        rateIndex == 3)
        return std::nullopt;

    // In kbit/s, indexed by MPEG-1 or later, layer, and bitrate index. Column 0 is only a
    // placeholder, and there is no column 15, because both indexes were refused above.
    static const int kBitrates[2][3][15] = {
        {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
         {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
         {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},
        {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}}};
    static const int kRates[3][3] = {{44100, 48000, 32000}, {22050, 24000, 16000},
                                     {11025, 12000, 8000}};

    MpegHeader m;
    m.version = versionBits == 3 ? 1 : versionBits == 2 ? 2 : 3;
    // The layer bits count downwards: 3 is Layer I, 1 is Layer III.
    m.layer = 4 - layerBits;
    // The bit is inverted: clear means that a 16-bit CRC follows the header.
    m.crc = ((h >> 16) & 1) == 0;
    m.mono = ((h >> 6) & 3) == 3;
    m.sampleRate = kRates[m.version - 1][rateIndex];
    const int bitrate = kBitrates[m.version == 1 ? 0 : 1][m.layer - 1][bitrateIndex] * 1000;
    const int padding = (h >> 9) & 1;
    if (m.layer == 1) {
        m.samples = 384;
        const int bytes = (12 * bitrate / m.sampleRate + padding) * 4;  // at most 448 kbit/s: no overflow
        m.length = static_cast<size_t>(bytes);
    } else if (m.layer == 2 || m.version == 1) {
        m.samples = 1152;
        // 128 kbit/s at 44100 Hz gives 417 bytes, or 418 with padding.
        const int bytes = 144 * bitrate / m.sampleRate + padding;
        m.length = static_cast<size_t>(bytes);
    } else {
        m.samples = 576;
        const int bytes = 72 * bitrate / m.sampleRate + padding;
        m.length = static_cast<size_t>(bytes);
    }
    // Bitrate, padding, CRC and channel mode are left out, since they may differ between frames of
    // one stream.
    m.signature = h & 0xFFFE0C00u;  // sync, version, layer, sample rate
    return m;
}

// A frame counts as the stream's start only when the next header follows it (or the file
// ends there), which rules out stray sync bits in tags or junk.
bool confirmedFrameAt(const Bytes& b, size_t pos, const MpegHeader& m) {
    const size_t next = pos + m.length;
    // A frame ending exactly at the end of the file is accepted; one cut short is not.
    if (next >= b.size()) return next == b.size();
    auto n = mpegHeaderAt(b, next);
    return n && n->signature == m.signature;
}

// The encoder's summary frame ("Xing"/"Info", or "VBRI") holds no audio. When it carries
// a LAME-style extension, that gives the samples the encoder added at the start and end.
struct SummaryFrame {
    bool present = false;
    int64_t delay = 0, padding = 0;
};

SummaryFrame summaryFrameAt(const Bytes& b, size_t pos, const MpegHeader& m) {
    SummaryFrame s;
    const size_t sideInfo = m.version == 1 ? (m.mono ? 17 : 32) : (m.mono ? 9 : 17);
    // The tag sits behind the header, the optional CRC and the side information: 36 bytes into an
    // MPEG-1 stereo frame without CRC.
    const size_t xing = pos + 4 + (m.crc ? 2 : 0) + sideInfo;
    if (tagAt(b, xing, "Xing") || tagAt(b, xing, "Info")) {
        s.present = true;
        if (xing + 8 > b.size()) return s;
        const uint32_t flags = be32(b.data() + xing + 4);
        size_t ext = xing + 8;
        if (flags & 1) ext += 4;    // frame count
        if (flags & 2) ext += 4;    // byte count
        if (flags & 4) ext += 100;  // seek table
        if (flags & 8) ext += 4;    // quality
        // The extension must fit in both the frame and the file; 24 covers the three bytes read at
        // offset 21. Otherwise nothing is trimmed.
        if (ext + 24 <= pos + m.length && ext + 24 <= b.size()) {
            const uint8_t* d = b.data() + ext + 21;
            // Two 12-bit numbers share three bytes: 24 04 8C gives a delay of 0x240 = 576 and a
            // padding of 0x48C = 1164.
            s.delay = (d[0] << 4) | (d[1] >> 4);
            s.padding = ((d[1] & 0x0F) << 8) | d[2];
        }
    } else if (tagAt(b, pos + 4 + 32, "VBRI")) {
        s.present = true;
    }
    return s;
}

std::optional<SoundFileInfo> parseMp3(const Bytes& b, const std::string& name, std::string& error) {
    size_t pos = 0;
    if (tagAt(b, 0, "ID3") && b.size() >= 10) {
        // ID3v2: a 28-bit size in four 7-bit bytes, then an optional 10-byte footer.
        const size_t size = size_t(b[6] & 0x7F) << 21 | size_t(b[7] & 0x7F) << 14 |
                            size_t(b[8] & 0x7F) << 7 | size_t(b[9] & 0x7F);
        // Size bytes 00 00 02 01 mean 2 * 128 + 1 = 257, so the search starts at 267 without a
        // footer. Skipping the tag keeps its contents, such as pictures, from being searched for
        // frames.
        pos = 10 + size + ((b[5] & 0x10) ? 10 : 0);
    }

    std::optional<MpegHeader> first;
    for (; pos + 4 <= b.size(); ++pos) {
        first = mpegHeaderAt(b, pos);
        if (first && confirmedFrameAt(b, pos, *first)) break;
        // Clears an unconfirmed candidate, so that `first` is set after the loop only if a frame
        // was confirmed.
        first.reset();
    }
    if (!first) {
        error = name + ": not a WAV or MP3 file (no MPEG audio frame found)";
        return std::nullopt;
    }

    const SummaryFrame summary = summaryFrameAt(b, pos, *first);
    if (summary.present) pos += first->length;

    int64_t samples = 0;
    while (pos + 4 <= b.size()) {
        auto m = mpegHeaderAt(b, pos);
        // A last frame cut off by the end of the file is not counted.
        if (m && m->signature == first->signature && pos + m->length <= b.size()) {
            samples += m->samples;
            pos += m->length;
            continue;
        }
        if (tagAt(b, pos, "TAG") || tagAt(b, pos, "APETAGEX") || tagAt(b, pos, "LYRICS")) break;
        ++pos;  // junk between frames: look for the next header
    }
    // 100 frames of 1152 samples less 576 and 1164 leave 113460. The floor at zero covers trims
    // larger than the stream.
    if (summary.present) samples = std::max<int64_t>(0, samples - summary.delay - summary.padding);

    SoundFileInfo info;
    info.format = "mp3";
    info.sampleRate = first->sampleRate;
    info.channels = first->mono ? 1 : 2;
    info.frames = samples;
    info.lengthMs = static_cast<double>(samples) * 1000.0 / first->sampleRate;
    return info;
}

}  // namespace

std::optional<SoundFileInfo> parseSoundFile(const Bytes& bytes, const std::string& name,
                                            std::string& error) {
    if (bytes.empty()) {
        error = name + ": file is empty";
        return std::nullopt;
    }
    // Matching the tag at offset 8 also proves the 12 bytes that parseWav skips.
    if (tagAt(bytes, 0, "RIFF") && tagAt(bytes, 8, "WAVE")) return parseWav(bytes, name, error);
    return parseMp3(bytes, name, error);
}

std::optional<SoundFileInfo> readSoundFileInfo(const std::string& path, std::string& error) {
    if (std::string problem = regularFileProblem(path, kMaxSoundFileBytes); !problem.empty()) {
        error = path + ": " + problem;
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = path + ": cannot open file";
        return std::nullopt;
    }
    // One read of the whole file: byte-by-byte stream iteration made start-up slow.
    std::error_code sizeError;
    const auto size = std::filesystem::file_size(path, sizeError);
    // On an error file_size returns a huge value, which must not become the buffer's size.
    Bytes bytes(sizeError ? 0 : static_cast<size_t>(size));
    if (!bytes.empty()) in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // The count catches a short read. An empty file passes with 0 equal to 0 and is reported by
    // parseSoundFile.
    if (in.bad() || sizeError || static_cast<size_t>(in.gcount()) != bytes.size()) {
        error = path + ": read error";
        return std::nullopt;
    }
    return parseSoundFile(bytes, path, error);
}

}  // namespace eng
