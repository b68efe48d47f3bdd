// Shared set-up of the screen tests: a tall phone's screen metrics, image sizes from the
// generated PNG files, both atlases, a fresh process-wide settings store, an audio manager
// on the silent backend and an ad manager over a recording network, all writing into one
// ordered log, and a screen manager whose layer sits on the stage so that taps reach the
// buttons.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "AudioManager.hpp"
#include "GameGlobal.hpp"
#include "Setting.hpp"
#include "data/sheet_common.hpp"
#include "data/sheet_game.hpp"
#include "engine/audio/audio.hpp"
#include "engine/display/image_size.hpp"
#include "engine/scene/screen_manager.hpp"
#include "engine/system/runtime.hpp"
#include "libs/ads/AdManager.hpp"
#include "libs/devinfo.hpp"
#include "scene/SceneBase.hpp"

namespace zen::testing {

using Log = std::vector<std::string>;

/// An ad network that records every request in the log.
class RecordingAds : public AdControl {
public:
    explicit RecordingAds(std::shared_ptr<Log> log) : log_(std::move(log)) {}
    void loadFullscreen() override { log_->push_back("ad:load"); }
    bool showFullscreen() override {
        log_->push_back("ad:show");
        return willShow;
    }
    void showBanner() override { log_->push_back("ad:banner"); }
    void hideBanner() override { log_->push_back("ad:hide_banner"); }
    bool willShow = false;

private:
    std::shared_ptr<Log> log_;
};

class ScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        static int counter = 0;
        dir_ = std::filesystem::temp_directory_path() /
               ("zen_screens_" + std::to_string(getpid()) + "_" + std::to_string(++counter));
        std::filesystem::remove_all(dir_);
        eng::setAudio(eng::createSilentAudio());
        eng::setImageSizeProvider(eng::pngSizeProvider(ZEN_TEST_ASSETS));
        // A tall phone: the visible area reaches above and below the content area.
        metrics() = computeMetrics(800, 1200, 640, 1136, "");

        g = std::make_shared<GameGlobal>();
        g->setting = Setting::openShared(dir_);
        g->audio_manager = std::make_shared<AudioManager>(g->setting, AudioManagerConfig{.assetRoot = ZEN_TEST_ASSETS});
        g->audio_manager->onSound = [log = log](const std::string& key, bool) { log->push_back("sound:" + key); };
        g->audio_manager->onMusic = [log = log](const std::string& key, const std::string& action) {
            log->push_back("music:" + action + ":" + key);
        };
        ads = std::make_shared<RecordingAds>(log);
        g->ads = std::make_shared<AdManager>(std::vector<AdManager::Entry>{{ads, "admob"}});
        addSheet(std::string(sheet_common::kAtlasName), std::string(sheet_common::kImagePath),
                 {&sheet_common::getSheet, &sheet_common::getFrameIndex});
        addSheet(std::string(sheet_game::kAtlasName), std::string(sheet_game::kImagePath),
                 {&sheet_game::getSheet, &sheet_game::getFrameIndex});
        setGlobal(g);

        screens = std::make_unique<eng::ScreenManager>();
        screens->setSlideArea(metrics().MINX, metrics().W);
        eng::stage().insert(screens->layer());
    }

    void TearDown() override {
        screens.reset();
        if (g) g->sceneManager.reset();
        g.reset();
        Setting::closeShared();
        std::filesystem::remove_all(dir_);
    }

    void addSheet(const std::string& atlas, const std::string& path, FrameTable table) {
        g->addImageSheet(atlas, std::make_shared<eng::ImageSheet>(path, table.getSheet()), table);
    }

    /// The view registered under that name, once it has been made.
    SceneBase& view(const std::string& name) {
        auto s = std::dynamic_pointer_cast<SceneBase>(screens->get(name));
        if (!s) throw std::logic_error("no view " + name);
        return *s;
    }

    /// Presses and releases at the centre of a control.
    static void tap(const eng::DisplayPtr& control) {
        const eng::Point at = control->contentPosition();
        eng::TouchEvent ev;
        ev.x = ev.xStart = at.x;
        ev.y = ev.yStart = at.y;
        ev.phase = eng::TouchEvent::Phase::Began;
        eng::stage().dispatchTouch(ev);
        ev.phase = eng::TouchEvent::Phase::Ended;
        eng::stage().dispatchTouch(ev);
    }
    static bool pressKey(const std::string& key, const std::string& phase = "down") {
        return eng::Runtime::get().dispatchKey({key, phase});
    }
    static void advance(double ms) { eng::Runtime::get().advance(ms); }

    /// The log entries starting with the prefix, in order.
    std::vector<std::string> entries(const std::string& prefix) const {
        std::vector<std::string> out;
        for (const auto& e : *log)
            if (e.rfind(prefix, 0) == 0) out.push_back(e);
        return out;
    }
    std::vector<std::string> takeLog() {
        std::vector<std::string> out = std::move(*log);
        log->clear();
        return out;
    }

    std::filesystem::path dir_;
    std::shared_ptr<Log> log = std::make_shared<Log>();
    std::shared_ptr<RecordingAds> ads;
    std::shared_ptr<GameGlobal> g;
    std::unique_ptr<eng::ScreenManager> screens;
};

}  // namespace zen::testing
