// Table key: a whole number or a text. Kept apart from the dynamic value so that the timer
// and tween services (keyed handles) and the headers built on them need only this.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace eng {

/// Table key: a whole number or a text. Numbers and texts never compare equal.
class Key {
public:
    Key(int n) : v_(static_cast<int64_t>(n)) {}
    Key(int64_t n) : v_(n) {}
    Key(const char* s) : v_(std::string(s)) {}
    Key(std::string s) : v_(std::move(s)) {}
    Key(std::string_view s) : v_(std::string(s)) {}

    bool isNumber() const { return std::holds_alternative<int64_t>(v_); }
    bool isString() const { return !isNumber(); }
    int64_t number() const { return std::get<int64_t>(v_); }
    const std::string& string() const { return std::get<std::string>(v_); }
    /// Decimal text of a number key, or the text itself.
    std::string toString() const;

    bool operator==(const Key& o) const { return v_ == o.v_; }
    bool operator<(const Key& o) const { return v_ < o.v_; }

    size_t hash() const;

private:
    std::variant<int64_t, std::string> v_;
};

struct KeyHash {
    size_t operator()(const Key& k) const { return k.hash(); }
};

}  // namespace eng
