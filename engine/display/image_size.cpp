/*
 * Answers how large a picture is from the first bytes of its file, so that layout need not decode
 * it. Callers ask imageSize or imageSizeOrDefault, which go to the provider kept in the current
 * Context; the one built by pngSizeProvider reads headers through readPictureSize and remembers
 * each answer. A provider has to be installed first, otherwise the size is unknown and
 * imageSizeOrDefault returns its fixed default.
 */
#include "engine/display/image_size.hpp"
#include "engine/system/context.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <unordered_map>

#include "engine/core/file_read.hpp"
#include "engine/core/log.hpp"

namespace eng {

namespace {

ImageSizeProvider& providerSlot() { return Context::current().imageSizes; }

// The casts come before the shifts because a byte promotes to int, where shifting a large one by
// 24 would overflow. Bytes 00 00 01 2C give 300.
uint32_t be32(const unsigned char* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

/// "img/a.png" -> "img/a@2x.png".
std::string doubleResPath(const std::string& path) {
    const auto dot = path.rfind('.');
    const auto slash = path.rfind('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path + "@2x";
    return path.substr(0, dot) + "@2x" + path.substr(dot);
}

}  // namespace

void setImageSizeProvider(ImageSizeProvider provider) { providerSlot() = std::move(provider); }

std::optional<Point> imageSize(const std::string& path) {
    const ImageSizeProvider& p = providerSlot();
    if (!p) return std::nullopt;
    return p(path);
}

Point imageSizeOrDefault(const std::string& path) {
    if (auto s = imageSize(path)) return *s;
    log::warn("image size of '" + path + "' is unknown; using " + std::to_string(int(kDefaultImageSize.x)) + " x " +
              std::to_string(int(kDefaultImageSize.y)));
    return kDefaultImageSize;
}

std::optional<Point> readPictureSize(const std::string& fullPath) {
    if (!regularFileProblem(fullPath, kMaxImageFileBytes).empty()) return std::nullopt;
    std::ifstream in(fullPath, std::ios::binary);
    if (!in) return std::nullopt;
    // 30 bytes reach the last size byte of every layout read below. After a short read the rest
    // stays zero, and `got` keeps it from being taken for data.
    std::array<unsigned char, 30> head{};
    in.read(reinterpret_cast<char*>(head.data()), head.size());
    const auto got = static_cast<size_t>(in.gcount());
    const auto is = [&](size_t at, const char* tag) { return got >= at + 4 && std::memcmp(&head[at], tag, 4) == 0; };
    uint32_t w = 0, h = 0;
    static constexpr std::array<unsigned char, 8> kPng{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (got >= 24 && std::equal(kPng.begin(), kPng.end(), head.begin())) {
        // PNG: the signature (8 bytes), then the IHDR chunk: length, type, width, height.
        if (!is(12, "IHDR")) return std::nullopt;
        w = be32(&head[16]);
        h = be32(&head[20]);
    } else if (is(0, "RIFF") && is(8, "WEBP") && got >= 30) {
        // WebP: its first chunk holds the size, by the kind of file.
        const auto le24 = [&](size_t at) { return uint32_t(head[at]) | uint32_t(head[at + 1]) << 8 | uint32_t(head[at + 2]) << 16; };
        if (is(12, "VP8X")) {  // extended: canvas width and height less one, 24 bits each
            w = le24(24) + 1;
            h = le24(27) + 1;
        } else if (is(12, "VP8L") && head[20] == 0x2F) {  // lossless: 14 bits each, less one
            // The low 14 bits hold the width less one and the next 14 the height less one: a 300 x
            // 200 picture stores 299 and 199.
            const uint32_t bits = le24(21) | uint32_t(head[24]) << 24;
            w = (bits & 0x3FFF) + 1;
            h = ((bits >> 14) & 0x3FFF) + 1;
        } else if (is(12, "VP8 ") && head[23] == 0x9D && head[24] == 0x01 && head[25] == 0x2A) {  // lossy key frame
            w = (uint32_t(head[26]) | uint32_t(head[27]) << 8) & 0x3FFF;
            h = (uint32_t(head[28]) | uint32_t(head[29]) << 8) & 0x3FFF;
        }
    }
    // An unrecognised format also ends here, with both sizes still 0.
    if (w == 0 || h == 0) return std::nullopt;
    return Point{double(w), double(h)};
}

ImageSizeProvider pngSizeProvider(std::string assetRoot) {
    if (!assetRoot.empty() && assetRoot.back() != '/') assetRoot += '/';
    // Copying a std::function copies its lambda, so the map sits behind a shared_ptr to give all
    // copies one cache.
    auto cache = std::make_shared<std::unordered_map<std::string, std::optional<Point>>>();
    return [root = std::move(assetRoot), cache](const std::string& path) -> std::optional<Point> {
        if (auto it = cache->find(path); it != cache->end()) return it->second;
        std::optional<Point> size = readPictureSize(root + path);
        if (!size) {
            // Halving in floating point keeps odd sizes exact: 75 pixels give 37.5 units.
            if (auto twice = readPictureSize(root + doubleResPath(path))) size = Point{twice->x / 2, twice->y / 2};
        }
        (*cache)[path] = size;
        return size;
    };
}

}  // namespace eng
