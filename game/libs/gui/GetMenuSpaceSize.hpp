// Even spacing of a row of items across a width: the gap between neighbours and the two
// outer margins, the margins weighted against the gap.
#pragma once

#include <vector>

namespace zen {

struct MenuSpace {
    double gap = 0;    // between neighbouring items
    double start = 0;  // before the first item
    double end = 0;    // after the last item
};

/// For items of the given widths filling `total`: gap = (total - sum of widths) /
/// (n - 1 + startWeight + endWeight), margins gap * weight. Fractions are kept, so
/// start + items + gaps + end is `total`. Throws std::invalid_argument when
/// n - 1 + startWeight + endWeight is not above 0 (a single item needs a weight).
MenuSpace GetMenuSpaceSize(double total, const std::vector<double>& sizes, double startWeight, double endWeight);

}  // namespace zen
