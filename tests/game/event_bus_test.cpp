// The signal bus: argument forms, walks, weak observers, protected calls, re-entrancy and
// the debug messages.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/error.hpp"
#include "engine/core/log.hpp"
#include "engine/core/value.hpp"
#include "libs/event/EventBus.hpp"
#include "libs/event/SafeCall.hpp"

using eng::Value;
using zen::BusFunction;
using zen::DefinitionMap;
using zen::EventBus;
using zen::Payload;

namespace {

// Compared as whole text with what() in BadFirstArgumentStopsWithTheAssertion, so a change of
// wording or spacing in the bus has to be repeated here.
const std::string kBadForm =
    "EventBus :: register / deregister :: Error :: second parameter must be either a signal "
    "string or a listener definition table.";

using Calls = std::vector<std::string>;

// An observer with methods "onPing" and "onFail", recording calls as "<id>.<method>".
class Probe : public zen::BusObserver {
public:
    // The bound lambdas capture this, so a Probe has to stay at one address for as long as its
    // methods can be called. The fixture creates it with make_shared and hands out only the
    // pointer.
    Probe(std::string id, Calls& calls) : id_(std::move(id)), calls_(calls) {
        bindBusMethod("onPing", [this](EventBus&, const Payload& p) {
            calls_.push_back(id_ + ".onPing");
            // The result names the observer and the first payload value, so tests can tell whose
            // result sits where. Probe "b" notified with 1 gives "b:1", a string x gives a:"x"
            // with the quotes of debugString, and an empty payload gives "a:-".
            return Value(id_ + ":" + (p.empty() ? std::string("-") : p[0].debugString()));
        });
        // The return type is spelled out because the body only throws; deduction would make it
        // void. The call is recorded before the throw, so the log proves that the method ran.
        bindBusMethod("onFail", [this](EventBus&, const Payload&) -> Value {
            calls_.push_back(id_ + ".onFail");
            throw std::runtime_error("listener failed");
        });
    }
    // Not bound to a name: tests reach it only through BusFunction::method(&Probe::member), which
    // exercises the member pointer form.
    Value member(EventBus&, const Payload&) {
        calls_.push_back(id_ + ".member");
        return Value(id_);
    }
    // Makes a registered method name stale while the observer itself is still alive, the
    // counterpart of resetting the shared_ptr.
    void forget(const std::string& name) { unbindBusMethod(name); }

private:
    std::string id_;
    // Refers to the fixture's log, shared by the probes of a test, so the order of calls across
    // observers can be compared in one list.
    Calls& calls_;
};

class EventBusTest : public ::testing::Test {
protected:
    // Sink and error handler are installed outside the fixture object yet capture this, so
    // TearDown has to take them out again before the fixture is destroyed.
    void SetUp() override {
        eng::log::setSink([this](eng::log::Level l, std::string_view m) {
            // Only messages of level Warn are kept; a message moved to another level would make
            // warned() return false.
            if (l == eng::log::Level::Warn) warnings.emplace_back(m);
        });
        eng::setUncaughtErrorHandler([this](const eng::UncaughtError& e) { errors.push_back(e); });
    }
    void TearDown() override {
        eng::log::resetSink();
        eng::setUncaughtErrorHandler(nullptr);
        // TapSeesEveryNotification sets a tap that refers to local variables of its body, so it
        // must not stay in place for a later test.
        EventBus::setTap(nullptr);
    }

    // The bus holds observers weakly, so the caller has to keep the returned pointer in a
    // variable; a temporary would be gone before the first notify.
    std::shared_ptr<Probe> probe(const std::string& id) { return std::make_shared<Probe>(id, calls); }
    // Gives a new function per call that logs its id and returns it. Deregistering needs this same
    // BusFunction or a copy of it, which is why tests keep it in a variable.
    BusFunction plain(const std::string& id) {
        return BusFunction::plain([this, id](EventBus&, const Payload&) {
            calls.push_back(id);
            return Value(id);
        });
    }
    bool warned(const std::string& prefix) const {
        // rfind with position 0 can match only at the start, so this is a prefix test. Text after
        // the prefix, such as the stack traceback of debug warnings, doesn't matter.
        for (const std::string& w : warnings)
            if (w.rfind(prefix, 0) == 0) return true;
        return false;
    }

    EventBus bus;
    Calls calls;
    std::vector<std::string> warnings;
    std::vector<eng::UncaughtError> errors;
};

}  // namespace

// ---- the listed edge cases ----------------------------------------------------------------

TEST_F(EventBusTest, ObserverRegisteredTwiceIsCalledPerEntryLatestFirst) {
    auto a = probe("a"), b = probe("b");
    bus.register_("sig", a, "onPing");
    bus.register_("sig", b, "onPing");
    bus.register_("sig", a, "onPing");
    // Counts entries, not distinct observers: a, b, a makes three.
    EXPECT_EQ(bus.listenerCount("sig"), 3u);
    zen::Results r = bus.notify("sig", 1);
    EXPECT_EQ(calls, (Calls{"a.onPing", "b.onPing", "a.onPing"}));
    ASSERT_EQ(r.size(), 3u);
    // Results follow the order of the calls, not of registration. The walk is a, b, a from the
    // last entry back, so index 1 belongs to b.
    EXPECT_EQ(r[1].asString(), "b:1");
}

TEST_F(EventBusTest, SamePlainFunctionTwiceIsCalledOnceAndDeregisteredTogether) {
    BusFunction f = plain("f");
    const BusFunction copy = f;  // NOLINT(performance-unnecessary-copy-initialization): copies are the same function
    bus.register_("sig", f);
    bus.register_("sig", copy);
    EXPECT_EQ(bus.listenerCount("sig"), 2u);
    // Two entries but one call: within a walk a plain function that has already run is skipped,
    // unlike an observer's method, which runs once per entry.
    EXPECT_EQ(bus.notify("sig").size(), 1u);
    EXPECT_EQ(calls, (Calls{"f"}));
    // One call removes both entries, because f and its copy compare as the same function; the
    // emptied signal goes with them.
    bus.deregister("sig", f);
    EXPECT_FALSE(bus.hasSignal("sig"));
}

TEST_F(EventBusTest, DiscardedObserverIsNotCalledAndItsEntryGoes) {
    auto a = probe("a"), b = probe("b");
    bus.register_("sig", a, "onPing");
    bus.register_("sig", b, "onPing");
    EXPECT_EQ(a.use_count(), 1) << "registration must not keep the observer alive";
    a.reset();
    // The walk itself clears out the dead entry: b is called, a's entry is removed, and the count
    // falls from 2 to 1 without a deregister.
    bus.notify("sig");
    EXPECT_EQ(calls, (Calls{"b.onPing"}));
    EXPECT_EQ(bus.listenerCount("sig"), 1u);
    b.reset();
    // Here the only entry left is dead, so the walk calls nobody, and removing that entry also
    // removes the signal.
    EXPECT_TRUE(bus.notify("sig").empty());
    EXPECT_FALSE(bus.hasSignal("sig"));
}

TEST_F(EventBusTest, UnknownSignalGivesNoResults) {
    auto a = probe("a");
    bus.register_("other", a, "onPing");
    EXPECT_TRUE(bus.notify("nobody").empty());
    // The first name has no list, so the walk ends there. The listener of "other" isn't called,
    // since later names are looked up beneath earlier ones and not on their own.
    EXPECT_TRUE(bus.notify({"nobody", "other"}).empty());
    EXPECT_TRUE(calls.empty());
}

TEST_F(EventBusTest, PathCallsTheListOfAThenTheListNestedUnderB) {
    auto a = probe("a"), b = probe("b");
    bus.register_("a", a, "onPing");
    // The inner map puts b's entry in a list beneath "a". It doesn't create a top-level signal
    // "b", as the check of hasSignal below shows.
    bus.register_(DefinitionMap{{"a", DefinitionMap{{"b", "onPing"}}}}, b);
    // With a path, only the list at its end is counted: 1 for b's entry, without the entry that
    // "a" holds itself.
    EXPECT_EQ(bus.listenerCount({"a", "b"}), 1u);
    EXPECT_FALSE(bus.hasSignal("b"));

    zen::Results r = bus.notify({"a", "b"}, "x");
    EXPECT_EQ(calls, (Calls{"a.onPing", "b.onPing"}));
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].asString(), "a:\"x\"");
    calls.clear();
    // The shorter path stops at the list of "a"; nested lists aren't called unless the path names
    // them.
    bus.notify("a");
    EXPECT_EQ(calls, (Calls{"a.onPing"}));
    calls.clear();
    bus.notify({"a", "c", "b"});  // the path stops where no list is
    EXPECT_EQ(calls, (Calls{"a.onPing"}));
}

TEST_F(EventBusTest, NumberAndItsDecimalTextAreOneSignal) {
    auto a = probe("a");
    bus.register_(7, a, "onPing");
    // The double 7.0 has to become the text "7". If it became "7.0", this entry would land under
    // another signal and the count below would be 1 instead of 2.
    bus.register_(DefinitionMap{{7.0, "onPing"}}, a);
    EXPECT_EQ(bus.listenerCount("7"), 2u);
    EXPECT_EQ(bus.notify("7").size(), 2u);
    EXPECT_EQ(bus.notify(7).size(), 2u);
    EXPECT_EQ(bus.notify(Value(7).asNumber()).size(), 2u);
    bus.deregisterAll("7");
    EXPECT_FALSE(bus.hasSignal(7));
    // A fraction is kept in the name, so only whole numbers lose their decimal part.
    EXPECT_EQ(zen::Signal(2.5).name(), "2.5");
}

TEST_F(EventBusTest, FailingObserverMethodIsReportedAndTheWalkGoesOn) {
    auto a = probe("a"), b = probe("b"), c = probe("c");
    bus.register_("sig", a, "onPing");
    bus.register_("sig", b, "onFail");
    bus.register_("sig", c, "onPing");
    // The record travels as a single payload value, which listeners read as p[0].
    zen::Results r = bus.notify("sig", eng::Table::record({{"blocks_count", 1}}));
    EXPECT_EQ(calls, (Calls{"c.onPing", "b.onFail", "a.onPing"}));
    // The failed call leaves no placeholder, so with failures a result's index no longer matches
    // the position of its listener: c is at 0 and a at 1.
    EXPECT_EQ(r.size(), 2u) << "a failed call gives no result";
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].message, "listener failed");
    EXPECT_TRUE(errors[0].safeCall);
    EXPECT_EQ(errors[0].trace.rfind("stack traceback:", 0), 0u);
    // A bare header would pass the check above, so this one demands that some trace text follows
    // it.
    EXPECT_GT(errors[0].trace.size(), std::string("stack traceback:").size());
}

TEST_F(EventBusTest, DeregisteringTheLastEntryRemovesTheSignal) {
    auto a = probe("a"), b = probe("b");
    bus.register_("sig", a, "onPing");
    bus.register_("sig", b, "onPing");
    bus.deregister("sig", a, "onPing");
    EXPECT_TRUE(bus.hasSignal("sig"));
    bus.deregister("sig", b, "onPing");
    EXPECT_FALSE(bus.hasSignal("sig"));
    // Nested: the emptied sub-list goes, then the emptied parent.
    bus.register_(DefinitionMap{{"p", DefinitionMap{{"q", "onPing"}}}}, a);
    // A freshly built map is enough to deregister, because named methods are matched by signal
    // path, observer and name and not by the map object.
    bus.deregister(DefinitionMap{{"p", DefinitionMap{{"q", "onPing"}}}}, a);
    EXPECT_FALSE(bus.hasSignal("p"));
}

// ---- calling and matching ---------------------------------------------------------------

TEST_F(EventBusTest, PlainFunctionFailureReachesThePoster) {
    // A plain function has no protected call around it: its exception leaves notify and reaches
    // the caller, and the error handler sees nothing. Observer methods behave the other way, as
    // FailingObserverMethodIsReportedAndTheWalkGoesOn shows.
    bus.register_("sig", BusFunction::plain([](EventBus&, const Payload&) -> Value {
                      throw std::runtime_error("plain failed");
                  }));
    EXPECT_THROW(bus.notify("sig"), std::runtime_error);
    EXPECT_TRUE(errors.empty());
}

TEST_F(EventBusTest, MethodFormsAreCalledWithObserverBusAndPayload) {
    auto a = probe("a");
    EventBus* seenBus = nullptr;
    zen::BusObserver* seenObserver = nullptr;
    // This lambda returns nothing, the case in which the bus has to supply a nil result. It also
    // stores the addresses of its arguments, to prove that the real observer and bus are passed
    // and not copies.
    BusFunction lambda = BusFunction::method([&](zen::BusObserver& o, EventBus& b, const Payload& p) {
        seenObserver = &o;
        seenBus = &b;
        calls.push_back("lambda " + p[0]["blocks_count"].debugString());
    });
    BusFunction member = BusFunction::method(&Probe::member);
    bus.register_(DefinitionMap{{"sig", lambda}}, a);
    bus.register_("sig", a, member);
    bus.register_("sig", a, "onPing");
    zen::Results r = bus.notify("sig", eng::Table::record({{"blocks_count", 4}}));
    EXPECT_EQ(calls, (Calls{"a.onPing", "a.member", "lambda 4"}));
    EXPECT_EQ(seenBus, &bus);
    EXPECT_EQ(seenObserver, a.get());
    ASSERT_EQ(r.size(), 3u);
    // The lambda was registered first and so runs last, which puts its result at index 2. A
    // missing return value still takes up a place, while a failed call takes none.
    EXPECT_TRUE(r[2].isNil()) << "a method without result gives an absent first result";
}

TEST_F(EventBusTest, DeregisterMatchesMethodAndObserver) {
    auto a = probe("a"), b = probe("b");
    BusFunction member = BusFunction::method(&Probe::member);
    BusFunction other = BusFunction::method(&Probe::member);  // same code, another function
    bus.register_("sig", a, member);
    bus.register_("sig", b, member);
    bus.register_("sig", a, "onPing");
    // Neither this call nor the next may remove anything: `other` wraps the same member but is a
    // separate function, and b was registered with `member`, not with "onPing". All three entries
    // stay.
    bus.deregister("sig", a, other);
    bus.deregister("sig", b, "onPing");
    EXPECT_EQ(bus.listenerCount("sig"), 3u);
    // Removal moves the last entry (a.onPing) into the freed first slot, so b.member now
    // stands last and runs first; an order-keeping removal would run a.onPing first.
    bus.deregister("sig", a, member);
    bus.notify("sig");
    EXPECT_EQ(calls, (Calls{"b.member", "a.onPing"}));
    bus.deregister("sig", a, "onPing");
    EXPECT_EQ(bus.listenerCount("sig"), 1u);
}

TEST_F(EventBusTest, DeregisterDropsEntriesOfGoneObserversAndMethods) {
    auto a = probe("a"), b = probe("b"), c = probe("c");
    bus.register_("sig", a, "onPing");
    bus.register_("sig", b, "onFail");
    bus.register_("sig", c, "onPing");
    a.reset();
    b->forget("onFail");
    // The method given fits no entry, yet the call still sweeps the list: a is gone and b has lost
    // "onFail", so both entries are dropped and only c's remains.
    bus.deregister("sig", c, BusFunction::method(&Probe::member));  // matches none itself
    EXPECT_EQ(bus.listenerCount("sig"), 1u);
}

TEST_F(EventBusTest, NamedMethodTheObserverLacksIsDroppedAtNotify) {
    auto a = probe("a");
    // Registration accepts the unknown name, since a name is looked up when the signal is
    // notified. That leaves room to bind the method later, but a notify before then drops the
    // entry.
    bus.register_("sig", a, "noSuchMethod");
    bus.register_("sig", a, "onPing");
    EXPECT_EQ(bus.notify("sig").size(), 1u);
    EXPECT_EQ(bus.listenerCount("sig"), 1u);
}

TEST_F(EventBusTest, DefinitionMapOfMethodNamesFromARecord) {
    auto a = probe("a");
    // Strings in the record are method names and an inner record is a nested list, the same shape
    // as a DefinitionMap written in code.
    auto defs = eng::Table::record(
        {{"joinBlocks", "onPing"}, {"nested", eng::Table::record({{"inner", "onPing"}})}});
    bus.register_(Value(defs), a);
    bus.notify("joinBlocks");
    // "nested" has no listeners of its own, only a sub-list; the walk still passes through it to
    // "inner".
    bus.notify({"nested", "inner"});
    EXPECT_EQ(calls, (Calls{"a.onPing", "a.onPing"}));
    bus.deregister(Value(defs), a);
    EXPECT_FALSE(bus.hasSignal("joinBlocks"));
    EXPECT_FALSE(bus.hasSignal("nested"));
}

TEST_F(EventBusTest, DeregisterAllDropsNestedLists) {
    auto a = probe("a");
    bus.register_("s", a, "onPing");
    bus.register_(DefinitionMap{{"s", DefinitionMap{{"t", "onPing"}}}}, a);
    bus.deregisterAll("s");
    EXPECT_FALSE(bus.hasSignal("s"));
    EXPECT_TRUE(bus.notify({"s", "t"}).empty());
    // An unknown name is accepted quietly, so callers needn't check hasSignal first.
    bus.deregisterAll("never registered");
}

TEST_F(EventBusTest, AliasesAndTheSharedBus) {
    BusFunction f = plain("f");
    bus.addEventListener("sig", f);
    EXPECT_EQ(bus.dispatchEvent("sig").size(), 1u);
    bus.removeEventListener("sig", f);
    EXPECT_FALSE(bus.hasSignal("sig"));
    // Repeated calls must give the same object, or listeners registered through one call would be
    // missed by a notify through another.
    EXPECT_EQ(EventBus::shared(), EventBus::shared());
    EXPECT_NE(EventBus::shared(), nullptr);
}

TEST_F(EventBusTest, TapSeesEveryNotification) {
    std::vector<std::string> seen;
    EventBus::setTap([&](const std::vector<std::string>& path, const Payload& p) {
        std::string line;
        for (const std::string& n : path) line += n + "/";
        seen.push_back(line + p.at(0)["blocks_count"].debugString());
    });
    bus.register_("finish_one_move", plain("f"));
    bus.notify("finish_one_move", eng::Table::record({{"blocks_count", 1}}));
    // Nobody listens to this path, yet the tap is told. The number 3 reaches it as the text "3",
    // so the line reads "no_more_move/3/0".
    bus.notify({"no_more_move", 3}, eng::Table::record({{"blocks_count", 0}}));
    EXPECT_EQ(seen, (std::vector<std::string>{"finish_one_move/1", "no_more_move/3/0"}));
}

// ---- re-entrancy ------------------------------------------------------------------------

TEST_F(EventBusTest, ListenerDeregisteringItselfAndOthersDuringTheWalk) {
    // Latest first: c runs first and removes a and itself; b still runs, a does not.
    BusFunction a = plain("a"), b = plain("b");
    // Declared before it is assigned because the lambda refers to c itself; the reference is read
    // only when the listener runs, after the assignment.
    BusFunction c;
    c = BusFunction::plain([&](EventBus& walking, const Payload&) {
        calls.push_back("c");
        // Entries a, b, c become c, b, since the last one fills a's slot, and then b alone once c
        // removes itself. That leaves b in the first slot, which the walk has yet to reach, so b
        // still runs.
        walking.deregister("sig", a);
        walking.deregister("sig", c);
    });
    bus.register_("sig", a);
    bus.register_("sig", b);
    bus.register_("sig", c);
    bus.notify("sig");
    EXPECT_EQ(calls, (Calls{"c", "b"}));
    EXPECT_EQ(bus.listenerCount("sig"), 1u);
}

TEST_F(EventBusTest, ControllerDeregistersItsListenersFromItsOwnListener) {
    struct Controller : zen::BusObserver {
        Calls& calls;
        explicit Controller(Calls& c) : calls(c) {
            bindBusMethod("onDone", [this](EventBus& bus, const Payload&) {
                calls.push_back("onDone");
                // deregister takes the observer as a shared pointer, which lock() supplies. The
                // call removes the entry whose method is running at this moment, so the walk has
                // to survive that.
                bus.deregister(defs(), self.lock());
            });
            bindBusMethod("onMove", [this](EventBus&, const Payload&) { calls.push_back("onMove"); });
        }
        // Registration and deregistration both take their map from here, so the two can't drift
        // apart and leave an entry behind.
        static DefinitionMap defs() {
            return {{"finish_one_move", "onMove"}, {"no_more_move_animation_done", "onDone"}};
        }
        // Weak, because a shared_ptr to itself would keep the controller alive for good. It is set
        // after make_shared, as the constructor has no owning pointer to itself yet.
        std::weak_ptr<Controller> self;
    };
    auto ctl = std::make_shared<Controller>(calls);
    ctl->self = ctl;
    bus.register_(Controller::defs(), ctl);
    // onDone takes out both entries, its own included, so the two notifications after it reach
    // nobody and "onDone" is logged once.
    bus.notify("no_more_move_animation_done");
    bus.notify("finish_one_move");
    bus.notify("no_more_move_animation_done");
    EXPECT_EQ(calls, (Calls{"onDone"}));
    EXPECT_FALSE(bus.hasSignal("finish_one_move"));
    EXPECT_FALSE(bus.hasSignal("no_more_move_animation_done"));
}

TEST_F(EventBusTest, ListenerRegisteredDuringTheWalkWaitsForTheNextNotification) {
    BusFunction late = plain("late"), a = plain("a");
    BusFunction adder = BusFunction::plain([&](EventBus& walking, const Payload&) {
        calls.push_back("adder");
        // Entries a, adder become a, adder, late and then late, adder. The walk next comes to the
        // first slot and finds late there, but must pass over it because it was registered during
        // this walk.
        walking.register_("sig", late);
        // Removing a moves `late`, the last entry, into a's slot, still ahead of the walk.
        walking.deregister("sig", a);
    });
    bus.register_("sig", a);
    bus.register_("sig", adder);
    bus.notify("sig");
    EXPECT_EQ(calls, (Calls{"adder"}));
    calls.clear();
    // adder runs again and appends a second entry for late. The older entry is now due and is
    // called, so late appears once.
    bus.notify("sig");
    EXPECT_EQ(calls, (Calls{"adder", "late"}));  // adder now stands last
}

TEST_F(EventBusTest, DeregisterAllDuringTheWalkStopsTheRestOfIt) {
    BusFunction a = plain("a");
    auto o = probe("o");
    BusFunction dropper = BusFunction::plain([&](EventBus& walking, const Payload&) {
        calls.push_back("dropper");
        walking.deregisterAll("sig");
    });
    bus.register_("sig", a);
    bus.register_(DefinitionMap{{"sig", DefinitionMap{{"sub", "onPing"}}}}, o);
    bus.register_("sig", dropper);
    // dropper runs first and removes the signal with its sub-list. Neither a, still ahead in the
    // same list, nor o's method further down the path may run afterwards.
    bus.notify({"sig", "sub"});
    EXPECT_EQ(calls, (Calls{"dropper"}));
}

TEST_F(EventBusTest, NotifyFromInsideAListener) {
    auto o = probe("o");
    bus.register_("inner", o, "onPing");
    bus.register_("outer", BusFunction::plain([&](EventBus& walking, const Payload&) {
                      calls.push_back("outer");
                      // The inner walk runs to its end before this listener returns, so its one
                      // result is already there to be counted and becomes the outer result 1.
                      return Value(static_cast<int>(walking.notify("inner").size()));
                  }));
    zen::Results r = bus.notify("outer");
    EXPECT_EQ(calls, (Calls{"outer", "o.onPing"}));
    EXPECT_EQ(r.at(0).asNumber(), 1);
}

// ---- argument forms and messages --------------------------------------------------------

TEST_F(EventBusTest, BadFirstArgumentStopsWithTheAssertion) {
    auto a = probe("a");
    for (const Value& bad : {Value(), Value(true)}) {
        // Pass 0 tries register_, pass 1 deregister; both have to refuse nil and a boolean with
        // the same text.
        for (int op = 0; op < 2; ++op) {
            try {
                if (op == 0)
                    bus.register_(bad, a, "onPing");
                else
                    bus.deregister(bad, a, "onPing");
                // Without this line a call that doesn't throw would go unnoticed, as the check of
                // the message runs only in the handler.
                ADD_FAILURE() << "no error for " << bad.debugString();
            } catch (const zen::EventBusError& e) {
                EXPECT_EQ(e.what(), kBadForm);
            }
        }
    }
    EXPECT_THROW(bus.register_(nullptr), zen::EventBusError);
    // A function where the observer belongs.
    EXPECT_THROW(bus.register_("sig", plain("f"), "onPing"), zen::EventBusError);
    EXPECT_FALSE(bus.hasSignal("sig"));
}

TEST_F(EventBusTest, DebugOnlyMessagesOfRegistration) {
    const std::string noMethod =
        "EventBus :: Warning :: registration or deregistration parameters without a callable "
        "method";
    const std::string needsFunction =
        "EventBus :: Warning :: When registering without an observer, method has to be a "
        "function";
    struct Case { bool debug; bool expectThrow; bool expectWarnings; };
    // Runs the same calls with debug off and on. The bad registrations are refused either way;
    // debug only decides whether that is reported.
    for (const Case& c : {Case{false, false, false}, Case{true, true, true}}) {
        warnings.clear();
        bus.setDebug(c.debug);
        auto a = probe("a");
        if (c.expectThrow) {
            try {
                // A signal with an observer but no method and no map: an exception in debug mode,
                // a silent no-op otherwise.
                bus.register_("bare", a);
                ADD_FAILURE();
            } catch (const zen::EventBusError& e) {
                EXPECT_STREQ(e.what(),
                             "EventBus :: Error :: Trying to register without a signal nor "
                             "listener definition.");
            }
        } else {
            bus.register_("bare", a);
        }
        EXPECT_FALSE(bus.hasSignal("bare"));

        // A method name without an observer stops the rest of the map.
        bus.register_(DefinitionMap{{"x", plain("x")}, {"y", "onPing"}, {"z", plain("z")}});
        EXPECT_TRUE(bus.hasSignal("x"));
        EXPECT_FALSE(bus.hasSignal("y"));
        EXPECT_FALSE(bus.hasSignal("z"));
        // The method form is called on an observer, so with a null observer it can't be
        // registered, even though it is a function.
        bus.register_("m", nullptr, BusFunction::method(&Probe::member));
        EXPECT_FALSE(bus.hasSignal("m"));

        EXPECT_EQ(warned(noMethod), c.expectWarnings);
        EXPECT_EQ(warned(needsFunction), c.expectWarnings);
        if (c.expectWarnings) {
            EXPECT_NE(warnings[0].find("stack traceback:"), std::string::npos);
        }
        // Keeps the entry for x out of the second pass, where the check that x was registered
        // would otherwise pass on the leftover.
        bus.deregisterAll("x");
    }
}

TEST_F(EventBusTest, InvalidDefinitionsWarnAlwaysAndTheRestIsProcessed) {
    auto a = probe("a");
    // The number and the empty function aren't usable definitions. Unlike a method name without an
    // observer, they are skipped one by one, so "good" between them is still registered. Debug
    // isn't switched on here, yet the warning appears.
    bus.register_(DefinitionMap{{"bad", Value(5)}, {"good", "onPing"}, {"empty", BusFunction()}}, a);
    EXPECT_TRUE(warned("EventBus :: register :: Warning :: Invalid listener definition table."));
    EXPECT_FALSE(bus.hasSignal("bad"));
    EXPECT_FALSE(bus.hasSignal("empty"));
    EXPECT_EQ(bus.listenerCount("good"), 1u);

    // An invalid definition on deregister removes nothing: the entry under "good" survives.
    bus.deregister(DefinitionMap{{"good", Value(false)}}, a);
    EXPECT_TRUE(warned("EventBus :: deregister :: Warning :: Invalid listener definition table."));
    EXPECT_EQ(bus.listenerCount("good"), 1u);
}

TEST_F(EventBusTest, DeregisterOfABareSignalDropsItAndWarnsInDebug) {
    auto a = probe("a");
    for (bool debug : {false, true}) {
        warnings.clear();
        bus.setDebug(debug);
        bus.register_("sig", a, "onPing");
        bus.register_(DefinitionMap{{"sig", DefinitionMap{{"sub", "onPing"}}}}, a);
        // A signal alone means everything under it, the nested "sub" list included. Debug mode
        // changes only the warning, not the removal.
        bus.deregister("sig");
        EXPECT_FALSE(bus.hasSignal("sig"));
        EXPECT_EQ(warned("EventBus :: Warning :: You are deregistering all listeners of signal sig "
                         "via a call to :deregister(sig). This is deprecated. Use "
                         ":deregisterAll(sig) instead."),
                  debug);
    }
}

TEST_F(EventBusTest, OrderDependencyWarningsInDebug) {
    // c, called first, removes a then b: c moves into a's slot, b's slot empties.
    BusFunction a = plain("a"), b = plain("b"), c;
    c = BusFunction::plain([&](EventBus& walking, const Payload&) {
        calls.push_back("c");
        walking.deregister("sig", a);
        walking.deregister("sig", b);
    });
    for (bool debug : {false, true}) {
        warnings.clear();
        calls.clear();
        bus.setDebug(debug);
        // c removes a and b but not itself, so it is still registered after the first pass;
        // without this call the second pass would start with four entries. In the first pass there
        // is nothing to drop.
        bus.deregisterAll("sig");
        bus.register_("sig", a);
        bus.register_("sig", b);
        bus.register_("sig", c);
        bus.notify("sig");
        // Of a, b, c only c is left, in the first slot. The walk goes on to the second slot, now
        // empty, and then meets c again, which has already run. Both are skipped in either mode,
        // and debug only adds the two warnings.
        EXPECT_EQ(calls, (Calls{"c"}));
        EXPECT_EQ(warned("EventBus :: Warning :: notify tried to call a listener that does not "
                         "exist. This probably means the following signal is order-dependent at "
                         "index 1\tsig"),
                  debug);
        EXPECT_EQ(warned("EventBus :: Warning :: notify tried to call a listener twice in the same "
                         "loop. This probably means the following signal is order-dependent at "
                         "index 1\tsig"),
                  debug);
    }
}

// ---- safeCall ---------------------------------------------------------------------------

TEST_F(EventBusTest, SafeCallGivesResultsOrReportsTheFailure) {
    EXPECT_EQ(zen::safeCall([](int x, int y) { return x + y; }, 2, 3), 5);
    // A callable without a result gives a plain success flag, whereas one with a result gives an
    // optional holding it, as the has_value check below relies on.
    EXPECT_TRUE(zen::safeCall([] {}));
    EXPECT_TRUE(errors.empty());

    EXPECT_FALSE(zen::safeCall([]() -> int { throw std::runtime_error("bad"); }).has_value());
    // An int isn't a std::exception and has no what(), so it is reported with the fixed text
    // "unknown error".
    EXPECT_FALSE(zen::safeCall([] { throw 42; }));
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0].message, "bad");
    EXPECT_EQ(errors[1].message, "unknown error");
    // Both reports carry the flag that marks a failure caught inside a protected call, as for an
    // observer's failing method.
    for (const eng::UncaughtError& e : errors) EXPECT_TRUE(e.safeCall);
}
