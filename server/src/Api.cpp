/*
 * Answers the /v1 calls and serves the web build's files. A request enters through the wrapper
 * made in install, which runs one handler and turns whatever it throws into a JSON error, so
 * handlers refuse by throwing a Refusal and write a response at their end. Calls that change data
 * pass a rate limit or a token check before their body is parsed, then hand the work to the shared
 * Games object. GET paths that match no call fall through to the site handler, whose index.html
 * comes from a cached, marked copy guarded by a mutex.
 */
#include "Api.hpp"

#include <charconv>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "Replay.hpp"
#include "Text.hpp"
#include "model/Record.hpp"

namespace zen::server {
namespace {

using json = nlohmann::json;

// An answered refusal: the status, a stable code and a message for people.
struct Refusal {
    // Thrown by value and not derived from std::exception, so it needs its own catch clause. A
    // retryAfter of 0 means no Retry-After header; the members of extra are merged into the error
    // object.
    int status;
    std::string code;
    std::string message;
    int retryAfter = 0;
    json extra = json::object();
};

void send(httplib::Response& res, int status, const json& body) {
    res.status = status;
    // Messages may quote what the client sent; bytes that are not UTF-8 are replaced.
    res.set_content(body.dump(-1, ' ', false, json::error_handler_t::replace), "application/json");
}

void refuse(httplib::Response& res, const Refusal& r) {
    json error = {{"code", r.code}, {"message", r.message}};
    // update overwrites equal keys, so an extra named "code" or "message" would replace the
    // standard one.
    error.update(r.extra);
    if (r.retryAfter > 0)
        res.set_header("Retry-After", std::to_string(r.retryAfter));
    send(res, r.status, {{"error", error}});
}

// The request's JSON object; throws a Refusal when the body is not one.
json bodyObject(const httplib::Request& req) {
    std::string type = req.get_header_value("Content-Type");
    // A missing Content-Type is accepted. Matching just the start lets parameters through, as in
    // "application/json; charset=utf-8".
    if (!type.empty() && type.rfind("application/json", 0) != 0)
        throw Refusal{415, "bad_content_type", "the body must be application/json"};
    std::string error;
    auto value = parseStrictJson(req.body, error);
    if (!value)
        throw Refusal{400, "bad_json", error};
    if (!value->is_object())
        throw Refusal{400, "bad_json", "the body must be a JSON object"};
    return std::move(*value);
}

// Returns the text after "Bearer ", or an empty string when the header is absent or uses another
// scheme. The match is case-sensitive: "bearer abc" gives an empty string.
std::string bearer(const httplib::Request& req) {
    std::string h = req.get_header_value("Authorization");
    static constexpr std::string_view prefix = "Bearer ";
    return h.rfind(prefix, 0) == 0 ? h.substr(prefix.size()) : std::string();
}

std::string nameField(const json& body) {
    auto it = body.find("name");
    if (it == body.end() || !it->is_string())
        throw Refusal{400, "bad_name", "the body needs a \"name\" string"};
    std::string error;
    // The caller gets the name as checkName returns it, not the raw field, so that is the form to
    // store and echo.
    auto name = checkName(it->get_ref<const std::string&>(), error);
    if (!name)
        throw Refusal{400, "bad_name", error};
    return *name;
}

// Board pages are the most frequent answer: written straight into one string rather than
// through a JSON tree of a hundred small objects. Names are valid UTF-8 (checked when set).
void appendRow(std::string& out, const BoardRow& r, bool me) {
    out += "{\"rank\":";
    out += std::to_string(r.rank);
    out += ",\"name\":";
    model::appendJsonString(out, r.name);
    out += ",\"value\":";
    out += std::to_string(r.value);
    if (me)
        out += ",\"me\":true";
    out += '}';
}

const char* contentType(const std::filesystem::path& p) {
    static const std::pair<const char*, const char*> types[] = {
        {".html", "text/html; charset=utf-8"}, {".js", "text/javascript; charset=utf-8"},
        {".mjs", "text/javascript; charset=utf-8"}, {".css", "text/css; charset=utf-8"},
        {".json", "application/json"}, {".wasm", "application/wasm"}, {".png", "image/png"},
        {".jpg", "image/jpeg"}, {".svg", "image/svg+xml"}, {".ico", "image/x-icon"},
        {".webmanifest", "application/manifest+json"}, {".mp3", "audio/mpeg"}, {".ogg", "audio/ogg"},
        {".wav", "audio/wav"}, {".txt", "text/plain; charset=utf-8"}, {".ttf", "font/ttf"},
        {".woff2", "font/woff2"}};
    // extension() keeps the dot and takes the last suffix: "app.min.js" gives ".js". The
    // comparison is case-sensitive, so ".PNG" ends as application/octet-stream.
    std::string ext = p.extension().string();
    for (auto [e, t] : types)
        if (ext == e)
            return t;
    return "application/octet-stream";
}

}  // namespace

std::string markServedPage(std::string page) {
    // Right after "<head>" and its line break, where the page's worker finds and drops it
    // again before checking the file against the build's hash.
    static constexpr std::string_view head = "<head>\n";
    const size_t at = page.find(head);
    // The mark goes after the first match: with "<head>" at offset 20 it is inserted at 27, past
    // the six characters and the line break. A page with "\r\n" after the tag has no match and
    // stays unchanged.
    if (at != std::string::npos)
        page.insert(at + head.size(), kServerMark);
    return page;
}

// Loading here fills the cache before the first request. An empty or missing path is no error; it
// leaves page_ null.
ServedPage::ServedPage(std::filesystem::path file) : file_(std::move(file)) { bytes(); }

std::shared_ptr<const std::string> ServedPage::bytes() {
    namespace fs = std::filesystem;
    std::error_code ec;
    // The stamp is taken before the contents are read. If the file changes in between, the older
    // stamp is stored with the newer bytes, and the next call sees a difference and reads again.
    const fs::file_time_type time = fs::last_write_time(file_, ec);
    const std::uintmax_t size = ec ? 0 : fs::file_size(file_, ec);
    std::lock_guard lock(mutex_);
    if (ec) {
        page_.reset();
    } else if (!page_ || time != time_ || size != size_) {
        std::ifstream in(file_, std::ios::binary);
        std::ostringstream data;
        data << in.rdbuf();
        // A new string replaces the pointer instead of editing the old one, so responses still
        // holding the earlier page keep it intact.
        page_ = std::make_shared<const std::string>(markServedPage(data.str()));
        time_ = time;
        size_ = size;
    }
    return page_;
}

// page_ is built from the member site_, so site_ must stay declared before it in the class. With
// 60 games per minute for a player, an address gets 600.
Api::Api(Games& games, DbKind kind, ApiLimits limits, std::filesystem::path site)
    : games_(games),
      kind_(kind),
      limits_(limits),
      site_(std::move(site)),
      page_(site_.empty() ? std::filesystem::path() : site_ / "index.html"),
      playersByAddress_(limits.playersPerMinute),
      gamesByAddress_(limits.gamesPerMinute * 10),
      gamesByPlayer_(limits.gamesPerMinute) {}

void Api::install(httplib::Server& server) {
    // Every handler's refusals and failures end here as JSON errors; a database or other
    // internal failure is logged and answered without its details.
    auto wrap = [this](void (Api::*fn)(const httplib::Request&, httplib::Response&)) {
        // The handler keeps a pointer to this Api, so the Api must outlive the server it is
        // installed on.
        return [this, fn](const httplib::Request& req, httplib::Response& res) {
            try {
                (this->*fn)(req, res);
            } catch (const Refusal& r) {
                refuse(res, r);
            } catch (const DbError& e) {
                std::fprintf(stderr, "zenbloc-server: %s %s: %s\n", req.method.c_str(), req.path.c_str(), e.what());
                refuse(res, {503, "unavailable", "the database is unavailable; try again"});
            } catch (const std::exception& e) {
                std::fprintf(stderr, "zenbloc-server: %s %s: %s\n", req.method.c_str(), req.path.c_str(), e.what());
                refuse(res, {500, "internal", "internal error"});
            }
        };
    };
    server.set_payload_max_length(limits_.maxBody);
    server.Get("/v1/health", wrap(&Api::health));
    server.Post("/v1/players", wrap(&Api::createPlayer));
    server.Put("/v1/players/me", wrap(&Api::renamePlayer));
    server.Post("/v1/games", wrap(&Api::submitGame));
    server.Get(R"(/v1/boards/([^/]+))", wrap(&Api::readBoard));
    server.Get("/v1/daily", wrap(&Api::daily));
    // httplib tries patterns in the order they were added, so this catch-all must stay the last
    // GET or it would hide the calls above.
    server.Get(R"(/.*)", wrap(&Api::site));
    // What no handler answered (unknown call, wrong method, oversized body): the status
    // httplib chose, with a JSON body.
    server.set_error_handler([](const httplib::Request&, httplib::Response& res) {
        // httplib also runs this handler for the refusals sent by wrap; their body is already
        // written and must not be replaced.
        if (!res.body.empty())
            return;
        switch (res.status) {
        case 413:
            refuse(res, {413, "too_large", "the body is larger than 64 KiB"});
            break;
        case 404:
            refuse(res, {404, "not_found", "no such call"});
            break;
        default:
            refuse(res, {res.status, "bad_request", "the request was refused"});
        }
    });
}

void Api::health(const httplib::Request&, httplib::Response& res) {
    // A DbError from the ping skips the 200 and becomes a 503 in wrap.
    games_.ping();
    send(res, 200, {{"ok", true}, {"db", dbKindName(kind_)}});
}

void Api::createPlayer(const httplib::Request& req, httplib::Response& res) {
    // take gives 0 to let the request pass, otherwise the wait that goes into Retry-After. It runs
    // before the body is parsed, so malformed requests go through the limiter too.
    if (int wait = playersByAddress_.take(req.remote_addr, Games::systemNow()))
        throw Refusal{429, "rate_limited", "too many new players from this address", wait};
    std::string name = nameField(bodyObject(req));
    Games::Created p = games_.createPlayer(name);
    send(res, 201, {{"player", p.id}, {"token", p.token}, {"name", p.name}});
}

namespace {

// Both failures share the code "unauthorized" and differ in the message. On success the player is
// returned by value.
Player requirePlayer(Games& games, const httplib::Request& req) {
    std::string token = bearer(req);
    if (token.empty())
        throw Refusal{401, "unauthorized", "this call needs Authorization: Bearer TOKEN"};
    auto player = games.authenticate(token);
    if (!player)
        throw Refusal{401, "unauthorized", "the token is not valid"};
    return *player;
}

}  // namespace

void Api::renamePlayer(const httplib::Request& req, httplib::Response& res) {
    // The token is checked before the body, so a request wrong in both ways gets 401, not 400.
    Player player = requirePlayer(games_, req);
    std::string name = nameField(bodyObject(req));
    games_.rename(player.id, name);
    send(res, 200, {{"player", player.id}, {"name", name}});
}

void Api::submitGame(const httplib::Request& req, httplib::Response& res) {
    int64_t now = Games::systemNow();
    // The address limit comes first, so an address over its limit costs no token lookup. The
    // player limit needs the id and must follow authentication; both use the same clock reading.
    if (int wait = gamesByAddress_.take(req.remote_addr, now))
        throw Refusal{429, "rate_limited", "too many games from this address", wait};
    Player player = requirePlayer(games_, req);
    if (int wait = gamesByPlayer_.take(player.id, now))
        throw Refusal{429, "rate_limited", "too many games from this player", wait};
    json body = bodyObject(req);
    auto record = body.find("record");
    if (record == body.end() || !record->is_object())
        throw Refusal{400, "bad_request", "the body needs a \"record\" object"};
    std::optional<std::string> dailyDate;
    if (auto d = body.find("daily"); d != body.end()) {
        // A "daily" of null is refused as well; to submit an ordinary game the key has to be left
        // out.
        if (!d->is_string())
            throw Refusal{400, "bad_request", "\"daily\" must be a date string YYYY-MM-DD"};
        dailyDate = d->get<std::string>();
    }
    ReplayResult replay = replayRecord(record->dump());
    if (!replay.game) {
        // A malformed record is 400; other replay failures are 422. For "not_verified" the answer
        // carries "move", which is null when the replay names none.
        Refusal r{replay.code == "bad_record" ? 400 : 422, replay.code, replay.error};
        if (replay.code == "not_verified")
            r.extra["move"] = replay.move ? json(*replay.move) : json(nullptr);
        throw r;
    }
    // Checked after the replay, since it needs the replayed game, and before submit, so a wrong
    // daily claim stores nothing.
    if (dailyDate) {
        switch (games_.checkDaily(*replay.game, *dailyDate)) {
        case Games::DailyProblem::notToday:
            throw Refusal{422, "bad_daily", "the daily board takes only today's game (" + games_.today() + ", UTC)"};
        case Games::DailyProblem::wrongSeed:
            throw Refusal{422, "bad_daily", "the game was not played on today's daily seed"};
        case Games::DailyProblem::none:
            break;
        }
    }
    Submitted s = games_.submit(player, *replay.game, dailyDate);
    if (s.claimed)
        throw Refusal{409, "already_claimed", "another player submitted this game first"};
    // 201 marks a newly stored game; otherwise the same fields come back with 200 and "new" false.
    send(res, s.fresh ? 201 : 200,
         {{"new", s.fresh},
          {"score", replay.game->score},
          {"stage", replay.game->stage},
          {"daily", s.dailyCounted},
          {"best", {{"Sunwhirl", s.bestScore}, {"level", s.bestStage}}}});
}

void Api::readBoard(const httplib::Request& req, httplib::Response& res) {
    std::string boardText = req.matches[1];
    auto board = parseBoard(boardText);
    if (!board)
        throw Refusal{404, "unknown_board", "boards are Sunwhirl and level"};
    Scope scope = Scope::alltime;
    if (req.has_param("scope")) {
        auto s = parseScope(req.get_param_value("scope"));
        if (!s)
            throw Refusal{400, "bad_scope", "scope is alltime, today, week or daily"};
        scope = *s;
    }
    int limit = 10;
    if (req.has_param("limit")) {
        std::string text = req.get_param_value("limit");
        auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), limit);
        // The whole text must be a number: "10x" stops early, an empty value has no digits, and a
        // number too large for int sets ec.
        if (ec != std::errc() || end != text.data() + text.size() || limit < 1 || limit > 100)
            throw Refusal{400, "bad_limit", "limit is a whole number from 1 to 100"};
    }
    std::optional<Player> player;
    // The token is optional, but one that is sent must be valid; a bad one gives 401 rather than
    // the anonymous page.
    if (req.has_header("Authorization"))
        player = requirePlayer(games_, req);
    BoardPage page = games_.board(*board, scope, limit, player ? &player->id : nullptr);
    std::string out = "{\"board\":";
    model::appendJsonString(out, boardText);
    out += ",\"scope\":";
    model::appendJsonString(out, scopeName(scope));
    out += ",\"rows\":[";
    // An estimate that spares reallocations: ten rows reserve 10 * 48 + 256 = 736 bytes more.
    // Longer names still fit, as the string grows.
    out.reserve(out.size() + page.rows.size() * 48 + 256);
    for (size_t i = 0; i < page.rows.size(); ++i) {
        if (i)
            out += ',';
        appendRow(out, page.rows[i], false);
    }
    out += "],\"me\":";
    if (page.me)
        appendRow(out, *page.me, false);
    else
        out += "null";
    out += ",\"around\":[";
    for (size_t i = 0; i < page.around.size(); ++i) {
        if (i)
            out += ',';
        // Testing player first keeps an anonymous request from dereferencing an empty optional.
        appendRow(out, page.around[i], player && page.around[i].player == player->id);
    }
    out += "]}";
    res.status = 200;
    res.set_content(out, "application/json");
}

void Api::daily(const httplib::Request&, httplib::Response& res) {
    // The date is read once, so date and seed belong together even when midnight passes during the
    // call. As a string, a seed above 2^53 survives readers that hold JSON numbers as doubles.
    std::string date = games_.today();
    send(res, 200, {{"date", date}, {"seed", std::to_string(games_.dailySeed(date))}});
}

void Api::site(const httplib::Request& req, httplib::Response& res) {
    namespace fs = std::filesystem;
    if (req.path.rfind("/v1/", 0) == 0 || site_.empty())
        throw Refusal{404, "not_found", "no such call"};
    if (req.path.find('\0') != std::string::npos)
        throw Refusal{404, "not_found", "no such file"};
    // httplib has decoded the path. Refuse any segment that climbs, then make sure the
    // resolved file (symbolic links followed) is still inside the site.
    fs::path rel = fs::path(req.path).relative_path();
    for (const auto& part : rel)
        if (part == ".." || part == ".")
            throw Refusal{404, "not_found", "no such file"};
    std::error_code ec;
    fs::path file = site_ / rel;
    if (fs::is_directory(file, ec))
        file /= "index.html";
    fs::path real = fs::canonical(file, ec);
    if (ec || !fs::is_regular_file(real, ec))
        throw Refusal{404, "not_found", "no such file"};
    // Compares whole path components, so with the site at /srv/site a file under /srv/site2 does
    // not match. site_ itself must be absolute, free of links and without a trailing slash, or no
    // file would pass.
    auto [end, mismatch] = std::mismatch(site_.begin(), site_.end(), real.begin(), real.end());
    if (end != site_.end())
        throw Refusal{404, "not_found", "no such file"};
    if (real.filename() == "sw.js")
        res.set_header("Cache-Control", "no-cache");
    if (real == site_ / "index.html") {
        const std::shared_ptr<const std::string> page = page_.bytes();
        // The file can vanish after the checks above, in which case the cache returns null.
        if (!page)
            throw Refusal{404, "not_found", "no such file"};
        res.status = 200;
        res.set_content(*page, contentType(real));
        return;
    }
    std::ifstream in(real, std::ios::binary);
    std::ostringstream data;
    data << in.rdbuf();
    res.status = 200;
    res.set_content(data.str(), contentType(real));
}

}  // namespace zen::server
