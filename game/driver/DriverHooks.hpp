// Stand-ins a test gives the headless driver for what it otherwise reads from the running
// application: a screen's controls by name, the screen manager, the picture of the window;
// an empty function means "use the application's". The web page asks for inline pictures.
// The game in progress the driver reads itself (GameReadout).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/display/display.hpp"
#include "engine/render/backend.hpp"

namespace eng {
class ScreenManager;
}

namespace zen {

struct DriverHooks {
    using Controls = std::vector<std::pair<std::string, eng::DisplayPtr>>;
    /// A screen's controls by name. Without it the driver asks the screen shell, and for
    /// any other screen finds them in its view by their name prefixes (btn_, img_, txt_,
    /// lbl_).
    std::function<Controls(const std::string& screen)> controls;

    /// A screen manager and a picture of the window standing in for the running
    /// application's (tests); empty: the driver reads them from the application itself.
    std::function<eng::ScreenManager*()> screens;
    std::function<eng::PixelBuffer()> capture;
    /// Screenshots answer the picture itself (`png_base64`) instead of writing a file
    /// (the web build, which has no files to hand over).
    bool inlinePictures = false;
};

/// The run's hooks.
DriverHooks& driverHooks();

}  // namespace zen
