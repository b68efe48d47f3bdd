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
    {0xD2, 0x3C, 0x46, "ruby"},      // 1
    {0x14, 0x34, 0x7C, "sapphire"},  // 2
    {0x48, 0xCC, 0x78, "emerald"},   // 3
    {0xFF, 0xCC, 0x40, "amber"},     // 4
    {0xA8, 0x6E, 0xE0, "amethyst"},  // 5
}};

inline constexpr int kBlockTypeCount = static_cast<int>(kBlockColors.size());

/// The colour of a block type; types outside 1..5 are clamped into that range.
constexpr const BlockColor& blockColor(int type) {
    int i = type < 1 ? 0 : (type > kBlockTypeCount ? kBlockTypeCount - 1 : type - 1);
    return kBlockColors[static_cast<size_t>(i)];
}

}  // namespace zen::data
