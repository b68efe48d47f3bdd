// Conversion between eng::Value and JSON in the driver's convention:
// - absent is null, booleans, numbers and texts map to their JSON kinds; a whole number
//   is written as a JSON integer (-0 is written as 0);
// - a table whose keys are exactly 1..n (n >= 1) is a JSON array, element i under key i+1;
// - any other table, the empty one included, is a JSON object; number keys are written as
//   canonical decimal text ("11", "-3");
// - reading, an object key that is a canonical decimal integer within 64 bits ("11", "-3";
//   not "011", "+1", "-0" or "1.0") becomes a number key, every other key a text key; a
//   null array element or field leaves its key absent.
// A text key that looks like a canonical integer therefore reads back as a number key; the
// persistent store uses its own exact encoding and is not affected.
#pragma once

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string_view>

#include <nlohmann/json.hpp>

#include "engine/core/value_fwd.hpp"

namespace eng {

/// A value that has no JSON form here (non-finite number, text that is not UTF-8, a table
/// nested too deep or containing itself, a number key clashing with a text key), or JSON
/// that has no value form (too deep, binary data).
class JsonValueError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// Deepest nesting of tables (JSON arrays and objects) either direction accepts.
inline constexpr int kMaxJsonDepth = 512;

nlohmann::json toJson(const Value& v);
/// Same, keeping the table's insertion order in objects.
nlohmann::ordered_json toOrderedJson(const Value& v);

Value fromJson(const nlohmann::json& j);
/// Same; object fields enter tables in the order the JSON lists them.
Value fromJson(const nlohmann::ordered_json& j);

/// The number an object key stands for, when it is a canonical decimal integer.
std::optional<int64_t> canonicalIntegerKey(std::string_view text);

/// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool isValidUtf8(std::string_view text);

}  // namespace eng
