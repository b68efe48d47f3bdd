/*
 * Turns one line of text into a JSON object, or into a sentence saying why it is refused. Checks
 * on the raw text come first, then the parse, whose callback watches for repeated names, and last
 * the test that the value is an object.
 */
#include "driver/RequestLine.hpp"

#include <unordered_set>
#include <vector>

#include "driver/LineReader.hpp"
#include "engine/core/json_value.hpp"

namespace zen::driver {

namespace {

// Not derived from the library's exception type, so it leaves the parse through its own catch and
// gets its own message.
struct DuplicateField {
    std::string name;
};

}  // namespace

std::string parseRequestLine(std::string_view line, int maxDepth, Json& out) {
    if (!eng::isValidUtf8(line)) return "request line is not valid UTF-8";
    if (line.substr(0, 3) == "\xEF\xBB\xBF") return "request line starts with a byte-order mark";
    if (line.find('\0') != std::string_view::npos) return "request line holds a NUL byte";
    // Measured on the text, so a line nested too deeply is refused before the parser sees it.
    if (nestingDepth(line, maxDepth) > maxDepth)
        return "request nested deeper than " + std::to_string(maxDepth) + " levels";
    // The fields seen so far in each object still open: a second field of the same name
    // would silently replace the first.
    std::vector<std::unordered_set<std::string>> open;
    // Each open object has its own set: {"a":{"a":1}} passes, while the second key of
    // {"a":1,"a":2} throws.
    auto watch = [&open](int, Json::parse_event_t event, Json& parsed) {
        switch (event) {
            case Json::parse_event_t::object_start: open.emplace_back(); break;
            case Json::parse_event_t::object_end:
                if (!open.empty()) open.pop_back();
                break;
            case Json::parse_event_t::key:
                if (!open.empty() && !open.back().insert(parsed.get<std::string>()).second)
                    throw DuplicateField{parsed.get<std::string>()};
                break;
            default: break;
        }
        // Returning false would make the parser discard the value.
        return true;
    };
    try {
        // A throwing parse leaves out as it was.
        out = Json::parse(line.begin(), line.end(), watch);
    } catch (const DuplicateField& d) {
        return "request names the field " + quoted(d.name) + " twice";
    } catch (const Json::exception& e) {  // parse errors, and numbers beyond a double
        std::string what = e.what();
        // Drop the library's "[json.exception.parse_error.101] " tag.
        if (auto cut = what.find("] "); what.rfind("[json.exception", 0) == 0 && cut != std::string::npos)
            what = what.substr(cut + 2);
        return "request line is not one JSON value: " + what;
    }
    if (!out.is_object()) return "a request is one JSON object, not " + describe(out);
    return {};
}

}  // namespace zen::driver
