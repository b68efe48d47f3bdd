// A real zenbloc-server process for the tests, on a free port and a database of its own
// (SQLite in a temporary folder, or a fresh database on the tests' PostgreSQL), and the
// JSON calls the tests make to it.
#pragma once

#include <httplib.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <vector>

#include "Autoplay.hpp"
#include "Db.hpp"
#include "support.hpp"

namespace zen::server::test {

using json = nlohmann::json;

// What came back, whether or not it was JSON: a body that does not parse is kept as a discarded
// value and not thrown, so a test can still look at the status and headers.
struct Reply {
    int status = 0;  // 0: no answer (connection failed)
    json body;
    httplib::Headers headers;
};

class ServerProcess {
public:
    // Returns once the server listens, so a caller may send requests at once. Port 0 lets the
    // system pick a free port, which is why servers can run side by side; the one chosen is read
    // from the first line of output.
    explicit ServerProcess(const std::vector<std::string>& args) {
        std::vector<std::string> argv = {ZEN_SERVER_BIN, "--port", "0"};
        argv.insert(argv.end(), args.begin(), args.end());
        proc_ = std::make_unique<Process>(argv, true);
        std::string line = proc_->readLine();
        const std::string prefix = "listening on http://127.0.0.1:";
        // A server that exits or stays silent gives an empty line, which fails here too, so a
        // failed start shows up as an exception and not as refused requests later.
        if (line.rfind(prefix, 0) != 0)
            throw std::runtime_error("the server did not start: '" + line + "'");
        port_ = std::stoi(line.substr(prefix.size()));
    }
    int port() const { return port_; }
    Process& process() { return *proc_; }
    // A new client, and so a new connection, for each caller, so threads share none. The long read
    // timeout leaves room for a loaded machine.
    std::unique_ptr<httplib::Client> client() const {
        auto c = std::make_unique<httplib::Client>("127.0.0.1", port_);
        c->set_read_timeout(30, 0);
        return c;
    }

    Reply raw(const std::string& method, const std::string& path, const std::string& body = "",
              const std::string& token = "", const std::string& type = "application/json") const {
        auto c = client();
        httplib::Headers headers;
        if (!token.empty())
            headers.emplace("Authorization", "Bearer " + token);
        // Methods other than GET and PUT are sent as POST. GET leaves the body and its type out.
        httplib::Result r = method == "GET"    ? c->Get(path.c_str(), headers)
                            : method == "PUT"  ? c->Put(path.c_str(), headers, body, type.c_str())
                                               : c->Post(path.c_str(), headers, body, type.c_str());
        Reply out;
        // The default Reply, with status 0, tells a caller that no answer came.
        if (!r)
            return out;
        out.status = r->status;
        out.headers = r->headers;
        out.body = json::parse(r->body, nullptr, false);
        return out;
    }
    Reply send(const std::string& method, const std::string& path, const json& body, const std::string& token = "") const {
        return raw(method, path, body.dump(), token);
    }
    Reply get(const std::string& path, const std::string& token = "") const { return raw("GET", path, "", token); }

    struct NewPlayer {
        std::string id, token, name;
    };
    NewPlayer createPlayer(const std::string& name) const {
        Reply r = send("POST", "/v1/players", json{{"name", name}});
        // Throws because it has a value to return, and googletest's ASSERT macros work only in
        // functions returning void. The tests cannot go on without the player anyway.
        if (r.status != 201)
            throw std::runtime_error("player creation answered " + std::to_string(r.status) + " " + r.body.dump());
        return {r.body["player"], r.body["token"], r.body["name"]};
    }
    Reply submit(const std::string& token, const json& record, const std::string& daily = "") const {
        json body = {{"record", record}};
        // The field is left out for an ordinary game; it is not sent empty.
        if (!daily.empty())
            body["daily"] = daily;
        return send("POST", "/v1/games", body, token);
    }

private:
    // Destroying it kills a server that is still running, so a failed test leaves none behind.
    std::unique_ptr<Process> proc_;
    int port_ = 0;
};

// A finished game's record as JSON.
inline json playedRecord(uint64_t seed, uint64_t policy = 0) {
    return json::parse(model::encodeRecord(autoplay(seed, policy)));
}

// Runs each test on SQLite and on PostgreSQL; `dbArgs()` points a server at the test's
// own database (the same one for every server the test starts).
class ServerTest : public ::testing::TestWithParam<DbKind> {
protected:
    void SetUp() override {
        if (GetParam() == DbKind::postgresql) {
            std::string why;
            Postgres* pg = Postgres::shared(why);
            if (!pg)
                GTEST_SKIP() << why;
            url_ = pg->createDatabase();
        }
    }
    // A URL is set only for PostgreSQL, so its absence selects SQLite in the test's own folder.
    // Either way a second start() in a test finds the data of the first.
    std::vector<std::string> dbArgs() const {
        if (!url_.empty())
            return {"--db", url_};
        return {"--data-dir", (dir_.path() / "data").string()};
    }
    // The extra arguments go after the database ones. The caller owns the server and has to let it
    // go before the fixture removes the folder.
    std::unique_ptr<ServerProcess> start(std::vector<std::string> extra = {}) const {
        std::vector<std::string> args = dbArgs();
        args.insert(args.end(), extra.begin(), extra.end());
        return std::make_unique<ServerProcess>(args);
    }

    TempDir dir_;
    std::string url_;
};

// Gives the test names the database's name in place of a bare index.
inline std::string dbParamName(const ::testing::TestParamInfo<DbKind>& p) { return dbKindName(p.param); }

}  // namespace zen::server::test
