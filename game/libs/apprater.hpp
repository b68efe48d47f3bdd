// The rating prompt. Built once at start-up, right after the settings store: it loads (or
// starts afresh) its record "apprater", counts the start and, once the game has been
// started often enough or installed long enough, asks the player to rate the game with
// the buttons "No", "Later", "Yes". It also opens the game's page on demand (when one is
// configured) and gives the link that the Facebook post carries.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "data/apprater_config.hpp"
#include "engine/core/value_fwd.hpp"

namespace zen {

class Setting;

class AppRater {
public:
    static constexpr const char* kKey = "apprater";
    static constexpr int64_t kSecondsPerDay = 60 * 60 * 24;

    /// Loads or resets the record and takes the start-up decision (which may open the
    /// prompt).
    explicit AppRater(std::shared_ptr<Setting> setting, eng::TablePtr config = apprater_config());

    /// Ends all future prompts, opens the game's page when one is configured, stores the
    /// record.
    void openRateLink();
    /// The game's page ("" when none is configured): the same on every platform.
    std::string gamePage() const;
    static std::string gamePageOf(const eng::TablePtr& config);

    /// The record as stored: startDate, timesUsed, version, daysToWait, timesToWait, toRate.
    const eng::TablePtr& record() const;
    /// Whether the start-up decision opened the prompt.
    bool prompted() const { return prompted_; }

private:
    struct State;
    std::shared_ptr<State> state_;  // shared with the prompt's answer, which may come late
    bool prompted_ = false;
};

}  // namespace zen
