// Drawing one game-like frame headless: the background, the board with its hundred
// blocks under its mask, the score panel and plates, the counters in bitmap fonts, a
// praise word, a sprite frame, five block bursts in full flight and falling confetti,
// on the generated assets, at a phone size (base images) and at a large one ("@2x").
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "data/sheet_common.hpp"
#include "data/sheet_game.hpp"
#include "engine/display/display.hpp"
#include "engine/display/emitter.hpp"
#include "engine/sdl/headless_backend.hpp"
#include "engine/render/renderer.hpp"
#include "engine/system/runtime.hpp"

namespace {

using namespace eng;

// The content area of a device, with the output already set, so that the texture cache
// can pick its resolution before anything loads.
Viewport deviceViewport(int w, int h) {
    const ContentSize c = adaptiveContentSize(w, h, 800, 1200);
    Viewport v(c.width, c.height);
    v.setOutputSize(w, h);
    return v;
}

struct GameFrame {
    HeadlessBackend backend;
    Viewport viewport;
    TextureCache textures;
    FontLibrary fonts;
    Renderer renderer;
    GroupPtr root = Group::create();

    GameFrame(int w, int h)
        : backend(w, h),
          viewport(deviceViewport(w, h)),
          textures(backend, ZEN_TEST_ASSETS),
          fonts(textures),
          renderer(backend, textures, fonts, viewport) {
        textures.setPreferDoubleRes(viewport.prefersDoubleRes());
        build();
    }

    std::shared_ptr<Image> frame(const ImageSheetPtr& sheet, std::string_view name,
                                 std::optional<int> (*index)(std::string_view), double x, double y) {
        auto img = Image::fromSheet(sheet, index(name).value());
        img->setPosition(x, y);
        return img;
    }

    std::shared_ptr<Text> text(const GroupPtr& g, const char* s, const char* font, double x, double y) {
        auto t = Text::create(s, font, 0);
        t->setPosition(x, y);
        g->insert(t);
        return t;
    }

    void build() {
        const VisibleArea v = viewport.visible();
        auto common = std::make_shared<ImageSheet>(std::string(zen::sheet_common::kImagePath),
                                                   zen::sheet_common::getSheet());
        auto game = std::make_shared<ImageSheet>(std::string(zen::sheet_game::kImagePath), zen::sheet_game::getSheet());
        root->insert(frame(common, "bkg_game", zen::sheet_common::getFrameIndex, v.cx, v.cy));

        auto screen = Group::create();
        root->insert(screen);
        screen->insert(frame(game, "score_board", zen::sheet_game::getFrameIndex, v.cx, v.minY + 108));
        screen->insert(frame(game, "layout_target", zen::sheet_game::getFrameIndex, 200, 260));
        screen->insert(frame(game, "layout_target", zen::sheet_game::getFrameIndex, 600, 260));
        screen->insert(frame(game, "level", zen::sheet_game::getFrameIndex, v.cx, 330));
        text(screen, "123456", "as_60", v.cx, v.minY + 90);
        text(screen, "BEST 98765", "as_28", 200, 260);
        text(screen, "TARGET 12000", "as_28", 600, 260);
        text(screen, "12", "as_50", v.cx, 330);

        // The board: its plate, then the blocks under the board's mask.
        screen->insert(frame(game, "game_layout", zen::sheet_game::getFrameIndex, v.cx, v.maxY - 420));
        auto board = Group::create();
        board->setPosition(v.cx - 340, v.maxY - 760);
        board->setClip(Rect{0, 0, 680, 680});
        screen->insert(board);
        const char* blockNames[] = {"1", "2", "3", "4", "5"};
        for (int col = 0; col < 10; ++col)
            for (int row = 0; row < 10; ++row) {
                auto b = frame(game, blockNames[(col * 7 + row * 3) % 5], zen::sheet_game::getFrameIndex, col * 68 + 34,
                               row * 68 + 34);
                board->insert(b);
            }
        auto praise = frame(game, "great", zen::sheet_game::getFrameIndex, v.cx, v.cy);
        praise->xScale = praise->yScale = 1.2;
        praise->alpha = 0.8;
        screen->insert(praise);
        auto sprite = SpriteObject::create(game, {{"effect", zen::sheet_game::getFrameIndex("effect_1").value(), 4}});
        sprite->setPosition(v.cx, 400);
        sprite->setFrame(3);
        screen->insert(sprite);

        // A rounded button-like panel with a stroke, over everything.
        auto panel = RectShape::create(300, 90, 20);
        panel->setPosition(v.cx, v.maxY - 60);
        panel->fill = {0, 0, 0, 0.5f};
        panel->strokeWidth = 3;
        panel->stroke = {1, 1, 1, 0.8f};
        screen->insert(panel);
        text(screen, "TAP TO PLAY", "system_bold", v.cx, v.maxY - 60);

        // Five bursts in full flight, and confetti well under way.
        for (int i = 0; i < 5; ++i) {
            const std::string path = std::string(ZEN_TEST_ASSETS) + "/particles/explode" + std::to_string(i + 1) + ".json";
            auto e = Emitter::create(std::make_shared<const ParticleDesc>(loadParticleDesc(path)), 100 + i * 120, 340);
            for (int f = 0; f <= 6; ++f) e->advance(f * Runtime::kFrameMs);
            board->insert(e);
        }
        ConfettiParams cp;
        cp.left = v.minX;
        cp.top = v.minY;
        cp.width = v.w;
        cp.height = v.h;
        auto confetti = Confetti::create(cp);
        confetti->start();
        for (int f = 0; f <= 90; ++f) confetti->advance(f * Runtime::kFrameMs);
        root->insert(confetti);
    }
};

void BM_RenderGameFrame(benchmark::State& state) {
    GameFrame f(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    // The first frames load every texture and make the software backend's sized copies.
    for (int i = 0; i < 3; ++i) f.renderer.renderFrame(*f.root);
    for (auto _ : state) f.renderer.renderFrame(*f.root);
    const Renderer::Stats& s = f.renderer.lastFrame();
    state.counters["quads"] = s.quads;
    state.counters["particles"] = s.particles;
    state.counters["doubleRes"] = f.viewport.prefersDoubleRes() ? 1 : 0;
}
BENCHMARK(BM_RenderGameFrame)
    ->Args({640, 960})    // the driver's default device: scaled down, base images
    ->Args({800, 1200})   // scale 1: nothing scaled
    ->Args({1080, 1920})  // scaled up, "@2x" images
    ->Unit(benchmark::kMillisecond);

}  // namespace
