/*
 * Draws one picture by building a tree of display objects and having a renderer on an offscreen
 * target save it as a PNG. The atlas sheet has to be laid out before the target is created,
 * because the layout yields its height; the board takes its size from the device options and is
 * laid out once the renderer stands. Exceptions from any of these steps end in a message and exit
 * status 1.
 */
#include "driver/RenderCommand.hpp"

#include "libs/devinfo.hpp"

#include <algorithm>
#include <cstdio>

#include "data/sheet_common.hpp"
#include "data/sheet_game.hpp"
#include "engine/core/random.hpp"
#include "engine/display/display.hpp"
#include "engine/system/host.hpp"
#include "engine/render/renderer.hpp"
#include "engine/render/screenshot.hpp"
#include "model/GridModel.hpp"

namespace zen {

namespace {

constexpr int kAtlasWidth = 1800;
constexpr double kCell = 220;  // one frame's place in the atlas sheet
// Added to the cell height for the caption, so rows are 250 apart.
constexpr double kLabel = 30;

eng::ImageSheetPtr sheetOf(const char* atlas, const char* path, const eng::SheetDesc& desc) {
    (void)atlas;
    return std::make_shared<eng::ImageSheet>(path, desc);
}

// Every frame scaled into a cell of its own, its name and number beneath.
double layoutAtlases(eng::Group& root) {
    struct Atlas {
        const char* name;
        eng::ImageSheetPtr sheet;
    };
    const Atlas atlases[] = {
        {"sheet_common", sheetOf("sheet_common", "img/sheet_common.png", sheet_common::getSheet())},
        {"sheet_game", sheetOf("sheet_game", "img/sheet_game.png", sheet_game::getSheet())},
    };
    // 1800 / 220 cut to a whole number is 8; with the left margin of 20 the last column ends at
    // 1780, inside the sheet.
    const int perRow = static_cast<int>(kAtlasWidth / kCell);
    double y = 20;
    for (const Atlas& a : atlases) {
        auto title = eng::Text::create(std::string(a.name) + " (" + std::to_string(a.sheet->frameCount()) + " frames)",
                                       "system_bold", 40);
        title->anchorX = 0;
        title->setPosition(20, y + 25);
        root.insert(title);
        y += 70;
        // Frame numbers start at 1, hence i - 1 below. With 8 in a row, frame 10 gets column 1 and
        // row 1, so its centre is at x 350 and y + 360.
        for (int i = 1; i <= a.sheet->frameCount(); ++i) {
            const int col = (i - 1) % perRow, row = (i - 1) / perRow;
            const double cx = 20 + kCell * col + kCell / 2;
            const double cy = y + (kCell + kLabel) * row + kCell / 2;
            // Inserted before the picture so that it lies behind it.
            auto back = eng::RectShape::create(kCell - 12, kCell - 12, 10);
            back->setPosition(cx, cy);
            back->setFillColor(0.16f, 0.18f, 0.24f);
            root.insert(back);
            auto img = eng::Image::fromSheet(a.sheet, i);
            // Shrinks to at most 190 on the longer side and never enlarges: a frame 380 wide is
            // halved, one of 100 keeps its size.
            const double fit = std::min(1.0, (kCell - 30) / std::max(img->width(), img->height()));
            img->xScale = img->yScale = fit;
            img->setPosition(cx, cy);
            root.insert(img);
            auto label = eng::Text::create(std::to_string(i) + " " + a.sheet->frame(i).name, "system", 22);
            label->setPosition(cx, cy + kCell / 2 + 8);
            root.insert(label);
        }
        // Rounds up, so a part-filled row still gets its height: 17 frames make (17 + 7) / 8 = 3
        // rows.
        const int rows = (a.sheet->frameCount() + perRow - 1) / perRow;
        y += (kCell + kLabel) * rows + 30;
    }
    // The lower edge of the last atlas plus its gap, which the caller uses as the picture's
    // height.
    return y;
}

// A dealt board on the game background, as the game screen places it.
void layoutBoard(eng::Group& root, double cw, double ch, uint64_t seed) {
    auto common = sheetOf("sheet_common", "img/sheet_common.png", sheet_common::getSheet());
    auto game = sheetOf("sheet_game", "img/sheet_game.png", sheet_game::getSheet());
    auto bkg = eng::Image::fromSheet(common, *sheet_common::getFrameIndex("bkg_game"));
    bkg->setPosition(cw / 2, ch / 2);
    root.insert(bkg);
    auto board = eng::Group::create();
    // 340 is half of ten cells of 68, so the group's origin is the board's top left corner, with
    // the board centred and then moved 40 down.
    board->setPosition(cw / 2 - 340, ch / 2 - 340 + 40);
    root.insert(board);
    // Ten units wider than the 680 of the cells on each side.
    auto panel = eng::RectShape::create(700, 700, 18);
    panel->setPosition(340, 340);
    panel->setFillColor(0.05f, 0.1f, 0.16f, 0.55f);
    board->insert(panel);
    eng::Random rng(seed);
    GridModel model;
    // This step and the deal draw from the same generator, so their order is part of what a seed
    // produces.
    GridModel::drawStartStyle(rng);
    for (const BlockInfo& b : model.deal(rng)) {
        auto img = eng::Image::fromSheet(game, *sheet_game::getFrameIndex(std::to_string(b.type)));
        // Column 1 and row 11 are the first cell, centred at 34, 34; column 10 is centred at 9 *
        // 68 + 34 = 646.
        img->setPosition((b.col - 1) * 68 + 34, (b.row - 11) * 68 + 34);
        board->insert(img);
    }
}

}  // namespace

// Whatever is not "atlas" is drawn as the board; parseOptions lets no third word through.
int renderCommand(const StartOptions& o, eng::PlatformHost& host) {
    try {
        const bool atlas = o.renderWhat == "atlas";
        // Measure the atlas sheet first: its height depends on the frame counts.
        int cw = 800, ch = 1200;
        if (!atlas) contentSizeFor(o.deviceWidth, o.deviceHeight, cw, ch);
        auto root = eng::Group::create();
        if (atlas) {
            cw = kAtlasWidth;
            ch = static_cast<int>(layoutAtlases(*root));
        }
        // The atlas is written one pixel to a content unit, while the board's content area is
        // mapped to the device size by the viewport.
        const int ow = atlas ? cw : o.deviceWidth, oh = atlas ? ch : o.deviceHeight;
        // Declared ahead of the texture cache and renderer that use it, so it is destroyed after
        // them.
        const std::unique_ptr<eng::RenderBackend> offscreen = host.createOffscreen(ow, oh);
        eng::RenderBackend& backend = *offscreen;
        eng::Viewport viewport(cw, ch);
        viewport.setOutputSize(ow, oh);
        eng::TextureCache textures(backend, o.assetsDir);
        textures.setPreferDoubleRes(viewport.prefersDoubleRes());
        eng::FontLibrary fonts(textures);
        eng::Renderer renderer(backend, textures, fonts, viewport);
        renderer.setClearColor({0.09f, 0.1f, 0.13f, 1});
        // Without --seed the deal uses the fixed seed 1, not the clock.
        if (!atlas) layoutBoard(*root, cw, ch, o.seed ? *o.seed : 1);
        renderer.captureToPng(*root, o.renderOut);
        std::fprintf(stderr, "zenbloc: wrote %s (%dx%d)\n", o.renderOut.c_str(), ow, oh);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zenbloc: render %s failed: %s\n", o.renderWhat.c_str(), e.what());
        return 1;
    }
}

}  // namespace zen
