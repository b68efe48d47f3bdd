/*
 * Measures both margins in units of one gap, so a single division of the free width yields all
 * three results.
 */
#include "libs/gui/GetMenuSpaceSize.hpp"

#include <numeric>
#include <stdexcept>
#include <string>

namespace zen {

MenuSpace GetMenuSpaceSize(double total, const std::vector<double>& sizes, double startWeight, double endWeight) {
    // The size is converted before 1 is taken off, so an empty list gives -1 and not a wrapped
    // unsigned value.
    const double slots = static_cast<double>(sizes.size()) - 1 + startWeight + endWeight;
    if (!(slots > 0))
        throw std::invalid_argument("GetMenuSpaceSize: " + std::to_string(sizes.size()) + " items with weights " +
                                    std::to_string(startWeight) + " and " + std::to_string(endWeight) +
                                    " leave no gap to share the free width over");
    // Three items of 100 in 600 with weights of 0.5 leave 300 for 3 slots: gap 100, margins 50.
    // Items wider than `total` give negative results.
    const double free = total - std::accumulate(sizes.begin(), sizes.end(), 0.0);
    const double gap = free / slots;
    return {gap, gap * startWeight, gap * endWeight};
}

}  // namespace zen
