/*
 * Delivers signals to listeners kept in a tree of named lists, each holding entries and sub-lists.
 * Registration and deregistration go through parse, which turns the accepted argument forms into
 * one DefinitionMap that is then followed down the tree. notifyWith goes down the same tree along
 * a path, walks the list at each name and gathers results from the general signal to the specific
 * one. Observers are held weakly, and a walk or deregistration that meets a dead one removes its
 * entry. Listeners may change the tree during a walk, so lists are held by shared pointers and
 * entries carry sequence numbers.
 */
#include "libs/event/EventBus.hpp"
#include "engine/system/context.hpp"

#include <algorithm>
#include <cstdio>

#include "engine/core/log.hpp"
#include "engine/core/value.hpp"
#include "libs/event/SafeCall.hpp"

namespace zen {
namespace {

const char* const kBadForm =
    "EventBus :: register / deregister :: Error :: second parameter must be either a signal "
    "string or a listener definition table.";
const char* const kNotAnObserver =
    "EventBus :: register / deregister :: Error :: the observer must be a BusObserver.";
const char* const kNoMethod =
    "EventBus :: Warning :: registration or deregistration parameters without a callable method";
const char* const kBareRegister =
    "EventBus :: Error :: Trying to register without a signal nor listener definition.";
const char* const kNeedsFunction =
    "EventBus :: Warning :: When registering without an observer, method has to be a function";
const char* const kInvalidRegister =
    "EventBus :: register :: Warning :: Invalid listener definition table.";
const char* const kInvalidDeregister =
    "EventBus :: deregister :: Warning :: Invalid listener definition table.";
const char* const kCalledTwice =
    "EventBus :: Warning :: notify tried to call a listener twice in the same loop. This "
    "probably means the following signal is order-dependent at index ";
const char* const kMissingEntry =
    "EventBus :: Warning :: notify tried to call a listener that does not exist. This probably "
    "means the following signal is order-dependent at index ";

void warnWithTrace(const std::string& message) { eng::log::warn(message + "\n" + stackTrace(1)); }

std::string joinPath(const std::vector<std::string>& path) {
    std::string out;
    for (const std::string& name : path) out += "\t" + name;
    return out;
}

// The tap belongs to the current context, so it sees the notifications of every bus used there.
EventBus::Tap& tapSlot() { return eng::Context::current().slot<EventBus::Tap>(); }

// The run's shared bus, made with the context.
struct SharedBus {
    std::shared_ptr<EventBus> bus = std::make_shared<EventBus>();
};

}  // namespace

// ---- argument types ---------------------------------------------------------------------

Signal::Signal(double n) {
    char buf[32];
    // Whole numbers print without a fraction, so Signal(3) names the same signal as "3", and 0.1 +
    // 0.2 gives "0.3".
    std::snprintf(buf, sizeof buf, "%.14g", n);
    name_ = buf;
}

SignalPath::SignalPath(std::initializer_list<Signal> names) {
    for (const Signal& s : names) names_.push_back(s.name());
}

SignalPath::SignalPath(const std::vector<Signal>& names) {
    for (const Signal& s : names) names_.push_back(s.name());
}

// A plain function ignores the observer; a method function throws without one. registerMap refuses
// method functions that come without an observer, so walk can pass null for plain entries.
eng::Value BusFunction::call(BusObserver* observer, EventBus& bus, const Payload& payload) const {
    if (!impl_) throw std::logic_error("EventBus: call of an empty listener function");
    if (impl_->plain) return impl_->plain(bus, payload);
    if (!observer) throw std::logic_error("EventBus: a method function needs its observer");
    return impl_->method(*observer, bus, payload);
}

bool BusObserver::hasBusMethod(const std::string& name) const {
    return busMethods_.count(name) != 0;
}

eng::Value BusObserver::callBusMethod(const std::string& name, EventBus& bus,
                                      const Payload& payload) {
    auto it = busMethods_.find(name);
    if (it == busMethods_.end()) throw std::runtime_error("EventBus: no method '" + name + "'");
    Method method = it->second;  // the method may rebind its own name
    return method(bus, payload);
}

Definition::Definition(BusFunction fn) : fn_(std::move(fn)) {
    // An empty function counts as no definition, which parse treats as a missing method.
    kind_ = fn_ ? Kind::Function : Kind::None;
}

// A null pointer becomes an empty method name, which is still a MethodName and not None.
Definition::Definition(const char* methodName) : Definition(std::string(methodName ? methodName : "")) {}

Definition::Definition(std::string methodName) : kind_(Kind::MethodName), name_(std::move(methodName)) {}

Definition::Definition(DefinitionMap map)
    : kind_(Kind::Map), map_(std::make_shared<const DefinitionMap>(std::move(map))) {}

// Strings become method names, and tables become nested maps, converted recursively through
// fromTable. Any other value except nil is Invalid, with its debug text kept in name_.
Definition::Definition(const eng::Value& value) {
    if (value.isNil()) return;
    if (value.isString()) {
        kind_ = Kind::MethodName;
        name_ = value.asString();
    } else if (value.isTable()) {
        kind_ = Kind::Map;
        map_ = std::make_shared<const DefinitionMap>(DefinitionMap::fromTable(value.asTable()));
    } else {
        kind_ = Kind::Invalid;
        name_ = value.debugString();
    }
}

DefinitionMap::DefinitionMap(std::initializer_list<std::pair<Signal, Definition>> items) {
    for (const auto& [name, def] : items) add(name, def);
}

DefinitionMap DefinitionMap::fromTable(const eng::TablePtr& table) {
    DefinitionMap map;
    if (!table) return map;
    for (const auto& [key, value] : table->entries()) map.add(Signal(key.toString()), Definition(value));
    return map;
}

DefinitionMap& DefinitionMap::add(const Signal& name, Definition definition) {
    // Equal names are not merged: a name added twice is registered twice, in the order of adding.
    items_.emplace_back(name.name(), std::move(definition));
    return *this;
}

BusTarget::BusTarget(const eng::Value& value) {
    if (value.isString()) {
        kind_ = Kind::Signal;
        signal_ = value.asString();
    } else if (value.isNumber()) {
        kind_ = Kind::Signal;
        signal_ = Signal(value.asNumber()).name();
    } else if (value.isTable()) {
        kind_ = Kind::Map;
        map_ = DefinitionMap::fromTable(value.asTable());
    } else {
        shown_ = value.debugString();
    }
}

// ---- registry ---------------------------------------------------------------------------

struct EventBus::Entry {
    struct Pair {
        BusFunction fn;          // the method as a function, or
        std::string methodName;  // the method by name
        std::weak_ptr<BusObserver> observer;
    };

    BusFunction plain;                  // a plain function, held strongly
    std::shared_ptr<const Pair> pair;   // or a (method, observer) pair
    uint64_t seq = 0;                   // when it was registered

    // Each observer registration makes a pair of its own, so the pair's address stands for that
    // one registration, even when method and observer are the same.
    const void* identity() const { return pair ? static_cast<const void*>(pair.get()) : plain.identity(); }
};

struct EventBus::List {
    std::vector<Entry> entries;
    std::unordered_map<std::string, std::shared_ptr<List>> subs;

    bool empty() const { return entries.empty() && subs.empty(); }
    /// Puts the last entry into the freed position.
    void removeAt(size_t i) {
        // Order is not kept: removing index 1 from A, B, C, D leaves A, D, C. Loops that remove
        // must run from the end, so that the entry moved down is one they have already seen.
        if (i + 1 != entries.size()) entries[i] = std::move(entries.back());
        entries.pop_back();
    }
    // Sub-lists are emptied too, since a notification under way may still hold one after it has
    // left the tree.
    void clearAll() {
        entries.clear();
        for (auto& [name, sub] : subs) sub->clearAll();
        subs.clear();
    }
};

struct EventBus::Parsed {
    bool bare = false;  // a signal without a method
    std::string signal;
    DefinitionMap map;
    std::weak_ptr<BusObserver> observer;
    // Kept apart from the weak pointer, whose expiry alone does not tell a dead observer from one
    // never given.
    bool hasObserver = false;
};

EventBus::EventBus() : root_(std::make_shared<List>()) {}
EventBus::~EventBus() = default;

const std::shared_ptr<EventBus>& EventBus::shared() { return eng::Context::current().slot<SharedBus>().bus; }

void EventBus::setTap(Tap tap) { tapSlot() = std::move(tap); }

// Accepts a signal with a function, a signal with an observer and a method, or a map with an
// optional observer. A signal with neither function nor method comes back as bare, which register_
// rejects and deregister takes to mean all listeners of that signal. With a map, `method` is
// ignored.
EventBus::Parsed EventBus::parse(const BusTarget& target, const ListenerArg& second,
                                 const Definition& method) const {
    Parsed p;
    if (target.kind_ == BusTarget::Kind::Invalid) throw EventBusError(kBadForm);
    if (target.kind_ == BusTarget::Kind::Signal && method.kind() == Definition::Kind::None &&
        second.fn_) {
        p.map.add(target.signal_, Definition(second.fn_));
        return p;
    }
    if (second.fn_) throw EventBusError(kNotAnObserver);
    p.observer = second.observer_;
    p.hasObserver = second.hasObserver_;
    if (target.kind_ == BusTarget::Kind::Map) {
        p.map = target.map_;
        return p;
    }
    if (method.kind() == Definition::Kind::None) {
        if (debug_) warnWithTrace(kNoMethod);
        p.bare = true;
        p.signal = target.signal_;
        return p;
    }
    p.map.add(target.signal_, method);
    return p;
}

void EventBus::register_(const BusTarget& target, const ListenerArg& second,
                         const Definition& method) {
    Parsed p = parse(target, second, method);
    if (p.bare) {
        // Outside debug mode a bare registration is dropped silently.
        if (debug_) throw EventBusError(kBareRegister);
        return;
    }
    registerMap(*root_, p.map, p);
}

// Adds one entry per listener and goes a level down for each nested map: {game: {score: f}} puts f
// in the list "score" under "game". `how` carries the same observer to all levels.
void EventBus::registerMap(List& level, const DefinitionMap& map, const Parsed& how) {
    auto listAt = [&level](const std::string& name) {
        std::shared_ptr<List>& slot = level.subs[name];
        if (!slot) slot = std::make_shared<List>();
        return slot;
    };
    for (const auto& [name, def] : map.items()) {
        switch (def.kind()) {
            case Definition::Kind::Function:
            case Definition::Kind::MethodName: {
                bool isFunction = def.kind() == Definition::Kind::Function;
                Entry e;
                // Grows over the life of the bus, so a walk can tell which entries were registered
                // after it started.
                e.seq = ++seq_;
                if (how.hasObserver) {
                    // A method name is not checked here. It must be bound by the time the signal
                    // is next notified, because walk removes entries whose method it cannot find.
                    e.pair = std::make_shared<const Entry::Pair>(Entry::Pair{
                        isFunction ? def.function() : BusFunction(),
                        isFunction ? std::string() : def.methodName(), how.observer});
                } else if (isFunction && !def.function().isMethod()) {
                    e.plain = def.function();
                } else {
                    if (debug_) warnWithTrace(kNeedsFunction);
                    return;  // the rest of this map is not registered
                }
                listAt(name)->entries.push_back(std::move(e));
                break;
            }
            case Definition::Kind::Map: {
                std::shared_ptr<List> sub = listAt(name);
                registerMap(*sub, def.map(), how);
                // A nested map that registered nothing would leave an empty list behind, for which
                // hasSignal would answer true.
                if (sub->empty() && level.subs[name] == sub) level.subs.erase(name);
                break;
            }
            case Definition::Kind::None:
            case Definition::Kind::Invalid:
                warnWithTrace(kInvalidRegister);
                break;
        }
    }
}

void EventBus::deregister(const BusTarget& target, const ListenerArg& second,
                          const Definition& method) {
    Parsed p = parse(target, second, method);
    if (p.bare) {
        if (debug_)
            eng::log::warn(eng::log::format(
                "EventBus :: Warning :: You are deregistering all listeners of signal %s via a "
                "call to :deregister(%s). This is deprecated. Use :deregisterAll(%s) instead.",
                p.signal.c_str(), p.signal.c_str(), p.signal.c_str()));
        deregisterAll(p.signal);
        return;
    }
    deregisterMap(*root_, p.map, p);
}

// Names without a list are skipped. Lists left empty are erased on the way back up, so removing
// the only listener of game/score erases "score" and then "game".
void EventBus::deregisterMap(List& level, const DefinitionMap& map, const Parsed& how) {
    for (const auto& item : map.items()) {
        const auto& name = item.first;
        const auto& def = item.second;
        auto it = level.subs.find(name);
        if (it == level.subs.end()) continue;
        std::shared_ptr<List> list = it->second;
        switch (def.kind()) {
            case Definition::Kind::Function:
            case Definition::Kind::MethodName: {
                bool isFunction = def.kind() == Definition::Kind::Function;
                // Besides the listener asked for, this picks entries whose observer is gone or has
                // lost the named method. A plain entry matches by function alone, and a method
                // registered by name matches only that name, not the function bound to it.
                auto doomed = [&](const Entry& e) {
                    if (!e.pair) return isFunction && e.plain == def.function();
                    std::shared_ptr<BusObserver> obs = e.pair->observer.lock();
                    if (!obs) return true;  // observer gone
                    bool byName = !e.pair->fn;
                    if (byName && !obs->hasBusMethod(e.pair->methodName)) return true;
                    bool sameMethod = isFunction ? (!byName && e.pair->fn == def.function())
                                                 : (byName && e.pair->methodName == def.methodName());
                    // When neither pointer orders before the other they share one owner, which can
                    // be told without locking how.observer.
                    bool sameObserver = how.hasObserver && !obs.owner_before(how.observer) &&
                                        !how.observer.owner_before(obs);
                    return sameMethod && sameObserver;
                };
                for (size_t i = list->entries.size(); i-- > 0;)
                    if (doomed(list->entries[i])) list->removeAt(i);
                break;
            }
            case Definition::Kind::Map:
                deregisterMap(*list, def.map(), how);
                break;
            case Definition::Kind::None:
            case Definition::Kind::Invalid:
                warnWithTrace(kInvalidDeregister);
                break;
        }
        auto now = level.subs.find(name);
        if (now != level.subs.end() && now->second == list && list->empty()) level.subs.erase(now);
    }
}

// Takes a top-level name and removes its sub-signals with it. The list leaves the tree before it
// is cleared, so a later registration under the name starts a new list.
void EventBus::deregisterAll(const Signal& signal) {
    auto it = root_->subs.find(signal.name());
    if (it == root_->subs.end()) return;
    std::shared_ptr<List> list = it->second;
    root_->subs.erase(it);
    list->clearAll();  // a walk under way over it calls nothing more
}

// ---- notification -----------------------------------------------------------------------

Results EventBus::notifyWith(const SignalPath& path, const Payload& payload) {
    // NOLINTNEXTLINE(performance-unnecessary-copy-initialization): a listener may outlive `path`
    const std::vector<std::string> names = path.names();
    if (const Tap& tap = tapSlot()) {
        // The tap runs before the listeners, even when there are none. The copy lets it replace
        // itself through setTap while it runs.
        Tap copy = tap;
        copy(names, payload);
    }
    Results results;
    std::shared_ptr<List> level = root_;
    // For the path game, score the listeners of "game" run first, then those of "score". The first
    // name without a list ends the descent, and the results so far are returned.
    for (size_t pos = 0; pos < names.size(); ++pos) {
        auto it = level->subs.find(names[pos]);
        if (it == level->subs.end()) break;
        std::shared_ptr<List> list = it->second;
        walk(list, pos + 1, names, payload, results);
        // Dead observers may have emptied it.
        auto now = level->subs.find(names[pos]);
        if (now != level->subs.end() && now->second == list && list->empty()) level->subs.erase(now);
        level = list;
    }
    return results;
}

void EventBus::walk(const std::shared_ptr<List>& list, size_t position,
                    const std::vector<std::string>& path, const Payload& payload,
                    Results& results) {
    // Entries run from last to first, over the count found at the start. Listeners that change the
    // list are handled by three guards: the index check for a shrunk list, the sequence number for
    // new entries, and `called` for entries moved down.
    const size_t length = list->entries.size();
    const uint64_t started = seq_;
    std::vector<const void*> called;
    for (size_t i = length; i-- > 0;) {
        // With A, B, C, if C removes itself and B, index 1 is past the end, and the loop goes on
        // to A at 0.
        if (i >= list->entries.size()) {
            if (debug_) eng::log::warn(kMissingEntry + std::to_string(position) + joinPath(path));
            continue;
        }
        Entry e = list->entries[i];  // the call may change the list
        // New entries can land in lower places: if C in A, B, C registers D and then removes A, D
        // moves to index 0 and has to wait for the next notification.
        if (e.seq > started) continue;
        // If C in A, B, C removes only A, C itself moves to index 0 and would run again.
        if (std::find(called.begin(), called.end(), e.identity()) != called.end()) {
            if (debug_) eng::log::warn(kCalledTwice + std::to_string(position) + joinPath(path));
            continue;
        }
        called.push_back(e.identity());
        if (!e.pair) {
            // Called directly, so an exception from a plain function leaves notifyWith and the
            // remaining listeners are not called. Observer methods go through safeCall, and an
            // empty answer from it adds no result.
            results.push_back(e.plain.call(nullptr, *this, payload));
            continue;
        }
        // The lock also keeps the observer alive for the length of its call.
        std::shared_ptr<BusObserver> obs = e.pair->observer.lock();
        bool byName = !e.pair->fn;
        if (!obs || (byName && !obs->hasBusMethod(e.pair->methodName))) {
            list->removeAt(i);
            continue;
        }
        std::optional<eng::Value> r =
            byName ? safeCall([&] { return obs->callBusMethod(e.pair->methodName, *this, payload); })
                   : safeCall([&] { return e.pair->fn.call(obs.get(), *this, payload); });
        if (r) results.push_back(std::move(*r));
    }
}

// Gives null for an unknown path and also for an empty one, since the root is not a signal itself.
const EventBus::List* EventBus::find(const SignalPath& path) const {
    const List* level = root_.get();
    for (const std::string& name : path.names()) {
        auto it = level->subs.find(name);
        if (it == level->subs.end()) return nullptr;
        level = it->second.get();
    }
    return level == root_.get() ? nullptr : level;
}

// Counts the entries of exactly this signal, without those of its sub-signals; entries of dead
// observers count until they are removed.
size_t EventBus::listenerCount(const SignalPath& path) const {
    const List* list = find(path);
    return list ? list->entries.size() : 0;
}

// Also true for a name that has only sub-signals: with a listener on game/score alone, "game" is
// found although its count is 0.
bool EventBus::hasSignal(const SignalPath& path) const { return find(path) != nullptr; }

}  // namespace zen
