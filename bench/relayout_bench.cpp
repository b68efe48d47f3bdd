// A rotation of the phone: the output turns between portrait and landscape, and the shown
// screens are built again for the new content area (App::resize, then the rebuild that the
// next frame would run). Timed on the menu and on a game in progress, without drawing.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "GameGlobal.hpp"
#include "SceneTransition.hpp"
#include "driver/Options.hpp"
#include "engine/audio/audio.hpp"
#include "engine/sdl/headless_platform.hpp"
#include "engine/system/context.hpp"
#include "engine/system/runtime.hpp"
#include "init.hpp"

namespace {

namespace fs = std::filesystem;

void rotate(benchmark::State& state, bool inGame) {
    const fs::path data = fs::temp_directory_path() / ("zen_relayout_bench_" + std::to_string(getpid()));
    fs::remove_all(data);
    {
        eng::Context engine;
        zen::StartOptions options;
        std::string error;
        const std::vector<std::string> args = {"--headless", "--data-dir", data.string(), "--assets", ZEN_TEST_ASSETS,
                                               "--seed",     "7",          "--simulator", "0"};
        if (!zen::parseOptions(args, options, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        eng::HeadlessPlatform platform(options.deviceWidth, options.deviceHeight);
        engine.runOn(platform);
        zen::App& app = zen::App::get();
        app.start(options, platform);
        eng::Runtime& rt = eng::Runtime::get();
        for (int i = 0; i < 3; ++i) rt.runFrame();
        rt.advance(2500);
        if (inGame) {
            zen::global().goTo(zen::NavEvent::Play);
            rt.advance(4000);
        }
        bool landscape = false;
        for (auto _ : state) {
            landscape = !landscape;
            const int w = landscape ? 960 : 640, h = landscape ? 640 : 960;
            platform.setOutputSize(w, h);
            app.resize(w, h);
            app.relayout();
        }
        if (app.relayoutPending()) state.SkipWithError("the screens were not settled");
        app.shutdown();
        eng::setAudio(nullptr);
    }
    fs::remove_all(data);
}

}  // namespace

BENCHMARK_CAPTURE(rotate, menu, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(rotate, game, true)->Unit(benchmark::kMillisecond);
