// Shared set-up of the platform service tests: a fresh settings store in a temporary
// folder (reopened to stand for a restart), a reset runtime, platform and driver hub, the
// driver's event log turned on, a chosen device, and the please-wait overlay.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "GameGlobal.hpp"
#include "Setting.hpp"
#include "driver/BridgeHub.hpp"
#include "driver/DriverEvents.hpp"
#include "engine/display/image_size.hpp"
#include "engine/system/platform.hpp"
#include "engine/system/runtime.hpp"
#include "libs/FB.hpp"
#include "libs/devinfo.hpp"
#include "libs/gui/PleaseWait.hpp"

namespace zen::testing {

using Json = nlohmann::json;

class ServicesTest : public ::testing::Test {
protected:
    void SetUp() override {
        static int counter = 0;
        dir_ = std::filesystem::temp_directory_path() /
               ("zen_services_" + std::to_string(getpid()) + "_" + std::to_string(++counter));
        std::filesystem::remove_all(dir_);
        DriverEvents::enable(true);
        eng::setImageSizeProvider(eng::pngSizeProvider(ZEN_TEST_ASSETS));
        metrics() = computeMetrics(800, 1200, 640, 1136, "");
        device("Android", false);
        setting_ = Setting::openShared(dir_);
        createPleaseWait(eng::Group::create());
        eng::Platform::get().setWallClock(kDay0);
    }
    void TearDown() override {
        setting_.reset();
        Setting::closeShared();
        std::filesystem::remove_all(dir_);
    }

    /// Noon of a day in 2024, in seconds since 1970.
    static constexpr int64_t kDay0 = 1718193600;
    static constexpr int64_t kHour = 3600;

    /// "Android" or "iPhone OS"; the platform name and isAndroid follow.
    static void device(const std::string& platform, bool simulator) {
        devinfo().platformName = platform;
        devinfo().isAndroid = platform != "iPhone OS";
        devinfo().model = devinfo().isAndroid ? "Nexus" : "iPhone";
        devinfo().isSimulator = simulator;
        eng::Platform::get().platformName = platform;
        eng::Platform::get().isSimulator = simulator;
    }

    /// The calls made to one service since the last look, each without `t` and `kind`.
    static std::vector<Json> calls(const std::string& kind) {
        std::vector<Json> out;
        for (const auto& e : DriverEvents::take()) {
            if (e["kind"] != kind) continue;
            Json c = Json::parse(e.dump());
            c.erase("t");
            c.erase("kind");
            out.push_back(c);
        }
        return out;
    }
    /// The driver's `bridge` command: an answer from a service.
    static void answer(const std::string& service, const Json& event) {
        const auto error = BridgeHub::get().deliver(service, event);
        ASSERT_FALSE(error) << *error;
    }

    static const std::vector<eng::Alert>& alerts() { return eng::Platform::get().openAlerts(); }
    /// Closes every open alert without a press.
    static void closeAlerts() {
        eng::Platform& platform = eng::Platform::get();
        while (!platform.openAlerts().empty()) platform.cancelAlert(platform.openAlerts().back().id);
    }
    static void frames(int n) {
        for (int i = 0; i < n; ++i) eng::Runtime::get().runFrame();
    }

    /// Drops the store as a killed process would and opens it again.
    void restart() {
        setting_.reset();
        setting_ = Setting::openShared(dir_);
        // Alerts go with the process; the wall clock goes on.
        closeAlerts();
    }
    eng::Value persisted(const std::string& key) const { return setting_->store().persisted(key); }

    std::filesystem::path dir_;
    std::shared_ptr<Setting> setting_;
};

}  // namespace zen::testing
