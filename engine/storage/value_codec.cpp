// Exact text form of stored values.
#include "engine/storage/value_codec.hpp"

#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "engine/core/json_value.hpp"
#include "engine/core/log.hpp"
#include "engine/core/value.hpp"

namespace eng {

namespace {

using Json = nlohmann::json;

// Lower case only, because hexDigit refuses A to F: with upper-case digits here the store could
// not read back its own byte texts.
const char kHexDigits[] = "0123456789abcdef";

// Walks the bytes as unsigned char, since a signed char above 127 would be negative and index
// outside kHexDigits. Byte 0x4a gives "4a".
Json hexItem(const std::string& bytes) {
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) {
        hex += kHexDigits[c >> 4];
        hex += kHexDigits[c & 15];
    }
    return Json::array({"x", hex});
}

// JSON strings must be UTF-8 and dump() throws on other bytes, so those go as hex: the single byte
// 0xff becomes ["x","ff"].
Json textItem(const std::string& s) { return isValidUtf8(s) ? Json(s) : hexItem(s); }

Json encodeAt(const Value& v, int depth) {
    switch (v.type()) {
        case Value::Type::Nil: throw ValueCodecError("absent has no stored form");
        case Value::Type::Bool: return Json(v.asBool());
        case Value::Type::Number: {
            double d = v.asNumber();
            // JSON has no such numbers; the library would write null, which decodeAt refuses.
            if (std::isnan(d)) return Json::array({"f", "nan"});
            if (std::isinf(d)) return Json::array({"f", d > 0 ? "inf" : "-inf"});
            // Kept as a double, so 3 is written 3.0 and negative zero keeps its sign as -0.0.
            return Json(d);
        }
        case Value::Type::String: return textItem(v.asString());
        case Value::Type::Table: break;
    }
    // `depth` is the number of tables around this one, so depths 0 to kMaxJsonDepth - 1 pass.
    // Tested before the entries are visited, it also ends the recursion on a table that contains
    // itself.
    if (depth >= kMaxJsonDepth)
        throw ValueCodecError(log::format(
            "table nested deeper than %d levels (or containing itself)", kMaxJsonDepth));
    Json arr = Json::array({"t"});
    for (const auto& [k, item] : v.asTable()->entries()) {
        if (k.isNumber())
            arr.push_back(k.number());
        else
            arr.push_back(textItem(k.string()));
        arr.push_back(encodeAt(item, depth + 1));
    }
    return arr;
}

[[noreturn]] void bad(const std::string& what) {
    throw ValueCodecError("stored value is damaged: " + what);
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

std::string decodeHex(const Json& item) {
    if (item.size() != 2 || !item[1].is_string()) bad("malformed byte text");
    const auto& hex = item[1].get_ref<const std::string&>();
    if (hex.size() % 2 != 0) bad("odd byte text length");
    std::string out;
    out.reserve(hex.size() / 2);
    for (size_t i = 0; i < hex.size(); i += 2) {
        int hi = hexDigit(hex[i]), lo = hexDigit(hex[i + 1]);
        if (hi < 0 || lo < 0) bad("byte text is not hexadecimal");
        // "4a" gives 4 * 16 + 10 = 74.
        out += static_cast<char>(hi * 16 + lo);
    }
    return out;
}

/// The tag of an array item ("t", "x", "f"), or empty when it has none.
std::string tagOf(const Json& arr) {
    if (arr.empty() || !arr[0].is_string()) return {};
    return arr[0].get<std::string>();
}

// The parser makes a non-negative integer unsigned and a negative one signed, hence the two
// branches. A float such as 1.0 matches neither and is refused.
Key decodeKey(const Json& j) {
    if (j.is_number_integer() && !j.is_number_unsigned()) return Key(j.get<int64_t>());
    if (j.is_number_unsigned()) {
        auto u = j.get<uint64_t>();
        // Tested before the cast, which would turn 9223372036854775808 into a negative key.
        if (u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
            bad("number key out of range");
        return Key(static_cast<int64_t>(u));
    }
    if (j.is_string()) return Key(j.get<std::string>());
    if (j.is_array() && tagOf(j) == "x") return Key(decodeHex(j));
    bad("table key of the wrong kind");
}

Value decodeAt(const Json& j, int depth) {
    switch (j.type()) {
        case Json::value_t::boolean: return Value(j.get<bool>());
        case Json::value_t::number_integer: return Value(static_cast<double>(j.get<int64_t>()));
        case Json::value_t::number_unsigned: return Value(static_cast<double>(j.get<uint64_t>()));
        case Json::value_t::number_float: return Value(j.get<double>());
        case Json::value_t::string: return Value(j.get<std::string>());
        case Json::value_t::array: break;
        // Null lands here too, so decoding never gives absent.
        default: bad("item of the wrong kind");
    }
    const std::string tag = tagOf(j);
    if (tag == "x") return Value(decodeHex(j));
    if (tag == "f") {
        if (j.size() != 2 || !j[1].is_string()) bad("malformed special number");
        const auto& name = j[1].get_ref<const std::string&>();
        if (name == "nan") return Value(std::numeric_limits<double>::quiet_NaN());
        if (name == "inf") return Value(std::numeric_limits<double>::infinity());
        if (name == "-inf") return Value(-std::numeric_limits<double>::infinity());
        bad("unknown special number");
    }
    // An empty array, or one that does not start with a string, has the empty tag and ends here.
    if (tag != "t") bad("array without a known tag");
    if (depth >= kMaxJsonDepth) bad("tables nested too deep");
    // The tag plus whole pairs: ["t"] is an empty table of size 1, ["t",1,true] has size 3.
    if (j.size() % 2 != 1) bad("table with a key but no value");
    auto t = Table::make();
    for (size_t i = 1; i < j.size(); i += 2) {
        Key k = decodeKey(j[i]);
        // Compared after decoding, so "a" and ["x","61"] count as the same key.
        if (t->has(k)) bad("table with a repeated key");
        t->set(k, decodeAt(j[i + 1], depth + 1));
    }
    return Value(t);
}

}  // namespace

std::string encodeStoredValue(const Value& v) { return encodeAt(v, 0).dump(); }

Value decodeStoredValue(std::string_view text) {
    // With exceptions off the parser returns a discarded value, so broken JSON surfaces as
    // ValueCodecError and not as the library's own type.
    Json j = Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
    if (j.is_discarded()) bad("not JSON");
    return decodeAt(j, 0);
}

}  // namespace eng
