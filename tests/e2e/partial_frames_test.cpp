// Frames drawn in part (only the areas whose drawing changed) against the same frames drawn
// whole, pixel for pixel, over a real game: the menu's entrance, the slide to the board, a
// pop with its burst and fall, and a stage cleared into the next board.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "e2e/game_harness.hpp"
#include "engine/display/display.hpp"
#include "engine/render/bmfont.hpp"
#include "engine/render/renderer.hpp"
#include "engine/render/textures.hpp"
#include "engine/render/viewport.hpp"
#include "engine/sdl/headless_backend.hpp"

namespace zen::e2e {
namespace {

// The game's own renderer draws every frame in part into the platform's surface; a second
// renderer with a surface, textures and fonts of its own draws the same display list whole.
class PartialFramesTest : public ::testing::Test {
protected:
    void SetUp() override {
        data = fs::temp_directory_path() / ("zen_partial_" + std::to_string(getpid()));
        fs::remove_all(data);
        game = std::make_unique<GameInProcess>(data);
        App& app = App::get();
        const eng::Viewport& vp = app.viewport();
        out = {static_cast<int>(vp.outputWidth()), static_cast<int>(vp.outputHeight())};
        backend = std::make_unique<eng::HeadlessBackend>(out.width, out.height);
        viewport = std::make_unique<eng::Viewport>(vp.contentWidth(), vp.contentHeight());
        viewport->setOutputSize(out.width, out.height);
        textures = std::make_unique<eng::TextureCache>(*backend, app.assetRoot());
        textures->setPreferDoubleRes(viewport->prefersDoubleRes());
        fonts = std::make_unique<eng::FontLibrary>(*textures);
        whole = std::make_unique<eng::Renderer>(*backend, *textures, *fonts, *viewport);
        whole->setPartialFrames(false);
    }
    void TearDown() override {
        whole.reset();
        fonts.reset();
        textures.reset();
        backend.reset();
        game.reset();
        fs::remove_all(data);
    }

    /// Runs `n` frames one at a time; after each, the game's renderer draws in part what
    /// changed (as the window does: nothing when its drawing calls are those of the last
    /// frame drawn) and the reference whole, and the two pictures must be the same. Notes
    /// the share of the output each partial frame drew again.
    void framesCompared(const std::string& step, int n) {
        eng::Renderer& partial = App::get().renderer();
        eng::RenderBackend& output = App::get().host()->renderBackend();
        for (int i = 0; i < n && !HasFailure(); ++i) {
            game->frames(1);
            const bool drew = partial.renderNewFrame(eng::stage());
            const eng::PixelBuffer got = output.readPixels();
            const eng::PixelBuffer want = whole->capture(eng::stage());
            long long drawn = 0;
            if (drew)
                for (const eng::ClipRect& a : partial.lastAreas()) drawn += static_cast<long long>(a.w) * a.h;
            shares.push_back(static_cast<double>(drawn) / (static_cast<double>(out.width) * out.height));
            ASSERT_EQ(got.width, want.width);
            ASSERT_EQ(got.height, want.height);
            if (got.rgba != want.rgba) {  // one memcmp; the first differing pixel only on failure
                const auto diff = std::mismatch(got.rgba.begin(), got.rgba.end(), want.rgba.begin());
                const long long px = (diff.first - got.rgba.begin()) / 4;
                const auto rgb = [&](const eng::PixelBuffer& b) {
                    const size_t at = static_cast<size_t>(px) * 4;
                    return std::to_string(b.rgba[at]) + "," + std::to_string(b.rgba[at + 1]) + "," +
                           std::to_string(b.rgba[at + 2]);
                };
                std::string areas;
                for (const eng::ClipRect& a : partial.lastAreas())
                    areas += " (" + std::to_string(a.x) + ", " + std::to_string(a.y) + ") " + std::to_string(a.w) +
                             "x" + std::to_string(a.h);
                ADD_FAILURE() << step << ", frame " << i + 1 << ": the partial frame has " << rgb(got) << " at ("
                              << px % got.width << ", " << px / got.width << "), the whole one " << rgb(want)
                              << "; areas drawn again:" << areas;
            }
            ++compared;
        }
    }
    /// Frames until `done`, at most `maxFrames`, compared one by one.
    void comparedUntil(const std::string& step, const std::function<bool()>& done, int maxFrames) {
        for (int i = 0; i < maxFrames; ++i) {
            if (done() || HasFailure()) return;
            framesCompared(step, 1);
        }
        ADD_FAILURE() << step << ": not done after " << maxFrames << " frames";
    }

    /// Share of the output drawn again, median over the frames since `from` that drew.
    double medianShare(size_t from) const {
        std::vector<double> s;
        for (size_t i = from; i < shares.size(); ++i)
            if (shares[i] > 0) s.push_back(shares[i]);
        if (s.empty()) return 0;
        std::nth_element(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(s.size() / 2), s.end());
        return s[s.size() / 2];
    }

    fs::path data;
    std::unique_ptr<GameInProcess> game;
    eng::OutputSize out;
    std::unique_ptr<eng::HeadlessBackend> backend;
    std::unique_ptr<eng::Viewport> viewport;
    std::unique_ptr<eng::TextureCache> textures;
    std::unique_ptr<eng::FontLibrary> fonts;
    std::unique_ptr<eng::Renderer> whole;
    std::vector<double> shares;
    int compared = 0;
};

TEST_F(PartialFramesTest, EveryFrameOfAGameEqualsTheWholeFrame) {
    // Loading, then the menu's entrance.
    framesCompared("menu", 100);
    ASSERT_EQ(game->screens(), std::vector<std::string>{"SCENE_MENU"});

    // A saved stage one short of its target: column 1 four blocks, then two pairs.
    game->storeSet("MoveData", savedGameOf(boardFromColumns({"1111", "33", "22"}), 960, 1));
    game->tapControl("btn_play");
    comparedUntil("slide to the board",
                  [&] {
                      const json s = game->state();
                      return s.value("screens", std::vector<std::string>{}) == std::vector<std::string>{"SCENE_GAME"} &&
                             blockCount(matrixOf(s)) == 8 && !s.value("please_wait", false);
                  },
                  400);
    framesCompared("board at rest", 30);

    // The group of four: burst, points, the other columns closing to the left, the target
    // reached and its banner.
    const size_t popFrom = shares.size();
    game->tapCell(1, 20);
    framesCompared("pop of four", 90);
    EXPECT_LT(medianShare(popFrom), 0.5) << "a pop draws again most of the output";

    // The two pairs; the last one empties the board.
    game->tapCell(2, 20);
    framesCompared("pop of a pair", 60);
    game->tapCell(1, 20);
    comparedUntil("stage cleared into the next board",
                  [&] {
                      const json s = game->state();
                      return s.contains("game") && s["game"].value("saved_level", 0) == 2 &&
                             blockCount(matrixOf(s)) == 100;
                  },
                  600);
    framesCompared("next board", 60);

    // The comparison meant something: most frames drew in part, and some drew nothing.
    const auto partialFrames = std::count_if(shares.begin(), shares.end(), [](double s) { return s > 0 && s < 1; });
    const auto unchanged = std::count(shares.begin(), shares.end(), 0.0);
    EXPECT_GT(partialFrames, compared / 4) << compared << " frames compared";
    EXPECT_GT(unchanged, 0);
    std::printf("[ partial ] %d frames compared, %ld drawn in part, %ld unchanged\n", compared,
                static_cast<long>(partialFrames), static_cast<long>(unchanged));
}

}  // namespace
}  // namespace zen::e2e
