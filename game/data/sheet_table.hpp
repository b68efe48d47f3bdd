// Shared lookup for the atlas frame tables: frames are stored in ascending byte order of
// their names, so a frame's 1-based number is its place in that order.
#pragma once

#include <algorithm>
#include <optional>
#include <string_view>

#include "engine/display/image_sheet.hpp"

namespace zen::sheet_table {

/// The 1-based number of `name` in `sheet`, whose frames are sorted by name.
inline std::optional<int> frameIndex(const eng::SheetDesc& sheet, std::string_view name) {
    const auto& frames = sheet.frames;
    auto it = std::lower_bound(frames.begin(), frames.end(), name,
                               [](const eng::SheetFrame& f, std::string_view n) { return f.name < n; });
    if (it == frames.end() || it->name != name) return std::nullopt;
    return static_cast<int>(it - frames.begin()) + 1;
}

/// An untrimmed frame record.
inline eng::SheetFrame frame(const char* name, int x, int y, int width, int height) {
    return eng::SheetFrame{name, x, y, width, height};
}

/// A trimmed frame record: the stored rectangle lies at (sourceX, sourceY) inside the
/// untrimmed picture of sourceWidth x sourceHeight.
inline eng::SheetFrame trimmed(const char* name, int x, int y, int width, int height, int sourceX,
                               int sourceY, int sourceWidth, int sourceHeight) {
    return eng::SheetFrame{name, x, y, width, height, true, sourceX, sourceY, sourceWidth, sourceHeight};
}

}  // namespace zen::sheet_table
