// One saved move of the saved game: the board, the points and the stage at that moment.
//
// Stored form (one item of the saved game's stack): {data = the board's stored form,
// score = the points, level = the stage}.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/value_fwd.hpp"
#include "libs/save/BoardRecord.hpp"

namespace zen {

struct SavedMove {
    /// The most points a game holds; a stored score beyond it is damaged.
    static constexpr int64_t kMaxScore = 1'000'000'000'000'000;
    /// The highest stage a game can reach; a stored stage beyond it is damaged.
    static constexpr int64_t kMaxLevel = 1'000'000;

    BoardRecord board;
    int64_t score = 0;
    int64_t level = 1;

    bool operator==(const SavedMove&) const = default;
};

/// The stored form of a saved move, a new record each call.
eng::TablePtr encodeSavedMove(const SavedMove& move);

/// A stored saved move read back part by part: each damaged part is named in `problems`
/// and takes what a new game has, so the sound parts still count.
struct SavedMoveRead {
    /// False when the stored value is not a record: nothing of it is used.
    bool isRecord = false;
    /// A whole number 0..kMaxScore, else 0.
    int64_t score = 0;
    /// A whole number 1..kMaxLevel, else 1 (an absent stage is stage 1, not a problem).
    int64_t level = 1;
    /// The board when it reads without a problem and holds at least one block; else absent
    /// and a new board is dealt.
    std::optional<BoardRecord> board;
    std::vector<std::string> problems;

    /// The whole move when every part was sound.
    std::optional<SavedMove> move() const;
};

SavedMoveRead decodeSavedMove(const eng::Value& stored);

}  // namespace zen
