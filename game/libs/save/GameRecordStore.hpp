// The record of the game in progress, kept beside the saved game under a key of its own:
// the record's canonical JSON as a text value under "GameRecord". It always matches the
// saved game's newest saved move (the same moves, score and stage), so a resumed game goes
// on with its seed and moves. A saved game without it (stored by an older version) still
// resumes, but cannot be replayed.
#pragma once

#include <optional>
#include <string>

#include "model/Record.hpp"

namespace zen {

class Setting;

inline constexpr const char* kGameRecordKey = "GameRecord";

/// Stores the record in the run's shared store.
void storeGameRecord(const model::GameRecord& record);
/// The stored record; none when there is none (`problem` empty) or it does not read
/// (`problem` says why).
std::optional<model::GameRecord> loadGameRecord(std::string& problem);
/// Removes the stored record.
void clearGameRecord();

}  // namespace zen
