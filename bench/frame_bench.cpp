// One frame update of the game screen's moving parts, without drawing: eng::Runtime's
// runFrame steps timers, tweens and actions and advances sprites. Each scenario is a setup
// function that builds its scene on a fresh runtime; the scene is rebuilt, untimed, before
// its motion runs out, so every timed frame sees the full load.
//
// Add a scenario with a setup function and one BENCHMARK_CAPTURE line at the end.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "GameGlobal.hpp"
#include "data/sheet_game.hpp"
#include "engine/core/log.hpp"
#include "engine/core/random.hpp"
#include "engine/display/emitter.hpp"
#include "engine/system/context.hpp"
#include "engine/system/frame_services.hpp"
#include "engine/system/runtime.hpp"
#include "engine/timer/timer.hpp"
#include "engine/tween/tween.hpp"
#include "libs/BitmapString.hpp"
#include "libs/animation/Action.hpp"
#include "libs/event/EventBus.hpp"
#include "zgame/Grid.hpp"
#include "zgame/ScoreAnimatorController.hpp"
#include "zgame/StageClearAnimatorController.hpp"
#include "zgame/component/TextBonus.hpp"

namespace {

using namespace zen;

/// What a setup leaves running; dropped before the next setup.
struct Scene {
    std::unique_ptr<eng::Context> run;  // goes last: everything of the scene runs on it
    std::vector<std::shared_ptr<void>> keep;
    int frames = 60;  // timed frames before the scene is rebuilt
};

/// A scene on a fresh engine context: frame 0, nothing running, silenced logs (as in the
/// release build) and the game atlas.
Scene freshScene() {
    Scene s;
    s.run = std::make_unique<eng::Context>();
    eng::log::setEnabled(false);
    auto g = std::make_shared<GameGlobal>();
    g->addImageSheet("sheet_game",
                     std::make_shared<eng::ImageSheet>(std::string(sheet_game::kImagePath), sheet_game::getSheet()),
                     FrameTable{&sheet_game::getSheet, &sheet_game::getFrameIndex});
    setGlobal(g);
    return s;
}

// 20 floating score texts in flight (1300 ms each), 100 actions each running a tween on a
// block-sized rectangle, the score count-up on its timer and the two looping sprites.
Scene setupFlyingTexts() {
    Scene s = freshScene();
    for (int i = 0; i < 20; ++i) {
        auto bonus = TextBonus::create("+" + std::to_string(5 * (i + 2)));
        const int row = i / 10;
        bonus->getLayout()->setXY(34 + 68 * (i % 10), 400 + 68 * row);
        bonus->getLayout()->getView()->scale(0.5, 0.5);
        bonus->showScore(450, 120);
    }
    for (int i = 0; i < 100; ++i) {
        auto box = eng::RectShape::create(68, 68);
        const int row = i / 10;
        box->setPosition(34 + 68 * (i % 10), 400 + 68 * row);
        eng::stage().insert(box);
        ActionPtr a;
        switch (i % 4) {
            case 0: a = Move::to({.x = 340, .y = 1200, .time = 5000, .transition = "outBack"}); break;
            case 1: a = Scale::to(1.2, {.time = 5000, .transition = "outBack"}); break;
            case 2: a = Fade::out({.time = 5000}); break;
            default: a = Callback::delay(5000, [] {}); break;
        }
        a->start(box);
    }
    auto score = std::make_shared<BitmapString>(BitmapStringOptions{.font_name = "as_60", .updateable = true});
    eng::stage().insert(score->getView());
    score->setUpdatableValue(99999, 5000, 50);
    auto sparkle = std::make_shared<ScoreAnimatorController>();
    sparkle->play("onscore");
    auto effect = std::make_shared<StageClearAnimatorController>();
    effect->play("normal");
    s.keep = {score, sparkle, effect};
    return s;
}

void BM_Frame(benchmark::State& state, Scene (*setup)()) {
    auto scene = std::make_unique<Scene>(setup());
    int left = scene->frames;
    for (auto _ : state) {
        if (left-- == 0) {
            state.PauseTiming();
            scene.reset();
            scene = std::make_unique<Scene>(setup());
            left = scene->frames - 1;
            state.ResumeTiming();
        }
        eng::Runtime::get().runFrame();
    }
    // The load of the last frame, to read the figure by.
    state.counters["tweens"] = static_cast<double>(eng::tweens().activeCount());
    state.counters["timers"] = static_cast<double>(eng::timers().activeCount());
    scene.reset();
}

// The board's worst frame: every one of the 100 blocks of a full board moving down at once
// on its own frame-stepped tween (the drop-in of a new board; a pass of real falls moves at
// most 90), 100 bursts playing and 20 floating score texts in flight. Rebuilt before the
// bottom row lands (250 ms), so every timed frame carries all 100 moves.
size_t g_boardPeakTweens = 0;

Scene setupBoardFalls() {
    Scene s = freshScene();
    eng::setParticleAssetRoot(ZEN_TEST_ASSETS);
    global().eventbus = std::make_shared<EventBus>();
    auto grid = std::make_shared<Grid>();
    grid->playSound = [](const eng::TablePtr&) {};
    eng::stage().insert(grid->getView());
    grid->getView()->setClip(eng::Rect{0, 680, 680, 680});
    grid->centerGrid(400, 600);
    for (uint64_t seed = 1; grid->animate_block_type != GridBase::kDropIn; ++seed) {
        eng::rng().setSeed(seed);
        grid->initGrid();
    }
    for (int i = 0; i < 100; ++i) {
        const CellOrigin cell = GridModel::positionForCell(1 + i % 10, 11 + i / 10);
        const eng::Point c = grid->getView()->localToContent(cell.x + 34, cell.y + 34);
        if (auto burst = eng::Emitter::fromFile(Block::burstFile(1 + i % 5), c.x, c.y))
            eng::stage().insert(burst);
    }
    for (int i = 0; i < 20; ++i) {
        auto bonus = TextBonus::create("+" + std::to_string(5 * (i + 2)));
        const int row = i / 10;
        bonus->getLayout()->setXY(94 + 68 * (i % 10), 600 + 68 * row);
        bonus->showScore(450, 120);
    }
    eng::Runtime::get().runFrame();
    g_boardPeakTweens = std::max(g_boardPeakTweens, eng::tweens().activeCount());
    s.keep = {grid};
    s.frames = 13;
    return s;
}

void BM_BoardFrame(benchmark::State& state) {
    g_boardPeakTweens = 0;
    BM_Frame(state, setupBoardFalls);
    state.counters["peak_tweens"] = static_cast<double>(g_boardPeakTweens);
}

}  // namespace

BENCHMARK_CAPTURE(BM_Frame, flying_texts, setupFlyingTexts)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_BoardFrame)->Repetitions(5)->ReportAggregatesOnly(true);
