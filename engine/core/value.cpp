// Dynamic value and insertion-ordered table.
#include "engine/core/value.hpp"

#include <cmath>
#include <cstdio>
#include <functional>

namespace eng {

std::string Key::toString() const {
    return isNumber() ? std::to_string(number()) : string();
}

size_t Key::hash() const {
    if (isNumber()) return std::hash<int64_t>()(number()) * 31u + 1u;
    return std::hash<std::string>()(string());
}

Value::Value(TablePtr t) {
    if (t) v_ = std::move(t);
}

int64_t Value::asInt(int64_t fallback) const {
    if (!isNumber()) return fallback;
    double d = std::get<double>(v_);
    if (!std::isfinite(d)) return fallback;
    return static_cast<int64_t>(std::floor(d));
}

const std::string& Value::asString() const {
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

bool Value::operator==(const Value& o) const { return v_ == o.v_; }

std::string Value::debugString() const {
    switch (type()) {
        case Type::Nil: return "nil";
        case Type::Bool: return asBool() ? "true" : "false";
        case Type::Number: {
            double d = asNumber();
            char buf[64];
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
    for (const auto& [k, item] : v.asTable()->entries()) t->set(k, deepCopy(item));
    return Value(t);
}

TablePtr Table::list(std::initializer_list<Value> items) {
    auto t = make();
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

void Table::set(const Key& k, Value v) {
    auto it = index_.find(k);
    if (v.isNil()) {
        if (it == index_.end()) return;
        size_t pos = it->second;
        index_.erase(it);
        entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(pos));
        for (size_t i = pos; i < entries_.size(); ++i) index_[entries_[i].first] = i;
        return;
    }
    if (it != index_.end()) {
        entries_[it->second].second = std::move(v);
        return;
    }
    index_.emplace(k, entries_.size());
    entries_.emplace_back(k, std::move(v));
}

int64_t Table::length() const {
    int64_t n = 0;
    while (index_.count(Key(n + 1))) ++n;
    return n;
}

void Table::clear() {
    entries_.clear();
    index_.clear();
}

}  // namespace eng
