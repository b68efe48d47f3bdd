// Sound output through SDL_mixer.
#pragma once

#include <memory>
#include <string>

#include "engine/audio/audio_backend.hpp"

namespace eng {

/// Opens the default audio device through SDL_mixer. Returns null with `error` set when no
/// device opens.
std::unique_ptr<AudioBackend> createMixerBackend(std::string& error);

/// The mixer on the default device, or the silent backend (with a log line) when no device
/// opens or SDL_AUDIODRIVER=dummy asks for none.
std::unique_ptr<AudioBackend> openDeviceAudio();

}  // namespace eng
