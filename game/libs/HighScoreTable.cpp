/*
 * Holds a list ordered by falling score, restored from the store on construction and handed back
 * to it after each new entry. The binary search in add depends on that order, so decoded rows are
 * sorted before use. Without a store the table still works, in memory only. formatDate needs none
 * of this state and is pure integer arithmetic.
 */
#include "libs/HighScoreTable.hpp"

#include <algorithm>
#include <cstdio>

#include "Setting.hpp"
#include "engine/core/log.hpp"
#include "engine/core/value.hpp"

namespace zen {

HighScoreTable::HighScoreTable(std::shared_ptr<Setting> setting)
    : setting_(setting ? std::move(setting) : Setting::shared()) {
    if (!setting_) return;
    ScoreTableRead read = decodeScoreTable(setting_->get(kKey));
    for (const std::string& problem : read.problems) eng::log::warn("HighScoreTable: " + problem);
    entries_ = std::move(read.entries);
    // Sorting comes before the cut so that the lowest scores are dropped, not the last stored.
    // Being stable, it leaves equal scores in their stored order.
    std::stable_sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) { return a.score > b.score; });
    if (entries_.size() > kSize) entries_.resize(kSize);
}

int HighScoreTable::add(Entry game) {
    if (game.score <= 0) return 0;
    game.date = Entry::clampDate(game.date);
    // Finds the first entry with a lower score, which puts a tie behind its equals: a game of 500
    // among 900, 500, 500, 300 gets index 3 and place 4.
    const auto at = std::upper_bound(entries_.begin(), entries_.end(), game.score,
                                     [](int64_t score, const Entry& e) { return score > e.score; });
    const auto place = static_cast<size_t>(at - entries_.begin());
    // Only a full table can refuse a game here; a shorter one takes even the lowest score at its
    // end.
    if (place >= kSize) return 0;
    entries_.insert(at, game);
    if (entries_.size() > kSize) entries_.resize(kSize);
    store();
    return static_cast<int>(place) + 1;
}

void HighScoreTable::store() const {
    if (!setting_) return;
    setting_->set(kKey, encodeScoreTable(entries_));
}

std::string HighScoreTable::formatDate(int64_t seconds) {
    // Days to a civil date (proleptic Gregorian calendar), without the C library's time
    // zone.
    int64_t z = (seconds >= 0 ? seconds : seconds - 86399) / 86400 + 719468;
    // Division in C++ rounds toward zero, so negative values are shifted first to round down. One
    // second before 1970 thus counts as day -1 and gives 1969-12-31.
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    const int64_t d = doy - (153 * mp + 2) / 5 + 1;
    const int64_t m = mp < 10 ? mp + 3 : mp - 9;
    // The year is counted from March, so January and February belong to the next calendar year.
    // 951782400 seconds are day 11016: yoe is 399, era 4 and m 2, which gives 399 + 1600 + 1 =
    // 2000 and the date 2000-02-29.
    const int64_t y = yoe + era * 400 + (m <= 2 ? 1 : 0);
    char buf[80];
    std::snprintf(buf, sizeof buf, "%04lld-%02lld-%02lld", static_cast<long long>(y), static_cast<long long>(m),
                  static_cast<long long>(d));
    return buf;
}

}  // namespace zen
