// The high-score records as the store keeps them: a score counter's record and the local
// table of the best games.
//
// Stored forms:
// - a counter, under "HighScoreSetting_" + id: {KEY_SESSION, KEY_TOTAL, KEY_BEST,
//   KEY_LAST_BEST (numbers), id (text)}, written in that order;
// - the table, under "HighScoreTable": a list of {score, level, date}, best first.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/value_fwd.hpp"

namespace zen {

struct ScoreRecord {
    static constexpr const char* KEY_SESSION = "KEY_SESSION";
    static constexpr const char* KEY_TOTAL = "KEY_TOTAL";
    static constexpr const char* KEY_BEST = "KEY_BEST";
    static constexpr const char* KEY_LAST_BEST = "KEY_LAST_BEST";
    /// The largest value a counter holds; a stored number beyond it (or negative, or not
    /// whole) is damaged.
    static constexpr int64_t kMaxValue = 1'000'000'000'000'000;

    int64_t session = 0;   ///< the running or last game's value
    int64_t total = 0;     ///< never added to by the game
    int64_t best = 0;      ///< the highest session value reached
    int64_t lastBest = 0;  ///< the best last announced as a new one
    std::string id;

    bool operator==(const ScoreRecord&) const = default;
};

/// The stored form of a counter's record, a new record each call.
eng::TablePtr encodeScoreRecord(const ScoreRecord& record);
/// Writes a counter's record into its stored record in place, which every counter of the
/// id shares: a field that already holds the value is left as it is, a missing one is
/// added in the stored order.
void writeScoreRecord(const ScoreRecord& record, eng::Table& stored);

/// A counter's stored record read back.
struct ScoreRecordRead {
    /// Absent when the stored value is not a record. A missing number reads as 0 and a
    /// missing or non-text id as the counter's own id, neither a problem; a number that is
    /// not a whole number within 0..kMaxValue reads as 0 with a problem.
    std::optional<ScoreRecord> record;
    std::vector<std::string> problems;
};
ScoreRecordRead decodeScoreRecord(const eng::Value& stored, const std::string& id);

struct ScoreTableEntry {
    /// The last second of the year 9999: the latest date a row holds.
    static constexpr int64_t kMaxDate = 253'402'300'799;

    int64_t score = 0;
    int64_t level = 1;
    int64_t date = 0;  ///< seconds since 1970, 0..kMaxDate
    bool operator==(const ScoreTableEntry&) const = default;

    /// A wall clock as a row's date: before 1970 is 1970-01-01, after kMaxDate is kMaxDate.
    static int64_t clampDate(int64_t seconds) { return seconds < 0 ? 0 : seconds > kMaxDate ? kMaxDate : seconds; }
};

/// The stored form of the table, a new list each call; dates are clamped (clampDate).
eng::TablePtr encodeScoreTable(const std::vector<ScoreTableEntry>& entries);

/// The table read back: its sound rows in their stored order; a row that is not a record,
/// or whose score or stage is not a whole number of at least 1 (below 9e15) or whose date
/// is not a whole number from 0 to kMaxDate, is dropped with a problem, and only that row. A stored value that is not a
/// list gives no rows and one problem; an absent one no rows and none.
struct ScoreTableRead {
    std::vector<ScoreTableEntry> entries;
    std::vector<std::string> problems;
};
ScoreTableRead decodeScoreTable(const eng::Value& stored);

}  // namespace zen
