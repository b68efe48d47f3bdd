// PNG files of drawn frames in the web build, encoded with stb_image_write (the desktop
// encoder needs zlib, which the browser build does not have).
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb/stb_image_write.h>

#include <fstream>

#include "engine/render/screenshot.hpp"

namespace eng {

std::vector<std::uint8_t> encodePng(const std::uint8_t* rgba, int w, int h) {
    if (!rgba || w <= 0 || h <= 0) throw RenderError("cannot encode an empty picture");
    std::vector<std::uint8_t> out;
    // The encoder may deliver its output in several pieces, so each call appends to the vector
    // passed through ctx. The lambda captures nothing because the library takes a plain function
    // pointer.
    auto sink = [](void* ctx, void* data, int size) {
        auto* o = static_cast<std::vector<std::uint8_t>*>(ctx);
        const auto* b = static_cast<const std::uint8_t*>(data);
        o->insert(o->end(), b, b + size);
    };
    // The last argument is the distance in bytes between row starts: w * 4 means rows are packed
    // without padding.
    if (!stbi_write_png_to_func(sink, &out, w, h, 4, rgba, w * 4)) throw RenderError("cannot encode the picture as PNG");
    return out;
}

namespace {

// The encoder here takes a whole picture: the rows are gathered first.
std::vector<std::uint8_t> gatherRows(int w, int h, const RowSource& rows) {
    if (w <= 0 || h <= 0) throw RenderError("cannot encode an empty picture");
    const size_t rowBytes = static_cast<size_t>(w) * 4;
    std::vector<std::uint8_t> px;
    px.reserve(rowBytes * static_cast<size_t>(h));
    rows([&](const std::uint8_t* rgba, int n) {
        // Tested before the copy, so surplus rows are never read. For 2 x 3 pixels a row is 8
        // bytes and the whole 24: after two rows (16), a block of two more would reach 32 and
        // throws.
        if (n < 0 || px.size() + rowBytes * static_cast<size_t>(n) > rowBytes * static_cast<size_t>(h))
            throw RenderError("the picture gave more rows than its height");
        px.insert(px.end(), rgba, rgba + rowBytes * static_cast<size_t>(n));
    });
    // The encoder reads the full w x h x 4 bytes, so a short buffer must not get through.
    if (px.size() != rowBytes * static_cast<size_t>(h)) throw RenderError("the picture gave fewer rows than its height");
    return px;
}

}  // namespace

void encodePng(int w, int h, const RowSource& rows, const std::function<void(const std::uint8_t*, size_t)>& out) {
    // The gathered pixels are a temporary that lives until the end of this full statement, long
    // enough for the encoder to read them through the raw pointer.
    const std::vector<std::uint8_t> png = encodePng(gatherRows(w, h, rows).data(), w, h);
    out(png.data(), png.size());
}

void writePng(int w, int h, const RowSource& rows, const std::string& path) {
    writePng(gatherRows(w, h, rows).data(), w, h, path);
}

void writePng(const std::uint8_t* rgba, int w, int h, const std::string& path) {
    if (path.empty()) throw RenderError("screenshot path is empty");
    // Encoding comes before the file is opened, so a picture that cannot be encoded leaves an
    // existing file untouched.
    const auto png = encodePng(rgba, w, h);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    // A failed open leaves the stream in its fail state, so this one test covers opening as well
    // as writing.
    if (!out) throw RenderError("cannot write '" + path + "'");
}

}  // namespace eng
