// eng::Value to and from JSON in the driver's convention.
#include "engine/core/json_value.hpp"

#include <cmath>
#include <limits>
#include <string>
#include <unordered_set>

#include "engine/core/log.hpp"
#include "engine/core/value.hpp"

namespace eng {

namespace {

template <class Json>
Json numberToJson(double d) {
    if (!std::isfinite(d))
        throw JsonValueError(std::string("number is not finite and has no JSON form: ") +
                             (std::isnan(d) ? "nan" : d > 0 ? "inf" : "-inf"));
    // 2^63 is exact as a double; every whole double in [-2^63, 2^63) fits an int64.
    constexpr double kTwo63 = 9223372036854775808.0;
    // The range test must precede the cast, since converting 2^63 or more to int64 is undefined.
    // So 3.0 is written as 3, while 2.5 and 1e19 stay floating.
    if (d == std::trunc(d) && d >= -kTwo63 && d < kTwo63) return Json(static_cast<int64_t>(d));
    return Json(d);
}

/// Adds a field known to be new, without the object's own search for it.
void appendField(nlohmann::ordered_json::object_t& fields, std::string name, nlohmann::ordered_json item) {
    fields.Container::emplace_back(std::move(name), std::move(item));
}
void appendField(nlohmann::json::object_t& fields, std::string name, nlohmann::json item) {
    // The end hint makes insertion constant time when names arrive in ascending order; otherwise
    // the map finds the sorted place itself.
    fields.emplace_hint(fields.end(), std::move(name), std::move(item));
}

// A size equal to the length leaves no room for other keys: 1, 2 and "x" give size 3 against
// length 2, hence an object.
bool isList(const Table& t) {
    return !t.empty() && static_cast<int64_t>(t.size()) == t.length();
}

template <class Json>
Json toJsonAt(const Value& v, int depth) {
    switch (v.type()) {
        case Value::Type::Nil: return Json(nullptr);
        case Value::Type::Bool: return Json(v.asBool());
        case Value::Type::Number: return numberToJson<Json>(v.asNumber());
        case Value::Type::String:
            // Checked here because the JSON library stores any bytes and would only fail later,
            // when the document is dumped.
            if (!isValidUtf8(v.asString()))
                throw JsonValueError("text is not valid UTF-8: " + v.debugString());
            return Json(v.asString());
        case Value::Type::Table: break;
    }
    // The outermost table is at depth 0, so 512 nested tables pass and the 513th throws. Plain
    // values have returned above, so they may sit inside the deepest table. This is also what
    // stops the recursion on a table that contains itself.
    if (depth >= kMaxJsonDepth)
        throw JsonValueError(log::format("table nested deeper than %d levels (or containing itself)",
                                         kMaxJsonDepth));
    const Table& t = *v.asTable();
    if (isList(t)) {
        Json arr = Json::array();
        for (int64_t i = 1; i <= t.length(); ++i) arr.push_back(toJsonAt<Json>(t.at(i), depth + 1));
        return arr;
    }
    // Fields are appended in the table's order; the names seen so far are kept in a hash
    // set, so that a table of n keys costs linear time (the ordered object's own lookups
    // are linear).
    Json obj = Json::object();
    auto& fields = obj.template get_ref<typename Json::object_t&>();
    std::unordered_set<std::string> names;
    names.reserve(t.size());
    for (const auto& [k, item] : t.entries()) {
        std::string name = k.toString();
        // Number key 1 and text key "1" both give the name "1". The check also upholds what
        // appendField relies on, that the name is new.
        if (!names.insert(name).second)
            throw JsonValueError("table has both the number key and the text key \"" + name +
                                 "\", which JSON cannot tell apart");
        appendField(fields, std::move(name), toJsonAt<Json>(item, depth + 1));
    }
    return obj;
}

template <class Json>
Value fromJsonAt(const Json& j, int depth) {
    switch (j.type()) {
        case Json::value_t::null:
        case Json::value_t::discarded: return Value();
        case Json::value_t::boolean: return Value(j.template get<bool>());
        case Json::value_t::number_integer:
            // Beyond 2^53 a double can't hold every integer, so 9007199254740993 is read as
            // 9007199254740992.
            return Value(static_cast<double>(j.template get<int64_t>()));
        case Json::value_t::number_unsigned:
            return Value(static_cast<double>(j.template get<uint64_t>()));
        case Json::value_t::number_float: {
            double d = j.template get<double>();
            if (!std::isfinite(d)) throw JsonValueError("JSON number out of range");
            return Value(d);
        }
        case Json::value_t::string: return Value(j.template get_ref<const std::string&>());
        case Json::value_t::binary: throw JsonValueError("binary JSON data has no value form");
        case Json::value_t::array:
        case Json::value_t::object: break;
    }
    if (depth >= kMaxJsonDepth)
        throw JsonValueError(log::format("JSON nested deeper than %d levels", kMaxJsonDepth));
    auto t = Table::make();
    if (j.is_array()) {
        int64_t i = 0;
        // The index advances over nulls as well, so [5, null, 7] fills keys 1 and 3 and later
        // elements keep their positions.
        for (const auto& item : j) t->set(Key(++i), fromJsonAt(item, depth + 1));
    } else {
        for (auto it = j.begin(); it != j.end(); ++it) {
            auto n = canonicalIntegerKey(it.key());
            Value item = fromJsonAt(it.value(), depth + 1);
            if (n)
                t->set(Key(*n), std::move(item));
            else
                t->set(Key(it.key()), std::move(item));
        }
    }
    return Value(t);
}

}  // namespace

nlohmann::json toJson(const Value& v) { return toJsonAt<nlohmann::json>(v, 0); }
nlohmann::ordered_json toOrderedJson(const Value& v) {
    return toJsonAt<nlohmann::ordered_json>(v, 0);
}

Value fromJson(const nlohmann::json& j) { return fromJsonAt(j, 0); }
Value fromJson(const nlohmann::ordered_json& j) { return fromJsonAt(j, 0); }

// Accepts just one spelling per number, so "11" and "011" in the same object stay two separate
// keys instead of one overwriting the other.
std::optional<int64_t> canonicalIntegerKey(std::string_view s) {
    size_t i = 0;
    bool negative = false;
    if (i < s.size() && s[i] == '-') {
        negative = true;
        ++i;
    }
    // Catches both the empty text and a lone "-", and makes the read of s[i] below valid.
    if (i == s.size()) return std::nullopt;
    if (s[i] == '0') {
        // "0" alone; "-0" and leading zeros are not canonical.
        if (negative || s.size() != i + 1) return std::nullopt;
        return 0;
    }
    // Accumulate as a negative number so that INT64_MIN fits.
    int64_t acc = 0;
    constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
    for (; i < s.size(); ++i) {
        char c = s[i];
        if (c < '0' || c > '9') return std::nullopt;
        int digit = c - '0';
        // Tests for overflow before it can happen. Division truncates toward zero, which gives the
        // exact lower bound for acc. With acc at -922337203685477580, digit 8 passes and lands on
        // INT64_MIN, while digit 9 has the bound -922337203685477579 and is refused.
        if (acc < (kMin + digit) / 10) return std::nullopt;
        acc = acc * 10 - digit;
    }
    if (negative) return acc;
    // Unsigned "9223372036854775808" gets this far, but its positive value doesn't fit an int64
    // and negating it would overflow.
    if (acc == kMin) return std::nullopt;
    return -acc;
}

// Decodes each character into its code point, because overlong forms and surrogates can only be
// told by the decoded number.
bool isValidUtf8(std::string_view s) {
    size_t i = 0;
    const size_t n = s.size();
    while (i < n) {
        auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        int extra;
        uint32_t cp;
        // 0xC0 and 0xC1 are left out because they could only start overlong forms of ASCII
        // characters.
        if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        // The lead byte and its followers must all fit: a three-byte lead with two bytes left
        // gives 2 <= 2 and fails, which keeps s[i + k] in bounds.
        if (n - i <= static_cast<size_t>(extra)) return false;
        for (int k = 1; k <= extra; ++k) {
            auto cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        if ((extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000)) return false;  // overlong
        // Lead byte 0xF4 can still encode too much: F4 90 80 80 decodes to 0x110000. Likewise ED
        // A0 80 decodes to the surrogate 0xD800.
        if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += static_cast<size_t>(extra) + 1;
    }
    return true;
}

}  // namespace eng
