#include "libs/HighScore.hpp"

#include <algorithm>
#include <cinttypes>
#include <stdexcept>

#include "Setting.hpp"
#include "engine/core/log.hpp"

namespace zen {

namespace {
const char* const kNumbers[] = {HighScore::KEY_SESSION, HighScore::KEY_TOTAL, HighScore::KEY_BEST,
                                HighScore::KEY_LAST_BEST};

std::string checkedId(const std::string& id) {
    if (id.empty()) throw std::invalid_argument("HighScore needs an id");
    return id;
}

std::string idOf(const eng::TablePtr& params) {
    return params ? params->get("id").asString() : std::string();
}
}  // namespace

HighScore::HighScore(const std::string& counterId, std::shared_ptr<Setting> setting)
    : id(checkedId(counterId)),
      DATA_KEY(kKeyPrefix + id),
      setting_(setting ? std::move(setting) : Setting::shared()) {
    loadScore();
    systemListener_ = eng::Runtime::get().onSystem([this](const eng::SystemEvent& ev) { onSystem(ev); });
}

HighScore::HighScore(const eng::TablePtr& params, std::shared_ptr<Setting> setting)
    : HighScore(idOf(params), std::move(setting)) {}

HighScore::~HighScore() { eng::Runtime::get().remove(systemListener_); }

void HighScore::loadScore() {
    const eng::Value stored = setting_->get(DATA_KEY);
    if (stored.isTable()) {
        data = stored.asTable();
        for (const char* key : kNumbers) {
            const eng::Value v = data->get(key);
            if (v.isNumber() && !v.wholeNumberIn(0, kMaxValue)) {
                eng::log::warn("HighScore: " + DATA_KEY + " holds an impossible " + key + " (" + v.debugString() +
                               "); using 0");
                data->set(key, 0);
            } else if (!v.isNumber()) {
                data->set(key, 0);
            }
        }
        if (!data->get("id").isString()) data->set("id", id);
        return;
    }
    if (!stored.isNil())
        eng::log::warn("HighScore: the value stored under " + DATA_KEY + " is not a record (" +
                       stored.debugString() + "); starting a new one");
    data = eng::Table::record({{KEY_SESSION, 0}, {KEY_TOTAL, 0}, {KEY_BEST, 0}, {KEY_LAST_BEST, 0}, {"id", id}});
    saveScore();
}

int64_t HighScore::field(const char* key) const {
    return std::clamp<int64_t>(data->get(key).asInt(), 0, kMaxValue);
}

void HighScore::checkBest() {
    if (field(KEY_BEST) < field(KEY_SESSION)) data->set(KEY_BEST, field(KEY_SESSION));
}

void HighScore::setScore(int64_t value) {
    data->set(KEY_SESSION, std::clamp<int64_t>(value, 0, kMaxValue));
    checkBest();
}

void HighScore::addScore(int64_t amount) {
    // Both sides lie within +-kMaxValue, so the sum cannot overflow.
    setScore(field(KEY_SESSION) + std::clamp<int64_t>(amount, -kMaxValue, kMaxValue));
}

int64_t HighScore::getScore() const { return field(KEY_SESSION); }

int64_t HighScore::getBestScore() const { return field(KEY_BEST); }

void HighScore::saveScore() {
    if (!setting_->set(DATA_KEY, eng::Value(data)))
        eng::log::warn("HighScore: " + DATA_KEY + " could not be written to the device");
}

HighScore::ScoreInfo HighScore::getScoreInfo() {
    ScoreInfo info{getScore(), getBestScore(), false};
    info.is_new_best = info.score > 0 && info.score == info.best && info.best > field(KEY_LAST_BEST);
    if (info.is_new_best) {
        data->set(KEY_LAST_BEST, info.best);
        saveScore();
    }
    eng::log::info(eng::log::format("HighScore:getScoreInfo score,best,is_new_best %" PRId64 ",%" PRId64 ",%s",
                                    info.score, info.best, info.is_new_best ? "true" : "false"));
    return info;
}

void HighScore::onSystem(const eng::SystemEvent& ev) {
    if (ev.type == "applicationSuspend" || ev.type == "applicationExit") {
        saveScore();
    } else if (ev.type == "applicationResume") {
        loadScore();
    }
}

}  // namespace zen
