// Entry point: the window build, or headless on a virtual clock (the line driver, a
// script of driver lines, or a render of chosen pictures to PNG).
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "driver/Driver.hpp"
#include "driver/Options.hpp"
#include "driver/ReplayCommand.hpp"
#include "driver/RenderCommand.hpp"
#include "engine/audio/audio.hpp"
#include "engine/core/file_read.hpp"
#include "engine/core/log.hpp"
#include "engine/curl/curl_http.hpp"
#include "engine/sdl/data_lock.hpp"
#include "engine/sdl/exit_signals.hpp"
#include "engine/sdl/headless_platform.hpp"
#include "engine/sdl/window_platform.hpp"
#include "engine/system/context.hpp"
#include "engine/system/platform.hpp"
#include "engine/system/runtime.hpp"
#include "engine/storage/store.hpp"
#include "engine/system/signals.hpp"
#include "init.hpp"

namespace {

using zen::App;
using zen::StartOptions;

/// The exit status of a run that ended normally with `rc`, or 128 + the signal for one
/// that an exit signal ended (after storing what it held), as a shell reports a killed one.
int exitStatus(int rc) { return eng::exitSignal() != 0 ? 128 + eng::exitSignal() : rc; }

/// The status of a second game started on a data folder another game holds.
constexpr int kAlreadyRunning = 3;

int runHeadless(const StartOptions& o) {
    eng::HeadlessPlatform platform(o.deviceWidth, o.deviceHeight);
    eng::Context::current().runOn(platform);
    eng::Platform::get().setHttp(std::make_shared<eng::CurlHttpClient>());
    if (!o.renderWhat.empty()) return zen::renderCommand(o, platform);
    // The driver is made before start-up, so that its event log sees start-up too.
    std::unique_ptr<zen::Driver> driver;
    if (o.driver || !o.script.empty()) {
        driver = std::make_unique<zen::Driver>();
        driver->exitRequested = [] { return eng::exitSignal() != 0; };
    }
    App::get().start(o, platform);
    int rc = 0;
    if (o.driver) {
        eng::SignalAwareInput input(STDIN_FILENO);
        std::istream in(&input);
        rc = driver->run(in, std::cout);
    } else if (!o.script.empty()) {
        // A folder or a device never ends as a script of lines would.
        const std::string problem = eng::regularFileProblem(o.script, eng::kMaxScriptFileBytes);
        std::ifstream in;
        if (problem.empty()) in.open(o.script);
        if (!problem.empty() || !in) {
            std::fprintf(stderr, "zenbloc: cannot read script %s: %s\n", o.script.c_str(),
                         problem.empty() ? "cannot open it" : problem.c_str());
            rc = 1;
        } else {
            rc = driver->run(in, std::cout);
        }
    } else {
        std::fprintf(stderr, "zenbloc: --headless needs --driver, --script FILE or --render WHAT OUT.png\n");
        rc = 2;
    }
    App::get().shutdown();
    eng::setAudio(nullptr);
    return exitStatus(rc);
}

int runWindow(StartOptions o) {
    zen::applyWindowDefaults(o);
    std::unique_ptr<eng::SdlWindowPlatform> platform;
    try {
        platform = std::make_unique<eng::SdlWindowPlatform>(
            eng::SdlWindowPlatform::Options{"Zenbloc Aurelian", o.deviceWidth, o.deviceHeight});
    } catch (const eng::PlatformError& e) {
        std::fprintf(stderr, "zenbloc: %s\n", e.what());
        return 1;
    }
    eng::Context::current().runOn(*platform);
    eng::Platform::get().setHttp(std::make_shared<eng::CurlHttpClient>(platform->waker()));
    App::get().start(o, *platform);
    while (platform->step(App::get())) {
    }
    App::get().shutdown();
    eng::Platform::get().setHttp(nullptr);  // its worker wakes the window: it goes first
    eng::setAudio(nullptr);
    return exitStatus(0);
}

}  // namespace

int main(int argc, char** argv) {
    eng::ignoreFileSizeSignal();
    eng::catchExitSignals();
    std::vector<std::string> args(argv + 1, argv + argc);
    StartOptions o;
    std::string error;
    if (!zen::parseOptions(args, o, error)) {
        std::fprintf(stderr, "zenbloc: %s\n", error.c_str());
        return 2;
    }
    if (o.help) {
        std::fputs(zen::usageText().c_str(), stdout);
        return 0;
    }
    if (!o.replay.empty()) {
        bool ok = false;
        std::puts(zen::replayRecordFile(o.replay, ok).c_str());
        return ok ? 0 : 1;
    }
    if (o.assetsDir.empty()) o.assetsDir = App::defaultAssetRoot(argv[0]);
    // The run's engine state: everything below runs on it and goes with it.
    eng::Context engine;
    try {
        // One game per data folder, taken before anything reads or writes it; pictures
        // rendered without a game need none.
        std::unique_ptr<eng::DataFolderLock> lock;
        if (o.renderWhat.empty()) {
            const std::filesystem::path dir = o.dataDir.empty() ? eng::userDataDir() : std::filesystem::path(o.dataDir);
            lock = std::make_unique<eng::DataFolderLock>(dir);
            if (lock->state() == eng::DataFolderLock::State::Taken) {
                std::fprintf(stderr, "zenbloc: the game is already running on the data folder %s; close it first\n",
                             dir.string().c_str());
                return kAlreadyRunning;
            }
            if (lock->state() == eng::DataFolderLock::State::Unavailable)
                std::fprintf(stderr, "zenbloc: %s; running without the one-game lock\n", lock->problem().c_str());
        }
        return o.headless ? runHeadless(o) : runWindow(o);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zenbloc: %s\n", e.what());
        return 1;
    }
}
