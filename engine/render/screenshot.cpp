#include "engine/render/screenshot.hpp"

#include <zlib.h>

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
    // Rows are compressed one at a time, each with filter type 0 (none): the pictures are
    // flat-coloured enough for deflate alone, and no second copy of the picture is made.
    z_stream z{};
    if (deflateInit(&z, 6) != Z_OK) throw RenderError("cannot compress the picture");
    std::vector<std::uint8_t> packed;
    std::uint8_t chunkOut[1 << 16];
    const size_t row = static_cast<size_t>(w) * 4;
    auto feed = [&](const std::uint8_t* data, size_t size, int flush) {
        z.next_in = const_cast<Bytef*>(data);
        z.avail_in = static_cast<uInt>(size);
        int rc = Z_OK;
        do {
            z.next_out = chunkOut;
            z.avail_out = sizeof chunkOut;
            rc = deflate(&z, flush);
            packed.insert(packed.end(), chunkOut, chunkOut + (sizeof chunkOut - z.avail_out));
        } while (z.avail_out == 0 || (flush == Z_FINISH && rc != Z_STREAM_END));
    };
    const std::uint8_t filter = 0;
    for (int y = 0; y < h; ++y) {
        feed(&filter, 1, Z_NO_FLUSH);
        feed(rgba + static_cast<size_t>(y) * row, row, Z_NO_FLUSH);
    }
    feed(nullptr, 0, Z_FINISH);
    deflateEnd(&z);

    std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    out.reserve(packed.size() + 64);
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
