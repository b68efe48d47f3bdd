#include "engine/render/screenshot.hpp"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace eng {

namespace {

void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// One PNG chunk: length, type, data, and the CRC of type and data.
void chunk(std::vector<std::uint8_t>& out, const char (&type)[5], const std::uint8_t* data, size_t size) {
    put32(out, static_cast<std::uint32_t>(size));
    const size_t typeAt = out.size();
    out.insert(out.end(), type, type + 4);
    if (size) out.insert(out.end(), data, data + size);
    const uLong crc = crc32(0L, out.data() + typeAt, static_cast<uInt>(size + 4));
    put32(out, static_cast<std::uint32_t>(crc));
}

}  // namespace

std::vector<std::uint8_t> encodePng(const std::uint8_t* rgba, int w, int h) {
    if (!rgba || w <= 0 || h <= 0) throw RenderError("cannot encode an empty picture");
    // Every row gets filter type 0 (none): the pictures are flat-coloured enough for
    // deflate alone, and the encoder stays simple.
    const size_t row = static_cast<size_t>(w) * 4;
    std::vector<std::uint8_t> raw((row + 1) * static_cast<size_t>(h));
    for (int y = 0; y < h; ++y) {
        std::uint8_t* dst = raw.data() + static_cast<size_t>(y) * (row + 1);
        dst[0] = 0;
        std::copy_n(rgba + static_cast<size_t>(y) * row, row, dst + 1);
    }
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::vector<std::uint8_t> packed(packedSize);
    if (compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), 6) != Z_OK)
        throw RenderError("cannot compress the picture");
    packed.resize(packedSize);

    std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    std::vector<std::uint8_t> header;
    put32(header, static_cast<std::uint32_t>(w));
    put32(header, static_cast<std::uint32_t>(h));
    header.insert(header.end(), {8, 6, 0, 0, 0});  // 8 bits per channel, RGBA, no interlace
    chunk(out, "IHDR", header.data(), header.size());
    chunk(out, "IDAT", packed.data(), packed.size());
    chunk(out, "IEND", nullptr, 0);
    return out;
}

void writePng(const std::uint8_t* rgba, int w, int h, const std::string& path) {
    if (!rgba || w <= 0 || h <= 0) throw RenderError("cannot write an empty picture to '" + path + "'");
    if (path.empty()) throw RenderError("screenshot path is empty");
    const std::vector<std::uint8_t> png = encodePng(rgba, w, h);
    std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "wb"), &std::fclose);
    if (!f) throw RenderError("cannot write '" + path + "': cannot open the file");
    if (std::fwrite(png.data(), 1, png.size(), f.get()) != png.size() || std::fflush(f.get()) != 0)
        throw RenderError("cannot write '" + path + "': write failed");
}

}  // namespace eng
