// The game's persistent settings: every value that survives a restart goes through here.
// A value read back during a run is the very value stored (shared tables included); the
// device copy changes only with the next `set` of the key.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "engine/core/value_fwd.hpp"
#include "engine/storage/store.hpp"

namespace zen {

class Setting {
public:
    /// Over an open store. Keys must be 1 to 64 letters, digits or underscores; any other
    /// key throws eng::StoreKeyError.
    explicit Setting(std::shared_ptr<eng::Store> store);
    /// Opens the store in `dataDir` (created when missing).
    explicit Setting(const std::filesystem::path& dataDir);

    /// The stored value, or absent when the key was never stored.
    eng::Value get(const std::string& key) const;
    eng::Value load(const std::string& key) const;
    /// Stores the value and writes it to the device at once. False when the device copy
    /// could not be written; the value is kept for the run all the same.
    bool set(const std::string& key, const eng::Value& value);
    bool save(const std::string& key, const eng::Value& value) { return set(key, value); }

    /// The stored value; when absent, `fallback` is stored at once and returned.
    eng::Value getOrStore(const std::string& key, const eng::Value& fallback);

    eng::Store& store() const { return *store_; }

    /// Opens the run's shared store in `dataDir` (start-up, before the global object is
    /// built); a later call replaces it.
    static std::shared_ptr<Setting> openShared(const std::filesystem::path& dataDir);
    /// The run's shared store; throws std::logic_error before openShared.
    static std::shared_ptr<Setting> shared();
    static bool hasShared();
    /// Drops the run's shared store (tests).
    static void closeShared();

private:
    std::shared_ptr<eng::Store> store_;
};

}  // namespace zen
