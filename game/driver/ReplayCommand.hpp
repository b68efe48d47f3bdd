// `zenbloc --replay FILE`: checks a game's record without assets, window or store.
#pragma once

#include <string>

namespace zen {

/// Reads the record in `path` (a regular file of at most model::kMaxRecordBytes), replays
/// it and returns the verdict's JSON line, with `ok` telling whether it verified.
std::string replayRecordFile(const std::string& path, bool& ok);

}  // namespace zen
