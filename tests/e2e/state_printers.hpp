// Test failure messages name the game's machine states and inputs by their texts.
#pragma once

#include <ostream>

namespace zen {

template <class E>
    requires requires(E e) { toText(e); }
void PrintTo(const E& value, std::ostream* os) {
    *os << toText(value);
}

}  // namespace zen
