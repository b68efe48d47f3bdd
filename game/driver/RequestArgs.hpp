// Checked reading of a driver request's fields. Every accessor names the command and the
// field in its error, and every field read is remembered so that finish() can refuse the
// fields a command does not take (a misspelt field is an error, not a silent default).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

namespace zen::driver {

using Json = nlohmann::ordered_json;

/// A bad request; its message is the answer's `error`.
class RequestError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Args {
public:
    /// A count of frames runs for minutes at most (about 4.6 hours of virtual time).
    static constexpr int64_t kMaxCount = 1'000'000;
    /// One hour of virtual time.
    static constexpr double kMaxMs = 3'600'000;

    /// `request` is a JSON object with a text `cmd`.
    explicit Args(const Json& request);

    const std::string& cmd() const { return cmd_; }

    bool has(const char* name) const;
    /// The field; throws when it is missing.
    const Json& required(const char* name);
    /// The field, or null when it is missing.
    const Json* optional(const char* name);

    /// A JSON integer (not a boolean, not 2.5 or 1e20) from lo to hi.
    int64_t integer(const char* name, int64_t lo, int64_t hi);
    /// The count `n`: an integer from 0 to 1 000 000.
    int64_t count(const char* name) { return integer(name, 0, kMaxCount); }
    /// Any finite JSON number.
    double number(const char* name);
    /// A time in ms: a finite number from 0 to 3 600 000 (one hour).
    double ms(const char* name);
    bool boolean(const char* name);
    std::string text(const char* name);
    std::optional<std::string> optionalText(const char* name);
    /// A text that is one of `choices`.
    std::string choice(const char* name, std::initializer_list<const char*> choices);
    /// A store key: 1 to 64 ASCII letters, digits or underscores.
    std::string storeKey(const char* name);

    /// Throws naming the first field that no accessor asked for.
    void finish() const;

    /// "<cmd>: <message>" as a RequestError.
    [[noreturn]] void fail(const std::string& message) const;

private:
    const Json& request_;
    std::string cmd_;
    std::set<std::string> seen_;
};

/// A short description of a JSON value's kind for error messages ("a text", "true").
std::string describe(const Json& v);
/// A text for an error message: quoted, cut at a character boundary when long.
std::string quoted(const std::string& s);

}  // namespace zen::driver
