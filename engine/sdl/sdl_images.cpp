/*
 * Turns image files into tightly packed 8-bit RGBA, either whole through SDL_image or a few rows
 * at a time through libpng. For the row path, open() must return true before read() is called, and
 * successive reads continue down the picture. A false from open() leaves the caller to decode the
 * file whole, while unreadable or damaged files raise AssetError. libpng's error callback writes
 * its message into the reader's own buffer and jumps back to a small helper, which returns false
 * so that the method above it can throw.
 */
#include "engine/sdl/sdl_images.hpp"

#include <SDL.h>
#include <SDL_image.h>

#include <png.h>

#include <cstring>

#include "engine/core/file_read.hpp"
#include "engine/render/asset_error.hpp"

namespace eng {

PixelBuffer loadImagePixels(const std::string& fullPath) {
    if (std::string problem = regularFileProblem(fullPath, kMaxImageFileBytes); !problem.empty())
        throw AssetError("cannot load image '" + fullPath + "': it " + problem);
    SDL_Surface* raw = IMG_Load(fullPath.c_str());
    if (!raw) throw AssetError("cannot load image '" + fullPath + "': " + IMG_GetError());
    // PNGs with alpha usually decode straight to RGBA32: convert only when they do not, so
    // that a large atlas is not held twice while it loads.
    SDL_Surface* s = raw;
    if (raw->format->format != SDL_PIXELFORMAT_RGBA32) {
        s = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_RGBA32, 0);
        // Freed before the result is tested, so a failed conversion does not leak the decoded
        // surface.
        SDL_FreeSurface(raw);
        if (!s) throw AssetError("cannot convert image '" + fullPath + "': " + SDL_GetError());
    }
    PixelBuffer out;
    out.width = s->w;
    out.height = s->h;
    out.rgba.resize(static_cast<size_t>(s->w) * static_cast<size_t>(s->h) * 4);
    if (SDL_MUSTLOCK(s)) SDL_LockSurface(s);
    const size_t row = static_cast<size_t>(s->w) * 4;
    // Copied row by row because a surface's pitch may exceed its width times 4, while the output
    // has no padding.
    for (int y = 0; y < s->h; ++y)
        std::memcpy(out.rgba.data() + static_cast<size_t>(y) * row,
                    static_cast<const std::uint8_t*>(s->pixels) + static_cast<size_t>(y) * static_cast<size_t>(s->pitch),
                    row);
    if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
    SDL_FreeSurface(s);
    if (out.rgba.empty()) throw AssetError("image '" + fullPath + "' has no pixels");
    return out;
}

namespace {

// libpng reports errors by longjmp: these keep every C++ object out of the frames it
// unwinds. Each returns false on an error of the file.
bool readHeader(png_structp png, png_infop info, png_uint_32& w, png_uint_32& h, bool& interlaced) {
    // Each helper sets its own jump point, since a jump into a function that has already returned
    // is undefined.
    if (setjmp(png_jmpbuf(png))) return false;
    png_read_info(png, info);
    int depth = 0, color = 0, interlace = 0;
    png_get_IHDR(png, info, &w, &h, &depth, &color, &interlace, nullptr, nullptr);
    interlaced = interlace != PNG_INTERLACE_NONE;
    if (interlaced) return true;
    // Everything to 8-bit RGBA.
    png_set_expand(png);
    png_set_strip_16(png);
    if (color == PNG_COLOR_TYPE_GRAY || color == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    // A tRNS chunk already becomes an alpha channel through png_set_expand, so opaque filler is
    // added only when the file has neither.
    if (!(color & PNG_COLOR_MASK_ALPHA) && !png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
    png_read_update_info(png, info);
    // read() steps through the output by width * 4 bytes, so any other row size would overrun or
    // misplace rows: 100 pixels must give 400 bytes.
    return png_get_rowbytes(png, info) == static_cast<size_t>(w) * 4;
}

bool readRows(png_structp png, int rows, std::uint8_t* out, size_t rowBytes) {
    if (setjmp(png_jmpbuf(png))) return false;
    for (int r = 0; r < rows; ++r) png_read_row(png, out + static_cast<size_t>(r) * rowBytes, nullptr);
    return true;
}

void quietWarning(png_structp, png_const_charp) {}

// Keeps libpng's message for the error thrown, instead of printing it.
void keepError(png_structp png, png_const_charp message) {
    auto* out = static_cast<char*>(png_get_error_ptr(png));
    // The size must match error_, which open() hands to libpng as the error pointer; longer
    // messages are cut.
    std::snprintf(out, 160, "%s", message);
    png_longjmp(png, 1);
}

}  // namespace

PngRowReader::PngRowReader(std::string path) : path_(std::move(path)) {}

// Also cleans up after an open() that stopped partway, as each handle is stored as soon as it
// exists.
PngRowReader::~PngRowReader() {
    if (png_) {
        auto png = static_cast<png_structp>(png_);
        auto info = static_cast<png_infop>(info_);
        png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    }
    if (file_) std::fclose(file_);
}

bool PngRowReader::open() {
    if (std::string problem = regularFileProblem(path_, kMaxImageFileBytes); !problem.empty())
        throw AssetError("cannot load image '" + path_ + "': it " + problem);
    file_ = std::fopen(path_.c_str(), "rb");
    if (!file_) throw AssetError("cannot load image '" + path_ + "': cannot open the file");
    unsigned char sig[8] = {};
    if (std::fread(sig, 1, sizeof sig, file_) != sizeof sig || png_sig_cmp(sig, 0, sizeof sig) != 0) return false;
    auto png = png_create_read_struct(PNG_LIBPNG_VER_STRING, error_, keepError, quietWarning);
    if (!png) return false;
    png_ = png;
    auto info = png_create_info_struct(png);
    if (!info) return false;
    info_ = info;
    png_init_io(png, file_);
    // The signature check has already consumed these 8 bytes, so libpng must not expect them
    // again.
    png_set_sig_bytes(png, sizeof sig);
    png_uint_32 w = 0, h = 0;
    bool interlaced = false;
    if (!readHeader(png, info, w, h, interlaced))
        throw AssetError("cannot load image '" + path_ + "': " + (error_[0] ? error_ : "damaged PNG"));
    if (interlaced || w == 0 || h == 0 || w > 16384 || h > 16384) return false;
    width_ = static_cast<int>(w);
    height_ = static_cast<int>(h);
    return true;
}

void PngRowReader::read(int rows, std::uint8_t* out) {
    // `out` must have room for rows * width * 4 bytes.
    if (!readRows(static_cast<png_structp>(png_), rows, out, static_cast<size_t>(width_) * 4))
        throw AssetError("cannot load image '" + path_ + "': " + (error_[0] ? error_ : "damaged PNG"));
}

}  // namespace eng
