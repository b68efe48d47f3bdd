// Dynamic value and insertion-ordered table.
#include "engine/core/value.hpp"

#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>

namespace eng {

std::string Key::toString() const {
    return isNumber() ? std::to_string(number()) : string();
}

// A number and a text may hash alike without harm: the map also compares keys, and the two kinds
// never match.
size_t Key::hash() const {
    if (isNumber()) return std::hash<int64_t>()(number()) * 31u + 1u;
    return std::hash<std::string>()(string());
}

// A null pointer gives an absent value, not a table, which lets operator[], deepEqual() and
// debugString() follow a table's pointer without a null check.
Value::Value(TablePtr t) {
    if (t) v_ = std::move(t);
}

// 2^63 is exact as a double; every whole double in [-2^63, 2^63) fits an int64.
constexpr double kTwo63 = 9223372036854775808.0;

// Rounds towards minus infinity, so 2.7 gives 2 and -2.5 gives -3.
int64_t Value::asInt(int64_t fallback) const {
    if (!isNumber()) return fallback;
    double d = std::get<double>(v_);
    if (!std::isfinite(d)) return fallback;
    d = std::floor(d);
    // The limits are tested before the cast, which is undefined for a double outside int64. 2^63
    // is already one too large while -2^63 still fits, hence >= here and < below.
    if (d >= kTwo63) return std::numeric_limits<int64_t>::max();
    if (d < -kTwo63) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(d);
}

// With [1, 5], 3.0 gives 3, while 3.5, 7 and NaN give nullopt.
std::optional<int64_t> Value::wholeNumberIn(int64_t lo, int64_t hi) const {
    if (!isNumber()) return std::nullopt;
    const double d = std::get<double>(v_);
    if (!std::isfinite(d) || d != std::floor(d) || d >= kTwo63 || d < -kTwo63) return std::nullopt;
    const int64_t n = static_cast<int64_t>(d);
    if (n < lo || n > hi) return std::nullopt;
    return n;
}

const std::string& Value::asString() const {
    // Static, so the reference returned for a value of another kind stays valid.
    static const std::string empty;
    return isString() ? std::get<std::string>(v_) : empty;
}

const TablePtr& Value::asTable() const {
    static const TablePtr none;
    return isTable() ? std::get<TablePtr>(v_) : none;
}

Value Value::operator[](const Key& k) const {
    if (!isTable()) return Value();
    return std::get<TablePtr>(v_)->get(k);
}

// The kinds are compared first, so 1 and "1" differ; a NaN does not equal itself.
bool Value::operator==(const Value& o) const { return v_ == o.v_; }

std::string Value::debugString() const {
    switch (type()) {
        case Type::Nil: return "nil";
        case Type::Bool: return asBool() ? "true" : "false";
        case Type::Number: {
            double d = asNumber();
            char buf[64];
            // 3 prints as 3 and 0.1 as 0.10000000000000001. The bound keeps the cast within long
            // long; infinity takes the other branch.
            if (d == std::floor(d) && std::fabs(d) < 1e15)
                std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(d));
            else
                std::snprintf(buf, sizeof buf, "%.17g", d);
            return buf;
        }
        case Type::String: return "\"" + asString() + "\"";
        case Type::Table: {
            std::string s = "{";
            bool first = true;
            for (const auto& [k, v] : asTable()->entries()) {
                if (!first) s += ", ";
                first = false;
                s += k.isNumber() ? "[" + k.toString() + "]" : k.string();
                s += "=" + v.debugString();
            }
            return s + "}";
        }
    }
    return "?";
}

bool deepEqual(const Value& a, const Value& b) {
    if (a.type() != b.type()) return false;
    if (!a.isTable()) return a == b;
    const auto& ta = *a.asTable();
    const auto& tb = *b.asTable();
    // Saves the walk, and makes a table equal to itself even when it holds a NaN.
    if (&ta == &tb) return true;
    if (ta.size() != tb.size()) return false;
    for (size_t i = 0; i < ta.size(); ++i) {
        const auto& ea = ta.entries()[i];
        const auto& eb = tb.entries()[i];
        if (!(ea.first == eb.first) || !deepEqual(ea.second, eb.second)) return false;
    }
    return true;
}

Value deepCopy(const Value& v) {
    if (!v.isTable()) return v;
    auto t = Table::make();
    // set() rebuilds the index and the list length as the entries go in, in their old order.
    for (const auto& [k, item] : v.asTable()->entries()) t->set(k, deepCopy(item));
    return Value(t);
}

TablePtr newTable() { return Table::make(); }

TablePtr Table::list(std::initializer_list<Value> items) {
    auto t = make();
    // An absent item is skipped and the next one takes its number: 5, nil, 7 becomes [1]=5, [2]=7.
    for (const auto& v : items) t->push(v);
    return t;
}

TablePtr Table::record(std::initializer_list<std::pair<const char*, Value>> fields) {
    auto t = make();
    for (const auto& [k, v] : fields) t->set(Key(k), v);
    return t;
}

Value Table::get(const Key& k) const {
    auto it = index_.find(k);
    return it == index_.end() ? Value() : entries_[it->second].second;
}

// entries_ holds the order and index_ each key's position in it; every path must leave these two
// and length_ in step. An absent value removes the key, a known key keeps its place, a new one
// goes last.
void Table::set(const Key& k, Value v) {
    auto it = index_.find(k);
    if (v.isNil()) {
        if (it == index_.end()) return;
        size_t pos = it->second;
        index_.erase(it);
        entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(pos));
        // Later entries have moved down by one. Removing 2 from keys 1, 2, 3, 4 leaves 1, 3, 4;
        // positions of 3 and 4 become 1 and 2, and length_ drops to 1.
        for (size_t i = pos; i < entries_.size(); ++i) index_[entries_[i].first] = i;
        // Removing key n of the list part ends the list just before it.
        if (k.isNumber() && k.number() >= 1 && k.number() <= length_) length_ = k.number() - 1;
        return;
    }
    if (it != index_.end()) {
        entries_[it->second].second = std::move(v);
        return;
    }
    // Before the append, size() is the position the new entry will get.
    index_.emplace(k, entries_.size());
    entries_.emplace_back(k, std::move(v));
    // A new key right after the list part extends it, over any keys already set beyond.
    if (k.isNumber() && k.number() == length_ + 1) {
        // With keys 1 and 3 present, adding 2 takes length_ from 1 to 2, and the loop then to 3.
        ++length_;
        while (index_.count(Key(length_ + 1))) ++length_;
    }
}

void Table::clear() {
    entries_.clear();
    index_.clear();
    length_ = 0;
}

}  // namespace eng
