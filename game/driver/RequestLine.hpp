// One request line to one JSON object, refusing everything that is not exactly that.
#pragma once

#include <string>
#include <string_view>

#include "driver/RequestArgs.hpp"

namespace zen::driver {

/// Parses `line` into `out` when it is exactly one JSON object: valid UTF-8 with no
/// byte-order mark and no NUL byte, nested at most `maxDepth` levels, nothing after the
/// object, and no object in it naming a field twice. Returns the reason it is refused, or
/// empty text when `out` holds the request.
std::string parseRequestLine(std::string_view line, int maxDepth, Json& out);

}  // namespace zen::driver
