// What a tween drives: the six numeric display properties of an object. Display
// objects implement it; a tween holds its target weakly and stops when the target has
// left the display.
#pragma once

namespace eng {

enum class Prop { X, Y, XScale, YScale, Alpha, Rotation };
constexpr int kPropCount = 6;
const char* propName(Prop p);

class Tweenable {
public:
    virtual ~Tweenable() = default;
    virtual double getProp(Prop p) const = 0;
    virtual void setProp(Prop p, double v) = 0;
    /// False once the object has been removed from the display.
    virtual bool inDisplay() const = 0;
    /// True while the object's time is held: its tweens stand still and go on from where
    /// they stood once it is released.
    virtual bool held() const { return false; }
};

}  // namespace eng
