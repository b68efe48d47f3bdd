// The HTTP face of the games service: the /v1 calls, their checks and errors, and the
// web build's site at `/`.
#pragma once

#include <httplib.h>

#include <filesystem>
#include <string>

#include "Games.hpp"
#include "RateLimit.hpp"

namespace zen::server {

struct ApiLimits {
    int playersPerMinute = 20;   // player creations per address
    int gamesPerMinute = 60;     // submissions per player (an address gets ten times this)
    size_t maxBody = 64 * 1024;  // bytes
};

class Api {
public:
    Api(Games& games, DbKind kind, ApiLimits limits, std::filesystem::path site);
    void install(httplib::Server& server);

private:
    void health(const httplib::Request&, httplib::Response&);
    void createPlayer(const httplib::Request&, httplib::Response&);
    void renamePlayer(const httplib::Request&, httplib::Response&);
    void submitGame(const httplib::Request&, httplib::Response&);
    void readBoard(const httplib::Request&, httplib::Response&);
    void daily(const httplib::Request&, httplib::Response&);
    void site(const httplib::Request&, httplib::Response&);

    Games& games_;
    DbKind kind_;
    ApiLimits limits_;
    std::filesystem::path site_;
    RateLimit playersByAddress_, gamesByAddress_, gamesByPlayer_;
};

}  // namespace zen::server
