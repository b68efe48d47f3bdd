// The game's signal bus: named signals, listener lists nested into signal paths, observers
// held by weak reference and observer methods run under safeCall.
//
// Listener identity. A C++ callable cannot be compared, so listeners are handles:
// BusFunction wraps the callable once in a shared block, and every copy of the handle is
// the same function (compared by that block's address). Keep the handle to deregister it.
// - A plain function (registered without an observer) is held strongly by its entry. Two
//   registrations of the same handle add two entries, but a notification calls it once
//   (the walk's already-called set sees the same function) and one deregistration of the
//   handle removes both.
// - An observer registration makes a new (method, observer) pair per call, so two
//   registrations are two listeners and both run, latest first. The observer is held by
//   std::weak_ptr and never kept alive; an entry whose observer is gone is neither called
//   nor kept. The method is a BusFunction handle (held by the entry; it receives the
//   observer as argument and must not hold the observer itself) or a method name, which
//   the observer dispatches through BusObserver::callBusMethod. A name the observer no
//   longer answers to (hasBusMethod) counts as a method that no longer exists.
//
// Walks. notify calls a list from its last entry to its first, reading the length once
// at the start. Removal moves the list's last entry into the freed position; a position
// left empty is skipped, and an entry met twice in one walk is skipped (already-called
// set). Entries registered while the walk runs are not called by it, even when a removal
// moves one into a position still ahead of the walk. deregisterAll empties the dropped
// lists, so a walk under way calls none of their entries any more. Plain functions run
// unprotected (their exceptions reach the poster); observer methods run under safeCall.
#pragma once

#include <concepts>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/core/value_fwd.hpp"

namespace zen {

class EventBus;
class BusObserver;

/// The values posted with a signal; every game signal posts one record.
using Payload = std::vector<eng::Value>;
/// The first result of every listener that returned (absent for one that gave nothing).
using Results = std::vector<eng::Value>;

/// The result of a listener that gives nothing: absent. A template over the listener, so
/// that only the code making such a listener needs the full value.
template <class F, class V = eng::Value>
V noResult() {
    return V();
}

/// A bad argument form of register_ / deregister, or (debug mode) a register_ of a signal
/// without a method.
class EventBusError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

/// A signal name. Always text; a number becomes its decimal text (7 and "7" are one signal).
class Signal {
public:
    Signal(const char* name) : name_(name ? name : "") {}
    Signal(std::string name) : name_(std::move(name)) {}
    Signal(std::string_view name) : name_(name) {}
    Signal(int n) : name_(std::to_string(n)) {}
    Signal(int64_t n) : name_(std::to_string(n)) {}
    Signal(double n);

    const std::string& name() const { return name_; }

private:
    std::string name_;
};

/// One signal name, or a list of names reaching lists nested inside each other.
class SignalPath {
public:
    template <class T>
        requires std::constructible_from<Signal, T>
    // NOLINTNEXTLINE(bugprone-forwarding-reference-overload): the requires clause keeps copies and moves out
    SignalPath(T&& signal) : names_{Signal(std::forward<T>(signal)).name()} {}
    SignalPath(std::initializer_list<Signal> names);
    explicit SignalPath(const std::vector<Signal>& names);

    const std::vector<std::string>& names() const { return names_; }

private:
    std::vector<std::string> names_;
};

/// A listener function handle; see the file comment for its identity.
class BusFunction {
public:
    using PlainFn = std::function<eng::Value(EventBus&, const Payload&)>;
    using MethodFn = std::function<eng::Value(BusObserver&, EventBus&, const Payload&)>;

    /// No function.
    BusFunction() = default;

    /// fn(bus, payload), returning an eng::Value or nothing.
    template <class F>
    static BusFunction plain(F fn) {
        if constexpr (std::is_void_v<std::invoke_result_t<F&, EventBus&, const Payload&>>)
            return BusFunction(PlainFn([fn](EventBus& b, const Payload& p) mutable {
                                   fn(b, p);
                                   return noResult<F>();
                               }),
                               nullptr);
        else
            return BusFunction(PlainFn(std::move(fn)), nullptr);
    }

    /// fn(observer, bus, payload), returning an eng::Value or nothing. Needs an observer.
    template <class F>
    static BusFunction method(F fn) {
        using R = std::invoke_result_t<F&, BusObserver&, EventBus&, const Payload&>;
        if constexpr (std::is_void_v<R>)
            return BusFunction(nullptr, MethodFn([fn](BusObserver& o, EventBus& b,
                                                      const Payload& p) mutable {
                                   fn(o, b, p);
                                   return noResult<F>();
                               }));
        else
            return BusFunction(nullptr, MethodFn(std::move(fn)));
    }

    /// A member function of the observer's class (the observer must be a T).
    template <class T, class R>
        requires std::derived_from<T, BusObserver>
    static BusFunction method(R (T::*member)(EventBus&, const Payload&)) {
        return method([member](BusObserver& o, EventBus& b, const Payload& p) {
            return (dynamic_cast<T&>(o).*member)(b, p);
        });
    }

    explicit operator bool() const { return impl_ != nullptr; }
    /// Made by method(): it is called with its observer.
    bool isMethod() const { return impl_ && impl_->method; }
    bool operator==(const BusFunction& o) const { return impl_ == o.impl_; }

    /// Runs the function; a method without an observer throws std::logic_error.
    eng::Value call(BusObserver* observer, EventBus& bus, const Payload& payload) const;

    /// The identity of the handle (shared by its copies).
    const void* identity() const { return impl_.get(); }

private:
    struct Impl {
        PlainFn plain;
        MethodFn method;
    };
    BusFunction(PlainFn plain, MethodFn method)
        : impl_(std::make_shared<const Impl>(Impl{std::move(plain), std::move(method)})) {}

    std::shared_ptr<const Impl> impl_;
};

/// Base of every object registered as an observer. Methods named in registrations are
/// dispatched through callBusMethod; the default dispatch runs the functions bound with
/// bindBusMethod. Observers are objects of identity and cannot be copied.
class BusObserver {
public:
    using Method = std::function<eng::Value(EventBus&, const Payload&)>;

    BusObserver() = default;
    BusObserver(const BusObserver&) = delete;
    BusObserver& operator=(const BusObserver&) = delete;
    virtual ~BusObserver() = default;

    /// Whether the observer has a method of that name.
    virtual bool hasBusMethod(const std::string& name) const;
    /// Runs the method of that name; an unknown name throws std::runtime_error.
    virtual eng::Value callBusMethod(const std::string& name, EventBus& bus,
                                     const Payload& payload);

protected:
    /// Binds a name to fn(bus, payload), returning an eng::Value or nothing.
    template <class F>
    void bindBusMethod(std::string name, F fn) {
        if constexpr (std::is_void_v<std::invoke_result_t<F&, EventBus&, const Payload&>>)
            busMethods_[std::move(name)] = [fn](EventBus& b, const Payload& p) mutable {
                fn(b, p);
                return noResult<F>();
            };
        else
            busMethods_[std::move(name)] = Method(std::move(fn));
    }
    void unbindBusMethod(const std::string& name) { busMethods_.erase(name); }

private:
    std::unordered_map<std::string, Method> busMethods_;
};

class DefinitionMap;

/// What a signal name is bound to: a function, a method name or a nested definition map.
/// Absent and any other value are kept as such, so registration can warn about them.
class Definition {
public:
    enum class Kind { None, Function, MethodName, Map, Invalid };

    Definition() = default;
    Definition(std::nullptr_t) {}
    Definition(BusFunction fn);
    Definition(const char* methodName);
    Definition(std::string methodName);
    Definition(DefinitionMap map);
    /// A text is a method name, a table a nested map, absent is absent, the rest invalid.
    Definition(const eng::Value& value);

    Kind kind() const { return kind_; }
    const BusFunction& function() const { return fn_; }
    const std::string& methodName() const { return name_; }
    const DefinitionMap& map() const { return *map_; }

private:
    Kind kind_ = Kind::None;
    BusFunction fn_;
    std::string name_;
    std::shared_ptr<const DefinitionMap> map_;
};

/// Signal names bound to definitions, kept in the order given.
class DefinitionMap {
public:
    using Item = std::pair<std::string, Definition>;

    DefinitionMap() = default;
    DefinitionMap(std::initializer_list<std::pair<Signal, Definition>> items);
    /// From a record of method names (nested records for nested maps); a table key becomes
    /// its text, like a signal name.
    static DefinitionMap fromTable(const eng::TablePtr& table);

    DefinitionMap& add(const Signal& name, Definition definition);
    const std::vector<Item>& items() const { return items_; }

private:
    std::vector<Item> items_;
};

/// First argument of register_ / deregister: a signal or a definition map. Anything else
/// (kept from a dynamic value) is refused by the call with the bad-form assertion.
class BusTarget {
public:
    template <class T>
        requires std::constructible_from<Signal, T>
    // NOLINTNEXTLINE(bugprone-forwarding-reference-overload): the requires clause keeps copies and moves out
    BusTarget(T&& signal) : kind_(Kind::Signal), signal_(Signal(std::forward<T>(signal)).name()) {}
    BusTarget(DefinitionMap map) : kind_(Kind::Map), map_(std::move(map)) {}
    /// A text or number is a signal, a table a definition map of method names.
    BusTarget(const eng::Value& value);
    BusTarget(std::nullptr_t) {}

private:
    friend class EventBus;
    enum class Kind { Invalid, Signal, Map };
    Kind kind_ = Kind::Invalid;
    std::string signal_;
    DefinitionMap map_;
    std::string shown_;  // the refused value, for the error report
};

/// Second argument of register_ / deregister: the observer, or the plain function of the
/// (signal, function) form, or nothing.
class ListenerArg {
public:
    ListenerArg() = default;
    ListenerArg(std::nullptr_t) {}
    ListenerArg(BusFunction fn) : fn_(std::move(fn)) {}
    template <class T>
        requires std::derived_from<T, BusObserver>
    ListenerArg(const std::shared_ptr<T>& observer)
        : observer_(std::static_pointer_cast<BusObserver>(observer)), hasObserver_(observer != nullptr) {}
    template <class T>
        requires std::derived_from<T, BusObserver>
    ListenerArg(const std::weak_ptr<T>& observer)
        : observer_(std::weak_ptr<BusObserver>(observer)), hasObserver_(true) {}

private:
    friend class EventBus;
    BusFunction fn_;
    std::weak_ptr<BusObserver> observer_;
    bool hasObserver_ = false;
};

class EventBus {
public:
    /// Sees every notification (its path and payload) before any listener runs.
    using Tap = std::function<void(const std::vector<std::string>& path, const Payload& payload)>;

    EventBus();
    ~EventBus();
    EventBus(const EventBus&) = delete;
    EventBus& operator=(const EventBus&) = delete;

    /// The one bus the game shares.
    static const std::shared_ptr<EventBus>& shared();
    /// One tap for every bus; an empty function removes it.
    static void setTap(Tap tap);

    /// Forms: (signal, function), (signal, observer, method), (definition map, observer).
    /// (`register` is a C++ keyword.)
    void register_(const BusTarget& target, const ListenerArg& second = {},
                   const Definition& method = {});
    void addEventListener(const BusTarget& target, const ListenerArg& second = {},
                          const Definition& method = {}) {
        register_(target, second, method);
    }
    /// The same forms; a signal without a method drops the whole signal.
    void deregister(const BusTarget& target, const ListenerArg& second = {},
                    const Definition& method = {});
    void removeEventListener(const BusTarget& target, const ListenerArg& second = {},
                             const Definition& method = {}) {
        deregister(target, second, method);
    }
    /// Drops the signal's whole list, nested lists included.
    void deregisterAll(const Signal& signal);

    Results notifyWith(const SignalPath& path, const Payload& payload);
    template <class... A>
        requires(std::constructible_from<eng::Value, A> && ...)
    Results notify(const SignalPath& path, A&&... payload) {
        return notifyWith(path, {eng::Value(std::forward<A>(payload))...});
    }
    template <class... A>
        requires(std::constructible_from<eng::Value, A> && ...)
    Results dispatchEvent(const SignalPath& path, A&&... payload) {
        return notify(path, std::forward<A>(payload)...);
    }

    /// Debug mode prints the order-dependency warnings and refuses bare registrations.
    void setDebug(bool on) { debug_ = on; }
    bool debug() const { return debug_; }

    /// Number of entries in the list at the path (0 when there is none).
    size_t listenerCount(const SignalPath& path) const;
    /// Whether a list is stored at the path.
    bool hasSignal(const SignalPath& path) const;

private:
    struct List;
    struct Entry;
    struct Parsed;

    Parsed parse(const BusTarget& target, const ListenerArg& second, const Definition& method) const;
    void registerMap(List& level, const DefinitionMap& map, const Parsed& how);
    void deregisterMap(List& level, const DefinitionMap& map, const Parsed& how);
    void walk(const std::shared_ptr<List>& list, size_t position,
              const std::vector<std::string>& path, const Payload& payload, Results& results);
    const List* find(const SignalPath& path) const;

    std::shared_ptr<List> root_;
    bool debug_ = false;
    uint64_t seq_ = 0;  // registration counter: a walk skips entries newer than its start
};

}  // namespace zen
