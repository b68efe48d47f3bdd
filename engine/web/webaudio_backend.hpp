// Web Audio output for the channel model of audio.hpp. Each channel has a gain node; a
// sound is decoded by the browser once its bytes are handed over. Browsers open audio
// only after a user gesture: until the page calls unlockAudio() from one, starts are
// remembered per channel and nothing is heard, and nothing fails either.
#pragma once

#include <memory>

#include "engine/audio/audio_backend.hpp"

namespace eng {

std::unique_ptr<AudioBackend> createWebAudioBackend();

/// No output, as createSilentBackend(), and a sound the pack left for later (the page
/// fetches it after the menu shows) loads with the length its note gives.
std::unique_ptr<AudioBackend> createWebSilentBackend();

/// "running", "suspended", "closed" or "none" (no context made yet).
const char* webAudioState();

}  // namespace eng
