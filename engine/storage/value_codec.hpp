// The persistent store's exact text form of a value. It round-trips every kind the store
// holds: booleans, every double (negative zero, infinities and NaN included), texts of any
// bytes, and tables with number and text keys in insertion order.
//
// The form is JSON in which an array is always a tagged item:
//   true / false                  boolean
//   JSON number                   finite number, written in shortest round-trip form
//   ["f", "inf" | "-inf" | "nan"] non-finite number
//   JSON string                   text that is valid UTF-8
//   ["x", "<hex bytes>"]          any other text
//   ["t", k1, v1, k2, v2, ...]    table; a key is a JSON integer (number key), a JSON
//                                 string or an ["x", ...] item (text key)
// Absent has no form: the store deletes a key set to absent.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "engine/core/value_fwd.hpp"

namespace eng {

/// A value that cannot be encoded (absent, nested deeper than kMaxJsonDepth tables or
/// containing itself) or a text that is not a valid encoding.
class ValueCodecError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

std::string encodeStoredValue(const Value& v);
Value decodeStoredValue(std::string_view text);

}  // namespace eng
