/*
 * Keeps the current game's record, and the day of a daily game, in the shared settings store.
 * Without a shared store, saving and clearing do nothing and loading finds nothing.
 */
#include "libs/save/GameRecordStore.hpp"

#include <nlohmann/json.hpp>

#include "Setting.hpp"
#include "engine/core/value.hpp"

namespace zen {

void storeGameRecord(const model::GameRecord& record, const std::string& daily) {
    if (!Setting::hasShared()) return;
    Setting& store = *Setting::shared();
    store.set(kGameRecordKey, eng::Value(model::encodeRecord(record)));
    // Written when it changes: once a game, not at every move.
    const eng::Value day = daily.empty() ? eng::Value()
                                         : eng::Value(nlohmann::json{{"date", daily}, {"seed", std::to_string(record.seed)}}.dump());
    if (!(store.get(kGameDailyKey) == day)) store.set(kGameDailyKey, day);
}

std::optional<model::GameRecord> loadGameRecord(std::string& problem) {
    // Cleared first, so that text left from an earlier call is not taken for a failure of this
    // one.
    problem.clear();
    if (!Setting::hasShared()) return std::nullopt;
    const eng::Value stored = Setting::shared()->get(kGameRecordKey);
    if (stored.isNil()) return std::nullopt;
    if (!stored.isString()) {
        problem = "the stored game record is not a text";
        return std::nullopt;
    }
    return model::decodeRecord(stored.asString(), problem);
}

std::string loadGameDaily(const model::GameRecord& record) {
    if (!Setting::hasShared()) return "";
    const eng::Value stored = Setting::shared()->get(kGameDailyKey);
    if (!stored.isString()) return "";
    const nlohmann::json j = nlohmann::json::parse(stored.asString(), nullptr, false);
    // The seed is compared as text: for a record with seed 42, "42" matches, but the JSON number
    // 42 or another game's seed gives no day.
    if (!j.is_object() || !j.contains("date") || !j["date"].is_string() || !j.contains("seed") ||
        j["seed"] != std::to_string(record.seed))
        return "";
    return j["date"].get<std::string>();
}

void clearGameRecord() {
    if (!Setting::hasShared()) return;
    Setting& store = *Setting::shared();
    store.set(kGameRecordKey, eng::Value());
    // The day is written only if one is stored, which spares a store write after an ordinary game.
    if (!store.get(kGameDailyKey).isNil()) store.set(kGameDailyKey, eng::Value());
}

}  // namespace zen
