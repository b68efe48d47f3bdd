/*
 * Reads typed fields out of a parsed request and turns a wrong one into a RequestError that starts
 * with the command. The typed accessors go through required() and so through optional(), which
 * notes the name in seen_. finish() compares the request with those notes, so it belongs after a
 * command's last read. The request is held by reference and must outlive the Args.
 */
#include "driver/RequestArgs.hpp"

#include <cmath>

#include "engine/storage/store.hpp"

namespace zen::driver {

// Numbers and booleans are spelled out, but texts, lists and objects are named by kind, which
// keeps a message short however large the value is.
std::string describe(const Json& v) {
    switch (v.type()) {
        case Json::value_t::null: return "null";
        case Json::value_t::boolean: return v.get<bool>() ? "true" : "false";
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
        case Json::value_t::number_float: return v.dump();
        case Json::value_t::string: return "a text";
        case Json::value_t::array: return "a list";
        case Json::value_t::object: return "an object";
        default: return "a value of no JSON kind";
    }
}

std::string quoted(const std::string& s) {
    constexpr size_t kMax = 64;
    if (s.size() <= kMax) return "'" + s + "'";
    // Steps back over UTF-8 continuation bytes (10xxxxxx) so that no character is split: if a
    // two-byte character sits at 63 and 64, the cut moves to 63 and drops it whole.
    size_t cut = kMax;
    while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) --cut;
    return "'" + s.substr(0, cut) + "...'";
}

// "cmd" is noted at once, or finish() would report it as unknown. A request without a text "cmd"
// throws the JSON library's own exception here, not a RequestError.
Args::Args(const Json& request) : request_(request), cmd_(request.at("cmd").get<std::string>()) {
    seen_.insert("cmd");
}

void Args::fail(const std::string& message) const { throw RequestError(cmd_ + ": " + message); }

// Does not note the name: a field merely tested here still counts as unknown in finish().
bool Args::has(const char* name) const { return request_.contains(name); }

// The pointer leads into the request itself, so it holds as long as the request is not changed.
const Json* Args::optional(const char* name) {
    seen_.insert(name);
    auto it = request_.find(name);
    return it == request_.end() ? nullptr : &*it;
}

const Json& Args::required(const char* name) {
    const Json* v = optional(name);
    if (!v) fail(std::string("missing field '") + name + "'");
    return *v;
}

int64_t Args::integer(const char* name, int64_t lo, int64_t hi) {
    const Json& v = required(name);
    const std::string range = std::to_string(lo) + " to " + std::to_string(hi);
    // Throws through fail(), so no code after a bad() call runs.
    auto bad = [&] {
        fail(std::string("field '") + name + "' must be a whole number from " + range + ", not " + describe(v));
    };
    if (v.is_number_unsigned()) {
        // Compared as unsigned before the cast, so 18446744073709551615 is refused instead of
        // turning into -1. A negative hi is tested first because its own cast would give a huge
        // limit.
        const uint64_t u = v.get<uint64_t>();
        // nlohmann reads every non-negative integer as unsigned.
        if (hi < 0 || u > static_cast<uint64_t>(hi)) bad();
        const int64_t n = static_cast<int64_t>(u);
        if (n < lo) bad();
        return n;
    }
    // Floating values stop here, even whole ones such as 2.0.
    if (!v.is_number_integer()) bad();
    const int64_t n = v.get<int64_t>();
    if (n < lo || n > hi) bad();
    return n;
}

// The kind is tested first, so the conversion never runs on a text or list. Integers beyond 2^53
// may be rounded.
double Args::number(const char* name) {
    const Json& v = required(name);
    if (!v.is_number() || !std::isfinite(v.get<double>()))
        fail(std::string("field '") + name + "' must be a finite number, not " + describe(v));
    return v.get<double>();
}

double Args::ms(const char* name) {
    const Json& v = required(name);
    // A value of another kind becomes NAN, so the finite test below refuses it as well. Both 0 and
    // kMaxMs pass.
    const double d = v.is_number() ? v.get<double>() : NAN;
    if (!std::isfinite(d) || d < 0 || d > kMaxMs)
        fail(std::string("field '") + name + "' must be a number of ms from 0 to 3600000 (one hour), not " + describe(v));
    return d;
}

bool Args::boolean(const char* name) {
    const Json& v = required(name);
    if (!v.is_boolean()) fail(std::string("field '") + name + "' must be true or false, not " + describe(v));
    return v.get<bool>();
}

std::string Args::text(const char* name) {
    const Json& v = required(name);
    if (!v.is_string()) fail(std::string("field '") + name + "' must be a text, not " + describe(v));
    return v.get<std::string>();
}

// A field that is present but null is not missing: text() refuses it.
std::optional<std::string> Args::optionalText(const char* name) {
    if (!has(name)) {
        seen_.insert(name);
        return std::nullopt;
    }
    return text(name);
}

std::string Args::choice(const char* name, std::initializer_list<const char*> choices) {
    const std::string s = text(name);
    // Grows while the choices are compared, so it is complete by the time none has matched.
    std::string list;
    for (const char* c : choices) {
        if (s == c) return s;  // NOLINT(performance-no-automatic-move): const, or quoted() would find std::quoted
        list += list.empty() ? "" : ", ";
        list += c;
    }
    fail(std::string("field '") + name + "' must be one of " + list + ", not " + quoted(s));
}

std::string Args::storeKey(const char* name) {
    const std::string key = text(name);
    if (!eng::Store::isValidKey(key))
        fail("a store key is 1 to 64 ASCII letters, digits or underscores, not " + quoted(key));
    return key;  // NOLINT(performance-no-automatic-move): const, or quoted() would find std::quoted
}

// The ordered JSON type keeps the fields in request order, so the error names the first unknown
// one as it was written.
void Args::finish() const {
    for (const auto& [k, v] : request_.items())
        if (!seen_.count(k)) fail("unknown field " + quoted(k));
}

}  // namespace zen::driver
