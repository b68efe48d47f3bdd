// Drawing into memory, with no display: an offscreen surface under SDL's software
// renderer. Works without SDL_Init and under SDL_VIDEODRIVER=dummy.
#pragma once

#include "engine/sdl/sdl_backend.hpp"

struct SDL_Surface;

namespace eng {

class HeadlessBackend final : public SdlRendererBackend {
public:
    /// An output of w x h pixels. Throws RenderError.
    HeadlessBackend(int w, int h);
    ~HeadlessBackend() override;

private:
    SDL_Surface* surface_ = nullptr;
};

}  // namespace eng
