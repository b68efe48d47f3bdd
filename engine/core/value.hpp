// Dynamic value: absent, boolean, number, text or table. Tables are shared by reference,
// keep their keys in insertion order and take number or text keys, like the records the
// game stores, configures and posts as signal payloads.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "engine/core/key.hpp"
#include "engine/core/value_fwd.hpp"

namespace eng {

class Value {
public:
    enum class Type { Nil, Bool, Number, String, Table };

    Value() = default;
    Value(std::nullptr_t) {}
    Value(bool b) : v_(b) {}
    Value(int n) : v_(static_cast<double>(n)) {}
    Value(int64_t n) : v_(static_cast<double>(n)) {}
    Value(double n) : v_(n) {}
    Value(const char* s) : v_(std::string(s)) {}
    Value(std::string s) : v_(std::move(s)) {}
    Value(std::string_view s) : v_(std::string(s)) {}
    Value(TablePtr t);

    Type type() const { return static_cast<Type>(v_.index()); }
    bool isNil() const { return type() == Type::Nil; }
    bool isBool() const { return type() == Type::Bool; }
    bool isNumber() const { return type() == Type::Number; }
    bool isString() const { return type() == Type::String; }
    bool isTable() const { return type() == Type::Table; }

    /// Lua-style truth: everything but absent and false is true.
    bool truthy() const { return !isNil() && !(isBool() && !std::get<bool>(v_)); }

    // Typed reads; a read of the wrong kind gives the fallback.
    bool asBool(bool fallback = false) const { return isBool() ? std::get<bool>(v_) : fallback; }
    double asNumber(double fallback = 0) const { return isNumber() ? std::get<double>(v_) : fallback; }
    /// The number rounded down; a number beyond 64 bits gives the nearest 64-bit limit,
    /// a non-finite one the fallback.
    int64_t asInt(int64_t fallback = 0) const;
    /// The number when it is finite, whole and within [lo, hi]; nullopt otherwise. The read
    /// for stored numbers, which must not be trusted to be in range.
    std::optional<int64_t> wholeNumberIn(int64_t lo, int64_t hi) const;
    const std::string& asString() const;  // empty text when not a text
    std::string asString(const std::string& fallback) const { return isString() ? asString() : fallback; }
    const TablePtr& asTable() const;      // null when not a table

    /// Field of a table value; absent when this is not a table or has no such key.
    Value operator[](const Key& k) const;

    /// Identity for tables, value equality for the rest.
    bool operator==(const Value& o) const;
    bool operator!=(const Value& o) const { return !(*this == o); }

    /// Short human-readable form for logs and diagnostics.
    std::string debugString() const;

private:
    std::variant<std::monostate, bool, double, std::string, TablePtr> v_;
};

/// Structural equality: tables are equal when they hold equal values under equal keys
/// in the same order.
bool deepEqual(const Value& a, const Value& b);

/// A deep copy; shared sub-tables are copied once per occurrence.
Value deepCopy(const Value& v);

/// Insertion-ordered map from Key to Value. Setting a key to absent removes it.
class Table {
public:
    using Entry = std::pair<Key, Value>;

    static TablePtr make() { return std::make_shared<Table>(); }
    /// A list: keys 1..n.
    static TablePtr list(std::initializer_list<Value> items);
    /// A record of named fields, in the given order.
    static TablePtr record(std::initializer_list<std::pair<const char*, Value>> fields);

    Value get(const Key& k) const;
    Value operator[](const Key& k) const { return get(k); }
    bool has(const Key& k) const { return index_.count(k) != 0; }
    void set(const Key& k, Value v);
    void erase(const Key& k) { set(k, Value()); }

    /// Number of consecutive whole-number keys from 1 (the list part). Kept up to date by
    /// set(), so reading it costs nothing.
    int64_t length() const { return length_; }
    /// Appends at length() + 1.
    void push(Value v) { set(Key(length() + 1), std::move(v)); }
    Value at(int64_t i) const { return get(Key(i)); }

    size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    void clear();
    /// Entries in insertion order.
    const std::vector<Entry>& entries() const { return entries_; }

private:
    std::vector<Entry> entries_;
    std::unordered_map<Key, size_t, KeyHash> index_;
    int64_t length_ = 0;
};

}  // namespace eng
