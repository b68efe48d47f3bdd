// The content area on the output: the game draws in content units on an area made for the
// output's shape (made again when the shape changes) that is scaled uniformly to fit the
// output and centred (letterbox), so the whole content area is always visible and the long
// side shows a little more around it.
#pragma once

#include <string>

namespace eng {

struct ContentSize {
    int width = 0, height = 0;
};

/// A content size for a portrait device of deviceW x deviceH pixels that keeps the base
/// size on the side where the device is relatively shorter and stretches the other to
/// the device's aspect (rounded up to a whole unit). With base 800 x 1200: 640 x 960 gives
/// 800 x 1200, 768 x 1024 gives 900 x 1200, 1080 x 1920 gives 800 x 1423.
ContentSize adaptiveContentSize(int deviceW, int deviceH, int baseW, int baseH);

enum class ScaleMode { Letterbox };

struct Vec2d {
    double x = 0, y = 0;
};

/// The visible area in content units: its edges, size and the content centre.
struct VisibleArea {
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    double w = 0, h = 0;
    double cx = 0, cy = 0;
};

class Viewport {
public:
    /// Device pixels per content unit from which "@2x" images are used.
    static constexpr double kDoubleResScale = 1.3;

    Viewport(double contentW, double contentH, ScaleMode mode = ScaleMode::Letterbox);

    /// Recomputes scale and offsets for an output of w x h pixels (at start and on resize).
    void setOutputSize(int w, int h);
    /// Replaces the content area (a rotation or a window of another shape) and fits it
    /// into the current output. Throws std::invalid_argument for a size that is not positive.
    void setContentSize(double contentW, double contentH);

    double contentWidth() const { return contentW_; }
    double contentHeight() const { return contentH_; }
    int outputWidth() const { return outW_; }
    int outputHeight() const { return outH_; }
    ScaleMode mode() const { return mode_; }

    /// Output pixels per content unit.
    double scale() const { return scale_; }
    /// Output pixel position of content point (0, 0).
    double offsetX() const { return offX_; }
    double offsetY() const { return offY_; }

    VisibleArea visible() const;

    Vec2d contentToOutput(double x, double y) const { return {offX_ + x * scale_, offY_ + y * scale_}; }
    /// For touches: output pixels to content units.
    Vec2d outputToContent(double x, double y) const;

    /// Whether "@2x" image files are preferred at the current scale.
    bool prefersDoubleRes() const { return scale_ >= kDoubleResScale - 1e-9; }

private:
    double contentW_, contentH_;
    ScaleMode mode_;
    int outW_ = 0, outH_ = 0;
    double scale_ = 1, offX_ = 0, offY_ = 0;
};

/// "img/sheet_game.png" -> "img/sheet_game@2x.png" (the suffix goes before the extension).
std::string doubleResPath(const std::string& path);

}  // namespace eng
