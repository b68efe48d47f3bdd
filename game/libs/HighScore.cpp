/*
 * Keeps a counter in one table shared with the settings store: each operation decodes the table
 * into a ScoreRecord, changes that copy and writes it back. setScore and addScore change only the
 * shared table, and saveScore is what hands it to the store for writing. loadScore has to come
 * first, since data points at no table before it, and the constructor sees to that.
 */
#include "libs/HighScore.hpp"

#include <algorithm>
#include <cinttypes>
#include <stdexcept>

#include "Setting.hpp"
#include "engine/core/log.hpp"
#include "engine/core/value.hpp"

namespace zen {

namespace {

std::string checkedId(const std::string& id) {
    if (id.empty()) throw std::invalid_argument("HighScore needs an id");
    return id;
}

// An absent record gives an empty id, which checkedId then rejects.
std::string idOf(const eng::TablePtr& params) {
    return params ? params->get("id").asString() : std::string();
}

ScoreRecord freshRecord(const std::string& id) {
    ScoreRecord r;
    r.id = id;
    return r;
}

}  // namespace

// The id is checked while the first member is built, so an empty one throws before the store is
// touched or a listener exists. DATA_KEY is built from id and relies on being declared after it.
HighScore::HighScore(const std::string& counterId, std::shared_ptr<Setting> setting)
    : id(checkedId(counterId)),
      DATA_KEY(kKeyPrefix + id),
      setting_(setting ? std::move(setting) : Setting::shared()) {
    loadScore();
    systemListener_ = eng::Runtime::get().onSystem([this](const eng::SystemEvent& ev) { onSystem(ev); });
}

HighScore::HighScore(const eng::TablePtr& params, std::shared_ptr<Setting> setting)
    : HighScore(idOf(params), std::move(setting)) {}

// The listener captures this and must not outlive it. Nothing is saved here.
HighScore::~HighScore() { eng::Runtime::get().remove(systemListener_); }

void HighScore::loadScore() {
    const eng::Value stored = setting_->get(DATA_KEY);
    ScoreRecordRead read = decodeScoreRecord(stored, id);
    for (const std::string& problem : read.problems) {
        eng::log::warn("HighScore: " + DATA_KEY + " holds " + problem +
                       (read.record ? "" : "; starting a new one"));
    }
    if (read.record) {
        // The counters of this id share the stored record: repair it in place.
        data = stored.asTable();
        writeScoreRecord(*read.record, *data);
        // The repaired numbers are now in the shared table, but this path does not save them; they
        // go out with the next saveScore.
        return;
    }
    data = encodeScoreRecord(freshRecord(id));
    saveScore();
}

ScoreRecord HighScore::record() const {
    // The shared record was repaired when loaded; a number written there since by other
    // code reads as 0 here as it would at the next load.
    return decodeScoreRecord(eng::Value(data), id).record.value_or(freshRecord(id));
}

void HighScore::put(const ScoreRecord& r) { writeScoreRecord(r, *data); }

// With a best of 500, setting 620 raises the best to 620, and setting 0 for the next game leaves
// it there. lastBest is not touched, so getScoreInfo can still tell that 620 has not been
// announced.
void HighScore::setScore(int64_t value) {
    ScoreRecord r = record();
    r.session = std::clamp<int64_t>(value, 0, kMaxValue);
    if (r.best < r.session) r.best = r.session;  // the best check
    put(r);
}

void HighScore::addScore(int64_t amount) {
    // Both sides lie within +-kMaxValue, so the sum cannot overflow.
    setScore(record().session + std::clamp<int64_t>(amount, -kMaxValue, kMaxValue));
}

int64_t HighScore::getScore() const { return record().session; }

int64_t HighScore::getBestScore() const { return record().best; }

void HighScore::saveScore() {
    if (!setting_->set(DATA_KEY, eng::Value(data)))
        eng::log::warn("HighScore: " + DATA_KEY + " could not be written to the device");
}

HighScore::ScoreInfo HighScore::getScoreInfo() {
    ScoreRecord r = record();
    ScoreInfo info{r.session, r.best, false};
    // With score and best at 620 and lastBest at 500 this is a new best. lastBest then becomes
    // 620, so a second call compares 620 with 620 and answers false.
    info.is_new_best = info.score > 0 && info.score == info.best && info.best > r.lastBest;
    if (info.is_new_best) {
        r.lastBest = info.best;
        put(r);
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
        // data is pointed again at the table the store holds now, or at a fresh one; the values
        // held before are not merged in.
        loadScore();
    }
}

}  // namespace zen
