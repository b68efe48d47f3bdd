// Bounded stack of saved moves.
#include "libs/math/Stack.hpp"

#include <algorithm>

#include "engine/core/log.hpp"
#include "engine/core/value.hpp"

namespace zen {

using eng::Table;
using eng::TablePtr;
using eng::Value;

Stack::Stack(int64_t size) : Stack(size, Value()) {}

Stack::Stack(int64_t size, const Value& data) : size_(size) {
    if (data.isTable()) {
        data_ = data.asTable();
    } else {
        data_ = Table::make();
    }
    if (!data_->get("undos").isTable()) data_->set("undos", Value(Table::make()));
    if (!data_->get("redos").isTable()) data_->set("redos", Value(Table::make()));
    // A record holding more than this stack ever writes (a longer list, other keys, redos)
    // is cut to what it could hold, so that an oversized saved game is not carried along.
    const TablePtr u = undos();
    const TablePtr r = data_->get("redos").asTable();
    const int64_t count = u->length();
    const int64_t kept = size_ == -1 ? count : std::min(count, size_);
    if (kept != static_cast<int64_t>(u->size()) || !r->empty()) {
        eng::log::warn(eng::log::format("saved moves: a record of %zu moves and %zu redos is cut to the newest %lld",
                                        u->size(), r->size(), static_cast<long long>(kept)));
        keepNewest(kept);
        data_->set("redos", Value(Table::make()));
    }
}

void Stack::keepNewest(int64_t n) {
    const TablePtr u = undos();
    const int64_t count = u->length();
    auto kept = Table::make();
    for (int64_t i = count - n + 1; i <= count; ++i) kept->push(u->at(i));
    data_->set("undos", Value(kept));
}

TablePtr Stack::undos() const { return data_->get("undos").asTable(); }

void Stack::add(Value item) {
    undos()->push(std::move(item));
    data_->set("redos", Value(Table::make()));
    if (size_ != -1 && getNumOfItems() > size_) keepNewest(size_);
}

int64_t Stack::getNumOfItems() const { return undos()->length(); }

Value Stack::getItemAt(int64_t position) const {
    if (position < 1 || position > getNumOfItems()) return Value();
    return undos()->at(position);
}

Value Stack::getLastItem() const { return getItemAt(getNumOfItems()); }

}  // namespace zen
