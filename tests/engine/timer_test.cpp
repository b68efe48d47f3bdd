// The engine's frame-stepped timer service.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/error.hpp"
#include "engine/timer/timer.hpp"

namespace {

// GoogleTest builds a new fixture object for each test, so each one starts with its own empty
// service and no timer or clock value carries over from the test before.
class TimerServiceTest : public ::testing::Test {
protected:
    // The error handler is set through a free function, not on the service, so it outlives the
    // fixture. A test that installs one captures a local vector by reference; clearing it here
    // keeps a later error from being written to a vector that no longer exists.
    void TearDown() override { eng::setUncaughtErrorHandler(nullptr); }
    eng::TimerService timers;
};

TEST_F(TimerServiceTest, RepeatsFromTheStepThatFiredAtMostOncePerStep) {
    // 100 ms, 3 expiries. The step at 250 is late: the next interval runs from 250.
    std::vector<eng::TimerEvent> fired;
    // The due time moves on from the step that fired, not from the ideal grid. First due at 100,
    // fired at 100, next due at 200; the step at 250 fires it, so the next is due at 350 and the
    // step at 300 does nothing. The step at 1000 then uses up the third and last expiry.
    auto t = timers.schedule(100, [&](const eng::TimerEvent& e) { fired.push_back(e); }, 3);
    struct StepCase { double at; size_t firedSoFar; };
    // The step at 99.9 must stay silent: whatever slack the service allows for clock rounding has
    // to be smaller than 0.1 ms.
    for (const StepCase& c : {StepCase{50, 0}, StepCase{99.9, 0}, StepCase{100, 1}, StepCase{199, 1},
                              StepCase{250, 2}, StepCase{300, 2}, StepCase{1000, 3}, StepCase{5000, 3}}) {
        timers.step(c.at);
        EXPECT_EQ(fired.size(), c.firedSoFar) << "at " << c.at;
    }
    ASSERT_EQ(fired.size(), 3u);
    EXPECT_EQ(fired[0].time, 100);
    EXPECT_EQ(fired[1].time, 250);
    EXPECT_EQ(fired[2].time, 1000);  // one expiry only, however late the step
    EXPECT_EQ(fired[2].count, 3);
    EXPECT_FALSE(timers.pending(t));
    EXPECT_EQ(timers.activeCount(), 0u);
}

TEST_F(TimerServiceTest, CountZeroRepeatsUntilCancelled) {
    int n = 0;
    auto t = timers.schedule(10, [&](const eng::TimerEvent&) { ++n; }, 0);
    // One hundred steps of 10 ms, each landing exactly on a due time, so each gives one expiry.
    for (int ms = 10; ms <= 1000; ms += 10) timers.step(ms);
    EXPECT_EQ(n, 100);
    EXPECT_TRUE(timers.pending(t));
    timers.cancel(t);
    timers.step(2000);
    EXPECT_EQ(n, 100);
    EXPECT_FALSE(timers.pending(t));
}

TEST_F(TimerServiceTest, FrameClockRoundingDoesNotCostAFrame) {
    // Twelve frames summed from 1000/60 come to 199.99999999999997 ms.
    int firedOnFrame = 0, frame = 0;
    // The listener reads the loop counter by reference, which is why `frame` is declared outside
    // the loop. With no count given, the timer fires once, so `firedOnFrame` is written once.
    timers.schedule(200, [&](const eng::TimerEvent&) { firedOnFrame = frame; });
    double now = 0;
    // The loop runs two frames past the expected one, so a timer that fires a frame late shows up
    // as 13 instead of as the initial 0.
    for (frame = 1; frame <= 14; ++frame) {
        now += 1000.0 / 60;
        timers.step(now);
    }
    EXPECT_EQ(firedOnFrame, 12);
}

TEST_F(TimerServiceTest, TimerScheduledDuringAStepWaitsForTheNextStep) {
    std::vector<std::string> log;
    timers.schedule(10, [&](const eng::TimerEvent&) {
        log.push_back("outer");
        // With a delay of 0 the inner timer is already due at 20, inside the step that creates it.
        // Holding it back until the next step means that a listener which keeps rescheduling
        // itself at 0 cannot trap one step in an endless loop.
        timers.schedule(0, [&](const eng::TimerEvent& e) { log.push_back("inner@" + std::to_string(int(e.time))); });
    });
    timers.step(20);
    EXPECT_EQ(log, (std::vector<std::string>{"outer"}));
    timers.step(21);
    EXPECT_EQ(log, (std::vector<std::string>{"outer", "inner@21"}));
}

TEST_F(TimerServiceTest, ListenersMayCancelThemselvesAndOthersDueInTheSameStep) {
    std::vector<std::string> log;
    // The handles are declared before the listeners that capture them by reference. They are
    // filled in when `schedule` returns, which is before any step can run a listener that reads
    // them.
    eng::TimerHandle late, self;
    // Scheduled first but due later: the earlier-due timer runs first and cancels it.
    late = timers.schedule(80, [&](const eng::TimerEvent&) { log.push_back("late"); });
    timers.schedule(50, [&](const eng::TimerEvent&) {
        log.push_back("early");
        timers.cancel(late);
        timers.cancel(late);  // twice is harmless
    });
    // The step at 100 takes the timers by due time, 30, 50 and 80, whatever order they were
    // scheduled in: "self1", then "early", which cancels `late` before its turn. The repeating
    // timer is next due at 130, where it logs "self2" and cancels itself from its own listener, so
    // 160 adds nothing.
    self = timers.schedule(30, [&](const eng::TimerEvent& e) {
        log.push_back("self" + std::to_string(e.count));
        if (e.count == 2) timers.cancel(self);
    }, 0);
    timers.step(100);
    timers.step(130);
    timers.step(160);
    EXPECT_EQ(log, (std::vector<std::string>{"self1", "early", "self2"}));
    EXPECT_EQ(timers.activeCount(), 0u);
}

TEST_F(TimerServiceTest, CancelAllFromAListenerStopsTheRestOfTheStep) {
    int fired = 0;
    timers.schedule(10, [&](const eng::TimerEvent&) {
        ++fired;
        // Both timers are due in the step at 30, and this one is first because 10 comes before 20.
        // The other must be dropped although the step is already under way, so the counter stays
        // at 1.
        timers.cancelAll();
    });
    timers.schedule(20, [&](const eng::TimerEvent&) { ++fired; });
    timers.step(30);
    timers.step(60);
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(timers.activeCount(), 0u);
}

TEST_F(TimerServiceTest, CancellingAbsentOrFinishedTimersIsIgnored) {
    auto t = timers.schedule(5, [](const eng::TimerEvent&) {});
    // This uses up the single expiry, so the handle cancelled next belongs to a timer the service
    // has already finished with.
    timers.step(5);
    EXPECT_NO_THROW(timers.cancel(t));
    EXPECT_NO_THROW(timers.cancel(nullptr));
    EXPECT_FALSE(timers.pending(nullptr));
}

TEST_F(TimerServiceTest, AThrowingListenerIsReportedAndTheLoopGoesOn) {
    std::vector<std::string> errors;
    eng::setUncaughtErrorHandler([&](const eng::UncaughtError& e) { errors.push_back(e.message); });
    int bad = 0, good = 0;
    // The throw must neither leave the step, or the second timer due at 10 would be missed, nor
    // cost this timer its second expiry at 20. Hence one report for each of the two calls.
    timers.schedule(10, [&](const eng::TimerEvent&) {
        ++bad;
        throw std::runtime_error("boom");
    }, 2);
    timers.schedule(10, [&](const eng::TimerEvent&) { ++good; });
    timers.step(10);
    timers.step(20);
    EXPECT_EQ(bad, 2);  // still repeats
    EXPECT_EQ(good, 1);
    EXPECT_EQ(errors, (std::vector<std::string>{"boom", "boom"}));
}

TEST_F(TimerServiceTest, AFinishedTimerReleasesItsListener) {
    // A listener that holds its own handle forms a cycle until the timer lets go of it.
    auto holder = std::make_shared<eng::TimerHandle>();
    // The weak pointer watches the handle's storage without keeping it alive, so it can tell when
    // the listener's copy of `holder` is destroyed.
    std::weak_ptr<eng::TimerHandle> watch = holder;
    *holder = timers.schedule(10, [holder](const eng::TimerEvent&) { (void)holder; });
    // From here the listener's captured copy is the only owner left: the holder owns the handle,
    // the handle the timer, the timer the listener, and the listener the holder. Only dropping the
    // listener when the timer finishes breaks that ring.
    holder.reset();
    EXPECT_FALSE(watch.expired());
    timers.step(10);
    EXPECT_TRUE(watch.expired());
}

TEST_F(TimerServiceTest, RejectsBadArguments) {
    auto noop = [](const eng::TimerEvent&) {};
    EXPECT_THROW(timers.schedule(-1, noop), std::invalid_argument);
    EXPECT_THROW(timers.schedule(std::nan(""), noop), std::invalid_argument);
    EXPECT_THROW(timers.schedule(10, noop, -1), std::invalid_argument);
    // An empty listener is refused when scheduling, not discovered later when the timer comes due.
    EXPECT_THROW(timers.schedule(10, nullptr), std::invalid_argument);
    // A refused call must leave nothing behind in the service.
    EXPECT_EQ(timers.activeCount(), 0u);
}

TEST_F(TimerServiceTest, SchedulesFromTheClockSetBetweenSteps) {
    double firedAt = -1;
    // Moving the clock without a step changes the base for new timers: 1000 + 50 makes this one
    // due at 1050, so 1040 is too early.
    timers.setNow(1000);
    timers.schedule(50, [&](const eng::TimerEvent& e) { firedAt = e.time; });
    timers.step(1040);
    EXPECT_EQ(firedAt, -1);
    timers.step(1050);
    EXPECT_EQ(firedAt, 1050);
}

}  // namespace

namespace {

TEST(TimerPause, APausedTimerKeepsTheRestOfItsIntervalAndGoesOnAtTheFullOne) {
    // A 100 ms timer of three expiries, paused at `pauseAt` and resumed at `resumeAt`.
    struct Case {
        const char* name;
        // Both times must be multiples of 10 within the loop's range, because the loop compares
        // them with its clock by `==`; any other value would never match and the pause or resume
        // would be skipped.
        double pauseAt, resumeAt;
        std::vector<double> fires;
    };
    const Case cases[] = {
        {"paused mid-interval", 150, 400, {100, 450, 550}},
        {"paused before the first expiry", 30, 1000, {1070, 1170, 1270}},
        {"paused at the step that fired it: a whole interval left", 100, 300, {100, 400, 500}},
        {"resumed at once: nothing changes", 150, 150, {100, 200, 300}},
        {"paused after the last expiry: nothing to keep", 350, 360, {100, 200, 300}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        eng::TimerService timers;
        std::vector<double> fires;
        // A pause stores what is left of the current interval. Paused at 150 with the next expiry
        // due at 200, 50 ms remain; resumed at 400 it fires at 450, then a full interval later at
        // 550. Paused at 30, 70 ms remain, which gives 1070, 1170 and 1270.
        auto t = timers.schedule(100, [&](const eng::TimerEvent& e) { fires.push_back(e.time); }, 3);
        for (double now = 10; now <= 2000; now += 10) {
            timers.step(now);
            // The pause comes after the step of the same time, so at 100 the timer has already
            // fired and a whole interval is left.
            if (now == c.pauseAt) {
                timers.pause(t);
                // The only timer is either paused or, in the last case, already finished, so there
                // is no due time to report.
                EXPECT_EQ(timers.nextDue().has_value(), false);
            }
            // Checked after the pause in the same pass, so a case with equal times pauses and
            // resumes with no step between.
            if (now == c.resumeAt) timers.resume(t);
        }
        EXPECT_EQ(fires, c.fires);
        EXPECT_TRUE(t->finished());
    }
}

TEST(TimerPause, PauseAndResumeWithinAStepSkipThatStepAndTheResumedTimerGoesLast) {
    eng::TimerService timers;
    std::vector<std::string> log;
    // `what` is copied into the listener because the parameter is gone by the time the listener
    // runs; `log` outlives the steps and can be held by reference.
    auto note = [&](const std::string& what) { return [&log, what](const eng::TimerEvent&) { log.push_back(what); }; };
    eng::TimerHandle b, d;
    // At 5, "a" pauses and resumes "b": still due at 10, but now behind "c".
    timers.schedule(5, [&](const eng::TimerEvent&) {
        log.push_back("a");
        timers.pause(b);
        timers.resume(b);
    });
    b = timers.schedule(10, note("b"));
    // Timers due at the same time fire in the order they joined the queue, and resuming counts as
    // joining again. That puts "b" after "c" although it was scheduled first.
    timers.schedule(10, note("c"));
    // At 20, "e" pauses and resumes "d", due in that same step: "d" waits for the next.
    timers.schedule(20, [&](const eng::TimerEvent&) {
        log.push_back("e");
        timers.pause(d);
        timers.resume(d);
    });
    d = timers.schedule(20, note("d"));
    timers.step(5);
    timers.step(10);
    EXPECT_EQ(log, (std::vector<std::string>{"a", "c", "b"}));
    timers.step(20);
    EXPECT_EQ(log.back(), "e");
    timers.step(21);
    EXPECT_EQ(log, (std::vector<std::string>{"a", "c", "b", "e", "d"}));
    EXPECT_EQ(timers.activeCount(), 0u);
}

TEST(TimerOwner, PausesResumesAndCancelsItsOwnTimersAndCancelsThemWhenItGoes) {
    eng::TimerService timers;
    std::vector<std::string> log;
    auto note = [&](const std::string& what) { return [&log, what](const eng::TimerEvent& e) { log.push_back(what + "@" + std::to_string(int(e.time))); }; };
    auto other = timers.schedule(100, note("other"), 0);
    {
        eng::TimerOwner owner(timers);
        owner.schedule(50, note("a"));
        owner.schedule(100, note("b"), 0);
        EXPECT_EQ(owner.size(), 2u);
        // At 20 the owner's timers have 30 and 80 ms left. Resumed at 200 they come due at 230 and
        // 280.
        timers.step(20);
        owner.pauseAll();
        timers.step(200);  // other fires; the owner's stand still
        EXPECT_EQ(log, std::vector<std::string>{"other@200"});
        EXPECT_EQ(owner.size(), 2u);
        owner.resumeAll();
        timers.step(230);
        timers.step(280);
        EXPECT_EQ(log, (std::vector<std::string>{"other@200", "a@230", "b@280"}));
        // "a" had one expiry and dropped out by itself; "b" repeats without end and stays until
        // the owner's scope closes.
        EXPECT_EQ(owner.size(), 1u);
    }
    EXPECT_EQ(timers.activeCount(), 1u);  // the owner's repeating timer went with it
    EXPECT_TRUE(timers.pending(other));
    eng::TimerOwner second(timers);
    second.schedule(10, note("c"));
    second.cancelAll();
    // `other` last fired at 200 and is due again at 300, so this step fires it. "c" would be due
    // as well, and would have logged had the cancel missed it.
    timers.step(400);
    EXPECT_EQ(log.back(), "other@400");
}

TEST(TimerOwner, KeysReplaceOnlyOnceTheNewTimerIsScheduledAndActSingly) {
    eng::TimerService timers;
    eng::TimerOwner owner(timers);
    std::vector<std::string> log;
    auto note = [&](const std::string& what) { return [&log, what](const eng::TimerEvent& e) { log.push_back(what + "@" + std::to_string(int(e.time))); }; };
    auto old = owner.schedule(10, note("old"), 1, eng::Key("blink"));
    // The arguments must be checked before the key's present timer is cancelled; in the other
    // order a failed call would leave "blink" with no timer at all.
    EXPECT_THROW(owner.schedule(-1, note("bad"), 1, eng::Key("blink")), std::invalid_argument);
    EXPECT_EQ(owner.get(eng::Key("blink")), old);  // a bad replacement loses nothing
    owner.schedule(20, note("new"), 1, eng::Key("blink"));
    EXPECT_TRUE(old->finished());
    // Anonymous keys: one more than the run of numbers from 1 in use, paused ones counting.
    owner.schedule(5, note("one"), 1, eng::Key(1));
    owner.schedule(500, note("three"), 1, eng::Key(3));
    EXPECT_EQ(owner.nextFreeNumber(), 2);
    owner.schedule(500, note("two"), 1, eng::Key(2));
    owner.pause(eng::Key(2));
    // The step takes them by due time, 5 and then 20, so "one" is logged before "new".
    timers.step(100);  // "one" and "blink" ran out and dropped out; "two" is paused
    EXPECT_EQ(log, (std::vector<std::string>{"one@100", "new@100"}));
    // Number 1 is free again, and the search starts from 1, so it is offered although 2 and 3 are
    // still held.
    EXPECT_EQ(owner.nextFreeNumber(), 1);
    EXPECT_EQ(owner.size(), 2u);
    owner.cancel(eng::Key(3));
    // Paused at 0, "two" still has its whole 500 ms; resumed at 100 it is due at 600 and fires in
    // the step at 700.
    owner.resume(eng::Key(2));
    timers.step(700);
    EXPECT_EQ(log.back(), "two@700");
    EXPECT_EQ(owner.size(), 0u);
    // Absent keys are ignored.
    EXPECT_NO_THROW(owner.pause(eng::Key("absent")));
    EXPECT_NO_THROW(owner.cancel(eng::Key("absent")));
}

TEST(TimerOwner, ResumedTogetherTimersDueAtOnceFireInOrderOfTheirKeys) {
    eng::TimerService timers;
    eng::TimerOwner owner(timers);
    std::vector<std::string> log;
    auto note = [&](const std::string& what) { return [&log, what](const eng::TimerEvent&) { log.push_back(what); }; };
    owner.schedule(50, note("b"), 1, eng::Key("b"));
    owner.schedule(50, note("a"), 1, eng::Key("a"));
    owner.pauseAll();
    timers.step(100);
    // "b" was scheduled first, but resuming queues the timers again, in key order. Both have 50 ms
    // left at 100 and come due at 150 together, so that order decides which fires first.
    owner.resumeAll();
    timers.step(150);
    EXPECT_EQ(log, (std::vector<std::string>{"a", "b"}));
}

}  // namespace
