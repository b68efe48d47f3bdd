/*
 * Keeps a bitmap-font label and the number behind it in step. Text for an updateable label is
 * parsed first, and only then stored and handed to the view. A count starts in setUpdatableValue,
 * which works out the increment, and goes on in countStep, which shows one value and starts a
 * timer for the next. Once destroy has dropped the view, the setters skip the drawing.
 */
#include "libs/BitmapString.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <vector>

#include "engine/core/value.hpp"

namespace zen {

namespace {

eng::Text::Align alignOf(const std::string& name) {
    if (name == "center") return eng::Text::Align::Center;
    if (name == "left") return eng::Text::Align::Left;
    if (name == "right") return eng::Text::Align::Right;
    throw std::invalid_argument("bitmap text: unknown align \"" + name + "\" (left, right or center)");
}

// The number a text stands for: the whole text, blanks around it allowed, must be one.
std::optional<double> readNumber(const std::string& s) {
    const char* begin = s.c_str();
    char* end = nullptr;
    const double v = std::strtod(begin, &end);
    // strtod leaves end at begin when it finds no number, as for an empty text, and turns "1e999"
    // into infinity; both are refused. "12 " passes, while "12a" stops at the a and fails below.
    if (end == begin || !std::isfinite(v)) return std::nullopt;
    while (*end && std::isspace(static_cast<unsigned char>(*end))) ++end;
    if (*end) return std::nullopt;
    return v;
}

double numberOrThrow(const std::string& s) {
    auto v = readNumber(s);
    if (!v) throw std::invalid_argument("bitmap text: updateable text \"" + s + "\" is not a number");
    return *v;
}

}  // namespace

std::string BitmapString::numberText(double v) {
    // Whole numbers within 64 bits as plain digits, however large.
    constexpr double kTwo63 = 9223372036854775808.0;
    // The upper bound is exclusive because 2^63 itself does not fit int64_t, and casting it would
    // be undefined. NaN fails the floor comparison and infinity the range, so both take the
    // general form.
    if (v == std::floor(v) && v >= -kTwo63 && v < kTwo63) return std::to_string(static_cast<int64_t>(v));
    return eng::Value(v).debugString();
}

BitmapString::BitmapString(const BitmapStringOptions& options)
    : font_name(options.font_name), font_size(options.font_size.value_or(0)), text(options.text) {
    // Written as a negated test so that NaN is refused too. An explicit 0 throws; only an absent
    // size gives the stored 0.
    if (options.font_size && !(*options.font_size > 0 && std::isfinite(*options.font_size)))
        throw std::invalid_argument("bitmap text: font size must be a positive number");
    const eng::Text::Align align = alignOf(options.align);
    if (options.updateable) value = numberOrThrow(text);
    view_ = eng::Text::create(text, font_name, font_size);
    view_->align = align;
}

BitmapString::~BitmapString() = default;  // the timer set stops the count

void BitmapString::show(const std::string& s) {
    if (view_) view_->setText(s);
}

void BitmapString::setText(const std::string& newText) {
    // Parsing comes first: if it throws, text, value and the view still agree.
    if (value) value = numberOrThrow(newText);
    text = newText;
    show(text);
}

void BitmapString::setTextf(const char* format, ...) {
    va_list ap, copy;
    va_start(ap, format);
    // The measuring pass uses up its argument list, so it works on a copy and ap stays fresh for
    // the real pass.
    va_copy(copy, ap);
    const int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string out;
    // An empty result or a formatting error (n negative) shows an empty text.
    if (n > 0) {
        std::vector<char> buf(static_cast<size_t>(n) + 1);
        std::vsnprintf(buf.data(), buf.size(), format, ap);
        out.assign(buf.data(), static_cast<size_t>(n));
    }
    va_end(ap);
    show(out);
}

void BitmapString::setUpdatableValue(double target, double timeMs, double stepMs, std::function<void()> onDone) {
    if (!value) throw std::logic_error("bitmap text \"" + text + "\": counting needs a text created updateable");
    if (!std::isfinite(target)) throw std::invalid_argument("bitmap text: count target must be a finite number");
    const double v = *value;
    const double d = target - v;
    // Steps keep their fraction: 500 ms in steps of 30 are 16.67, that is 17 steps.
    const double steps = stepMs >= 1 && timeMs > 0 ? timeMs / stepMs : 1;
    // From 0 to 5 in 500 ms by 50, 5 / 10 floors to 0 and is raised to 1, so the target shows on
    // the fifth step, at 200 ms. A lower target also gets 1, and the first step, already past it,
    // shows it at once.
    const double increment = std::max(1.0, std::floor(d / steps));
    timers.stopAllTimers();  // a count still running stops at the number it shows
    if (d == 0) {
        if (onDone) onDone();
        return;
    }
    countStep(v, target, increment, steps, 0, stepMs, std::make_shared<std::function<void()>>(std::move(onDone)));
}

void BitmapString::countStep(double v, double target, double increment, double steps, int n, double stepMs,
                             const std::shared_ptr<std::function<void()>>& onDone) {
    ++n;
    v += increment;
    // With steps at 16.67, n = 17 is the first to pass, after 16 waits. The jump to target makes
    // up what flooring the increment left out.
    if (n >= steps || v >= target) {
        // The final state is stored before onDone runs, so the callback sees the target and can
        // start another count.
        value = target;
        text = numberText(target);
        show(text);
        if (*onDone) (*onDone)();
        return;
    }
    value = v;
    text = numberText(v);
    show(text);
    timers.startTimer(stepMs, [=, this](const eng::TimerEvent&) { countStep(v, target, increment, steps, n, stepMs, onDone); });
}

void BitmapString::setAlpha(double alpha) {
    if (view_) view_->alpha = std::clamp(alpha, 0.0, 1.0);
}

void BitmapString::setTintColor(double r, double g, double b) {
    auto c = [](double x) { return static_cast<float>(std::clamp(x, 0.0, 1.0)); };
    // The fill's own alpha is passed back, so tinting leaves it unchanged.
    if (view_) view_->setFillColor(c(r), c(g), c(b), view_->fill.a);
}

void BitmapString::setAnchor(double ax, double ay) {
    if (!view_) return;
    view_->anchorX = std::clamp(ax, 0.0, 1.0);
    view_->anchorY = std::clamp(ay, 0.0, 1.0);
}

void BitmapString::destroy() {
    timers.stopAllTimers();
    if (view_) view_->removeSelf();
    view_.reset();
}

}  // namespace zen
