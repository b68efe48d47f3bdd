// The driver's read-only views of the running game as JSON: the state summary, a screen's
// controls, the whole display list and the audio channels.
#pragma once

#include <functional>
#include <string>

#include "driver/DriverHooks.hpp"
#include "driver/RequestArgs.hpp"
#include "engine/display/display.hpp"

namespace zen::driver {

/// The application's screen manager, or null before start-up.
eng::ScreenManager* screenManager();
/// What draws a picture of the window now; empty before start-up.
std::function<eng::PixelBuffer()> windowPicture();
/// What writes that picture to a PNG file, the window's read back and encoded a band of
/// rows at a time (never held whole); empty before start-up.
std::function<void(const std::string& path)> windowPictureToPng();

/// `now_ms`, `scene`, `screens`, `please_wait`, `alerts`, and `grid` / `game` when the
/// game's hooks give them; written into `out`.
void describeState(Json& out);

/// The controls of a shown screen: name -> {kind, x, y, width, height, alpha, visible,
/// text}. x, y are the centre of the control's bounds in content coordinates, width and
/// height the bounds' size; visible is false when it or anything holding it is hidden.
/// `screen` empty: the topmost shown screen. Throws RequestError when that screen is not
/// shown. The screen's name is written to `screenName`.
Json describeControls(const std::string& screen, std::string& screenName);
/// One control of a shown screen, or null when it has none of that name.
eng::DisplayPtr findControl(const std::string& screen, const std::string& name, std::string& screenName);

/// The display list from `root` down, top layer last.
Json describeDisplay(const eng::DisplayObject& root);

/// Every channel the audio layer knows.
Json describeAudio();

}  // namespace zen::driver
