// Reads the length of a WAV or MP3 file from its headers, without decoding any sample.
// Both audio backends take a sound's length from here, so a sound ends at the same clock
// time whether a device plays it or not: WAV from the "fmt " and "data" chunks (or "fact"
// for compressed formats), MP3 by walking every frame header (with the encoder's delay and
// padding taken off when a Xing/Info frame carries them).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace eng {

struct SoundFileInfo {
    std::string format;  // "wav" or "mp3"
    int sampleRate = 0;  // Hz
    int channels = 0;
    int64_t frames = 0;  // sample frames (one sample of every channel)
    double lengthMs = 0;
};

/// The length of the file at `path`; nullopt with `error` set when it is missing,
/// unreadable, or not a WAV or MP3 file this reader understands.
std::optional<SoundFileInfo> readSoundFileInfo(const std::string& path, std::string& error);

/// The same for bytes already in memory (`name` only appears in errors).
std::optional<SoundFileInfo> parseSoundFile(const std::vector<uint8_t>& bytes,
                                            const std::string& name, std::string& error);

}  // namespace eng
