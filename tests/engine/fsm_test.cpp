// The state machine: table lookup, ignored and refused inputs, callbacks and inputs fired
// from inside callbacks.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/fsm.hpp"

using eng::StateMachine;
using eng::Transition;
using Fired = StateMachine::Fired;

namespace {

// The block's table: several rows share an input, with different sources.
std::vector<eng::TransitionRule> blockTable() {
    return {
        {"start", {"*"}, "Initial"},
        {"stand", {"*"}, "Stand"},
        {"select", {"*"}, "Selected"},
        {"last", {"Stand", "Selected"}, "LastSelected"},
        {"deselect", {"Selected", "LastSelected"}, "Stand"},
        {"collect", {"Stand", "Selected", "LastSelected"}, "Collected"},
    };
}

// Records every callback as "enter:S" / "leave:S".
struct Recorder {
    std::vector<std::string> log;
    void attach(StateMachine& m) {
        for (const std::string& s : m.states()) {
            m.onEnter(s, [this, s](const Transition&) { log.push_back("enter:" + s); });
            m.onLeave(s, [this, s](const Transition&) {
                log.push_back("leave:" + s);
                return true;
            });
        }
    }
};

}  // namespace

TEST(StateMachine, StartsInNoStateAndFollowsTheTable) {
    struct Step { const char* input; Fired fired; const char* state; };
    const std::vector<Step> steps = {
        {"deselect", Fired::Ignored, "none"},  // nothing leaves "none" but the any-rows
        {"stand", Fired::Changed, "Stand"},
        {"deselect", Fired::Ignored, "Stand"},
        {"last", Fired::Changed, "LastSelected"},
        {"deselect", Fired::Changed, "Stand"},
        {"select", Fired::Changed, "Selected"},
        {"collect", Fired::Changed, "Collected"},
        {"collect", Fired::Ignored, "Collected"},
        {"last", Fired::Ignored, "Collected"},
        {"deselect", Fired::Ignored, "Collected"},
        {"unknown", Fired::Ignored, "Collected"},
        {"start", Fired::Changed, "Initial"},
    };
    StateMachine m(blockTable());
    EXPECT_EQ(m.current(), "none");
    for (const Step& s : steps) {
        EXPECT_EQ(m.fire(s.input), s.fired) << s.input;
        EXPECT_EQ(m.current(), s.state) << s.input;
        EXPECT_TRUE(m.is(s.state));
    }
}

TEST(StateMachine, IgnoredInputRunsNoCallback) {
    StateMachine m(blockTable());
    Recorder r;
    r.attach(m);
    m.fire("stand");
    r.log.clear();
    EXPECT_FALSE(m.can("deselect"));
    EXPECT_EQ(m.fire("deselect"), Fired::Ignored);
    EXPECT_TRUE(r.log.empty());
    EXPECT_TRUE(m.can("collect"));
}

TEST(StateMachine, LeaveThenChangeThenEnterWithTheTransitionRecord) {
    StateMachine m(blockTable());
    std::vector<std::string> log;
    m.onLeave("Stand", [&](const Transition& t) {
        log.push_back("leave " + t.name + " " + t.from + ">" + t.to + " in " + m.current());
        return true;
    });
    m.onEnter("Collected", [&](const Transition& t) {
        log.push_back("enter " + t.name + " " + t.from + ">" + t.to + " in " + m.current());
        ASSERT_EQ(t.args.size(), 2u);
        EXPECT_EQ(t.args[0].asNumber(), 3);
        EXPECT_EQ(t.args[1].asString(), "x");
    });
    m.fire("stand");
    m.fire("collect", {3, "x"});
    EXPECT_EQ(log, (std::vector<std::string>{"leave collect Stand>Collected in Stand",
                                             "enter collect Stand>Collected in Collected"}));
}

TEST(StateMachine, TransitionIntoTheCurrentStateRunsBothCallbacks) {
    StateMachine m({{"go", {"*"}, "menu"}});
    Recorder r;
    r.attach(m);
    m.fire("go");
    m.fire("go");
    EXPECT_EQ(r.log, (std::vector<std::string>{"enter:menu", "leave:menu", "enter:menu"}));
}

TEST(StateMachine, LeaveCallbackMayRefuse) {
    StateMachine m(blockTable());
    bool allow = false;
    int entered = 0;
    m.onLeave("Stand", [&](const Transition&) { return allow; });
    m.onEnter("Selected", [&](const Transition&) { ++entered; });
    m.fire("stand");
    EXPECT_EQ(m.fire("select"), Fired::Refused);
    EXPECT_EQ(m.current(), "Stand");
    EXPECT_EQ(entered, 0);
    allow = true;
    EXPECT_EQ(m.fire("select"), Fired::Changed);
    EXPECT_EQ(entered, 1);
}

// The loading screen fires its next input from an entry callback.
TEST(StateMachine, InputFiredFromEntryCallbackRunsAfterTheTransitionCompletes) {
    StateMachine m({{"event_start", {"*"}, "prepare"},
                    {"event_run", {"prepare"}, "loading"},
                    {"event_done", {"loading"}, "finish"}});
    Recorder r;
    r.attach(m);
    Fired inner = Fired::Ignored;
    m.onEnter("prepare", [&](const Transition&) {
        r.log.push_back("enter:prepare");
        EXPECT_TRUE(m.inTransition());
        inner = m.fire("event_run");
        r.log.push_back("after fire in " + m.current());
    });
    EXPECT_EQ(m.fire("event_start"), Fired::Changed);
    EXPECT_EQ(inner, Fired::Queued);
    EXPECT_EQ(m.current(), "loading");
    EXPECT_FALSE(m.inTransition());
    EXPECT_EQ(r.log, (std::vector<std::string>{"enter:prepare", "after fire in prepare",
                                               "leave:prepare", "enter:loading"}));
}

TEST(StateMachine, QueuedInputsRunInOrderAgainstTheStateReachedThen) {
    StateMachine m(blockTable());
    std::vector<std::string> seen;
    bool once = true;
    m.onLeave("Stand", [&](const Transition&) {
        if (once) {
            once = false;
            m.fire("deselect");  // matched in Selected, after this transition: back to Stand
            m.fire("last");      // then from Stand
        }
        return true;
    });
    m.onEnter("Selected", [&](const Transition& t) { seen.push_back("Selected from " + t.from); });
    m.onEnter("LastSelected", [&](const Transition& t) { seen.push_back("Last from " + t.from); });
    m.fire("stand");
    m.fire("select");
    EXPECT_EQ(m.current(), "LastSelected");
    EXPECT_EQ(seen, (std::vector<std::string>{"Selected from Stand", "Last from Stand"}));
    EXPECT_TRUE(m.fire("collect") == Fired::Changed);

    // A queued input that no longer matches is ignored.
    StateMachine n(blockTable());
    n.onEnter("Collected", [&](const Transition&) { n.fire("deselect"); });
    n.fire("stand");
    n.fire("collect");
    EXPECT_EQ(n.current(), "Collected");
}

TEST(StateMachine, CallbackLoopIsStoppedAndTheMachineStaysUsable) {
    StateMachine m({{"ping", {"*"}, "a"}, {"pong", {"*"}, "b"}});
    m.onEnter("a", [&](const Transition&) { m.fire("pong"); });
    m.onEnter("b", [&](const Transition&) { m.fire("ping"); });
    EXPECT_THROW(m.fire("ping"), std::runtime_error);
    EXPECT_FALSE(m.inTransition());
    m.onEnter("a", nullptr);
    m.onEnter("b", nullptr);
    EXPECT_EQ(m.fire("ping"), Fired::Changed);
    EXPECT_EQ(m.current(), "a");
}

TEST(StateMachine, ThrowingCallbackDropsQueuedInputs) {
    StateMachine m(blockTable());
    m.onEnter("Stand", [&](const Transition&) {
        m.fire("select");
        throw std::runtime_error("boom");
    });
    EXPECT_THROW(m.fire("stand"), std::runtime_error);
    EXPECT_EQ(m.current(), "Stand");  // changed before the entry callback threw
    EXPECT_FALSE(m.inTransition());
    m.onEnter("Stand", nullptr);
    EXPECT_EQ(m.fire("collect"), Fired::Changed);  // not busy, the queued select is gone
    EXPECT_EQ(m.current(), "Collected");
}

TEST(StateMachine, ListsItsStatesAndRefusesBadRows) {
    StateMachine m(blockTable());
    EXPECT_EQ(m.states(), (std::vector<std::string>{"Initial", "Stand", "Selected", "LastSelected",
                                                    "Collected"}));
    using Rows = std::vector<eng::TransitionRule>;
    for (const Rows& bad : {Rows{{"", {"*"}, "a"}}, Rows{{"go", {}, "a"}}, Rows{{"go", {"*"}, ""}},
                            Rows{{"go", {"a"}, "*"}}})
        EXPECT_THROW(StateMachine{bad}, std::invalid_argument);
}
