// Bounded stack of saved moves: `undos` from oldest to newest, `redos` always empty.
#pragma once

#include <cstdint>

#include "engine/core/value_fwd.hpp"

namespace zen {

class Stack {
public:
    /// `size` is the largest number of items kept; -1 means no bound. `data`, when it is a
    /// table, is used as the stack's own record (shared, not copied); a record holding more
    /// than the stack keeps is cut to its newest `size` items, with a log line.
    explicit Stack(int64_t size = 10);
    explicit Stack(int64_t size, const eng::Value& data);

    void add(eng::Value item);
    const eng::TablePtr& getData() const { return data_; }
    int64_t getNumOfItems() const;
    /// Item at position 1..count, or absent.
    eng::Value getItemAt(int64_t position) const;
    eng::Value getLastItem() const;
    int64_t size() const { return size_; }

private:
    eng::TablePtr undos() const;
    void keepNewest(int64_t n);

    int64_t size_;
    eng::TablePtr data_;
};

}  // namespace zen
