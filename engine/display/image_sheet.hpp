// Description of a texture atlas: where each named frame lies in the atlas image.
#pragma once

#include <string>
#include <vector>

namespace eng {

/// One frame of an atlas, in content units of the base resolution.
struct SheetFrame {
    std::string name;
    int x = 0, y = 0, width = 0, height = 0;
    /// Trimmed frames keep where their stored rectangle lies in the untrimmed picture,
    /// so that the frames of one animation stay aligned.
    bool trimmed = false;
    int sourceX = 0, sourceY = 0, sourceWidth = 0, sourceHeight = 0;
};

/// Frames numbered from 1 in list order, and the atlas's whole content size.
struct SheetDesc {
    std::vector<SheetFrame> frames;
    int sheetContentWidth = 0;
    int sheetContentHeight = 0;
};

}  // namespace eng
