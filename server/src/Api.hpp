// The HTTP face of the games service: the /v1 calls, their checks and errors, and the
// web build's site at `/`.
#pragma once

#include <httplib.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "Games.hpp"
#include "RateLimit.hpp"

namespace zen::server {

struct ApiLimits {
    int playersPerMinute = 20;   // player creations per address
    int gamesPerMinute = 60;     // submissions per player (an address gets ten times this)
    size_t maxBody = 64 * 1024;  // bytes
};

/// The line the server puts into the head of the site's index.html it serves, so that the
/// page talks to its own origin for the leaderboards.
inline constexpr std::string_view kServerMark = "<meta name=\"zenbloc-server\" content=\"/\">\n";

/// `page` with the server's mark in its head (unchanged when it has no "<head>" line).
std::string markServedPage(std::string page);

/// The site's index.html as served: read and marked once, and again only when the file's
/// modification time or size changes, so that a request copies it from memory.
class ServedPage {
public:
    explicit ServedPage(std::filesystem::path file);
    /// The marked bytes of the file as it is now; null when there is no such file.
    std::shared_ptr<const std::string> bytes();

private:
    std::filesystem::path file_;
    std::mutex mutex_;
    std::filesystem::file_time_type time_{};
    std::uintmax_t size_ = 0;
    std::shared_ptr<const std::string> page_;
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
    ServedPage page_;
    RateLimit playersByAddress_, gamesByAddress_, gamesByPlayer_;
};

}  // namespace zen::server
