// Easing curves: f(t, b, c, d) in Penner's form, looked up by their Penner names
// ("linear", "inQuad", "outQuad", "inOutQuad", ..., "outBack", "outBounce").
//
// Every curve gives exactly b at t <= 0 and exactly b + c at t >= d, so a tween always
// lands on its end values; with d <= 0 a curve is at its end at once. Back overshoots by Penner's 1.70158, Elastic uses
// his default period (0.3 d, 0.45 d for inOut) and amplitude c.
#pragma once

#include <span>
#include <string_view>

namespace eng {

using Easing = double (*)(double t, double b, double c, double d);

namespace easing {
double linear(double t, double b, double c, double d);

double inQuad(double t, double b, double c, double d);
double outQuad(double t, double b, double c, double d);
double inOutQuad(double t, double b, double c, double d);
double outInQuad(double t, double b, double c, double d);

double inCubic(double t, double b, double c, double d);
double outCubic(double t, double b, double c, double d);
double inOutCubic(double t, double b, double c, double d);
double outInCubic(double t, double b, double c, double d);

double inQuart(double t, double b, double c, double d);
double outQuart(double t, double b, double c, double d);
double inOutQuart(double t, double b, double c, double d);
double outInQuart(double t, double b, double c, double d);

double inQuint(double t, double b, double c, double d);
double outQuint(double t, double b, double c, double d);
double inOutQuint(double t, double b, double c, double d);
double outInQuint(double t, double b, double c, double d);

double inSine(double t, double b, double c, double d);
double outSine(double t, double b, double c, double d);
double inOutSine(double t, double b, double c, double d);
double outInSine(double t, double b, double c, double d);

double inExpo(double t, double b, double c, double d);
double outExpo(double t, double b, double c, double d);
double inOutExpo(double t, double b, double c, double d);
double outInExpo(double t, double b, double c, double d);

double inCirc(double t, double b, double c, double d);
double outCirc(double t, double b, double c, double d);
double inOutCirc(double t, double b, double c, double d);
double outInCirc(double t, double b, double c, double d);

double inBack(double t, double b, double c, double d);
double outBack(double t, double b, double c, double d);
double inOutBack(double t, double b, double c, double d);
double outInBack(double t, double b, double c, double d);

double inElastic(double t, double b, double c, double d);
double outElastic(double t, double b, double c, double d);
double inOutElastic(double t, double b, double c, double d);
double outInElastic(double t, double b, double c, double d);

double inBounce(double t, double b, double c, double d);
double outBounce(double t, double b, double c, double d);
double inOutBounce(double t, double b, double c, double d);
double outInBounce(double t, double b, double c, double d);

/// The curve of that name, or nullptr when there is none. Names are matched without
/// regard to case and may carry an "ease" prefix: "outBack", "OutBack", "easeOutBack"
/// and "outback" are one curve.
Easing byName(std::string_view name);

struct NamedEasing {
    const char* name;  // canonical Penner name, e.g. "inOutQuad"
    Easing fn;
};
/// Every curve, "linear" first, then each family as in, out, inOut, outIn.
std::span<const NamedEasing> all();
}  // namespace easing

}  // namespace eng
