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
    {0xF2, 0x6B, 0x5B, "coral"},   // 1
    {0xF5, 0xB8, 0x2E, "amber"},   // 2
    {0x2F, 0xBF, 0x8F, "teal"},    // 3
    {0x3D, 0x8B, 0xE8, "blue"},    // 4
    {0x9B, 0x6B, 0xE0, "violet"},  // 5
}};

inline constexpr int kBlockTypeCount = static_cast<int>(kBlockColors.size());

/// The colour of a block type; types outside 1..5 are clamped into that range.
constexpr const BlockColor& blockColor(int type) {
    int i = type < 1 ? 0 : (type > kBlockTypeCount ? kBlockTypeCount - 1 : type - 1);
    return kBlockColors[static_cast<size_t>(i)];
}

}  // namespace zen::data
