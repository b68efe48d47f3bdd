// The local table of the ten best games: score, stage reached and date of each, best
// first, kept in the settings store under its own key. A finished game is entered when it
// scores above 0 and beats the tenth entry (a tie goes below the games already there).
// A stored table that is damaged loses only its damaged rows, each logged (at most a few
// hundred lines, then a count).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "libs/save/HighScoreRecords.hpp"

namespace zen {

class Setting;

class HighScoreTable {
public:
    static constexpr const char* kKey = "HighScoreTable";
    static constexpr size_t kSize = 10;

    using Entry = ScoreTableEntry;

    /// Reads the table from `setting`, by default the run's shared store.
    explicit HighScoreTable(std::shared_ptr<Setting> setting = nullptr);

    /// Best first, at most kSize.
    const std::vector<Entry>& entries() const { return entries_; }
    /// Enters a finished game and stores the table: its 1-based place, or 0 when it does
    /// not enter (nothing is stored then). A date outside 1970..9999 is clamped into it.
    int add(Entry game);

    /// "YYYY-MM-DD" of a time in seconds since 1970, in UTC.
    static std::string formatDate(int64_t seconds);

private:
    void store() const;

    std::shared_ptr<Setting> setting_;
    std::vector<Entry> entries_;
};

}  // namespace zen
