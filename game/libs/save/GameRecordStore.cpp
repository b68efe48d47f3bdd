#include "libs/save/GameRecordStore.hpp"

#include "Setting.hpp"
#include "engine/core/value.hpp"

namespace zen {

void storeGameRecord(const model::GameRecord& record) {
    if (Setting::hasShared()) Setting::shared()->set(kGameRecordKey, eng::Value(model::encodeRecord(record)));
}

std::optional<model::GameRecord> loadGameRecord(std::string& problem) {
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

void clearGameRecord() {
    if (Setting::hasShared()) Setting::shared()->set(kGameRecordKey, eng::Value());
}

}  // namespace zen
