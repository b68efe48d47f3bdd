// Drawing into memory, with no display: an offscreen surface under SDL's software
// renderer. Works without SDL_Init and under SDL_VIDEODRIVER=dummy.
#pragma once

#include "engine/sdl/sdl_backend.hpp"

struct SDL_Surface;
struct SDL_Texture;

namespace eng {

class HeadlessBackend final : public SdlRendererBackend {
public:
    /// An output of w x h pixels. Throws RenderError.
    HeadlessBackend(int w, int h);
    ~HeadlessBackend() override;

    /// Gives the output a size of w x h pixels (a rotation); the textures stay. The
    /// picture is drawn into a texture of that size, or into the first surface again at its
    /// size. Throws RenderError for a size out of range or a texture that cannot be made.
    void setOutputSize(int w, int h);
    OutputSize outputSize() const override;

private:
    static void checkSize(int w, int h);
    SDL_Surface* surface_ = nullptr;
    SDL_Texture* target_ = nullptr;  // the output after a resize to another size
    int w_ = 0, h_ = 0;
};

}  // namespace eng
