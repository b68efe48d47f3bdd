#include "driver/RequestLine.hpp"

#include <optional>
#include <unordered_set>
#include <vector>

#include "driver/LineReader.hpp"
#include "engine/core/json_value.hpp"

namespace zen::driver {

namespace {

/// Builds the request from the parser's events in time linear in its size: fields are
/// appended to their object (the ordered object's own insertion searches it), and each
/// object still open keeps the names seen so far in a hash set, since a second field of
/// the same name would silently replace the first.
class RequestBuilder {
public:
    explicit RequestBuilder(Json& root) : root_(root) {}

    bool null() { return put(Json(nullptr)); }
    bool boolean(bool b) { return put(Json(b)); }
    bool number_integer(Json::number_integer_t n) { return put(Json(n)); }
    bool number_unsigned(Json::number_unsigned_t n) { return put(Json(n)); }
    bool number_float(Json::number_float_t n, const Json::string_t&) { return put(Json(n)); }
    bool string(Json::string_t& s) { return put(Json(std::move(s))); }
    bool binary(Json::binary_t&) {
        problem_ = "binary data";
        return false;
    }
    bool start_object(std::size_t) {
        names_.emplace_back();
        return open(Json::object());
    }
    bool key(Json::string_t& name) {
        if (!names_.back().insert(name).second) {
            duplicate_ = name;
            return false;
        }
        key_ = std::move(name);
        return true;
    }
    bool end_object() {
        names_.pop_back();
        open_.pop_back();
        return true;
    }
    bool start_array(std::size_t) { return open(Json::array()); }
    bool end_array() {
        open_.pop_back();
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const Json::exception& e) {
        problem_ = e.what();
        return false;
    }

    /// The field named twice, if that stopped the parse.
    const std::optional<std::string>& duplicate() const { return duplicate_; }
    /// The parser's message, if a parse error stopped it.
    const std::string& problem() const { return problem_; }

private:
    Json* place(Json v) {
        if (open_.empty()) {
            root_ = std::move(v);
            return &root_;
        }
        Json& parent = *open_.back();
        if (parent.is_array()) {
            auto& items = parent.get_ref<Json::array_t&>();
            items.push_back(std::move(v));
            return &items.back();
        }
        // The parent grows only once this value is complete, so the address stays valid.
        auto& fields = parent.get_ref<Json::object_t&>();
        fields.Json::object_t::Container::emplace_back(std::move(key_), std::move(v));
        return &fields.back().second;
    }
    bool put(Json v) {
        place(std::move(v));
        return true;
    }
    bool open(Json v) {
        open_.push_back(place(std::move(v)));
        return true;
    }

    Json& root_;
    std::vector<Json*> open_;
    std::vector<std::unordered_set<std::string>> names_;
    std::string key_;
    std::optional<std::string> duplicate_;
    std::string problem_;
};

}  // namespace

std::string parseRequestLine(std::string_view line, int maxDepth, Json& out) {
    if (!eng::isValidUtf8(line)) return "request line is not valid UTF-8";
    if (line.substr(0, 3) == "\xEF\xBB\xBF") return "request line starts with a byte-order mark";
    if (line.find('\0') != std::string_view::npos) return "request line holds a NUL byte";
    if (nestingDepth(line, maxDepth) > maxDepth)
        return "request nested deeper than " + std::to_string(maxDepth) + " levels";
    out = Json();
    RequestBuilder builder(out);
    if (!Json::sax_parse(line.begin(), line.end(), &builder)) {
        if (builder.duplicate()) return "request names the field " + quoted(*builder.duplicate()) + " twice";
        // Parse errors, and numbers beyond a double. Drop the library's
        // "[json.exception.parse_error.101] " tag.
        std::string what = builder.problem();
        if (auto cut = what.find("] "); what.rfind("[json.exception", 0) == 0 && cut != std::string::npos)
            what = what.substr(cut + 2);
        return "request line is not one JSON value: " + what;
    }
    if (!out.is_object()) return "a request is one JSON object, not " + describe(out);
    return {};
}

}  // namespace zen::driver
