/*
 * Keeps a bounded queue of JSON events in a slot of the current engine context, so that push, take
 * and the store observer reach the same log without passing an object around.
 */
#include "driver/DriverEvents.hpp"
#include "engine/system/context.hpp"

#include <deque>

#include "engine/storage/store.hpp"
#include "engine/system/runtime.hpp"

namespace zen {

namespace {
struct Log {
    bool on = false;
    std::deque<nlohmann::ordered_json> entries;
    size_t dropped = 0;
};
Log& log() { return eng::Context::current().slot<Log>(); }
}  // namespace

void DriverEvents::enable(bool on) {
    log().on = on;
    if (!on) clear();
}

bool DriverEvents::enabled() { return log().on; }

void DriverEvents::push(std::string_view kind, const nlohmann::json& fields) {
    Log& l = log();
    if (!l.on) return;
    nlohmann::ordered_json e;
    e["t"] = eng::Runtime::get().now();
    e["kind"] = std::string(kind);
    if (fields.is_object()) {
        for (const auto& [k, v] : fields.items())
            if (k != "t" && k != "kind") e[k] = v;
    }
    // Making room before appending keeps the size within kMaxEntries: with 100000 entries held,
    // the next push discards the oldest one and dropped grows by 1.
    if (l.entries.size() >= kMaxEntries) {
        l.entries.pop_front();
        ++l.dropped;
    }
    l.entries.push_back(std::move(e));
}

// The observer may be installed while the log is off, because push tests the switch again at each
// write.
void DriverEvents::watchStore(eng::Store& store) {
    store.setWriteObserver([](const std::string& key, bool persisted) {
        push("store", {{"key", key}, {"persisted", persisted}});
    });
}

// The loss count restarts together with the queue, so a caller that reports it must read dropped()
// before calling this.
nlohmann::ordered_json DriverEvents::take() {
    Log& l = log();
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    for (auto& e : l.entries) out.push_back(std::move(e));
    l.entries.clear();
    l.dropped = 0;
    return out;
}

size_t DriverEvents::dropped() { return log().dropped; }
size_t DriverEvents::size() { return log().entries.size(); }

void DriverEvents::clear() {
    log().entries.clear();
    log().dropped = 0;
}

}  // namespace zen
