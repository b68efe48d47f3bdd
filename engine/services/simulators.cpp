/*
 * Answers the ad, games and Facebook bridge calls from local state, with panels drawn into a
 * display layer. A request either schedules its answer on the simulator's own timers or puts up a
 * panel whose button handler updates the state and, for Facebook, answers at once. Timer and
 * button callbacks capture the raw this, so the destructors take the panels down and the timers
 * member cancels whatever is still pending. Leaderboard values live outside the objects: they are
 * read from and written back to the storage callbacks on each use.
 */
#include "engine/services/simulators.hpp"

#include <algorithm>

#include "engine/core/log.hpp"
#include "engine/core/value.hpp"
#include "engine/services/sim_panel.hpp"
#include "engine/system/frame_services.hpp"

namespace eng {

namespace {

// Accepts null and leaves the handle null, so a caller can run it before putting up a replacement.
void removePanel(GroupPtr& panel) {
    if (panel) panel->removeSelf();
    panel.reset();
}

std::string join(const std::vector<std::string>& items, const char* sep) {
    std::string out;
    for (const auto& s : items) out += (out.empty() ? "" : sep) + s;
    return out;
}

}  // namespace

// ---- timers ----

SimTimers::~SimTimers() {
    // The list can still hold finished timers, since they are dropped at the next after().
    for (const auto& t : timers_) timers().cancel(t);
}

void SimTimers::after(double ms, std::function<void()> fn) {
    // Pruning here keeps the list from growing with every answer given.
    std::erase_if(timers_, [](const TimerHandle& t) { return t->finished(); });
    timers_.push_back(timers().schedule(ms, [fn = std::move(fn)](const TimerEvent&) { fn(); }));
}

// ---- ads ----

SimulatedAds::SimulatedAds(GroupPtr layer, VisibleArea area) : layer_(std::move(layer)), area_(std::move(area)) {}

SimulatedAds::~SimulatedAds() {
    removePanel(interstitial_);
    removePanel(banner_);
}

// Sends no event itself. Pending events read listener_ when they fire, so one scheduled before
// this call reaches the new listener.
void SimulatedAds::init(const std::string& network, const std::string&, AdListener listener) {
    log::info("ad network simulator stands in for " + network);
    listener_ = std::move(listener);
}

void SimulatedAds::report(const AdEvent& e) {
    // Asynchronous, as the network's events are.
    timers_.after(0, [this, e] {
        if (listener_) listener_(e);
    });
}

void SimulatedAds::load(const std::string& type, const std::string&) {
    // A repeated request while an ad is loading or waiting is dropped without an event. The unit
    // is ignored: one loaded ad serves them all.
    if (type != "interstitial" || loading_ || loaded_) return;
    loading_ = true;
    // The flags change before the listener runs, so it can call isLoaded() or show() from inside
    // the event.
    timers_.after(kLoadDelayMs, [this] {
        loading_ = false;
        loaded_ = true;
        if (listener_) listener_({false, "loaded", "interstitial"});
    });
}

bool SimulatedAds::isLoaded(const std::string& type) { return type == "interstitial" && loaded_; }

void SimulatedAds::show(const AdShowRequest& r) {
    const Rect v = area_();
    if (r.type == "banner") {
        removePanel(banner_);
        // The banner spans the visible width, so both x limits below meet at the left edge. A 640
        // wide area gives a height of 640 * 50 / 320 = 100.
        const double w = v.w, h = v.w * kBannerAspect;
        // The network keeps the banner on screen: a point below the bottom edge puts it
        // at the bottom.
        const double x = std::clamp(r.x, v.x, v.x + v.w - w);
        // With v.y = 0, v.h = 960 and h = 100, a request at y = 960 lands at 860. The area must be
        // at least as tall as the banner for the limits to be in order.
        const double y = std::clamp(r.y, v.y, v.y + v.h - h);
        banner_ = showSimStrip(layer_, "sim_ad_banner", "TEST BANNER (simulator)", x, y, w, h);
        report({false, "shown", "banner"});
        return;
    }
    if (r.type != "interstitial") {
        log::warn("ad network simulator: unknown ad type " + r.type);
        report({true, "shown", r.type});
        return;
    }
    if (interstitial_) return;  // one at a time, like the network
    // Showing uses up the loaded ad, so load() can start the next one while this panel is still
    // up.
    loaded_ = false;
    // The Close handler clears the handle, which lets the next interstitial through; the listener
    // hears nothing of the closing.
    interstitial_ = showSimPanel(
        layer_, v,
        {.name = "sim_ad_interstitial",
         .title = "TEST ADVERTISEMENT (simulator)",
         .body = "Stands in for the ad network's full-screen ad.\nUnit: " + (r.unitId.empty() ? "(none)" : r.unitId),
         .buttons = {"Close"},
         .onButton = [this](int) { interstitial_.reset(); },
         .fullScreen = true});
    report({false, "shown", "interstitial"});
}

void SimulatedAds::hide() { removePanel(banner_); }

// ---- games ----

SimulatedGames::SimulatedGames(GroupPtr layer, VisibleArea area, SimStorage storage,
                               std::vector<std::pair<std::string, std::string>> boards)
    : layer_(std::move(layer)), area_(std::move(area)), storage_(std::move(storage)), boards_(std::move(boards)) {}

SimulatedGames::~SimulatedGames() { removePanel(panel_); }

// The listener is copied into the timer, so overlapping requests each answer their own listener.
void SimulatedGames::answer(const GamesListener& listener, const GamesEvent& e) {
    timers_.after(kAnswerDelayMs, [listener, e] {
        if (listener) listener(e);
    });
}

void SimulatedGames::init(const std::string& provider, GamesListener listener) {
    log::info("games service simulator stands in for " + provider + ", with a local player signed in");
    answer(listener, {"init", true, false});
}

void SimulatedGames::login(bool, GamesListener listener) { answer(listener, {"login", true, false}); }

// Nil is the normal first run and passes silently; another non-table value is logged, and the next
// submit() replaces it.
TablePtr SimulatedGames::loadBoards() const {
    const Value v = storage_.get ? storage_.get(kStoreKey) : Value();
    if (v.isTable()) return v.asTable();
    if (!v.isNil()) log::warn("games service simulator: stored leaderboards are not a record; starting empty");
    return Table::make();
}

// Values come back in stored order: best first holds because submit() sorts before writing. An
// unknown board gives an empty list.
std::vector<int64_t> SimulatedGames::topValues(const std::string& category) const {
    std::vector<int64_t> out;
    const Value list = loadBoards()->get(category);
    if (!list.isTable()) return out;
    for (int64_t i = 1; i <= list.asTable()->length(); ++i)
        if (list.asTable()->at(i).isNumber()) out.push_back(list.asTable()->at(i).asInt());
    return out;
}

void SimulatedGames::submit(const std::string& category, int64_t value) {
    std::vector<int64_t> values = topValues(category);
    values.push_back(value);
    // Sorting through reverse iterators puts the largest first, so the resize drops the lowest.
    // With 100, 90 down to 10 kept, submitting 55 drops the 10. Equal scores each keep a place.
    std::sort(values.rbegin(), values.rend());
    if (values.size() > static_cast<size_t>(kKeep)) values.resize(kKeep);
    auto list = Table::make();
    for (int64_t v : values) list->push(v);
    // All boards share one store key, so the whole record is read and written back to keep the
    // others.
    TablePtr boards = loadBoards();
    boards->set(category, list);
    if (storage_.set) storage_.set(kStoreKey, boards);
}

void SimulatedGames::show(const std::string& scope) {
    removePanel(panel_);
    std::string body;
    // The text is fixed when the panel is built; a later submit() appears at the next show(). At
    // most five of the kept values are listed.
    for (const auto& [id, label] : boards_) {
        const auto values = topValues(id);
        std::vector<std::string> shown;
        for (size_t i = 0; i < values.size() && i < 5; ++i)
            shown.push_back(std::to_string(i + 1) + ". " + std::to_string(values[i]));
        body += (body.empty() ? "" : "\n") + label + ": " + (shown.empty() ? "no entries yet" : join(shown, "   "));
    }
    panel_ = showSimPanel(layer_, area_(),
                          {.name = "sim_leaderboards",
                           .title = "LEADERBOARDS " + scope + " (simulator)",
                           .body = body.empty() ? "no leaderboards" : body,
                           .buttons = {"Done"},
                           .onButton = [this](int) { panel_.reset(); }});
}

// ---- facebook ----

SimulatedFacebook::SimulatedFacebook(GroupPtr layer, VisibleArea area)
    : layer_(std::move(layer)), area_(std::move(area)) {}

SimulatedFacebook::~SimulatedFacebook() {
    for (auto& p : panels_) removePanel(p);
}

// A closed panel stays in the list until the next answer(), so removed ones are skipped here.
GroupPtr SimulatedFacebook::panel() const {
    for (auto it = panels_.rbegin(); it != panels_.rend(); ++it)
        if (!(*it)->removed()) return *it;
    return nullptr;
}

void SimulatedFacebook::answer(const FbEvent& e) {
    std::erase_if(panels_, [](const GroupPtr& p) { return p->removed(); });
    if (listener_) listener_(e);
}

void SimulatedFacebook::login(const std::vector<std::string>& permissions) {
    const std::vector<std::string>& asked = permissions;
    panels_.push_back(showSimPanel(
        layer_, area_(),
        {.name = "sim_fb_login",
         .title = "Facebook login (simulator)",
         .body = "The game asks for: " + (asked.empty() ? std::string("no permissions") : join(asked, ", ")),
         .buttons = {"Cancel", "Log In"},
         .onButton = [this, asked](int button) {
             // Button 1 is Cancel: it is not reported as an error, and a token from an earlier
             // login stays.
             if (button != 2) return answer({"session", "loginCancelled", false, ""});
             // A further login adds to the existing token, and does so before the answer, so the
             // listener already sees the new permissions.
             if (!token_) token_.emplace();
             token_->grant(asked);
             answer({"session", "login", false, ""});
         }}));
}

void SimulatedFacebook::dialog(const std::string& action, const TablePtr& params) {
    if (action != "feed") {
        log::warn("Facebook simulator: no dialog " + action);
        // Delayed so that the listener never runs inside the dialog() call.
        timers_.after(0, [this, action] { answer({"dialog", "", true, "the simulator has no dialog " + action}); });
        return;
    }
    std::string body;
    // Absent or non-string fields leave no blank line, and null params give an empty body.
    for (const char* field : {"name", "caption", "description", "link"}) {
        const Value v = params ? params->get(field) : Value();
        if (v.isString()) body += (body.empty() ? "" : "\n") + v.asString();
    }
    panels_.push_back(showSimPanel(layer_, area_(),
                                   {.name = "sim_fb_feed",
                                    .title = "Facebook post (simulator)",
                                    .body = body,
                                    .buttons = {"Cancel", "Post"},
                                    .onButton = [this](int button) {
                                        // Cancelling also answers without an error; the empty
                                        // PostID is what tells it from a post, whose first id is
                                        // simulated_1.
                                        if (button != 2) return answer({"dialog", "", false, "fbconnect://success?PostID="});
                                        answer({"dialog", "", false,
                                                "fbconnect://success?PostID=simulated_" + std::to_string(++posts_)});
                                    }}));
}

}  // namespace eng
