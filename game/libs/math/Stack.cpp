// Bounded stack of saved moves.
#include "libs/math/Stack.hpp"

namespace zen {

using eng::Table;
using eng::TablePtr;
using eng::Value;

Stack::Stack(int64_t size, Value data) : size_(size) {
    if (data.isTable()) {
        data_ = data.asTable();
    } else {
        data_ = Table::make();
    }
    if (!data_->get("undos").isTable()) data_->set("undos", Value(Table::make()));
    if (!data_->get("redos").isTable()) data_->set("redos", Value(Table::make()));
}

TablePtr Stack::undos() const { return data_->get("undos").asTable(); }

void Stack::add(Value item) {
    undos()->push(std::move(item));
    data_->set("redos", Value(Table::make()));
    int64_t count = getNumOfItems();
    if (size_ != -1 && count > size_) {
        auto kept = Table::make();
        for (int64_t i = count - size_ + 1; i <= count; ++i) kept->push(undos()->at(i));
        data_->set("undos", Value(kept));
    }
}

int64_t Stack::getNumOfItems() const { return undos()->length(); }

Value Stack::getItemAt(int64_t position) const {
    if (position < 1 || position > getNumOfItems()) return Value();
    return undos()->at(position);
}

}  // namespace zen
