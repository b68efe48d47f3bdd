/*
 * Queues finished games' records in a persistent outbox and delivers them to a leaderboard server
 * one at a time, and fetches boards and the daily game. A record goes from submit through enqueue
 * to flush, which posts either a new player or the front record; the answer's handler then calls
 * flush again or schedules a retry. The player and the outbox live in the store as JSON text and
 * are read afresh at each use, so progress survives a restart. The flag sending_ and the "retry"
 * timer together hold flush back.
 */
#include "libs/online/OnlineGames.hpp"

#include <algorithm>
#include <charconv>

#include "engine/core/log.hpp"
#include "engine/core/value.hpp"
#include "engine/system/runtime.hpp"

namespace zen {

namespace {

using json = nlohmann::json;

// Holds the fingerprint of the last record the server accepted. That record has already left the
// outbox, so enqueue needs this to recognise it if it is submitted again.
constexpr const char* kLastSentKey = "online_last_sent";

/// A short fingerprint of a record's canonical text (FNV-1a, 64 bits).
std::string fingerprint(const std::string& text) {
    uint64_t h = 1469598103934665603ull;
    // The bytes are taken as unsigned: a signed char of 0x80 or more would be sign-extended and
    // change the upper bits of the hash as well.
    for (unsigned char c : text) h = (h ^ c) * 1099511628211ull;
    // Sixteen hex digits, zero-padded, and the terminator.
    char out[17];
    std::snprintf(out, sizeof out, "%016llx", static_cast<unsigned long long>(h));
    return out;
}

// The false argument makes a syntax error yield a discarded value instead of an exception. It
// becomes null here, which fails the callers' is_object and is_array tests, so broken text is
// handled like a missing value.
json parsed(const std::string& text) {
    json j = json::parse(text, nullptr, false);
    return j.is_discarded() ? json() : j;
}

/// The server's error code of a refused call, for the log.
std::string errorCode(const eng::HttpResponse& r) {
    // Expects {"error": {"code": "..."}}; with any other body, a 404 for example gives "status
    // 404".
    const json j = parsed(r.body);
    if (j.is_object() && j.contains("error") && j["error"].is_object() && j["error"].contains("code") &&
        j["error"]["code"].is_string())
        return j["error"]["code"].get<std::string>();
    return "status " + std::to_string(r.status);
}

/// A refusal that will not change by sending again (as opposed to a busy or absent server).
bool refusedForGood(const eng::HttpResponse& r) {
    // 401 is left out because sendFront cures it by making the player again, and 408 and 429
    // because they can pass with time. So 422 is final, while 503 or no answer at all is not.
    return r.answered() && r.status >= 400 && r.status < 500 && r.status != 401 && r.status != 408 &&
           r.status != 429;
}

bool accepted(const eng::HttpResponse& r) { return r.answered() && (r.status == 200 || r.status == 201); }

std::optional<BoardRow> rowOf(const json& j) {
    // Rank and value must be whole numbers, or the row is dropped; a missing name only leaves the
    // name empty.
    if (!j.is_object() || !j.contains("rank") || !j["rank"].is_number_integer() || !j.contains("value") ||
        !j["value"].is_number_integer())
        return std::nullopt;
    BoardRow r;
    r.rank = j["rank"].get<int64_t>();
    r.value = j["value"].get<int64_t>();
    if (j.contains("name") && j["name"].is_string()) r.name = j["name"].get<std::string>();
    return r;
}

}  // namespace

// Trailing slashes are removed from the base address because each request path begins with one.
// The frame listener captures the client's address rather than this object, so the client must
// stay alive until the destructor removes the listener.
OnlineGames::OnlineGames(std::shared_ptr<Setting> store, eng::HttpClient& http, std::string server, Hooks hooks)
    : store_(std::move(store)), http_(http), server_(std::move(server)), hooks_(std::move(hooks)) {
    while (!server_.empty() && server_.back() == '/') server_.pop_back();
    // Answers are handed over at the start of the frame after they arrive; this listener
    // never keeps frames coming by itself.
    eng::HttpClient* client = &http_;
    frameListener_ = eng::Runtime::get().onEnterFrame([client](double) { client->deliver(); }, [] { return false; });
}

// Requests may still be under way at this point; their callbacks hold weak pointers and do nothing
// once the object is gone.
OnlineGames::~OnlineGames() { eng::Runtime::get().remove(frameListener_); }

std::optional<std::string> OnlineGames::cleanName(const std::string& typed) {
    std::string s;
    // Works on bytes, yet leaves UTF-8 intact: the bytes of a multi-byte character are all 0x80 or
    // above, so none is taken for a control character.
    for (unsigned char c : typed)
        if (c >= 0x20 && c != 0x7f) s.push_back(static_cast<char>(c));
    const auto first = s.find_first_not_of(' ');
    if (first == std::string::npos) return std::nullopt;
    s = s.substr(first, s.find_last_not_of(' ') - first + 1);
    // Counted in characters, not bytes: UTF-8 continuation bytes do not count.
    size_t chars = 0, cut = s.size();
    for (size_t i = 0; i < s.size(); ++i) {
        if ((static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) continue;
        // The cut falls on the first byte of character kNameMost + 1, so no character is split.
        // Twenty plain letters are cut at index 16.
        if (++chars > kNameMost) {
            cut = i;
            break;
        }
    }
    s.resize(cut);
    return s;
}

// Only the name is required. A player without a token still counts as logged in, and flush makes
// that player on the server before sending any game.
std::optional<OnlineGames::Player> OnlineGames::player() const {
    const eng::Value v = store_->get(kPlayerKey);
    if (!v.isString()) return std::nullopt;
    const json j = parsed(v.asString());
    if (!j.is_object() || !j.contains("name") || !j["name"].is_string()) return std::nullopt;
    Player p;
    p.name = j["name"].get<std::string>();
    if (j.contains("id") && j["id"].is_string()) p.id = j["id"].get<std::string>();
    if (j.contains("token") && j["token"].is_string()) p.token = j["token"].get<std::string>();
    return p;
}

void OnlineGames::savePlayer(const Player& p) {
    store_->set(kPlayerKey, json{{"name", p.name}, {"id", p.id}, {"token", p.token}}.dump());
}

std::optional<std::string> OnlineGames::playerName() const {
    const auto p = player();
    return p ? std::optional<std::string>(p->name) : std::nullopt;
}

// Missing or unreadable text gives an empty array, so callers can iterate and append without
// checking. Each entry holds "record" and, for a daily game, "daily".
json OnlineGames::outbox() const {
    const eng::Value v = store_->get(kOutboxKey);
    const json j = v.isString() ? parsed(v.asString()) : json();
    return j.is_array() ? j : json::array();
}

void OnlineGames::saveOutbox(const json& box) { store_->set(kOutboxKey, box.dump()); }

void OnlineGames::ask(std::function<void(bool)> done) {
    if (!hooks_.askName) return done(false);
    // Set before the hook runs, since the hook may answer at once and the answer clears it.
    asking_ = true;
    hooks_.askName([self = weak(), done = std::move(done)](std::optional<std::string> typed) {
        auto me = self.lock();
        if (!me) return;
        me->asking_ = false;
        const std::optional<std::string> name = typed ? cleanName(*typed) : std::nullopt;
        // A declined name, or one with nothing left after cleaning, saves no player, so a later
        // login asks again.
        if (!name) return done(false);
        // The empty token makes the flush below create the player. Saving comes before done, so a
        // listener already finds the player logged in.
        me->savePlayer({*name, "", ""});
        me->flush();
        done(true);
    });
}

// Only "gamecenter" may open the name panel; for any other provider the listener gets the current
// login state at once.
void OnlineGames::init(const std::string& provider, eng::GamesListener listener) {
    if (!listener) return;
    if (player() || provider != "gamecenter") return listener({"init", player().has_value(), false});
    if (asking_) return;  // the panel is up already; its answer goes to the first caller
    ask([listener](bool ok) { listener({"init", ok, false}); });
}

// Differs from init in asking whatever the provider, and in setting the third field when no name
// was given.
void OnlineGames::login(bool, eng::GamesListener listener) {
    if (!listener) return;
    if (player()) return listener({"login", true, false});
    if (asking_) return;
    ask([listener](bool ok) { listener({"login", ok, !ok}); });
}

// The value is not used: what is sent is the record from the hook, and the category appears only
// in the log.
void OnlineGames::submit(const std::string& category, int64_t) {
    const std::optional<json> record = hooks_.lastRecord ? hooks_.lastRecord() : std::nullopt;
    if (!record || record->is_null()) {
        eng::log::warn("no record of the finished game for " + category + "; nothing submitted");
        return;
    }
    enqueue(*record, hooks_.dailyOfLastGame ? hooks_.dailyOfLastGame() : "");
}

void OnlineGames::show(const std::string&) {
    if (hooks_.showBoards) hooks_.showBoards();
}

void OnlineGames::enqueue(const json& record, const std::string& daily) {
    const std::string text = record.dump();
    json box = outbox();
    // Records are compared by their dumped text. nlohmann::json keeps object keys sorted, so equal
    // records give equal text whatever order their fields were set in.
    const bool queued = std::any_of(box.begin(), box.end(), [&](const json& e) { return e["record"].dump() == text; });
    if (!queued && store_->get(kLastSentKey).asString("") != fingerprint(text)) {
        json entry{{"record", record}};
        if (!daily.empty()) entry["daily"] = daily;
        box.push_back(std::move(entry));
        saveOutbox(box);
    }
    // Runs even when nothing was added, so that older entries get another chance to go out.
    flush();
}

void OnlineGames::flush() {
    // At most one post is under way, and none starts during a retry wait. Without a player the
    // outbox simply waits until a name is given.
    if (sending_ || timers_.hasTimer(eng::Key("retry"))) return;
    const std::optional<Player> p = player();
    if (!p) return;
    if (p->token.empty()) return createPlayer(*p);
    if (!outbox().empty()) sendFront();
}

void OnlineGames::post(const std::string& path, const json& body, const std::string& token,
                       std::function<void(const eng::HttpResponse&)> done) {
    eng::HttpRequest req{.method = "POST", .url = server_ + path, .headers = {{"Content-Type", "application/json"}},
                         .body = body.dump(), .timeoutMs = kTimeoutMs};
    if (!token.empty()) req.headers.emplace_back("Authorization", "Bearer " + token);
    sending_ = true;
    // The locked pointer keeps the object alive while done runs, which is why the handlers passed
    // in may capture a plain this. The flag is cleared before done, because done may call flush,
    // which would otherwise return at once.
    http_.send(std::move(req), [self = weak(), done = std::move(done)](const eng::HttpResponse& r) {
        auto me = self.lock();
        if (!me) return;
        me->sending_ = false;
        done(r);
    });
}

void OnlineGames::createPlayer(const Player& p) {
    post("/v1/players", json{{"name", p.name}}, "", [this, name = p.name](const eng::HttpResponse& r) {
        const json j = accepted(r) ? parsed(r.body) : json();
        if (j.is_object() && j.contains("token") && j["token"].is_string() && j.contains("player")) {
            // An id that is not a string is kept as its JSON text, so the number 42 becomes "42".
            const json& id = j["player"];
            savePlayer({name, id.is_string() ? id.get<std::string>() : id.dump(), j["token"].get<std::string>()});
            retryMs_ = kRetryFirstMs;
            return flush();
        }
        if (refusedForGood(r)) {
            // The server will never take this name: the player is logged out again and is
            // asked for another name the next time.
            eng::log::warn("the server refused the player's name (" + errorCode(r) + ")");
            // The outbox is left alone; its records go out once another name has been accepted.
            store_->set(kPlayerKey, eng::Value());
            return;
        }
        // Also reached when an accepted answer carries no usable token or player.
        retryLater();
    });
}

// Needs a stored player and a non-empty outbox; flush checks both before calling.
void OnlineGames::sendFront() {
    const json box = outbox();
    const json& body = box.front();
    const std::string token = player()->token;
    post("/v1/games", body, token, [this, text = body["record"].dump()](const eng::HttpResponse& r) {
        if (r.answered() && r.status == 401) {
            // The server does not know the token (its data was reset): make the player
            // again under the same name, then send.
            eng::log::warn("the server did not know the player; making the player again");
            if (auto p = player()) savePlayer({p->name, "", ""});
            return flush();
        }
        if (!accepted(r) && !refusedForGood(r)) return retryLater();
        // Read again because enqueue may have appended records while the request was under way;
        // writing back the earlier copy would lose them. The text then confirms that the front
        // entry is still the one sent.
        json now = outbox();
        const bool front = !now.empty() && now.front()["record"].dump() == text;
        if (front && r.status == 422 && errorCode(r) == "bad_daily" && now.front().contains("daily")) {
            // No longer that day's daily game (the day has changed since it was dealt): it
            // still counts on every other board, sent again as an ordinary game.
            eng::log::info("the server no longer takes the game as the daily game of " +
                           now.front()["daily"].dump() + "; it goes as an ordinary game");
            // With the key gone this branch cannot be taken again for the same record, so it is
            // resent this way only once.
            now.front().erase("daily");
            saveOutbox(now);
            return flush();
        }
        if (!accepted(r)) eng::log::warn("the server refused a game (" + errorCode(r) + "); it is not sent again");
        // Accepted and finally refused records both leave, so one bad record cannot block those
        // behind it. The box must be saved before flush, which would otherwise send the same
        // record again.
        if (front) now.erase(now.begin());
        saveOutbox(now);
        // Stored only on acceptance, so a refused record can still be queued by a later enqueue.
        if (accepted(r)) store_->set(kLastSentKey, fingerprint(text));
        retryMs_ = kRetryFirstMs;
        flush();
    });
}

// The waits double up to the cap: 2000, 4000, 8000, 16000, 32000, then 60000 ms each time, until a
// success or a final refusal of a game sets them back.
void OnlineGames::retryLater() {
    const double wait = retryMs_;
    retryMs_ = std::min(kRetryMostMs, retryMs_ * 2);
    timers_.startTimer(eng::Key("retry"), wait, [self = weak()](const auto&) {
        auto me = self.lock();
        if (!me) return;
        // The timer must be stopped first, because flush returns at once while it exists.
        me->timers_.stopTimer(eng::Key("retry"));
        me->flush();
    });
}

// Sends directly rather than through post, so it neither waits for a submission nor holds one up.
// The token is added only once the player has one. If this object is gone when the answer comes,
// done is not called.
void OnlineGames::fetchBoard(const std::string& board, const std::string& scope,
                             std::function<void(std::optional<BoardPage>)> done) {
    eng::HttpRequest req{.url = server_ + "/v1/boards/" + board + "?scope=" + scope + "&limit=10",
                         .timeoutMs = kTimeoutMs};
    if (const auto p = player(); p && !p->token.empty())
        req.headers.emplace_back("Authorization", "Bearer " + p->token);
    http_.send(std::move(req), [self = weak(), done = std::move(done)](const eng::HttpResponse& r) {
        if (self.expired()) return;
        const json j = accepted(r) ? parsed(r.body) : json();
        if (!j.is_object() || !j.contains("rows") || !j["rows"].is_array()) return done(std::nullopt);
        BoardPage page;
        // A malformed row is skipped and the rest of the page is kept.
        for (const json& row : j["rows"])
            if (auto parsedRow = rowOf(row)) page.rows.push_back(*parsedRow);
        if (j.contains("me")) page.me = rowOf(j["me"]);
        done(page);
    });
}

void OnlineGames::fetchDaily(std::function<void(std::optional<std::pair<std::string, uint64_t>>)> done) {
    http_.send({.url = server_ + "/v1/daily", .timeoutMs = kTimeoutMs},
               [self = weak(), done = std::move(done)](const eng::HttpResponse& r) {
                   if (self.expired()) return;
                   const json j = accepted(r) ? parsed(r.body) : json();
                   if (!j.is_object() || !j.contains("date") || !j["date"].is_string() || !j.contains("seed") ||
                       !j["seed"].is_string())
                       return done(std::nullopt);
                   const std::string seed = j["seed"].get<std::string>();
                   uint64_t value = 0;
                   const auto [end, ec] = std::from_chars(seed.data(), seed.data() + seed.size(), value);
                   // The whole text must be one number that fits 64 bits: "12x" stops before the
                   // end and "18446744073709551616" overflows, so both give nothing.
                   if (ec != std::errc() || end != seed.data() + seed.size() || seed.empty()) return done(std::nullopt);
                   done(std::pair{j["date"].get<std::string>(), value});
               });
}

}  // namespace zen
