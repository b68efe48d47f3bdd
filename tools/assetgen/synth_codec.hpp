// Writes synthesized buffers as files: 16-bit PCM WAV (RIFF written here) and MP3
// (LAME, constant bit rate, with the gapless info frame so players can drop the
// encoder's priming delay and padding). Each returns false after printing the failure.
#pragma once

#include <string>

#include "tools/assetgen/synth_dsp.hpp"

namespace assetgen::synth {

bool writeWav(const std::string& path, const Mono& samples);
bool writeWav(const std::string& path, const Stereo& samples);
bool writeMp3(const std::string& path, const Mono& samples, int kbps);
bool writeMp3(const std::string& path, const Stereo& samples, int kbps);

}  // namespace assetgen::synth
