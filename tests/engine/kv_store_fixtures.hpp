// The key-value store tests' fixture (a fresh folder per test and the warnings it logged)
// and an equality that tells every stored bit.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/log.hpp"
#include "engine/core/value.hpp"
#include "engine/storage/kv_store.hpp"

namespace kv_store_fixtures {

namespace fs = std::filesystem;
using eng::KvStore;
using eng::Value;

/// Equality that tells every stored bit: numbers by bit pattern (so -0 differs from 0 and
/// NaN equals NaN), tables by keys, order and content.
inline bool exactEqual(const Value& a, const Value& b) {
    if (a.type() != b.type()) return false;
    if (a.isNumber()) {
        if (std::isnan(a.asNumber())) return std::isnan(b.asNumber());
        return std::bit_cast<uint64_t>(a.asNumber()) == std::bit_cast<uint64_t>(b.asNumber());
    }
    if (!a.isTable()) return a == b;
    const auto& ea = a.asTable()->entries();
    const auto& eb = b.asTable()->entries();
    if (ea.size() != eb.size()) return false;
    for (size_t i = 0; i < ea.size(); ++i)
        if (!(ea[i].first == eb[i].first) || !exactEqual(ea[i].second, eb[i].second)) return false;
    return true;
}

class KvStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        static int counter = 0;
        dir = fs::temp_directory_path() /
              ("zen_store_" + std::to_string(getpid()) + "_" + std::to_string(++counter));
        fs::remove_all(dir);
        eng::log::setSink([this](eng::log::Level level, std::string_view m) {
            if (level >= eng::log::Level::Warn) logs.emplace_back(m);
        });
    }
    void TearDown() override {
        eng::log::resetSink();
        std::error_code ec;
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(dir, ec);
    }

    fs::path dbPath() const { return dir / KvStore::kFileName; }
    std::unique_ptr<KvStore> open() { return std::make_unique<KvStore>(dir); }
    bool logged(const std::string& part) const {
        for (const auto& l : logs)
            if (l.find(part) != std::string::npos) return true;
        return false;
    }

    fs::path dir;
    std::vector<std::string> logs;
};

}  // namespace kv_store_fixtures
