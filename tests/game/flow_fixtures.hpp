// Shared set-up of the game-flow tests: a fresh process-wide settings store in a temporary
// folder, a reset runtime, and a way to read what a restart would see.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "Setting.hpp"
#include "engine/core/value.hpp"
#include "engine/system/runtime.hpp"

namespace zen::testing {

class StoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        static int counter = 0;
        dir_ = std::filesystem::temp_directory_path() /
               ("zen_flow_" + std::to_string(getpid()) + "_" + std::to_string(++counter));
        std::filesystem::remove_all(dir_);
        setting_ = Setting::openShared(dir_);
    }
    void TearDown() override {
        setting_.reset();
        Setting::closeShared();
        std::filesystem::remove_all(dir_);
    }

    Setting& store() { return *setting_; }
    /// What a restart would read under the key.
    eng::Value persisted(const std::string& key) const { return setting_->store().persisted(key); }
    /// Drops the store without any event, as a killed process would, and opens it again.
    void restart() {
        setting_.reset();
        setting_ = Setting::openShared(dir_);
    }
    static void appEvent(const char* type) { eng::Runtime::get().dispatchSystem({type}); }

    std::filesystem::path dir_;
    std::shared_ptr<Setting> setting_;
};

}  // namespace zen::testing
