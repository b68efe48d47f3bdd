// The record of the game in progress, kept beside the saved game under a key of its own:
// the record's canonical JSON as a text value under "GameRecord". It always matches the
// saved game's newest saved move (the same moves, score and stage), so a resumed game goes
// on with its seed and moves. A saved game without it (stored by an older version) still
// resumes, but cannot be replayed.
//
// A game of a daily board also keeps its day under "GameDaily", as JSON
// {"date": "YYYY-MM-DD", "seed": "..."} (the seed as a decimal string), so that it is
// still that day's game when resumed after a restart. The day belongs to the stored record
// only while their seeds agree; without it (or stored by an older version) the game
// resumes as an ordinary one.
#pragma once

#include <optional>
#include <string>

#include "model/Record.hpp"

namespace zen {

class Setting;

inline constexpr const char* kGameRecordKey = "GameRecord";
inline constexpr const char* kGameDailyKey = "GameDaily";

/// Stores the record in the run's shared store, with the day of its daily board (`daily`,
/// YYYY-MM-DD), or without one when `daily` is empty.
void storeGameRecord(const model::GameRecord& record, const std::string& daily = "");
/// The stored record; none when there is none (`problem` empty) or it does not read
/// (`problem` says why).
std::optional<model::GameRecord> loadGameRecord(std::string& problem);
/// The stored day of the daily board `record` was dealt from; empty when there is none, it
/// does not read, or it belongs to another seed.
std::string loadGameDaily(const model::GameRecord& record);
/// Removes the stored record and its day.
void clearGameRecord();

}  // namespace zen
