// The game's persistent settings over the engine's key-value store.
#include "Setting.hpp"
#include "engine/core/value.hpp"
#include "engine/system/context.hpp"

#include <stdexcept>

namespace zen {

namespace {
std::shared_ptr<Setting>& sharedSlot() { return eng::Context::current().slot<std::shared_ptr<Setting>>(); }
}  // namespace

Setting::Setting(std::shared_ptr<eng::Store> store) : store_(std::move(store)) {
    if (!store_) throw std::invalid_argument("Setting needs a store");
}

Setting::Setting(const std::filesystem::path& dataDir) : store_(eng::openStore(dataDir)) {}

eng::Value Setting::get(const std::string& key) const { return store_->get(key); }
eng::Value Setting::load(const std::string& key) const { return get(key); }

bool Setting::set(const std::string& key, const eng::Value& value) { return store_->set(key, value); }

eng::Value Setting::getOrStore(const std::string& key, const eng::Value& fallback) {
    eng::Value v = get(key);
    if (!v.isNil()) return v;
    set(key, fallback);
    return fallback;
}

std::shared_ptr<Setting> Setting::openShared(const std::filesystem::path& dataDir) {
    // Released before the new one opens, so the file is not open twice in this process
    // unless someone still holds the old store.
    sharedSlot().reset();
    sharedSlot() = std::make_shared<Setting>(dataDir);
    return sharedSlot();
}

std::shared_ptr<Setting> Setting::shared() {
    if (!sharedSlot()) throw std::logic_error("the settings store has not been opened");
    return sharedSlot();
}

bool Setting::hasShared() {
    auto* s = eng::Context::current().findSlot<std::shared_ptr<Setting>>();
    return s && *s;
}

void Setting::closeShared() {
    if (auto* s = eng::Context::current().findSlot<std::shared_ptr<Setting>>()) s->reset();
}

}  // namespace zen
