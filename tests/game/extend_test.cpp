// Pausable timers, the per-object timer and tween sets, and the frame-stepped tween set.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/error.hpp"
#include "engine/system/context.hpp"
#include "engine/system/frame_services.hpp"
#include "engine/timer/timer.hpp"
#include "engine/tween/tween.hpp"
#include "libs/GameObject.hpp"
#include "libs/extend/ExtendTransitionLib.hpp"
#include "libs/extend/TimerLib.hpp"
#include "libs/extend/TransitionLib.hpp"

namespace {

using eng::Prop;

// A display object reduced to what tweens touch.
class Dot : public eng::Tweenable {
public:
    double x = 0, y = 0, alpha = 1;
    bool shown = true;
    // Properties other than x, y and alpha read as 1, and setProp drops writes to them, so a tween
    // on this object can only be checked through those three fields.
    double getProp(Prop p) const override { return p == Prop::X ? x : p == Prop::Y ? y : p == Prop::Alpha ? alpha : 1; }
    void setProp(Prop p, double v) override {
        if (p == Prop::X) x = v;
        if (p == Prop::Y) y = v;
        if (p == Prop::Alpha) alpha = v;
    }
    // The shown flag stands for being on the display. A test clears it mid-tween to see the tween
    // end without its completion callback.
    bool inDisplay() const override { return shown; }
};

// The tests work in absolute clock times. They count on each test starting at clock 0 with no live
// timers or tweens: a 1000 ms timer scheduled on the first line is expected at 1000, and several
// tests check that the active count returns to 0.
class ExtendTest : public ::testing::Test {
protected:
    // Makes one step of the frame services straight to the given time, with nothing in between.
    // Use runTo when the order of events inside a span matters.
    static void at(double ms) { eng::stepFrameServices(ms); }
    /// Steps every frame-ish 10 ms from the current time to `ms`.
    static void runTo(double ms) {
        // Steps at now + 10, now + 20 and so on while below the goal, then once at the goal
        // itself, so the last step may be shorter: from 0, runTo(15) steps at 10 and 15. A goal
        // behind the clock would skip the loop and still be passed on, so callers give rising
        // times.
        for (double t = eng::now() + 10; t < ms; t += 10) at(t);
        at(ms);
    }
    // Fires of a listener, by clock time.
    zen::TimerListener recorder(std::vector<double>& into) {
        // The listener keeps a reference to the vector, so the vector must outlive the timer or
        // the timer must be cancelled or finished first.
        return [&into](const eng::TimerEvent& e) { into.push_back(e.time); };
    }
};

// --- pausable timers ---

TEST_F(ExtendTest, PausedTimerKeepsTheRestOfItsIntervalAndASecondPauseTakesNothing) {
    std::vector<double> fired;
    auto t = zen::TimerLib::schedule(1000, recorder(fired));
    runTo(300);
    t->pause();
    EXPECT_TRUE(t->paused);
    // 300 of the 1000 ms have passed, which leaves 700.
    EXPECT_DOUBLE_EQ(t->remainingTime, 700);
    runTo(2000);
    t->pause();  // again, before any resume
    // Time spent paused must not count. Had the second pause at 2000 measured again, both the rest
    // and the pause time would have changed; they stay at 700 and 300.
    EXPECT_DOUBLE_EQ(t->remainingTime, 700);
    EXPECT_DOUBLE_EQ(t->pausingTime, 300);
    runTo(5300);
    // The 700 ms left are counted from here, so the timer is due at 5300 + 700 = 6000. It is still
    // silent at 5990 and fires once by 6100.
    t->resume();
    runTo(5990);
    EXPECT_TRUE(fired.empty());
    runTo(6100);
    EXPECT_EQ(fired, std::vector<double>{6000});
    EXPECT_TRUE(t->finished());
}

TEST_F(ExtendTest, FixedCountTimerPausedMidIntervalFiresTheRestThenStops) {
    std::vector<double> fired;
    auto t = zen::TimerLib::schedule(100, recorder(fired), 3);
    runTo(140);
    EXPECT_EQ(fired, std::vector<double>{100});
    // Paused 40 ms into its second interval, the timer has 60 ms left.
    zen::TimerLib::pause(t);
    runTo(1000);
    zen::TimerLib::resume(t);
    runTo(5000);
    // After the resume at 1000 the rest of the interval gives 1060, and the third fire comes a
    // whole interval later at 1160. The fire made before the pause counts towards the three.
    EXPECT_EQ(fired, (std::vector<double>{100, 1060, 1160}));
    EXPECT_EQ(t->counter, 3);
    EXPECT_TRUE(t->finished());
    EXPECT_EQ(eng::timers().activeCount(), 0u);
}

TEST_F(ExtendTest, InfiniteTimerKeepsFiringAfterPauseAndResumeUntilCancelled) {
    std::vector<double> fired;
    // A count of 0 means no limit, which the isInfinite flag shows.
    auto t = zen::TimerLib::schedule(100, recorder(fired), 0);
    EXPECT_TRUE(t->isInfinite);
    runTo(250);
    t->pause();
    runTo(400);
    t->resume();  // 50 ms were left
    runTo(800);
    // The last fire before the pause was at 200, so 50 ms were used up at 250. Resuming at 400
    // gives 450, and from there the full 100 ms spacing returns.
    EXPECT_EQ(fired, (std::vector<double>{100, 200, 450, 550, 650, 750}));
    zen::TimerLib::cancel(t);
    runTo(2000);
    // The size is still six long after the cancel, so no fire was left queued behind it.
    EXPECT_EQ(fired.size(), 6u);
}

TEST_F(ExtendTest, AbsentAndFinishedTimersAreIgnored) {
    // A null timer pointer is accepted by all three static calls, so callers need no check of
    // their own before using them.
    EXPECT_NO_THROW(zen::TimerLib::cancel(nullptr));
    EXPECT_NO_THROW(zen::TimerLib::pause(nullptr));
    EXPECT_NO_THROW(zen::TimerLib::resume(nullptr));
    std::vector<double> fired;
    auto t = zen::TimerLib::schedule(10, recorder(fired));
    runTo(10);
    // The timer ran out at 10. Pausing it now must not set the paused flag, and resuming it must
    // not arm it for another fire.
    t->pause();
    t->resume();
    t->cancel();
    runTo(500);
    EXPECT_EQ(fired, std::vector<double>{10});
    EXPECT_FALSE(t->paused);
    EXPECT_EQ(eng::timers().activeCount(), 0u);
}

TEST_F(ExtendTest, ListenersMayPauseOrCancelTheirOwnTimer) {
    // Paused in its own listener: the next interval is whole again after the resume.
    std::vector<double> fired;
    // Declared apart from the call that fills it, because the listener captures it by reference.
    // The first fire comes at 100, well after the assignment, so the listener finds a set pointer.
    zen::PausableTimerPtr self;
    self = zen::TimerLib::schedule(100, [&](const eng::TimerEvent& e) {
        fired.push_back(e.time);
        // The pause falls exactly on a fire, so no part of the next interval is used. Resumed at
        // 500, the timer fires at 600 and 700, and the third fire cancels it although its count
        // has no limit.
        if (fired.size() == 1) self->pause();
        if (fired.size() == 3) self->cancel();
    }, 0);
    runTo(500);
    EXPECT_EQ(fired, std::vector<double>{100});
    self->resume();
    runTo(2000);
    EXPECT_EQ(fired, (std::vector<double>{100, 600, 700}));
    EXPECT_TRUE(self->finished());
}

TEST_F(ExtendTest, ARunningTimerLivesOnItsEngineTimerAndIsFreedWhenDone) {
    std::vector<double> fired;
    // Only a weak pointer is kept here, so the timer must be held from elsewhere while it runs. It
    // expires after the second and last fire at 100, which shows that nothing keeps a finished
    // timer alive.
    std::weak_ptr<zen::PausableTimer> watch = zen::TimerLib::schedule(50, recorder(fired), 2);
    EXPECT_FALSE(watch.expired());
    runTo(120);
    EXPECT_EQ(fired, (std::vector<double>{50, 100}));
    EXPECT_TRUE(watch.expired());
}

TEST_F(ExtendTest, AThrowingListenerIsReportedAndItsTimerGoesOn) {
    std::vector<std::string> errors;
    int calls = 0;
    eng::Context run;  // goes before what its handler and listener write into
    // The handler receives what the listener throws, so the exception does not come out of runTo
    // and the test can count the reports.
    eng::setUncaughtErrorHandler([&](const eng::UncaughtError& e) { errors.push_back(e.message); });
    auto t = zen::TimerLib::schedule(10, [&](const eng::TimerEvent&) {
        ++calls;
        throw std::runtime_error("listener failed");
    }, 2);
    runTo(15);
    // The first fire at 10 has already thrown. Pausing and resuming at 15 checks that the failure
    // left the timer in working order, with 5 ms to go before its second fire.
    t->pause();
    t->resume();
    runTo(100);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(errors.size(), 2u);
    EXPECT_TRUE(t->finished());
}

TEST_F(ExtendTest, BadTimerArgumentsThrow) {
    auto noop = [](const eng::TimerEvent&) {};
    // A negative delay, a negative count and an empty listener are each refused when the timer is
    // scheduled, not when it would first fire.
    EXPECT_THROW(zen::TimerLib::schedule(-5, noop), std::invalid_argument);
    EXPECT_THROW(zen::TimerLib::schedule(5, noop, -1), std::invalid_argument);
    EXPECT_THROW(zen::TimerLib::schedule(5, nullptr), std::invalid_argument);
}

// --- timer set ---

TEST_F(ExtendTest, AnonymousTimersTakeTheNextFreeNumberPausedOnesCounting) {
    zen::TimerSet set;
    auto noop = [](const eng::TimerEvent&) {};
    EXPECT_EQ(set.startTimer(10, noop), 1);
    EXPECT_EQ(set.startTimer(1000, noop), 2);
    set.pauseTimer(2);
    EXPECT_EQ(set.startTimer(1000, noop), 3);  // 2 is paused, not free
    runTo(20);                                 // 1 has run out and dropped out
    EXPECT_FALSE(set.hasTimer(1));
    EXPECT_EQ(set.startTimer(1000, noop), 1);
    // The new timer took the freed 1, beside the paused 2 and the running 3. Paused timers count
    // as members of the set.
    EXPECT_EQ(set.timerCount(), 3u);
}

TEST_F(ExtendTest, AKeyedStartReplacesTheTimerUnderThatKey) {
    zen::TimerSet set;
    std::vector<std::string> fired;
    // Both timers are due after 1 ms, so the outcome shows that the second start cancelled the
    // first and did not merely hide it under the key.
    set.startTimer("FinishSpriteAction", 1, [&](const eng::TimerEvent&) { fired.push_back("first"); });
    set.startTimer("FinishSpriteAction", 1, [&](const eng::TimerEvent&) { fired.push_back("second"); });
    // Also over a paused one.
    set.startTimer("other", 5, [&](const eng::TimerEvent&) { fired.push_back("paused"); });
    set.pauseTimer("other");
    set.startTimer("other", 5, [&](const eng::TimerEvent&) { fired.push_back("replacement"); });
    runTo(100);
    EXPECT_EQ(fired, (std::vector<std::string>{"second", "replacement"}));
    EXPECT_EQ(set.timerCount(), 0u);
}

TEST_F(ExtendTest, APausedTimerStaysUnderItsKeyAndGoesOnWhenResumed) {
    zen::TimerSet set;
    std::vector<double> fired;
    set.startTimer("blink", 100, recorder(fired));
    runTo(40);
    // 40 of the 100 ms have passed. The 60 left are counted from the resume at 500, which gives
    // the fire at 560.
    set.pauseTimer("blink");
    ASSERT_TRUE(set.hasTimer("blink"));
    EXPECT_TRUE(set.timer("blink")->paused());
    runTo(500);
    set.resumeTimer("blink");
    EXPECT_FALSE(set.timer("blink")->paused());
    runTo(1000);
    EXPECT_EQ(fired, std::vector<double>{560});
    // A timer that has run out leaves the set by itself, so its key is free again without a stop
    // call.
    EXPECT_FALSE(set.hasTimer("blink"));
    // Unknown keys and repeated calls are harmless.
    set.pauseTimer("nothing");
    set.resumeTimer("blink");
    set.stopTimer(42);
}

TEST_F(ExtendTest, StopAllTimersCancelsRunningAndPausedOnes) {
    zen::TimerSet set;
    int fired = 0;
    auto count = [&](const eng::TimerEvent&) { ++fired; };
    set.startTimer(100, count);
    set.startTimer("held", 100, count);
    set.pauseTimer("held");
    set.stopAllTimers();
    EXPECT_EQ(set.timerCount(), 0u);
    // The stopped timer is gone from its key, so this resume finds nothing to bring back.
    set.resumeTimer("held");
    runTo(1000);
    EXPECT_EQ(fired, 0);
}

TEST_F(ExtendTest, PauseAllAndResumeAllTimers) {
    zen::TimerSet set;
    std::vector<double> a, b;
    set.startTimer(100, recorder(a));
    set.startTimer("b", 200, recorder(b));
    runTo(50);
    set.pauseAllTimers();
    // An anonymous timer is reached by the number startTimer gave it; here that is 1, as the first
    // in an empty set.
    EXPECT_TRUE(set.timer(1)->paused() && set.timer("b")->paused());
    runTo(1000);
    // At 50 the timers had 50 and 150 ms left. Both restart from 1000, which gives 1050 and 1150,
    // so each keeps its own rest.
    set.resumeAllTimers();
    EXPECT_FALSE(set.timer(1)->paused() || set.timer("b")->paused());
    EXPECT_EQ(set.timerCount(), 2u);
    runTo(2000);
    EXPECT_EQ(a, std::vector<double>{1050});
    EXPECT_EQ(b, std::vector<double>{1150});
}

TEST_F(ExtendTest, TimerCallbacksMayRearmOrStopTheirOwnSet) {
    zen::TimerSet set;
    std::vector<double> fired;
    // Held in a named std::function so that the callback can pass itself to startTimer again. It
    // captures itself by reference and must therefore outlive the timers that call it.
    std::function<void(const eng::TimerEvent&)> rearm = [&](const eng::TimerEvent& e) {
        fired.push_back(e.time);
        // Starts a timer under the key whose own callback is still running, so the set has to cope
        // with a replacement in the middle of a fire. Fires at 100 and 200 arm the next one; the
        // third, at 300, does not.
        if (fired.size() < 3) set.startTimer("tick", 100, rearm);
    };
    set.startTimer("tick", 100, rearm);
    // Stops the set from inside one of its own callbacks at 1000. That also removes the timer due
    // at 1500, so its time is absent from the result.
    set.startTimer("stopper", 1000, [&](const eng::TimerEvent&) { set.stopAllTimers(); });
    set.startTimer("late", 1500, [&](const eng::TimerEvent& e) { fired.push_back(e.time); });
    runTo(3000);
    EXPECT_EQ(fired, (std::vector<double>{100, 200, 300}));
    EXPECT_EQ(set.timerCount(), 0u);
}

TEST_F(ExtendTest, DestroyingATimerSetStopsItsTimers) {
    int fired = 0;
    {
        zen::TimerSet set;
        set.startTimer(10, [&](const eng::TimerEvent&) { ++fired; });
        set.startTimer("p", 10, [&](const eng::TimerEvent&) { ++fired; });
        // The scope ends with one timer running and one paused, so the destructor has both kinds
        // to cancel.
        set.pauseTimer("p");
    }
    runTo(100);
    EXPECT_EQ(fired, 0);
    EXPECT_EQ(eng::timers().activeCount(), 0u);
}

// --- tween description ---

TEST_F(ExtendTest, TweenDescriptionDefaultsAndCurves) {
    const zen::TweenDesc plain{.x = 5};
    EXPECT_EQ(plain.time, 500);
    EXPECT_EQ(plain.delay, 0);
    // With no curve given the easing function is null. The tweens below that name no curve move
    // linearly, for example reaching 50 of 100 at half time.
    EXPECT_EQ(plain.transition.easing(), nullptr);
    const zen::TweenDesc named{.alpha = 0, .transition = "outBack"};
    EXPECT_EQ(named.transition.easing(), eng::easing::outBack);
    EXPECT_EQ(named.transition.name(), "outBack");
    const zen::TweenDesc direct{.transition = eng::easing::outBounce};
    EXPECT_EQ(direct.transition.easing(), eng::easing::outBounce);
    // A misspelt curve name fails when the description is built, before any tween starts.
    EXPECT_THROW(zen::Curve("outBackwards"), std::invalid_argument);

    auto dot = std::make_shared<Dot>();
    const eng::TweenParams p = zen::TweenDesc{.x = 1, .y = 2, .delta = true}.params(dot);
    EXPECT_EQ(p.to[static_cast<int>(Prop::X)], 1);
    EXPECT_EQ(p.to[static_cast<int>(Prop::Y)], 2);
    // A property left out of the description stays without a value, which differs from a target of
    // 0: alpha = 0 is a real fade.
    EXPECT_FALSE(p.to[static_cast<int>(Prop::Alpha)].has_value());
    EXPECT_TRUE(p.delta);
}

// --- the per-object tween set ---

TEST_F(ExtendTest, AnonymousTransitionsTakeOneMoreThanTheConsecutiveRunFromOne) {
    auto dot = std::make_shared<Dot>();
    struct Case { std::vector<int> held; int expected; };
    // The number comes from the first gap, not from the size or the highest key: {1, 3} gives 2,
    // and {2, 3} gives 1 since the run from 1 is empty.
    for (const Case& c : {Case{{1, 2}, 3}, Case{{1, 3}, 2}, Case{{2, 3}, 1}, Case{{}, 1}}) {
        zen::TransitionSet set;
        for (int k : c.held) set.transitionTo(dot, {.x = 1.0 * k}, k);
        EXPECT_EQ(set.transitionTo(dot, {.x = 9}), eng::Key(c.expected));
        EXPECT_EQ(set.size(), c.held.size() + 1);
    }
}

TEST_F(ExtendTest, TwoTransitionsUnderOneKeyLeaveOnlyTheSecond) {
    auto dot = std::make_shared<Dot>();
    zen::TransitionSet set;
    std::vector<std::string> done;
    set.transitionTo(dot, {.x = 100, .time = 100, .onComplete = [&](auto&) { done.push_back("first"); }}, "move");
    runTo(50);
    EXPECT_DOUBLE_EQ(dot->x, 50);
    // The replacement names only y, so nothing drives x any more. It stays at the 50 reached
    // halfway through the first tween, and the first completion callback is dropped with it.
    set.transitionTo(dot, {.y = 10, .time = 100, .onComplete = [&](auto&) { done.push_back("second"); }}, "move");
    runTo(500);
    EXPECT_DOUBLE_EQ(dot->x, 50);  // the first stopped where it was
    EXPECT_DOUBLE_EQ(dot->y, 10);
    EXPECT_EQ(done, std::vector<std::string>{"second"});
    EXPECT_EQ(set.size(), 0u);  // ended tweens drop out
}

TEST_F(ExtendTest, TransitionFromJumpsAndCompletesWithItsTarget) {
    auto dot = std::make_shared<Dot>();
    dot->alpha = 1;
    zen::TransitionSet set;
    std::shared_ptr<eng::Tweenable> completedWith;
    const auto key = set.transitionFrom(
        dot, {.alpha = 0, .time = 200, .onComplete = [&](const auto& t) { completedWith = t; }});
    EXPECT_EQ(key, eng::Key(1));
    // The start value is applied at once, before any step, and the tween then runs back to the 1
    // the object had: 0.5 after 100 of 200 ms.
    EXPECT_EQ(dot->alpha, 0);
    runTo(100);
    EXPECT_DOUBLE_EQ(dot->alpha, 0.5);
    runTo(200);
    EXPECT_EQ(dot->alpha, 1);
    EXPECT_EQ(completedWith, dot);
}

TEST_F(ExtendTest, AddTransitionHandleReplacesAndPauseResumeCancelActByKey) {
    auto dot = std::make_shared<Dot>();
    zen::TransitionSet set;
    bool oldDone = false;
    // This tween is already running before any set owns it. Handing it to the set puts it under a
    // key, and the next handle with that key cancels it.
    auto old = zen::TransitionLib::to(dot, {.y = 50, .onComplete = [&](auto&) { oldDone = true; }});
    EXPECT_EQ(set.addTransitionHandle(old, "slide"), eng::Key("slide"));
    EXPECT_EQ(set.addTransitionHandle(zen::TransitionLib::to(dot, {.x = 100, .time = 1000}), "slide"),
              eng::Key("slide"));
    EXPECT_FALSE(old->running());
    runTo(200);
    set.pauseTransition("slide");
    runTo(5000);
    // 200 of 1000 ms give 20. The pause until 5000 adds nothing, and 100 ms after the resume the
    // value is 30.
    EXPECT_DOUBLE_EQ(dot->x, 20);
    set.resumeTransition("slide");
    runTo(5100);
    EXPECT_DOUBLE_EQ(dot->x, 30);
    set.cancelTransition("slide");
    runTo(9000);
    EXPECT_DOUBLE_EQ(dot->x, 30);
    EXPECT_FALSE(oldDone);
    // The first slide was replaced before any step, so it never moved y.
    EXPECT_EQ(dot->y, 0);
    set.cancelTransition("slide");  // absent now
    set.pauseTransition("nothing");
}

TEST_F(ExtendTest, AllTransitionsPauseResumeAndCancelTogether) {
    auto a = std::make_shared<Dot>(), b = std::make_shared<Dot>();
    zen::TransitionSet set;
    int done = 0;
    set.transitionTo(a, {.x = 100, .time = 100, .onComplete = [&](auto&) { ++done; }});
    set.transitionTo(b, {.x = 100, .time = 200, .onComplete = [&](auto&) { ++done; }}, "b");
    runTo(50);
    set.pauseAllTransitions();
    runTo(1000);
    set.resumeAllTransitions();
    runTo(1050);
    EXPECT_EQ(a->x, 100);
    // Tween b ran 50 ms before the pause and 50 after it, half of its 200, while a used up its 100
    // and completed. Cancelling b then leaves it at 50 without a callback.
    EXPECT_DOUBLE_EQ(b->x, 50);
    EXPECT_EQ(done, 1);
    set.cancelAllTransitions();
    runTo(3000);
    EXPECT_DOUBLE_EQ(b->x, 50);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(set.size(), 0u);
}

TEST_F(ExtendTest, ACompletionMayStartTheNextTweenUnderItsOwnKey) {
    auto dot = std::make_shared<Dot>();
    zen::TransitionSet set;
    // The new tween takes the key while the old one is still completing. Cleaning up after the old
    // tween must not remove its successor, which the contains check right after the step covers.
    set.transitionTo(dot, {.x = 100, .time = 100, .onComplete = [&](auto&) {
        set.transitionTo(dot, {.x = 0, .time = 100}, "bounce");
    }}, "bounce");
    runTo(100);
    EXPECT_TRUE(set.contains("bounce"));
    runTo(150);
    EXPECT_DOUBLE_EQ(dot->x, 50);
    runTo(300);
    EXPECT_EQ(dot->x, 0);
}

TEST_F(ExtendTest, DestroyingATransitionSetCancelsItsTweens) {
    auto dot = std::make_shared<Dot>();
    bool done = false;
    {
        zen::TransitionSet set;
        // The set goes before the first step, so the object still has its starting x and the
        // callback stays silent.
        set.transitionTo(dot, {.x = 10, .time = 100, .onComplete = [&](auto&) { done = true; }});
    }
    runTo(500);
    EXPECT_FALSE(done);
    EXPECT_EQ(dot->x, 0);
}

// --- the sets of a GameObject (every board component is one) ---

TEST_F(ExtendTest, OnAComponentItsOwnTweenOperationsActOnTheFrameSteppedSet) {
    auto block = std::make_shared<Dot>();
    auto label = std::make_shared<Dot>();
    zen::GameObject c;
    int stepDone = 0, displayDone = 0;
    // startTransition on the component fills extendTransitions, while the label's fade goes into
    // the separate transitions set. The sizes below tell the two apart.
    c.startTransition("moveBlockOnGrid", zen::ExtendTransitionLib::to(block, {.y = 100, .time = 100, .onComplete = [&](auto&) { ++stepDone; }}));
    c.startTransition(zen::ExtendTransitionLib::to(block, {.x = 100, .time = 100}));
    c.transitions.transitionTo(label, {.alpha = 0, .time = 100, .onComplete = [&](auto&) { ++displayDone; }});
    EXPECT_EQ(c.extendTransitions.size(), 2u);
    EXPECT_EQ(c.transitions.size(), 1u);

    runTo(50);
    c.extendTransitions.pauseAllTransitions();  // the frame-stepped tweens only
    runTo(80);
    EXPECT_DOUBLE_EQ(block->y, 50);
    // The fade ran on for 80 of 100 ms while the other set stood still, so alpha is 1 - 0.8 = 0.2.
    EXPECT_DOUBLE_EQ(label->alpha, 0.2);
    // The component's own cancel reaches extendTransitions alone. The label's fade goes on and
    // completes at 100, hence one display completion and no step completion.
    c.cancelAllTransitions();  // the move tweens
    runTo(500);
    EXPECT_DOUBLE_EQ(block->y, 50);
    EXPECT_DOUBLE_EQ(block->x, 50);
    EXPECT_EQ(stepDone, 0);
    EXPECT_EQ(displayDone, 1);
    EXPECT_EQ(eng::tweens().activeCount(), 0u);
}

TEST_F(ExtendTest, TweensOfBothSetsDueInOneStepCompleteInTheOrderTheyWereStarted) {
    auto dot = std::make_shared<Dot>();
    zen::GameObject c;
    std::vector<std::string> done;
    const auto note = [&done](const char* what) { return [&done, what](auto&) { done.push_back(what); }; };
    c.startTransition("a", zen::ExtendTransitionLib::to(dot, {.x = 1, .time = 100, .onComplete = note("move a")}));
    c.transitions.transitionTo(dot, {.alpha = 0, .time = 100, .onComplete = note("fade")});
    c.startTransition("b", zen::ExtendTransitionLib::to(dot, {.y = 1, .time = 100, .onComplete = note("move b")}));
    runTo(100);
    // All three end at 100. Their order follows the starts across both sets, not one set after the
    // other, so the fade comes between the two moves.
    EXPECT_EQ(done, (std::vector<std::string>{"move a", "fade", "move b"}));
}

TEST_F(ExtendTest, AComponentsTwoTweenSetsPauseAndCancelApart) {
    auto dot = std::make_shared<Dot>();
    zen::GameObject c;
    c.transitions.transitionTo(dot, {.x = 100, .time = 100});
    c.startTransition(zen::ExtendTransitionLib::to(dot, {.y = 100, .time = 100}));
    c.transitions.pauseAllTransitions();
    runTo(50);
    EXPECT_EQ(dot->x, 0);
    EXPECT_DOUBLE_EQ(dot->y, 50);
    c.transitions.cancelAllTransitions();
    // Cancelling one set leaves the other's half-finished tween in place, although both drive the
    // same object.
    EXPECT_EQ(c.transitions.size(), 0u);
    EXPECT_EQ(c.extendTransitions.size(), 1u);
}

TEST_F(ExtendTest, ANewMoveTweenUnderTheSameKeyStopsTheOldOneWhereItIs) {
    auto block = std::make_shared<Dot>();
    zen::GameObject c;
    std::vector<std::string> done;
    const auto move = [&](double y, const char* name) {
        // Each call reuses one key, so a second move cancels the first. The name is kept as a
        // pointer, which is fine for the string literals passed here.
        return c.startTransition("moveBlockOnGrid", zen::ExtendTransitionLib::to(
            block, {.y = y, .time = 100, .onComplete = [&done, name](auto&) { done.push_back(name); }}));
    };
    EXPECT_EQ(move(100, "first"), eng::Key("moveBlockOnGrid"));
    runTo(40);
    move(200, "second");
    runTo(90);
    // The second move starts from the 40 where the first was stopped. Half of its 100 ms have
    // passed at 90, so y is 40 + 160 * 0.5 = 120.
    EXPECT_DOUBLE_EQ(block->y, 40 + (200 - 40) * 0.5);
    runTo(400);
    EXPECT_EQ(block->y, 200);
    EXPECT_EQ(done, std::vector<std::string>{"second"});
    EXPECT_EQ(c.startTransition(zen::ExtendTransitionLib::to(block, {.x = 1})), 1);
}

TEST_F(ExtendTest, FrameSteppedTweensTakeCurvesByNameAndSingleKeyControls) {
    auto dot = std::make_shared<Dot>();
    zen::TransitionSet set;
    set.startTransition("pop", zen::ExtendTransitionLib::to(dot, {.x = 100, .time = 100, .transition = "outQuad"}));
    runTo(50);
    // outQuad at half time gives 1 - 0.5 * 0.5 = 0.75, so x is 75 where a linear tween would be at
    // 50.
    EXPECT_DOUBLE_EQ(dot->x, 75);
    set.pauseTransition("pop");
    runTo(500);
    set.resumeTransition("pop");
    runTo(550);
    EXPECT_EQ(dot->x, 100);
    set.startTransition("back", zen::ExtendTransitionLib::from(dot, {.x = 0, .time = 100}));
    EXPECT_EQ(dot->x, 0);
    // Cancelling a from tween does not restore the value it was heading back to: x stays at the 0
    // it jumped to, not at 100.
    set.cancelTransition("back");
    runTo(1000);
    EXPECT_EQ(dot->x, 0);
}

TEST_F(ExtendTest, DestroyingAComponentSilencesItsTweenAndTimer) {
    auto block = std::make_shared<Dot>();
    zen::GameObject c;
    int calls = 0;
    c.startTransition("start", zen::ExtendTransitionLib::to(block, {.alpha = 0, .time = 100, .onComplete = [&](auto&) { ++calls; }}));
    c.startTimer(50, [&](const eng::TimerEvent&) { ++calls; });
    runTo(20);
    // At 20 neither the timer, due at 50, nor the tween, due at 100, has ended. Destroying the
    // component must stop both while the object itself is still in scope.
    c.destroy();
    runTo(1000);
    EXPECT_EQ(calls, 0);
}

TEST_F(ExtendTest, ATweenWhoseTargetLeftTheDisplayStopsWithoutCompletion) {
    auto block = std::make_shared<Dot>();
    zen::GameObject c;
    bool done = false;
    c.startTransition("start", zen::ExtendTransitionLib::to(block, {.x = 100, .time = 100, .onComplete = [&](auto&) { done = true; }}));
    runTo(30);
    // The tween has reached x = 30. Later steps find the target off the display, leave x alone and
    // drop the tween from the set without calling its completion.
    block->shown = false;  // the block was destroyed before its start animation ended
    runTo(500);
    EXPECT_FALSE(done);
    EXPECT_DOUBLE_EQ(block->x, 30);
    EXPECT_EQ(c.extendTransitions.size(), 0u);
}

}  // namespace

TEST_F(ExtendTest, PausingKeepsTheSameEngineTimerAndAPausedTimerNobodyHoldsIsCancelled) {
    std::vector<double> fired;
    auto t = zen::TimerLib::schedule(100, recorder(fired), 2);
    const eng::TimerHandle engineTimer = t->handle;
    runTo(40);
    t->pause();
    EXPECT_TRUE(engineTimer->paused());
    runTo(500);
    t->resume();
    runTo(1000);
    EXPECT_EQ(fired, (std::vector<double>{560, 660}));
    // The handle taken before the pause is still the one in use, so pausing does not swap the
    // engine timer for a new one. With 60 ms left, the fires come at 560 and 660.
    EXPECT_EQ(t->handle, engineTimer);

    auto dropped = zen::TimerLib::schedule(100, recorder(fired));
    std::weak_ptr<zen::PausableTimer> watch = dropped;
    const eng::TimerHandle droppedEngineTimer = dropped->handle;
    dropped->pause();
    // Unlike a running timer, a paused one is kept alive by its holders alone. Letting go of the
    // last pointer frees it and finishes its engine timer, so it cannot fire later.
    dropped.reset();
    EXPECT_TRUE(watch.expired());
    EXPECT_TRUE(droppedEngineTimer->finished());
    runTo(2000);
    EXPECT_EQ(fired.size(), 2u);
}

TEST_F(ExtendTest, ATimerSetCancelsWhatItOwnsWhenItGoesAndLeavesOtherTimersRunning) {
    std::vector<double> mine, other;
    auto outside = zen::TimerLib::schedule(100, recorder(other), 0);
    {
        zen::TimerSet set;
        set.startTimer(100, recorder(mine), 0);
        set.startTimer(eng::Key("named"), 50, recorder(mine), 0);
        set.startTimer(eng::Key("paused"), 50, recorder(mine));
        set.pauseTimer(eng::Key("paused"));
        runTo(100);
        // The named timer fires at 50 and 100 and the anonymous one at 100. The paused one would
        // have added another 50.
        EXPECT_EQ(mine, (std::vector<double>{50, 100, 100}));
    }
    runTo(500);
    EXPECT_EQ(mine.size(), 3u);
    EXPECT_EQ(other, (std::vector<double>{100, 200, 300, 400, 500}));
    // Only the timer started outside the set is left.
    EXPECT_EQ(eng::timers().activeCount(), 1u);
    // This timer has no limit and writes into a vector that ends with the test, so it is cancelled
    // before that vector goes.
    outside->cancel();
}
