// A small HTTP endpoint on 127.0.0.1 for tests of the game's client side: it answers every
// request with a response the test sets (or with none at all: it accepts and stays silent,
// as a hung server does) and keeps what it was sent. One connection at a time, on a
// thread of its own.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace zen::testing {

class FakeHttp {
public:
    struct Received {
        std::string head;  // the request line and headers
        std::string body;
    };
    struct Answer {
        int status = 200;
        std::string body;
    };
    /// Gives the answer to a request; an empty function answers nothing and holds the
    /// connection open until the endpoint goes.
    using Responder = std::function<Answer(const Received&)>;

    explicit FakeHttp(Responder responder) : responder_(std::move(responder)) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        if (fd_ < 0) throw std::runtime_error("socket");
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd_, 8) != 0)
            throw std::runtime_error("bind");
        socklen_t len = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~FakeHttp() {
        stop_ = true;
        thread_.join();
        for (int c : held_) ::close(c);
        ::close(fd_);
    }

    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    std::vector<Received> received() {
        std::lock_guard lock(mutex_);
        return received_;
    }

    /// A loopback address where nothing listens: connecting is refused.
    static std::string refusedUrl() {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) throw std::runtime_error("no loopback port to bind");
        socklen_t len = sizeof a;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        ::close(fd);
        return "http://127.0.0.1:" + std::to_string(ntohs(a.sin_port));
    }

private:
    bool readable(int fd) const {
        pollfd p{fd, POLLIN, 0};
        return ::poll(&p, 1, 20) > 0;
    }

    void serve() {
        while (!stop_) {
            if (!readable(fd_)) continue;
            const int c = ::accept(fd_, nullptr, nullptr);
            if (c < 0) continue;
            Received r;
            if (!readRequest(c, r)) {
                ::close(c);
                continue;
            }
            {
                std::lock_guard lock(mutex_);
                received_.push_back(r);
            }
            if (!responder_) {
                held_.push_back(c);
                continue;
            }
            const Answer a = responder_(r);
            const std::string out = "HTTP/1.1 " + std::to_string(a.status) +
                                    " X\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: " +
                                    std::to_string(a.body.size()) + "\r\n\r\n" + a.body;
            (void)!::write(c, out.data(), out.size());
            ::close(c);
        }
    }

    bool readRequest(int c, Received& r) {
        std::string data;
        char buf[4096];
        size_t headEnd = std::string::npos, want = 0;
        while (!stop_) {
            if (!readable(c)) continue;
            const ssize_t n = ::read(c, buf, sizeof buf);
            if (n <= 0) return false;
            data.append(buf, static_cast<size_t>(n));
            if (headEnd == std::string::npos && (headEnd = data.find("\r\n\r\n")) != std::string::npos) {
                r.head = data.substr(0, headEnd);
                const auto at = lower(r.head).find("content-length:");
                want = at == std::string::npos ? 0 : std::stoul(r.head.substr(at + 15));
            }
            if (headEnd != std::string::npos && data.size() >= headEnd + 4 + want) {
                r.body = data.substr(headEnd + 4, want);
                return true;
            }
        }
        return false;
    }

    static std::string lower(std::string s) {
        for (char& ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        return s;
    }

    Responder responder_;
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::vector<Received> received_;
    std::vector<int> held_;  // serving thread only, until it ends
    std::thread thread_;
};

}  // namespace zen::testing
