// The device record and the screen metrics, global values set at start-up (and the
// metrics again on every resize) and read by every screen.
#pragma once

#include <string>

namespace zen {

struct DevInfo {
    std::string model;         // device model name ("iPhone", "Kindle Fire", ...)
    std::string platformName;  // "iPhone OS", "Android", ...
    bool isAndroid = false;    // every model whose name does not begin with "iP"
    bool isSimulator = false;  // running in the desktop simulator
};

/// Screen metrics in content units: the centre and the visible edges.
struct ScreenMetrics {
    double CX = 0, CY = 0;
    double MINX = 0, MINY = 0, MAXX = 0, MAXY = 0;
    double W = 0, H = 0;
    double contentWidth = 0, contentHeight = 0;
};

DevInfo& devinfo();
ScreenMetrics& metrics();

/// Content area for a portrait device of the given pixel size: 800 wide and taller, or
/// 1200 high and wider, so that the device's aspect ratio is kept.
void contentSizeFor(int devicePixelWidth, int devicePixelHeight, int& contentWidth, int& contentHeight);

/// Metrics for a content area shown letterboxed (whole content visible, centred, uniform
/// scale) on an output of the given pixel size; "Kindle Fire" loses 10 units at the bottom.
ScreenMetrics computeMetrics(int contentWidth, int contentHeight, int outputWidth, int outputHeight,
                             const std::string& model);

}  // namespace zen
