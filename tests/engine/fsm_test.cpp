// The state machine: table lookup, ignored and refused inputs, callbacks and inputs fired
// from inside callbacks.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/fsm.hpp"
#include "engine/core/value.hpp"

namespace {

enum class S { Initial, Stand, Selected, LastSelected, Collected };
// Unused has no row in blockTable, so firing it tries an input the table does not know.
enum class In { Start, Stand, Select, Last, Deselect, Collect, Unused };

// eng::enumText gives these names for a state, which is how they get into the recorder's log and
// the machine's messages. The switch has no default, so a compiler can warn when a new state is
// left without a name.
const char* toText(S s) {
    switch (s) {
        case S::Initial: return "Initial";
        case S::Stand: return "Stand";
        case S::Selected: return "Selected";
        case S::LastSelected: return "LastSelected";
        case S::Collected: return "Collected";
    }
    return "?";
}
// Input names are in lower case and state names capitalised, so a message like "'stand' in state
// 'Selected'" shows which is which.
const char* toText(In i) {
    switch (i) {
        case In::Start: return "start";
        case In::Stand: return "stand";
        case In::Select: return "select";
        case In::Last: return "last";
        case In::Deselect: return "deselect";
        case In::Collect: return "collect";
        case In::Unused: return "unused";
    }
    return "?";
}

using Machine = eng::StateMachine<S, In>;
using Transition = Machine::Transition;
using eng::Fired;

// The block's table: several rows share an input, with different sources.
std::vector<Machine::Rule> blockTable() {
    // Start, Stand and Select are accepted from anywhere, even before the first state; the other
    // three need one of their listed sources. Deselect is therefore ignored in Stand and
    // Collected, and Last in Collected.
    return {
        {In::Start, eng::anyState, S::Initial},
        {In::Stand, eng::anyState, S::Stand},
        {In::Select, eng::anyState, S::Selected},
        {In::Last, {S::Stand, S::Selected}, S::LastSelected},
        {In::Deselect, {S::Selected, S::LastSelected}, S::Stand},
        {In::Collect, {S::Stand, S::Selected, S::LastSelected}, S::Collected},
    };
}

// An empty optional stands for a machine that has not entered a state yet.
std::string text(const std::optional<S>& s) { return s ? toText(*s) : "none"; }

// Records every callback as "enter:S" / "leave:S".
struct Recorder {
    std::vector<std::string> log;
    template <class M>
    void attach(M& m) {
        for (auto s : m.states()) {
            const std::string name = eng::enumText(s);
            // The callbacks keep a pointer to the recorder, so it must stay alive and in place
            // while the machine can still fire. The name is copied because it ends with this pass
            // of the loop.
            m.onEnter(s, [this, name](const auto&) { log.push_back("enter:" + name); });
            m.onLeave(s, [this, name](const auto&) {
                log.push_back("leave:" + name);
                // The result of a leave callback decides whether the state may be left, so a
                // recorder that only watches has to agree.
                return true;
            });
        }
    }
};

}  // namespace

TEST(StateMachine, StartsInNoStateAndFollowsTheTable) {
    struct Step { In input; Fired fired; const char* state; };
    // Each step starts from the state the one before it reached, so the order of the rows matters.
    // The second Collect is ignored because Collected is not among its own sources, while Start
    // still leads out of Collected.
    const std::vector<Step> steps = {
        {In::Deselect, Fired::Ignored, "none"},  // nothing leaves no state but the any-rows
        {In::Stand, Fired::Changed, "Stand"},
        {In::Deselect, Fired::Ignored, "Stand"},
        {In::Last, Fired::Changed, "LastSelected"},
        {In::Deselect, Fired::Changed, "Stand"},
        {In::Select, Fired::Changed, "Selected"},
        {In::Collect, Fired::Changed, "Collected"},
        {In::Collect, Fired::Ignored, "Collected"},
        {In::Last, Fired::Ignored, "Collected"},
        {In::Deselect, Fired::Ignored, "Collected"},
        {In::Unused, Fired::Ignored, "Collected"},
        {In::Start, Fired::Changed, "Initial"},
    };
    Machine m(blockTable());
    EXPECT_FALSE(m.current().has_value());
    for (const Step& s : steps) {
        EXPECT_EQ(m.fire(s.input), s.fired) << toText(s.input);
        EXPECT_EQ(text(m.current()), s.state) << toText(s.input);
    }
    EXPECT_TRUE(m.is(S::Initial));
    EXPECT_FALSE(m.is(S::Stand));
}

TEST(StateMachine, IgnoredInputRunsNoCallback) {
    Machine m(blockTable());
    Recorder r;
    r.attach(m);
    m.fire(In::Stand);
    // Entering Stand was logged too; with that gone, an empty log afterwards shows that the
    // ignored input called nothing.
    r.log.clear();
    EXPECT_FALSE(m.can(In::Deselect));
    EXPECT_EQ(m.fire(In::Deselect), Fired::Ignored);
    EXPECT_TRUE(r.log.empty());
    EXPECT_TRUE(m.can(In::Collect));
}

TEST(StateMachine, LeaveThenChangeThenEnterWithTheTransitionRecord) {
    Machine m(blockTable());
    std::vector<std::string> log;
    // Adds the machine's own state to the transition record, so each line tells on which side of
    // the change a callback ran: leave still sees Stand, enter already sees Collected.
    auto describe = [&](const char* what, const Transition& t) {
        return std::string(what) + " " + toText(t.input) + " " + text(t.from) + ">" + toText(t.to) + " in " +
               text(m.current());
    };
    m.onLeave(S::Stand, [&](const Transition& t) {
        log.push_back(describe("leave", t));
        return true;
    });
    m.onEnter(S::Stand, [&](const Transition& t) { log.push_back(describe("enter", t)); });
    m.onEnter(S::Collected, [&](const Transition& t) {
        log.push_back(describe("enter", t));
        // On a mismatch this returns from the callback, which keeps the reads below from going
        // past the end of the arguments.
        ASSERT_EQ(t.args.size(), 2u);
        EXPECT_EQ(t.args[0].asNumber(), 3);
        EXPECT_EQ(t.args[1].asString(), "x");
    });
    m.fire(In::Stand);
    // The braced values travel with the input and arrive in the entry callback as t.args, in the
    // same order.
    m.fire(In::Collect, {3, "x"});
    EXPECT_EQ(log, (std::vector<std::string>{"enter stand none>Stand in Stand",
                                             "leave collect Stand>Collected in Stand",
                                             "enter collect Stand>Collected in Collected"}));
}

TEST(StateMachine, TransitionIntoTheCurrentStateRunsBothCallbacks) {
    Machine m({{In::Start, eng::anyState, S::Initial}});
    Recorder r;
    r.attach(m);
    m.fire(In::Start);
    // anyState covers Initial itself, so the second Start is a full transition that leaves and
    // enters the same state, not an ignored input.
    m.fire(In::Start);
    EXPECT_EQ(r.log, (std::vector<std::string>{"enter:Initial", "leave:Initial", "enter:Initial"}));
}

TEST(StateMachine, LeaveCallbackMayRefuse) {
    Machine m(blockTable());
    bool allow = false;
    int entered = 0;
    m.onLeave(S::Stand, [&](const Transition&) { return allow; });
    m.onEnter(S::Selected, [&](const Transition&) { ++entered; });
    m.fire(In::Stand);
    // A false from the leave callback stops the transition before the state changes, so the entry
    // callback of Selected does not run. Refused is kept apart from Ignored, which means that no
    // row matched.
    EXPECT_EQ(m.fire(In::Select), Fired::Refused);
    EXPECT_TRUE(m.is(S::Stand));
    EXPECT_EQ(entered, 0);
    allow = true;
    EXPECT_EQ(m.fire(In::Select), Fired::Changed);
    EXPECT_EQ(entered, 1);
}

// The loading screen fires its next input from an entry callback.
TEST(StateMachine, InputFiredFromEntryCallbackRunsAfterTheTransitionCompletes) {
    enum class L { Prepare, Loading, Finish };
    enum class E { Start, Run, Done };
    eng::StateMachine<L, E> m({{E::Start, eng::anyState, L::Prepare},
                               {E::Run, L::Prepare, L::Loading},
                               {E::Done, L::Loading, L::Finish}});
    std::vector<std::string> log;
    Fired inner = Fired::Ignored;
    m.onEnter(L::Prepare, [&](const auto&) {
        log.push_back("enter:prepare");
        EXPECT_TRUE(m.inTransition());
        // The state is already Prepare here but the transition still counts as running, so this
        // call only queues the input and returns at once. That is why the line logged next still
        // finds the machine in Prepare.
        inner = m.fire(E::Run);
        log.push_back(m.is(L::Prepare) ? "after fire in prepare" : "after fire elsewhere");
    });
    m.onLeave(L::Prepare, [&](const auto&) {
        log.push_back("leave:prepare");
        return true;
    });
    m.onEnter(L::Loading, [&](const auto&) { log.push_back("enter:loading"); });
    // The call returns after the queued input has run as well. Its result speaks for Start alone,
    // although the machine has by then moved on to Loading.
    EXPECT_EQ(m.fire(E::Start), Fired::Changed);
    EXPECT_EQ(inner, Fired::Queued);
    EXPECT_TRUE(m.is(L::Loading));
    EXPECT_FALSE(m.inTransition());
    EXPECT_EQ(log, (std::vector<std::string>{"enter:prepare", "after fire in prepare", "leave:prepare",
                                             "enter:loading"}));
}

TEST(StateMachine, QueuedInputsRunInOrderAgainstTheStateReachedThen) {
    Machine m(blockTable());
    std::vector<std::string> seen;
    // Stand is left twice below, by Select and by the queued Last. Only the first time may queue
    // inputs; otherwise each departure would queue another pair, and the machine would keep
    // circling between Stand and LastSelected.
    bool once = true;
    m.onLeave(S::Stand, [&](const Transition&) {
        if (once) {
            once = false;
            m.fire(In::Deselect);  // matched in Selected, after this transition: back to Stand
            m.fire(In::Last);      // then from Stand
        }
        return true;
    });
    m.onEnter(S::Selected, [&](const Transition& t) { seen.push_back("Selected from " + text(t.from)); });
    m.onEnter(S::LastSelected, [&](const Transition& t) { seen.push_back("Last from " + text(t.from)); });
    m.fire(In::Stand);
    m.fire(In::Select);
    EXPECT_TRUE(m.is(S::LastSelected));
    // Last would also have matched in Selected, so "Last from Stand" is what shows that Deselect
    // ran before it.
    EXPECT_EQ(seen, (std::vector<std::string>{"Selected from Stand", "Last from Stand"}));
    EXPECT_TRUE(m.fire(In::Collect) == Fired::Changed);

    // A queued input that no longer matches is ignored.
    Machine n(blockTable());
    // Deselect is looked up only after Collect has completed, and Collected is not one of its
    // sources.
    n.onEnter(S::Collected, [&](const Transition&) { n.fire(In::Deselect); });
    n.fire(In::Stand);
    n.fire(In::Collect);
    EXPECT_TRUE(n.is(S::Collected));
}

TEST(StateMachine, CallbackLoopIsStoppedByNameAndTheMachineStaysUsable) {
    Machine m({{In::Select, eng::anyState, S::Selected}, {In::Stand, eng::anyState, S::Stand}});
    // Each of the two entry callbacks queues the input that leads to the other state, and both
    // rows accept any source, so a single fire would never finish on its own.
    m.onEnter(S::Selected, [&](const Transition&) { m.fire(In::Stand); });
    m.onEnter(S::Stand, [&](const Transition&) { m.fire(In::Select); });
    try {
        m.fire(In::Select);
        ADD_FAILURE() << "no loop reported";
    } catch (const std::runtime_error& e) {
        // The inputs and states are named by their texts.
        const std::string what = e.what();
        EXPECT_NE(what.find("'stand' in state 'Selected'"), std::string::npos) << what;
    }
    // Had the throw left the machine marked as in transition, the next fire would be queued
    // instead of carried out.
    EXPECT_FALSE(m.inTransition());
    // A null callback takes the old one off; with both still in place the next fire would loop
    // again.
    m.onEnter(S::Selected, nullptr);
    m.onEnter(S::Stand, nullptr);
    EXPECT_EQ(m.fire(In::Select), Fired::Changed);
    EXPECT_TRUE(m.is(S::Selected));
}

TEST(StateMachine, ThrowingCallbackDropsQueuedInputs) {
    Machine m(blockTable());
    m.onEnter(S::Stand, [&](const Transition&) {
        m.fire(In::Select);
        // Select is already waiting in the queue when the exception leaves the callback, so the
        // machine has to clear that queue on the way out.
        throw std::runtime_error("boom");
    });
    EXPECT_THROW(m.fire(In::Stand), std::runtime_error);
    EXPECT_TRUE(m.is(S::Stand));  // changed before the entry callback threw
    EXPECT_FALSE(m.inTransition());
    m.onEnter(S::Stand, nullptr);
    EXPECT_EQ(m.fire(In::Collect), Fired::Changed);  // not busy, the queued select is gone
    EXPECT_TRUE(m.is(S::Collected));
}

TEST(StateMachine, ListsItsStatesAndRefusesARowWithoutSources) {
    Machine m(blockTable());
    EXPECT_EQ(m.states(), (std::vector<S>{S::Initial, S::Stand, S::Selected, S::LastSelected, S::Collected}));
    try {
        // Empty braces name no source at all, unlike anyState. Such a row could never match, so
        // the constructor refuses the whole table and names the input of that row.
        Machine bad({{In::Stand, eng::anyState, S::Stand}, {In::Select, {}, S::Selected}});
        ADD_FAILURE() << "a row without sources was taken";
    } catch (const std::invalid_argument& e) {
        EXPECT_NE(std::string(e.what()).find("'select'"), std::string::npos) << e.what();
    }
}

TEST(StateMachine, EnumWithoutTextIsNamedByNumber) {
    // Bare has no toText, so its number is used instead: B is the second enumerator and therefore
    // 1.
    enum class Bare { A, B };
    EXPECT_EQ(eng::enumText(Bare::B), "#1");
    EXPECT_EQ(eng::enumText(S::LastSelected), "LastSelected");
}
