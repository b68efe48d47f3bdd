// Checks on text from outside: strict JSON bodies and player names.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace zen::server {

// Parses a request body as one JSON value, refusing what a lenient parser would let
// through: duplicate keys, invalid UTF-8, NUL anywhere (raw or escaped), nesting deeper
// than `maxDepth`. On failure returns nullopt and a message fit for the client.
std::optional<nlohmann::json> parseStrictJson(std::string_view text, std::string& error, int maxDepth = 16);

// A player's display name: surrounding white space trimmed, then 1 to 16 characters, none a
// control, format (invisible) or line-breaking character. Returns the trimmed name, or
// nullopt with the reason.
std::optional<std::string> checkName(std::string_view raw, std::string& error);

// Decodes UTF-8 strictly (no overlongs, surrogates or values past U+10FFFF).
bool decodeUtf8(std::string_view text, std::u32string& out);

}  // namespace zen::server
