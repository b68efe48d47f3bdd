// What the game shows the headless driver of itself beyond the engine: the board and the
// game counters for `state`, the board's cell positions for `tap_cell` and, optionally, a
// screen's controls by name. The game flow sets these while the game screen exists and
// clears them when it goes; an empty function means "not there". Start-up adds the screen
// manager and the picture of the window.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/value.hpp"
#include "engine/display/display.hpp"
#include "engine/render/backend.hpp"

namespace eng {
class ScreenManager;
}

namespace zen {

struct DriverHooks {
    /// The board record of `state` (`state`, `matrix`, `x`, `y`, `alpha`, `blocks`,
    /// `animate_block_type`); absent value: no board, the field is left out.
    std::function<eng::Value()> grid;
    /// The game record of `state` (`score`, `best`, `level`, `saved_score`, `saved_level`,
    /// `target_score`, `stage_clear`, `show_count`); absent value: left out.
    std::function<eng::Value()> game;
    /// Centre of board cell (col 1-10, row 11-20) in content coordinates where the board
    /// is drawn now; nothing when there is no board.
    std::function<std::optional<eng::Point>(int col, int row)> cellPoint;
    /// The keyboard cursor {col, row} and the previewed group {cells, points} of `state`;
    /// nil (or no function): null.
    std::function<eng::Value()> cursor;
    std::function<eng::Value()> highlight;

    using Controls = std::vector<std::pair<std::string, eng::DisplayPtr>>;
    /// A screen's controls by name. Without it the driver asks the screen shell, and for
    /// any other screen finds them in its view by their name prefixes (btn_, img_, txt_,
    /// lbl_).
    std::function<Controls(const std::string& screen)> controls;

    /// The running application's screen manager (null before start-up) and a picture of
    /// what the window would show now; start-up fills them.
    std::function<eng::ScreenManager*()> screens;
    std::function<eng::PixelBuffer()> capture;
    /// The same picture written to a PNG file a band of rows at a time (never held whole).
    std::function<void(const std::string& path)> captureToPng;
    /// Screenshots answer the picture itself (`png_base64`) instead of writing a file
    /// (the web build, which has no files to hand over).
    bool inlinePictures = false;
};

/// The process-wide hooks.
DriverHooks& driverHooks();

}  // namespace zen
