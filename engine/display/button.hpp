// A push button: a display group holding one image, which serves as both the normal and the
// pressed look; while pressed the image is drawn at 0.7 opacity. The button takes the focus
// of the touch that presses it, follows the finger on and off itself, and on a release over
// itself calls onRelease. Every touch it takes part in stops at the button, so nothing
// beneath it sees them; a touch that moves off and ends outside fires nothing, and a
// cancelled touch just restores the normal look.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/display/display.hpp"

namespace eng {

class PushButton;
/// Called on a release over the button; the event's target is the button.
using ReleaseHandler = std::function<void(const TouchEvent&)>;

struct PushButtonOptions {
    std::string id;
    std::string image;          // asset-relative image file
    std::optional<Point> size;  // content size; absent: imageSizeOrDefault(image)
    ReleaseHandler onRelease;
};

class PushButton : public Group {
public:
    static constexpr double kPressedAlpha = 0.7;

    static std::shared_ptr<PushButton> create(PushButtonOptions options);

    std::string id;
    ReleaseHandler onRelease;

    bool isPressed() const { return pressed_; }
    const std::shared_ptr<Image>& image() const { return image_; }
    /// Whether a content point lies on the button's image (and the button is shown).
    bool covers(double cx, double cy) const;

private:
    bool onTouch(const TouchEvent& ev);
    void setPressed(bool on);
    /// Gives the touch back: the focus goes, the normal look returns.
    void letGo();

    std::shared_ptr<Image> image_;
    bool pressed_ = false;
    std::optional<int> touch_;  // the touch holding the button
};

}  // namespace eng
