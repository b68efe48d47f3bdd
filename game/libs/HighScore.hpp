// A persisted counter with a current value, a best value and the last best announced.
//
// The game keeps two: "score" (the running game's points) and "level" (its stage). The
// record lives in the settings store under "HighScoreSetting_" + id, and every counter of
// one id works on that one stored record (the store hands out the stored table itself), so
// a counter built later sees every change made through an earlier one, saved or not.
//
// Each counter saves its record when the application is suspended or exits and reloads it
// on resume, for as long as it lives.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/core/value_fwd.hpp"
#include "engine/system/runtime.hpp"
#include "libs/save/HighScoreRecords.hpp"

namespace zen {

class Setting;

class HighScore {
public:
    static constexpr const char* kKeyPrefix = "HighScoreSetting_";
    static constexpr const char* KEY_SESSION = ScoreRecord::KEY_SESSION;
    static constexpr const char* KEY_TOTAL = ScoreRecord::KEY_TOTAL;
    static constexpr const char* KEY_BEST = ScoreRecord::KEY_BEST;
    static constexpr const char* KEY_LAST_BEST = ScoreRecord::KEY_LAST_BEST;

    /// The largest value a counter holds: arithmetic stops there, and a stored number
    /// beyond it (or negative, or not whole) is damaged.
    static constexpr int64_t kMaxValue = ScoreRecord::kMaxValue;

    struct ScoreInfo {
        int64_t score = 0;
        int64_t best = 0;
        bool is_new_best = false;
    };

    /// Loads (or creates and stores) the record of `id` from `setting`, by default the
    /// run's shared store, and starts listening to the application events. Throws
    /// std::invalid_argument for an empty id.
    explicit HighScore(const std::string& id, std::shared_ptr<Setting> setting = nullptr);
    /// From a record with `id`.
    explicit HighScore(const eng::TablePtr& params, std::shared_ptr<Setting> setting = nullptr);
    ~HighScore();
    HighScore(const HighScore&) = delete;
    HighScore& operator=(const HighScore&) = delete;

    /// Takes the stored record; a missing one is created with all values 0 and stored at
    /// once. A stored value that is not a record is logged and replaced the same way; a
    /// record missing some numbers gets them as 0, and a number that is not whole or lies
    /// outside 0..kMaxValue is logged and replaced by 0.
    void loadScore();
    /// KEY_SESSION = value (held within 0..kMaxValue), then the best check.
    void setScore(int64_t value);
    /// KEY_SESSION += amount, saturating within 0..kMaxValue, then the best check.
    void addScore(int64_t amount);
    int64_t getScore() const;
    int64_t getBestScore() const;
    /// Stores the record now.
    void saveScore();
    /// The value, the best and whether this is a new best to announce: the value is above
    /// 0, equals the best and the best is above the last one announced. Announcing marks
    /// the best as announced and stores the record at once, so a best is announced once.
    ScoreInfo getScoreInfo();

    /// The record as it stands in the shared stored record.
    ScoreRecord record() const;

    const std::string id;
    const std::string DATA_KEY;
    /// The shared stored record; read and written through record() and put().
    eng::TablePtr data;

private:
    void put(const ScoreRecord& record);
    void onSystem(const eng::SystemEvent& ev);

    std::shared_ptr<Setting> setting_;
    eng::Runtime::Id systemListener_ = 0;
};

}  // namespace zen
