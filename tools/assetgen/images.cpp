// Image generator: the two atlases (each frame painted inside its rectangle of the frame
// table) and the standalone image files, each at the base resolution and as "@2x",
// painted natively at twice the size.
#include <cstdio>
#include <exception>
#include <string>
#include <utility>

#include "data/sheet_common.hpp"
#include "data/sheet_game.hpp"
#include "tools/assetgen/art.hpp"
#include "tools/assetgen/assetgen.hpp"

namespace assetgen {

namespace {

constexpr int kScales[] = {1, 2};

/// "img/a.png" at scale 2 -> "img/a@2x.png".
std::string scaledPath(const std::string& path, int scale) {
    if (scale == 1) return path;
    const size_t dot = path.rfind('.');
    return path.substr(0, dot) + "@" + std::to_string(scale) + "x" + path.substr(dot);
}

/// Paints every frame of `sheet` into one atlas image per scale. A trimmed frame is painted
/// in its whole source picture and the trimmed rectangle cut out of it, so the frames of an
/// animation line up as the table says.
bool writeAtlas(const std::string& out, const std::string& path, const eng::SheetDesc& sheet,
                const std::map<std::string, Painter>& painters) {
    for (const eng::SheetFrame& f : sheet.frames)
        if (!painters.count(f.name)) {
            std::fprintf(stderr, "assetgen: no painter for frame '%s' of %s\n", f.name.c_str(), path.c_str());
            return false;
        }
    bool ok = true;
    for (int s : kScales) {
        Image atlas(sheet.sheetContentWidth * s, sheet.sheetContentHeight * s);
        for (const eng::SheetFrame& f : sheet.frames) {
            const int srcW = f.trimmed ? f.sourceWidth : f.width, srcH = f.trimmed ? f.sourceHeight : f.height;
            const int sx = f.trimmed ? f.sourceX : 0, sy = f.trimmed ? f.sourceY : 0;
            Canvas c(srcW, srcH, s);
            painters.at(f.name)(c);
            atlas.put(c.toRgba8(sx * s, sy * s, f.width * s, f.height * s), f.width * s, f.height * s,
                      f.x * s, f.y * s);
        }
        ok = savePng(atlas, out + "/" + scaledPath(path, s)) && ok;
    }
    return ok;
}

}  // namespace

bool generateImages(const std::string& out) {
    try {
        bool ok = writeAtlas(out, std::string(zen::sheet_common::kImagePath), zen::sheet_common::getSheet(),
                             sheetCommonPainters());
        ok = writeAtlas(out, std::string(zen::sheet_game::kImagePath), zen::sheet_game::getSheet(),
                        sheetGamePainters()) &&
             ok;
        for (const ImageFile& file : standaloneImages())
            for (int s : kScales) {
                Canvas c(file.width, file.height, s);
                file.paint(c);
                ok = savePng(c, out + "/" + scaledPath(file.path, s)) && ok;
            }
        // The home-screen icons of the web page: one glossy block, in the sizes a phone asks for.
        for (const auto& [name, scale] : {std::pair{"icon/app-192.png", 3}, std::pair{"icon/app-512.png", 8}}) {
            Canvas c(64, 64, scale);
            drawBlock(c, 1, false);
            ok = savePng(c, out + "/" + name) && ok;
        }
        return ok;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "assetgen: images: %s\n", e.what());
        return false;
    }
}

}  // namespace assetgen
