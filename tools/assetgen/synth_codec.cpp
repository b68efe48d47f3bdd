/*
 * Turns float sample buffers into complete WAV or MP3 byte streams in memory, then hands them to
 * one function that creates the folder and writes the file, so a failed encode leaves the target
 * path untouched. The public overloads only reduce mono and stereo to a common form: a list of
 * channel pointers for WAV, a left buffer plus an optional right one for MP3. Nothing is kept
 * between calls.
 */
#include "tools/assetgen/synth_codec.hpp"

#include <lame/lame.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

namespace assetgen::synth {

namespace {

// The error code stops create_directories from throwing. It is not checked because a folder that
// could not be made shows up as a failed open, and a bare file name has no folder to make.
bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    if (!f) {
        std::fprintf(stderr, "assetgen: cannot write %s\n", path.c_str());
        return false;
    }
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!f) {
        std::fprintf(stderr, "assetgen: write failed for %s\n", path.c_str());
        return false;
    }
    return true;
}

// Emits the low byte first whatever the host's byte order, as RIFF requires: 0x1234 becomes 34 12.
void put16(std::vector<uint8_t>& b, uint32_t v) {
    b.push_back(static_cast<uint8_t>(v & 0xFF));
    b.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
}

void put32(std::vector<uint8_t>& b, uint32_t v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

void putTag(std::vector<uint8_t>& b, const char* tag) { b.insert(b.end(), tag, tag + 4); }

// Clamping before scaling keeps the rounded value within int16_t. The scale is symmetric, so -1
// gives -32767 and never -32768.
int16_t toPcm16(float s) {
    double v = std::clamp(static_cast<double>(s), -1.0, 1.0) * 32767.0;
    return static_cast<int16_t>(std::lround(v));
}

// Needs at least one channel, and each must be at least as long as the first, whose size sets the
// frame count.
bool writeWavChannels(const std::string& path, const std::vector<const Mono*>& channels) {
    const uint32_t numCh = static_cast<uint32_t>(channels.size());
    const uint32_t frames = static_cast<uint32_t>(channels[0]->size());
    const uint32_t dataBytes = frames * numCh * 2;
    std::vector<uint8_t> b;
    b.reserve(44 + dataBytes);
    putTag(b, "RIFF");
    // The RIFF size leaves out its own tag and size field: the 44-byte header less 8, plus the
    // samples.
    put32(b, 36 + dataBytes);
    putTag(b, "WAVE");
    putTag(b, "fmt ");
    put32(b, 16);                  // fmt chunk size
    put16(b, 1);                   // PCM
    put16(b, numCh);
    put32(b, kRate);
    put32(b, kRate * numCh * 2);  // byte rate
    put16(b, numCh * 2);           // block align
    put16(b, 16);                  // bits per sample
    putTag(b, "data");
    put32(b, dataBytes);
    for (uint32_t i = 0; i < frames; ++i) {
        // Samples interleave frame by frame, left before right.
        for (const Mono* ch : channels) put16(b, static_cast<uint16_t>(toPcm16((*ch)[i])));
    }
    return writeFile(path, b);
}

// A null `right` selects mono; otherwise it must be at least as long as `left`.
bool encodeMp3(const std::string& path, const Mono& left, const Mono* right, int kbps) {
    lame_t lame = lame_init();
    if (!lame) {
        std::fprintf(stderr, "assetgen: lame_init failed for %s\n", path.c_str());
        return false;
    }
    lame_set_num_channels(lame, right ? 2 : 1);
    lame_set_in_samplerate(lame, kRate);
    lame_set_out_samplerate(lame, kRate);
    lame_set_mode(lame, right ? JOINT_STEREO : MONO);
    lame_set_brate(lame, kbps);
    lame_set_quality(lame, 2);
    lame_set_bWriteVbrTag(lame, 1);  // the info frame carries delay and padding
    lame_set_write_id3tag_automatic(lame, 0);
    if (lame_init_params(lame) < 0) {
        std::fprintf(stderr, "assetgen: lame rejected the settings for %s\n", path.c_str());
        lame_close(lame);
        return false;
    }
    std::vector<uint8_t> out;
    const int chunk = 1152 * 8;
    // LAME's worst case for one call: 1.25 * 9216 + 7200 = 18720 bytes.
    std::vector<uint8_t> buf(static_cast<size_t>(1.25 * chunk + 7200));
    bool ok = true;
    for (size_t at = 0; at < left.size() && ok; at += chunk) {
        int n = static_cast<int>(std::min<size_t>(chunk, left.size() - at));
        int got = lame_encode_buffer_ieee_float(lame, left.data() + at, right ? right->data() + at : left.data() + at, n,
                                                buf.data(), static_cast<int>(buf.size()));
        // Zero bytes is a normal result, since the encoder holds samples back until a frame is
        // full.
        if (got < 0) ok = false;
        else out.insert(out.end(), buf.begin(), buf.begin() + got);
    }
    if (ok) {
        // Pushes out the samples still held inside the encoder; without it the end of the sound
        // would be lost.
        int got = lame_encode_flush(lame, buf.data(), static_cast<int>(buf.size()));
        if (got < 0) ok = false;
        else out.insert(out.end(), buf.begin(), buf.begin() + got);
    }
    if (ok) {
        // The first frame was written as a placeholder for the info frame.
        std::vector<uint8_t> tag(4096);
        // The totals in this frame are final only after the flush, and the encoder must still be
        // open to supply them.
        size_t tagLen = lame_get_lametag_frame(lame, tag.data(), tag.size());
        if (tagLen > 0 && tagLen <= out.size()) std::copy(tag.begin(), tag.begin() + static_cast<long>(tagLen), out.begin());
    }
    lame_close(lame);
    if (!ok) {
        std::fprintf(stderr, "assetgen: mp3 encoding failed for %s\n", path.c_str());
        return false;
    }
    return writeFile(path, out);
}

}  // namespace

bool writeWav(const std::string& path, const Mono& samples) { return writeWavChannels(path, {&samples}); }

bool writeWav(const std::string& path, const Stereo& samples) {
    return writeWavChannels(path, {&samples.l, &samples.r});
}

bool writeMp3(const std::string& path, const Mono& samples, int kbps) {
    return encodeMp3(path, samples, nullptr, kbps);
}

bool writeMp3(const std::string& path, const Stereo& samples, int kbps) {
    return encodeMp3(path, samples.l, &samples.r, kbps);
}

}  // namespace assetgen::synth
