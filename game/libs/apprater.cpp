/*
 * Decides at construction whether to ask for a rating, and applies the player's answer to a stored
 * record. The constructor loads or rebuilds the record, counts the start, compares it with the two
 * thresholds kept in the record and stores it again. The alert's answer comes back through a
 * callback that works on the same State, so both change one record table. Once toRate is false,
 * later starts neither count nor prompt until the configured version changes.
 */
#include "libs/apprater.hpp"

#include <stdexcept>

#include "Setting.hpp"
#include "engine/core/log.hpp"
#include "engine/core/value.hpp"
#include "engine/system/platform.hpp"

namespace zen {

namespace {

// One-based positions in the button list given to showAlert; the two orders must match.
enum Button { kNo = 1, kLater = 2, kYes = 3 };

/// A record of the expected shape: five numbers and a boolean.
bool wellFormed(const eng::Value& v) {
    if (!v.isTable()) return false;
    for (const char* f : {"startDate", "timesUsed", "version", "daysToWait", "timesToWait"})
        if (!v[f].isNumber()) return false;
    return v["toRate"].isBool();
}

int64_t num(const eng::TablePtr& t, const char* field) { return t->get(field).asInt(); }

}  // namespace

struct AppRater::State {
    std::shared_ptr<Setting> setting;
    eng::TablePtr config;
    eng::TablePtr record;

    void store() { setting->set(kKey, record); }

    void openRateLink() {
        record->set("toRate", false);
        const std::string link = gamePageOf(config);
        if (!link.empty()) eng::Platform::get().openURL(link);
        store();
    }

    void answer(int button) {
        if (button == kYes) {
            openRateLink();
        } else if (button == kLater) {
            // Both thresholds move up from their old values, whichever of them was reached:
            // timesToWait 10 with remindTimes 5 becomes 15.
            record->set("daysToWait", num(record, "daysToWait") + num(config, "remindDays"));
            record->set("timesToWait", num(record, "timesToWait") + num(config, "remindTimes"));
            store();
        } else if (button == kNo) {
            record->set("toRate", false);
            store();
        }
    }
};

AppRater::AppRater(std::shared_ptr<Setting> setting, eng::TablePtr config) : state_(std::make_shared<State>()) {
    if (!setting) throw std::invalid_argument("AppRater needs the settings store");
    if (!config) throw std::invalid_argument("AppRater needs its configuration");
    State& s = *state_;
    s.setting = std::move(setting);
    s.config = std::move(config);
    const int64_t now = eng::Platform::get().wallClock();

    const eng::Value stored = s.setting->get(kKey);
    if (!stored.isNil() && !wellFormed(stored)) eng::log::warn("stored rating prompt record is damaged; starting afresh");
    // A record of another version is replaced too, so a new configured version restarts the counts
    // and sets toRate again, even for a player who answered No.
    if (wellFormed(stored) && stored["version"].asInt() == num(s.config, "version")) {
        s.record = stored.asTable();
    } else {
        s.record = eng::Table::record({{"startDate", now},
                                       {"timesUsed", 1},
                                       {"version", num(s.config, "version")},
                                       {"daysToWait", num(s.config, "daysUsed")},
                                       {"timesToWait", num(s.config, "timesUsed")},
                                       {"toRate", true}});
        s.store();
    }

    if (!s.record->get("toRate").asBool()) return;
    // A fresh record starts at 1 and is counted here as well, so the first start ends with 2, and
    // a timesToWait of 10 is reached at the ninth start.
    const int64_t times = num(s.record, "timesUsed") + 1;
    s.record->set("timesUsed", times);
    bool due = times >= num(s.record, "timesToWait");
    if (!due) {
        const int64_t elapsed = now - num(s.record, "startDate");
        // Only whole days count: 2 days and 23 hours are 2. A clock set back before startDate
        // gives a negative span, which is not due.
        due = elapsed > 0 && elapsed / kSecondsPerDay >= num(s.record, "daysToWait");
    }
    if (due) {
        prompted_ = true;
        // The weak reference drops an answer that comes after the AppRater is gone.
        std::weak_ptr<State> weak = state_;
        eng::Platform::get().showAlert(
            s.config->get("rateTitle").asString(""), s.config->get("rateText").asString(""),
            {s.config->get("cancelButton").asString("No"), s.config->get("remindButton").asString("Later"),
             s.config->get("rateButton").asString("Yes")},
            [weak](int button) {
                if (auto st = weak.lock()) st->answer(button);
            });
    }
    s.store();
}

void AppRater::openRateLink() { state_->openRateLink(); }

std::string AppRater::gamePageOf(const eng::TablePtr& config) {
    return config ? config->get("gamePage").asString("") : "";
}

std::string AppRater::gamePage() const { return gamePageOf(state_->config); }

const eng::TablePtr& AppRater::record() const { return state_->record; }

}  // namespace zen
