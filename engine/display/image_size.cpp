#include "engine/display/image_size.hpp"
#include "engine/system/context.hpp"

#include <array>
#include <cstdint>
#include <fstream>
#include <memory>
#include <unordered_map>

#include "engine/core/file_read.hpp"
#include "engine/core/log.hpp"

namespace eng {

namespace {

ImageSizeProvider& providerSlot() { return Context::current().imageSizes; }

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

std::optional<Point> readPngSize(const std::string& fullPath) {
    // Signature (8 bytes), then the IHDR chunk: length (4), type (4), width (4), height (4).
    static constexpr std::array<unsigned char, 8> kSignature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (!regularFileProblem(fullPath, kMaxImageFileBytes).empty()) return std::nullopt;
    std::ifstream in(fullPath, std::ios::binary);
    if (!in) return std::nullopt;
    std::array<unsigned char, 24> head{};
    if (!in.read(reinterpret_cast<char*>(head.data()), head.size())) return std::nullopt;
    for (size_t i = 0; i < kSignature.size(); ++i)
        if (head[i] != kSignature[i]) return std::nullopt;
    if (head[12] != 'I' || head[13] != 'H' || head[14] != 'D' || head[15] != 'R') return std::nullopt;
    const uint32_t w = be32(&head[16]), h = be32(&head[20]);
    if (w == 0 || h == 0) return std::nullopt;
    return Point{double(w), double(h)};
}

ImageSizeProvider pngSizeProvider(std::string assetRoot) {
    if (!assetRoot.empty() && assetRoot.back() != '/') assetRoot += '/';
    auto cache = std::make_shared<std::unordered_map<std::string, std::optional<Point>>>();
    return [root = std::move(assetRoot), cache](const std::string& path) -> std::optional<Point> {
        if (auto it = cache->find(path); it != cache->end()) return it->second;
        std::optional<Point> size = readPngSize(root + path);
        if (!size) {
            if (auto twice = readPngSize(root + doubleResPath(path))) size = Point{twice->x / 2, twice->y / 2};
        }
        (*cache)[path] = size;
        return size;
    };
}

}  // namespace eng
