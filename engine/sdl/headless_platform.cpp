/*
 * Supplies the headless engine pieces, silent audio and memory-only drawing among them; a step
 * runs one Runtime frame, ignores its client and returns true.
 */
#include "engine/sdl/headless_platform.hpp"

#include "engine/storage/kv_store.hpp"

namespace eng {

std::unique_ptr<RenderBackend> HeadlessPlatform::createOffscreen(int w, int h) {
    return std::make_unique<HeadlessBackend>(w, h);
}

std::unique_ptr<AudioBackend> HeadlessPlatform::createAudioBackend() { return createSilentBackend(); }

std::filesystem::path HeadlessPlatform::dataDir() const { return userDataDir(); }

bool HeadlessPlatform::step(FrameClient&) {
    Runtime::get().runFrame();
    return true;
}

}  // namespace eng
