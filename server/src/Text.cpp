#include "Text.hpp"

#include <vector>

namespace zen::server {
namespace {

using json = nlohmann::json;

// Builds the value like nlohmann's own DOM parser, and stops at the first repeated key.
class StrictSax final : public json::json_sax_t {
public:
    StrictSax(int maxDepth, std::string& error) : maxDepth_(maxDepth), error_(error) {}
    json root;

    bool null() override { return put(nullptr); }
    bool boolean(bool v) override { return put(v); }
    bool number_integer(json::number_integer_t v) override { return put(v); }
    bool number_unsigned(json::number_unsigned_t v) override { return put(v); }
    bool number_float(json::number_float_t v, const json::string_t&) override { return put(v); }
    bool string(json::string_t& v) override {
        if (v.find('\0') != std::string::npos)
            return fail("a string holds a NUL character");
        return put(std::move(v));
    }
    bool binary(json::binary_t&) override { return fail("binary values are not JSON"); }
    bool start_object(std::size_t) override { return open(json::object()); }
    bool key(json::string_t& k) override {
        if (k.find('\0') != std::string::npos)
            return fail("a key holds a NUL character");
        json& obj = *stack_.back();
        if (obj.contains(k))
            return fail("duplicate key \"" + k + "\"");
        key_ = std::move(k);
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(json::array()); }
    bool end_array() override { return close(); }
    bool parse_error(std::size_t pos, const std::string&, const nlohmann::detail::exception& e) override {
        // nlohmann's message names the byte and the token; keep it short and internal-free.
        std::string what = e.what();
        auto colon = what.rfind(": ");
        return fail("malformed JSON at byte " + std::to_string(pos) +
                    (colon == std::string::npos ? "" : " (" + what.substr(colon + 2) + ")"));
    }

private:
    template <class V>
    bool put(V&& v) {
        if (stack_.empty()) {
            root = json(std::forward<V>(v));
            return true;
        }
        json& top = *stack_.back();
        if (top.is_array())
            top.push_back(json(std::forward<V>(v)));
        else
            top[key_] = json(std::forward<V>(v));
        return true;
    }
    bool open(json value) {
        if (static_cast<int>(stack_.size()) >= maxDepth_)
            return fail("JSON nested too deeply");
        json* slot;
        if (stack_.empty()) {
            root = std::move(value);
            slot = &root;
        } else if (stack_.back()->is_array()) {
            stack_.back()->push_back(std::move(value));
            slot = &stack_.back()->back();
        } else {
            slot = &((*stack_.back())[key_] = std::move(value));
        }
        stack_.push_back(slot);
        return true;
    }
    bool close() {
        stack_.pop_back();
        return true;
    }
    bool fail(std::string message) {
        if (error_.empty())
            error_ = std::move(message);
        return false;
    }

    int maxDepth_;
    std::string& error_;
    std::vector<json*> stack_;
    std::string key_;
};

bool isSpace(char32_t c) {
    return c == U' ' || (c >= 0x09 && c <= 0x0D) || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

// Control, format and other characters that draw nothing or break a line: a name made of
// them looks empty or like someone else's.
bool isInvisible(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0xAD || c == 0x34F || c == 0x61C || c == 0x115F ||
           c == 0x1160 || (c >= 0x17B4 && c <= 0x17B5) || c == 0x180E || (c >= 0x200B && c <= 0x200F) ||
           (c >= 0x2028 && c <= 0x202E) || (c >= 0x2060 && c <= 0x206F) || c == 0x3164 || c == 0xFEFF ||
           c == 0xFFA0 || (c >= 0xFFF0 && c <= 0xFFFF) || (c >= 0x1D173 && c <= 0x1D17A) ||
           (c >= 0xE0000 && c <= 0xE0FFF) || (c & 0xFFFE) == 0xFFFE;
}

}  // namespace

std::optional<nlohmann::json> parseStrictJson(std::string_view text, std::string& error, int maxDepth) {
    error.clear();
    StrictSax sax(maxDepth, error);
    bool ok = json::sax_parse(text.begin(), text.end(), &sax, json::input_format_t::json, true, false);
    if (!ok) {
        if (error.empty())
            error = "malformed JSON";
        return std::nullopt;
    }
    return std::move(sax.root);
}

bool decodeUtf8(std::string_view s, std::u32string& out) {
    out.clear();
    for (size_t i = 0; i < s.size();) {
        auto b = static_cast<unsigned char>(s[i]);
        int len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
        if (len == 0 || i + static_cast<size_t>(len) > s.size())
            return false;
        char32_t c = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
        for (int k = 1; k < len; ++k) {
            auto cont = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
            if ((cont >> 6) != 2)
                return false;
            c = (c << 6) | (cont & 0x3F);
        }
        static constexpr char32_t minimum[] = {0, 0, 0x80, 0x800, 0x10000};
        if (c < minimum[len] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            return false;
        out.push_back(c);
        i += static_cast<size_t>(len);
    }
    return true;
}

std::optional<std::string> checkName(std::string_view raw, std::string& error) {
    std::u32string cps;
    if (!decodeUtf8(raw, cps)) {
        error = "the name is not valid UTF-8";
        return std::nullopt;
    }
    size_t first = 0, last = cps.size();
    while (first < last && isSpace(cps[first]))
        ++first;
    while (last > first && isSpace(cps[last - 1]))
        --last;
    size_t count = last - first;
    if (count == 0) {
        error = "the name is empty";
        return std::nullopt;
    }
    if (count > 16) {
        error = "the name is longer than 16 characters";
        return std::nullopt;
    }
    for (size_t i = first; i < last; ++i) {
        if (isInvisible(cps[i]) || (isSpace(cps[i]) && cps[i] != U' ')) {
            error = "the name holds a control or invisible character";
            return std::nullopt;
        }
    }
    // Byte offsets of the trimmed range: re-encode what is kept.
    std::string out;
    for (size_t i = first; i < last; ++i) {
        char32_t c = cps[i];
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

}  // namespace zen::server
