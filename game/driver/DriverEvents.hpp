// The driver's event log: everything observable that happened since the driver last
// reported, oldest first. Every module reports through push(); each entry is stamped with
// the frame clock. The log is off (push does nothing) unless the headless driver runs.
#pragma once

#include <cstddef>
#include <string_view>

#include <nlohmann/json.hpp>

namespace eng {
class Store;
}

namespace zen {

class DriverEvents {
public:
    /// Entries kept at most; older ones are dropped (and counted) beyond it.
    static constexpr size_t kMaxEntries = 100000;

    /// Turns the log on or off; turning it off also empties it.
    static void enable(bool on);
    static bool enabled();

    /// Appends {t, kind, ...fields} when the log is on. `fields` is a JSON object (the
    /// event's own fields; a "t" or "kind" in it is ignored) or null for none.
    /// Kinds: signal, sound, music, nav, alert, url, store, ads, games, fb.
    static void push(std::string_view kind, const nlohmann::json& fields = nullptr);

    /// Reports every write to `store` as a `store` event (`key`, `persisted`). The driver
    /// watches the game's store itself from its first request on; start-up calls this
    /// right after opening the store so that the writes made while starting are seen too.
    static void watchStore(eng::Store& store);

    /// The entries as a JSON array, oldest first; the log is emptied.
    static nlohmann::ordered_json take();
    /// Entries dropped since the last take() because the log was full.
    static size_t dropped();
    static size_t size();
    static void clear();
};

}  // namespace zen
