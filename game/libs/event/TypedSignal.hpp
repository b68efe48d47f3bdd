// Typed signals on top of the bus. A signal type S names its signal (S::kName), gives its
// record form (s.toRecord(): what the bus carries, its tap and the driver see) and decodes
// one (S::fromRecord(value), nothing for a record of another shape). postSignal sends the
// record; connectSignal hears it decoded, and its connection deregisters the listener when
// it is dropped, so a listener never outlives its owner.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "engine/core/log.hpp"
#include "libs/event/EventBus.hpp"
#include "libs/event/SafeCall.hpp"

namespace zen {

/// One listener on one signal of one bus, registered while the connection lives. Moving it
/// moves the registration; dropping or disconnecting it deregisters (once the bus is gone
/// there is nothing to do).
class SignalConnection {
public:
    SignalConnection() = default;
    SignalConnection(const std::shared_ptr<EventBus>& bus, std::string signal, BusFunction fn)
        : bus_(bus), signal_(std::move(signal)), fn_(std::move(fn)) {}
    SignalConnection(SignalConnection&& o) noexcept
        : bus_(std::move(o.bus_)), signal_(std::move(o.signal_)), fn_(std::exchange(o.fn_, BusFunction())) {}
    SignalConnection& operator=(SignalConnection&& o) noexcept {
        if (this != &o) {
            disconnect();
            bus_ = std::move(o.bus_);
            signal_ = std::move(o.signal_);
            fn_ = std::exchange(o.fn_, BusFunction());
        }
        return *this;
    }
    SignalConnection(const SignalConnection&) = delete;
    SignalConnection& operator=(const SignalConnection&) = delete;
    ~SignalConnection() { disconnect(); }

    bool connected() const { return static_cast<bool>(fn_) && !bus_.expired(); }
    void disconnect() {
        BusFunction fn = std::exchange(fn_, BusFunction());
        if (auto bus = bus_.lock(); bus && fn) bus->deregister(signal_, fn);
        bus_.reset();
    }

private:
    std::weak_ptr<EventBus> bus_;
    std::string signal_;
    BusFunction fn_;
};

/// Posts `s` as its record.
template <class S>
void postSignal(EventBus& bus, const S& s) {
    bus.notify(S::kName, s.toRecord());
}

/// Hears S on `bus`: every record decoded and given to `fn`, under safeCall as an observer's
/// method is; a record that does not decode is reported and dropped.
template <class S>
[[nodiscard]] SignalConnection connectSignal(const std::shared_ptr<EventBus>& bus, std::function<void(const S&)> fn) {
    BusFunction listener = BusFunction::plain([fn = std::move(fn)](EventBus&, const Payload& payload) {
        const std::optional<S> s = payload.empty() ? std::nullopt : S::fromRecord(payload.front());
        if (!s) {
            eng::log::error(std::string("signal ") + S::kName + " with a record of another shape; dropped");
            return;
        }
        safeCall(fn, *s);
    });
    bus->register_(S::kName, listener);
    return SignalConnection(bus, S::kName, std::move(listener));
}

}  // namespace zen
