// Frame table of the `sheet_common` atlas: backgrounds, panels and titles shared by the
// screens. The same table serves the "@2x" image, which is twice the content size.
#pragma once

#include <optional>
#include <string_view>

#include "engine/display/image_sheet.hpp"

namespace zen::sheet_common {

inline constexpr std::string_view kAtlasName = "sheet_common";
inline constexpr std::string_view kImagePath = "img/sheet_common.png";

/// Frames numbered from 1 in ascending byte order of their names; 1360 x 2013 content units.
const eng::SheetDesc& getSheet();
/// The 1-based frame number of `name`, or nothing for a name the table does not hold.
std::optional<int> getFrameIndex(std::string_view name);

}  // namespace zen::sheet_common
