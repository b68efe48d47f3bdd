/*
 * Encodes pixels to PNG bytes in memory through stb_image_write, and turns bytes into base64 text.
 * The stb implementation is compiled here, and a program may define it in only one source file.
 */
#include "engine/render/png_encode.hpp"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb/stb_image_write.h>

namespace eng {

std::vector<std::uint8_t> encodePng(const PixelBuffer& px) {
    // The size must match exactly, because stb reads height rows of width * 4 bytes with no
    // knowledge of the buffer's length.
    if (px.width <= 0 || px.height <= 0 ||
        px.rgba.size() != static_cast<size_t>(px.width) * static_cast<size_t>(px.height) * 4)
        throw RenderError("no picture to encode");
    std::vector<std::uint8_t> out;
    // stb takes a plain function pointer, so the lambda captures nothing and gets the output
    // vector through ctx. Appending works for any number of calls.
    auto sink = [](void* ctx, void* data, int size) {
        auto* o = static_cast<std::vector<std::uint8_t>*>(ctx);
        const auto* b = static_cast<const std::uint8_t*>(data);
        o->insert(o->end(), b, b + size);
    };
    if (!stbi_write_png_to_func(sink, &out, px.width, px.height, 4, px.rgba.data(), px.width * 4))
        throw RenderError("cannot encode the picture as PNG");
    return out;
}

std::string base64(std::string_view bytes) {
    static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const auto n = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 16 |
                       static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8 |
                       static_cast<unsigned char>(bytes[i + 2]);
        for (int s : {18, 12, 6, 0}) out += kDigits[(n >> s) & 63];
    }
    const size_t rest = bytes.size() - i;
    // One or two bytes are left over and padded to four characters: the single byte 0x4D gives
    // digits 19 and 16, hence "TQ==".
    if (rest > 0) {
        std::uint32_t n = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 16;
        if (rest == 2) n |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
        out += kDigits[(n >> 18) & 63];
        out += kDigits[(n >> 12) & 63];
        out += rest == 2 ? kDigits[(n >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

}  // namespace eng
