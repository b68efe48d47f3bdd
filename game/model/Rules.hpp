// The game's scoring and stage formulas.
#pragma once

#include <algorithm>
#include <cstdint>

#include "model/GridModel.hpp"

namespace zen::model {

inline constexpr int64_t kFirstTarget = 1000;
inline constexpr int64_t kTargetStep = 2000;        ///< added for every stage after the first
inline constexpr int64_t kTargetThirdStep = 1000;   ///< added once more for every third stage
inline constexpr int64_t kBonusMax = 2000;
inline constexpr int64_t kBonusFactor = 20;
inline constexpr int64_t kBonusBlocks = 10;         ///< more blocks left than this: no bonus
inline constexpr int64_t kPointsFactor = 5;
/// The highest stage a game can reach.
inline constexpr int64_t kMaxStage = 1'000'000;
/// The most points a game can hold.
inline constexpr int64_t kMaxScore = 1'000'000'000'000'000;
/// The most taps one stage can take: every tap removes at least two of its 100 blocks.
inline constexpr int64_t kMaxMovesPerStage = GridConfig::columns * GridConfig::rows / GridConfig::minPathLength;

/// The target of a stage: 1000 + 2000 (s - 1) + 1000 floor(s / 3), the stage taken within
/// 1..kMaxStage.
constexpr int64_t stageTarget(int64_t stage) {
    stage = std::clamp<int64_t>(stage, 1, kMaxStage);
    return kFirstTarget + kTargetStep * (stage - 1) + kTargetThirdStep * (stage / 3);
}

/// The end-of-board bonus for n blocks left: 2000 - 20 n^2 for 0 <= n <= 10, else 0.
constexpr int64_t boardBonus(int64_t blocksLeft) {
    if (blocksLeft < 0 || blocksLeft > kBonusBlocks) return 0;
    return kBonusMax - kBonusFactor * blocksLeft * blocksLeft;
}

/// Points of a group of n: 5 n for each block, 5 n^2 in all.
constexpr int64_t pointsPerBlock(int64_t n) { return kPointsFactor * n; }
constexpr int64_t groupPoints(int64_t n) { return kPointsFactor * n * n; }

}  // namespace zen::model
