// The dynamic value's names, for headers that only pass values and tables along (by
// reference or shared pointer) and need not see their definitions.
#pragma once

#include <memory>

namespace eng {

class Key;
class Value;
class Table;
using TablePtr = std::shared_ptr<Table>;

/// A new empty table (Table::make), for code that makes one only to hand it on.
TablePtr newTable();

}  // namespace eng
