// Picture sizes from file headers: PNG and the three kinds of WebP file the web packs hold.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/audio_fixtures.hpp"
#include "engine/display/image_size.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;

void put(Bytes& b, const std::string& tag) { b.insert(b.end(), tag.begin(), tag.end()); }
// Appends the low n bytes of v, least significant first: le(b, 0x0102, 2) adds 02 and then 01.
// Keep n at 4 or less, since shifting a 32-bit value by 32 is undefined.
void le(Bytes& b, std::uint32_t v, int n) {
    for (int i = 0; i < n; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

/// A WebP file's RIFF header and first chunk, its payload as given.
Bytes webp(const std::string& chunk, const Bytes& payload) {
    Bytes b;
    put(b, "RIFF");
    // The RIFF size counts what follows it: the WEBP tag, the chunk's tag and the chunk's size
    // take 4 bytes each, which makes 12, and then comes the payload.
    le(b, static_cast<std::uint32_t>(12 + payload.size()), 4);
    put(b, "WEBP");
    put(b, chunk);
    le(b, static_cast<std::uint32_t>(payload.size()), 4);
    b.insert(b.end(), payload.begin(), payload.end());
    return b;
}

// Both sizes are stored less one, in 3 bytes each, so a width of 70000 fits although it needs more
// than 16 bits.
Bytes extended(std::uint32_t w, std::uint32_t h) {
    Bytes p = {0x10, 0, 0, 0};  // flags: alpha
    le(p, w - 1, 3);
    le(p, h - 1, 3);
    return webp("VP8X", p);
}

// Packs both sizes, less one, into one 32-bit word with 14 bits for each and the width lowest. The
// largest size is thus 16384, stored as 16383.
Bytes lossless(std::uint32_t w, std::uint32_t h) {
    Bytes p = {0x2F};
    le(p, (w - 1) | (h - 1) << 14 | 1u << 28, 4);
    p.resize(p.size() + 8);
    return webp("VP8L", p);
}

// Here the sizes go in as they are, not less one as in the other two kinds.
Bytes lossy(std::uint32_t w, std::uint32_t h) {
    Bytes p = {0x50, 0x2A, 0x00, 0x9D, 0x01, 0x2A};  // frame tag, key frame start code
    le(p, w, 2);
    le(p, h, 2);
    p.resize(p.size() + 8);
    return webp("VP8 ", p);
}

// PNG stores numbers with the most significant byte first, so le cannot write them. The 13 is the
// length of the IHDR data: two sizes of 4 bytes and the 5 bytes added at the end.
Bytes png(std::uint32_t w, std::uint32_t h) {
    Bytes b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13};
    put(b, "IHDR");
    for (std::uint32_t v : {w, h})
        for (int i = 3; i >= 0; --i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    b.resize(b.size() + 5);
    return b;
}

TEST(PictureSize, ReadsPngAndEveryKindOfWebpAndRefusesTheRest) {
    struct Case {
        const char* name;
        Bytes bytes;
        std::optional<eng::Point> size;
    };
    Bytes truncated = extended(640, 480);
    // The width lies at offsets 24 to 26, so a cut to 26 bytes takes away its last byte.
    truncated.resize(26);
    Bytes badSignature = lossless(64, 32);
    // The payload starts at offset 20, after 12 bytes of file header and 8 of chunk header, so
    // this spoils its signature byte.
    badSignature[20] = 0x2E;
    Bytes noStartCode = lossy(64, 32);
    // The fourth payload byte, where the start code begins.
    noStartCode[23] = 0;
    const std::vector<Case> cases = {
        {"a.png", png(3596, 1930), eng::Point{3596, 1930}},
        {"extended.webp", extended(2720, 4026), eng::Point{2720, 4026}},
        {"extended-large.webp", extended(70000, 1), eng::Point{70000, 1}},
        {"lossless.webp", lossless(1024, 504), eng::Point{1024, 504}},
        {"lossless-max.webp", lossless(16384, 16384), eng::Point{16384, 16384}},
        {"lossy.webp", lossy(390, 844), eng::Point{390, 844}},
        {"truncated.webp", truncated, std::nullopt},
        {"bad-signature.webp", badSignature, std::nullopt},
        {"no-start-code.webp", noStartCode, std::nullopt},
        {"zero.png", png(0, 10), std::nullopt},
        {"text.png", Bytes{'h', 'e', 'l', 'l', 'o'}, std::nullopt},
    };
    audio_fixtures::TempDir dir;
    for (const Case& c : cases) {
        const auto size = eng::readPictureSize(dir.file(c.name, c.bytes));
        ASSERT_EQ(size.has_value(), c.size.has_value()) << c.name;
        if (size) {
            EXPECT_EQ(size->x, c.size->x) << c.name;
            EXPECT_EQ(size->y, c.size->y) << c.name;
        }
    }
    EXPECT_FALSE(eng::readPictureSize((dir.path / "missing.webp").string()));
}

}  // namespace
