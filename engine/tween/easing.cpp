/*
 * Builds easing curves from one-variable "in" shapes over progress 0 to 1. Templates derive the
 * out, inOut and outIn variants, and scaled fits the result to start b, change c and duration d.
 * One macro defines the four public functions of a family and another lists them in the table that
 * byName searches and all() exposes, so a new family needs an entry in both places.
 */
#include "engine/tween/easing.hpp"

#include <array>
#include <cctype>
#include <cmath>
#include <numbers>

namespace eng::easing {
namespace {

// Each family is written once as its normalised "in" curve g: [0, 1] -> R with g(0) = 0
// and g(1) = 1; out, inOut and outIn are its reflections, which reproduce Penner's
// closed forms (for Back and Elastic with the parameters his inOut variants use).
using Unit = double (*)(double);

template <Unit In>
double outOf(double p) {
    return 1 - In(1 - p);
}
// Two half-height copies of In, the second turned around, meet at 0.5: with quadIn, p = 0.25 gives
// 0.125 and p = 0.75 gives 0.875.
template <Unit In>
double inOutOf(double p) {
    return p < 0.5 ? In(2 * p) / 2 : 1 - In(2 - 2 * p) / 2;
}
template <Unit In>
double outInOf(double p) {
    return p < 0.5 ? outOf<In>(2 * p) / 2 : 0.5 + In(2 * p - 1) / 2;
}

template <Unit G>
double scaled(double t, double b, double c, double d) {
    // The end is tested first, so d = 0 gives b + c even at t = 0 and never divides by zero.
    // Returning b + c directly also keeps the curve's own rounding out of the final value.
    if (d <= 0 || t >= d) return b + c;
    if (t <= 0) return b;
    return b + c * G(t / d);
}

double quadIn(double p) { return p * p; }
double cubicIn(double p) { return p * p * p; }
double quartIn(double p) { return p * p * p * p; }
double quintIn(double p) { return p * p * p * p * p; }
double sineIn(double p) { return 1 - std::cos(p * std::numbers::pi / 2); }
// The power is still about 0.001 at p = 0, so zero needs its own case for the curve to begin
// exactly there.
double expoIn(double p) { return p <= 0 ? 0 : std::pow(2.0, 10 * (p - 1)); }
double circIn(double p) { return 1 - std::sqrt(std::max(0.0, 1 - p * p)); }

constexpr double kBack = 1.70158;
template <int Milli>  // overshoot factor in thousandths of kBack
double backIn(double p) {
    // 1000 gives s = 1.70158 and 1525 gives about 2.595. With the first, the curve is negative
    // until p = s / (s + 1), about 0.63, and dips to about -0.1.
    const double s = kBack * Milli / 1000.0;
    return p * p * ((s + 1) * p - s);
}

template <int PeriodMilli>  // period in thousandths of the duration
double elasticIn(double p) {
    if (p <= 0) return 0;
    if (p >= 1) return 1;
    const double period = PeriodMilli / 1000.0;
    // At p = 1 the sine's argument is then -pi/2, so the formula reaches 1 there and joins the
    // guard above without a jump.
    const double s = period / 4;  // amplitude equal to the change: phase a quarter period
    return -std::pow(2.0, 10 * (p - 1)) * std::sin((p - 1 - s) * 2 * std::numbers::pi / period);
}

// Four arcs of one parabola, each shifted to its own middle. k is 2.75 squared, so the first arc
// reaches 1 at p = 1 / 2.75; the later ones start and end at 1 and dip to 0.75, 0.9375 and
// 0.984375.
double bounceOut(double p) {
    constexpr double k = 7.5625;
    if (p < 1 / 2.75) return k * p * p;
    if (p < 2 / 2.75) {
        p -= 1.5 / 2.75;
        return k * p * p + 0.75;
    }
    if (p < 2.5 / 2.75) {
        p -= 2.25 / 2.75;
        return k * p * p + 0.9375;
    }
    p -= 2.625 / 2.75;
    return k * p * p + 0.984375;
}
double bounceIn(double p) { return 1 - bounceOut(1 - p); }

double linearUnit(double p) { return p; }

}  // namespace

double linear(double t, double b, double c, double d) { return scaled<linearUnit>(t, b, c, d); }

// The four variants of a family; inOut may use its own in-curve (Back, Elastic).
// NOLINTBEGIN(bugprone-macro-parentheses): the curves are template arguments, not expressions
#define ZEN_EASING_FAMILY(Name, In, InOutIn)                                                   \
    double in##Name(double t, double b, double c, double d) { return scaled<In>(t, b, c, d); } \
    double out##Name(double t, double b, double c, double d) {                                 \
        return scaled<outOf<In>>(t, b, c, d);                                                  \
    }                                                                                          \
    double inOut##Name(double t, double b, double c, double d) {                               \
        return scaled<inOutOf<InOutIn>>(t, b, c, d);                                           \
    }                                                                                          \
    double outIn##Name(double t, double b, double c, double d) {                               \
        return scaled<outInOf<In>>(t, b, c, d);                                                \
    }
// NOLINTEND(bugprone-macro-parentheses)

ZEN_EASING_FAMILY(Quad, quadIn, quadIn)
ZEN_EASING_FAMILY(Cubic, cubicIn, cubicIn)
ZEN_EASING_FAMILY(Quart, quartIn, quartIn)
ZEN_EASING_FAMILY(Quint, quintIn, quintIn)
ZEN_EASING_FAMILY(Sine, sineIn, sineIn)
ZEN_EASING_FAMILY(Expo, expoIn, expoIn)
ZEN_EASING_FAMILY(Circ, circIn, circIn)
ZEN_EASING_FAMILY(Back, backIn<1000>, backIn<1525>)
ZEN_EASING_FAMILY(Elastic, elasticIn<300>, elasticIn<450>)
ZEN_EASING_FAMILY(Bounce, bounceIn, bounceIn)
#undef ZEN_EASING_FAMILY

namespace {
#define ZEN_EASING_ENTRIES(Name)                                                          \
    NamedEasing{"in" #Name, in##Name}, NamedEasing{"out" #Name, out##Name},               \
        NamedEasing{"inOut" #Name, inOut##Name}, NamedEasing{"outIn" #Name, outIn##Name}

constexpr std::array kCurves{
    NamedEasing{"linear", linear}, ZEN_EASING_ENTRIES(Quad),  ZEN_EASING_ENTRIES(Cubic),
    ZEN_EASING_ENTRIES(Quart),     ZEN_EASING_ENTRIES(Quint), ZEN_EASING_ENTRIES(Sine),
    ZEN_EASING_ENTRIES(Expo),      ZEN_EASING_ENTRIES(Circ),  ZEN_EASING_ENTRIES(Back),
    ZEN_EASING_ENTRIES(Elastic),   ZEN_EASING_ENTRIES(Bounce),
};
#undef ZEN_EASING_ENTRIES

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    // tolower is undefined for negative values other than EOF, which a plain char may hold; hence
    // the casts.
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}
}  // namespace

std::span<const NamedEasing> all() { return kCurves; }

Easing byName(std::string_view name) {
    // The length test leaves a bare "ease" whole, so it is looked up as it stands and matches
    // nothing.
    if (name.size() > 4 && equalsIgnoringCase(name.substr(0, 4), "ease")) name.remove_prefix(4);
    for (const NamedEasing& e : kCurves)
        if (equalsIgnoringCase(name, e.name)) return e.fn;
    return nullptr;
}

}  // namespace eng::easing
