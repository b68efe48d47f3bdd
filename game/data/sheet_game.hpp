// Frame table of the `sheet_game` atlas: blocks, game-screen panels, praise words and the
// frames of the sprite animations. The same table serves the "@2x" image, which is twice
// the content size.
#pragma once

#include <optional>
#include <string_view>

#include "engine/display/image_sheet.hpp"

namespace zen::sheet_game {

inline constexpr std::string_view kAtlasName = "sheet_game";
inline constexpr std::string_view kImagePath = "img/sheet_game.png";

/// Frames numbered from 1 in ascending byte order of their names; 1798 x 965 content units.
const eng::SheetDesc& getSheet();
/// The 1-based frame number of `name`, or nothing for a name the table does not hold.
std::optional<int> getFrameIndex(std::string_view name);

}  // namespace zen::sheet_game
