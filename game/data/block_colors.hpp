// The five block colours, shared by the asset generator (block art, burst particles,
// confetti) so that a block and its burst always agree. Index by block type 1 to 5.
#pragma once

#include <array>
#include <cstdint>

namespace zen::data {

struct BlockColor {
    uint8_t r, g, b;
    const char* name;
};

inline constexpr std::array<BlockColor, 5> kBlockColors = {{
    {0xD8, 0x40, 0x4A, "ruby"},      // 1
    {0x2E, 0x6C, 0xCF, "sapphire"},  // 2
    {0x2B, 0xA3, 0x68, "emerald"},   // 3
    {0xF0, 0xAE, 0x28, "amber"},     // 4
    {0x8E, 0x4C, 0xC6, "amethyst"},  // 5
}};

inline constexpr int kBlockTypeCount = static_cast<int>(kBlockColors.size());

/// The colour of a block type; types outside 1..5 are clamped into that range.
constexpr const BlockColor& blockColor(int type) {
    int i = type < 1 ? 0 : (type > kBlockTypeCount ? kBlockTypeCount - 1 : type - 1);
    return kBlockColors[static_cast<size_t>(i)];
}

}  // namespace zen::data
