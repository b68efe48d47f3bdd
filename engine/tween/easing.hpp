// Easing curves: f(t, b, c, d) in Penner's form, looked up by their Penner names
// ("linear", "inQuad", "outQuad", "inOutQuad", ..., "outBack", "outBounce").
#pragma once

#include <string_view>

namespace eng {

using Easing = double (*)(double t, double b, double c, double d);

namespace easing {
double linear(double t, double b, double c, double d);
double outBack(double t, double b, double c, double d);
double outBounce(double t, double b, double c, double d);
/// The curve of that name, or nullptr when there is none.
Easing byName(std::string_view name);
}  // namespace easing

}  // namespace eng
