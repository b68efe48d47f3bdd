// The text object for every number and label: a text in a bitmap font (the view), with a
// number behind it for texts created `updateable`, a count that steps the shown number to
// a new value, and a printf-style setter.
//
//     BitmapString score({.font_name = "as_60", .updateable = true});
//     group->insert(score.getView());
//     score.setUpdatableValue(987, 500, 50);  // 98 at once, then +98 every 50 ms, 987 at 450 ms
//
// The count runs on the object's own timer set; a new count or destroy stops it first.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/display/display.hpp"
#include "libs/extend/TimerLib.hpp"

namespace zen {

struct BitmapStringOptions {
    std::string font_name = "demofont";
    /// Absent: the font's own size.
    std::optional<double> font_size{};
    std::string text = "0";
    /// The text is a number, kept in `value` and counted with setUpdatableValue.
    bool updateable = false;
    /// Justification of the lines of a multi-line text: "left", "right" or "center".
    std::string align = "center";
};

class BitmapString {
public:
    /// Throws std::invalid_argument for an unknown `align`, or an `updateable` text that is
    /// not a number.
    explicit BitmapString(const BitmapStringOptions& options = {});
    ~BitmapString();

    /// The count-up's timers.
    TimerSet timers;

    std::string font_name;
    /// The size set on the renderer; 0 stands for the font's own size.
    double font_size = 0;
    /// The text last set by setText or by counting.
    std::string text;
    /// The number on display; present only for updateable texts.
    std::optional<double> value;

    /// The text's display object; the caller places it and inserts it into a group. Null
    /// after destroy.
    const std::shared_ptr<eng::Text>& getView() const { return view_; }

    /// Stores and shows the text; an updateable text takes the number read from it.
    /// Throws std::invalid_argument, changing nothing, when an updateable text is given
    /// something that is not a number.
    void setText(const std::string& newText);
    /// Shows printf-style formatted text; changes neither `text` nor `value`.
    void setTextf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    /// Counts the shown number to `target`: N = time / step steps (1 when time is 0 or step
    /// below 1), each adding floor(difference / N) but at least 1, the first at once and
    /// then one every `step` ms; the last step always shows the target exactly. A count
    /// still running is abandoned where it stands. `onDone` runs once the target shows (at
    /// once when it already does). Throws std::logic_error on a text not created
    /// updateable.
    void setUpdatableValue(double target, double timeMs = 0, double stepMs = 20, std::function<void()> onDone = {});
    /// Opacity, 0 to 1.
    void setAlpha(double alpha);
    /// Tint of the glyphs; components 0 to 1.
    void setTintColor(double r, double g, double b);
    /// Anchor point within the text's box, each 0 to 1: (1, 0.5) keeps the right edge at x.
    void setAnchor(double ax, double ay);
    /// Stops the count and removes the display object.
    void destroy();

    /// A number as counting shows it: whole numbers as plain digits.
    static std::string numberText(double v);

private:
    void show(const std::string& s);
    void countStep(double v, double target, double increment, double steps, int n, double stepMs,
                   const std::shared_ptr<std::function<void()>>& onDone);

    std::shared_ptr<eng::Text> view_;
};

}  // namespace zen
