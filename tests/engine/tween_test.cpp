// The tween service and the easing curves.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/error.hpp"
#include "engine/tween/easing.hpp"
#include "engine/tween/tween.hpp"

namespace {

using eng::Prop;

// An in-memory target for the service: tests read and write `v` directly to see what a tween did,
// or to move the object behind its back, and clear `shown` to act as if it had left the display.
struct FakeTweenable : eng::Tweenable {
    // Indexed by the numeric value of `Prop`, so the starting values depend on the order of that
    // enum. `x()` and the tests that write `v[0]` rely on X being 0.
    std::array<double, eng::kPropCount> v{0, 0, 1, 1, 1, 0};
    bool shown = true;
    double getProp(Prop p) const override { return v[static_cast<int>(p)]; }
    void setProp(Prop p, double x) override { v[static_cast<int>(p)] = x; }
    bool inDisplay() const override { return shown; }
    double x() const { return v[0]; }
};

// Builds the parameters most tests need, an absolute move along X. Tests change the returned copy
// for delays, easing or offsets before handing it to the service; without `done` the tween
// completes silently.
eng::TweenParams moveX(double x, double time, std::function<void()> done = nullptr) {
    eng::TweenParams p;
    p.set(Prop::X, x);
    p.time = time;
    p.onComplete = std::move(done);
    return p;
}

class TweenServiceTest : public ::testing::Test {
protected:
    // Some tests install a handler that refers to their own local vector, so it has to be removed
    // before the next test runs.
    void TearDown() override { eng::setUncaughtErrorHandler(nullptr); }
    eng::TweenService tweens;
    // The test holds the target, since a running tween does not keep its target alive: once the
    // last shared pointer goes, the tween stops.
    std::shared_ptr<FakeTweenable> obj = std::make_shared<FakeTweenable>();
};

TEST_F(TweenServiceTest, MovesLinearlyAndCompletesOnceAfterTheEndValues) {
    std::vector<double> seenAtCompletion;
    // The callback records the position it finds, which shows that the end value is written before
    // completion is announced. Exactly one entry also shows that the later step at 2000 does not
    // complete it again.
    auto t = tweens.to(obj, moveX(100, 1000, [&] { seenAtCompletion.push_back(obj->x()); }));
    struct StepCase { double at, x; };
    for (const StepCase& c : {StepCase{0, 0}, StepCase{250, 25}, StepCase{999, 99.9}, StepCase{1000, 100},
                              StepCase{2000, 100}}) {
        tweens.step(c.at);
        EXPECT_NEAR(obj->x(), c.x, 1e-9) << "at " << c.at;
    }
    EXPECT_EQ(seenAtCompletion, std::vector<double>{100});
    EXPECT_TRUE(t->completed());
    EXPECT_FALSE(tweens.running(t));
    EXPECT_EQ(tweens.activeCount(), 0u);
}

TEST_F(TweenServiceTest, ReadsStartValuesAtItsFirstStep) {
    auto t = tweens.to(obj, moveX(100, 1000));
    obj->v[0] = 50;  // moved after the tween was made, before it stepped
    tweens.step(500);
    // The start is the 50 found at the step, not the 0 at creation: 50 + (100 - 50) * 0.5 = 75.
    // Reading it at creation would give 50.
    EXPECT_DOUBLE_EQ(obj->x(), 75);
}

TEST_F(TweenServiceTest, ATweenReplacedBeforeItsFirstStepLeavesNoTrace) {
    obj->v[0] = 10;
    bool firstDone = false;
    auto first = tweens.to(obj, moveX(-500, 100, [&] { firstDone = true; }));
    // The cancelled tween has not been stepped, so it has written nothing, and the second starts
    // from the untouched 10: halfway is 10 + 100 * 0.5 = 60.
    tweens.cancel(first);
    tweens.to(obj, moveX(110, 100));
    tweens.step(50);
    EXPECT_DOUBLE_EQ(obj->x(), 60);
    tweens.step(100);
    EXPECT_DOUBLE_EQ(obj->x(), 110);
    EXPECT_FALSE(firstDone);
}

TEST_F(TweenServiceTest, DelayHoldsTheTargetAndStartValuesAreReadWhenItEnds) {
    auto p = moveX(100, 100);
    p.delay = 200;
    tweens.to(obj, p);
    tweens.step(100);
    EXPECT_EQ(obj->x(), 0);
    obj->v[0] = 40;  // changed during the delay: the tween starts from here
    // The delay ended at 200, so 50 of the 100 ms have passed although this is the first step
    // after it: 40 + (100 - 40) * 0.5 = 70. Time is counted from the end of the delay, not from
    // the step that notices it.
    tweens.step(250);
    EXPECT_DOUBLE_EQ(obj->x(), 70);
    tweens.step(300);
    EXPECT_DOUBLE_EQ(obj->x(), 100);
}

TEST_F(TweenServiceTest, DeltaValuesAreOffsets) {
    obj->v[0] = 5;
    obj->v[static_cast<int>(Prop::Alpha)] = 0.5;
    eng::TweenParams p = moveX(10, 100);
    p.set(Prop::Alpha, -0.5);
    p.delta = true;
    tweens.to(obj, p);
    // The offsets are added to the start values: 5 + 10 = 15 for X, and 0.5 - 0.5 = 0 for alpha.
    tweens.step(100);
    EXPECT_DOUBLE_EQ(obj->x(), 15);
    EXPECT_DOUBLE_EQ(obj->getProp(Prop::Alpha), 0);
}

TEST_F(TweenServiceTest, FromJumpsAtOnceAndReturns) {
    struct Case { bool delta; double given, jump; };
    // The given value is where the tween starts, and the present value, 20, is where it ends. As
    // an absolute value 80 is the jump itself; as an offset 30 gives 20 + 30 = 50.
    for (const Case& c : {Case{false, 80, 80}, Case{true, 30, 50}}) {
        obj->v[0] = 20;
        auto p = moveX(c.given, 100);
        p.delta = c.delta;
        // Unlike `to`, this writes to the target during the call, so the object does not show at
        // its old place until the next step.
        tweens.from(obj, p);
        EXPECT_DOUBLE_EQ(obj->x(), c.jump) << "delta " << c.delta;
        // Steps are relative to the service's clock because both cases share one service, and the
        // second begins at 100.
        tweens.step(tweens.now() + 50);
        EXPECT_DOUBLE_EQ(obj->x(), (c.jump + 20) / 2);
        tweens.step(tweens.now() + 50);
        EXPECT_DOUBLE_EQ(obj->x(), 20);
    }
}

TEST_F(TweenServiceTest, FollowsItsEasingCurve) {
    auto p = moveX(100, 1000);
    p.easing = eng::easing::outQuad;
    tweens.to(obj, p);
    tweens.step(500);
    // At half time the curve has covered 1 - (1 - 0.5)² = 0.75 of the way.
    EXPECT_DOUBLE_EQ(obj->x(), 75);
}

TEST_F(TweenServiceTest, TimeZeroCompletesOnTheFirstStep) {
    int done = 0;
    tweens.to(obj, moveX(42, 0, [&] { ++done; }));
    EXPECT_EQ(obj->x(), 0);
    // The clock has not moved, yet the tween completes: with no duration, the first step goes
    // straight to the end value instead of dividing by zero.
    tweens.step(0);
    EXPECT_EQ(obj->x(), 42);
    EXPECT_EQ(done, 1);
}

TEST_F(TweenServiceTest, CancelStopsWhereItIsWithoutCompletion) {
    bool done = false;
    auto t = tweens.to(obj, moveX(100, 1000, [&] { done = true; }));
    tweens.step(300);
    tweens.cancel(t);
    // Well past the end time, so a tween that was still running would have reached 100 and
    // completed. X stays at the 30 reached at 300.
    tweens.step(2000);
    EXPECT_DOUBLE_EQ(obj->x(), 30);
    EXPECT_FALSE(done);
    EXPECT_FALSE(t->completed());
    EXPECT_NO_THROW(tweens.cancel(t));
    EXPECT_NO_THROW(tweens.cancel(nullptr));
    EXPECT_NO_THROW(tweens.pause(nullptr));
    EXPECT_NO_THROW(tweens.resume(nullptr));
}

TEST_F(TweenServiceTest, PauseFreezesProgressAndResumeGoesOnWithoutAJump) {
    auto t = tweens.to(obj, moveX(100, 1000));
    tweens.step(500);
    tweens.pause(t);
    tweens.pause(t);  // a second pause changes nothing
    tweens.step(800);
    tweens.step(1500);
    EXPECT_DOUBLE_EQ(obj->x(), 50);
    EXPECT_TRUE(t->paused());
    EXPECT_TRUE(tweens.running(t));
    // The clock stands at 1500 and half the move is left, so the end shifts from 1000 to 2000. At
    // 1600 it has run 600 ms, which gives 60.
    tweens.resume(t);
    // Resuming a running tween must not shift its times again, or the end would no longer fall at
    // 2000.
    tweens.resume(t);
    tweens.step(1600);
    EXPECT_DOUBLE_EQ(obj->x(), 60);
    tweens.step(1999);
    EXPECT_FALSE(t->completed());
    tweens.step(2000);
    EXPECT_TRUE(t->completed());
}

TEST_F(TweenServiceTest, PausedDuringItsDelayTheDelayIsFrozenToo) {
    auto p = moveX(100, 100);
    p.delay = 100;
    auto t = tweens.to(obj, p);
    tweens.step(50);
    // Pausing through the handle has the same effect as going through the service.
    t->pause();
    tweens.step(1000);
    // With 50 ms of delay left at 1000, the move begins at 1050, where X is still 0, and is
    // halfway at 1100.
    t->resume();
    tweens.step(1050);
    EXPECT_EQ(obj->x(), 0);  // 50 ms of delay were left
    tweens.step(1100);
    EXPECT_DOUBLE_EQ(obj->x(), 50);
}

TEST_F(TweenServiceTest, StopsWithoutCompletionWhenItsTargetGoesAway) {
    struct Case { const char* what; bool pausedFirst; bool expire; };
    for (const Case& c : {Case{"removed", false, false}, Case{"removed while paused", true, false},
                          Case{"expired", false, true}}) {
        auto target = std::make_shared<FakeTweenable>();
        bool done = false;
        auto t = tweens.to(target, moveX(100, 100, [&] { done = true; }));
        tweens.step(tweens.now() + 50);
        // A paused tween makes no progress, but the step still has to look at its target, or one
        // whose object was removed would stay in the service for good.
        if (c.pausedFirst) t->pause();
        if (c.expire)
            target.reset();
        else
            target->shown = false;
        // This takes the clock 150 ms past the start of a 100 ms tween, so without the check on
        // the target the unpaused cases would have completed.
        tweens.step(tweens.now() + 100);
        EXPECT_FALSE(done) << c.what;
        EXPECT_FALSE(tweens.running(t)) << c.what;
        // In the expired case the test's own pointer is null and there is no position left to
        // check.
        if (target) {
            EXPECT_DOUBLE_EQ(target->x(), 50) << c.what;
        }
    }
    EXPECT_EQ(tweens.activeCount(), 0u);
}

TEST_F(TweenServiceTest, ATweenOfAnAlreadyExpiredTargetIsFinished) {
    std::weak_ptr<FakeTweenable> gone;
    { gone = std::make_shared<FakeTweenable>(); }
    // The target is passed as a weak pointer that is already empty. The call still returns a
    // usable handle, but one that is finished from the start and was never added to the active
    // tweens.
    auto t = tweens.to(gone, moveX(1, 1));
    EXPECT_TRUE(t->finished());
    EXPECT_EQ(tweens.activeCount(), 0u);
}

TEST_F(TweenServiceTest, CompletionMayStartATweenThatMovesFromTheNextStep) {
    // The chained tween starts at the completing step's time, so no frame is lost.
    auto second = std::make_shared<eng::TweenHandle>();
    tweens.to(obj, moveX(100, 100, [&] { *second = tweens.to(obj, moveX(200, 100)); }));
    tweens.step(100);
    ASSERT_TRUE(*second);
    EXPECT_DOUBLE_EQ(obj->x(), 100);  // not stepped in the step that created it
    // The second tween counts from 100, the time of the step that created it: 100 + (200 - 100) *
    // 50 / 100 = 150.
    tweens.step(150);
    EXPECT_DOUBLE_EQ(obj->x(), 150);
}

TEST_F(TweenServiceTest, ATweenCountingFromBeforeTheStepIsSteppedInThatStep) {
    // Each completion starts the next tween from the true end of its own, as a chain does
    // after a long frame: x 0 -> 100 over 100 ms, -> 200 over `secondTime`, -> 300 over
    // 100 ms, all noticed first by one step at 1000.
    struct Case {
        const char* name;
        double secondTime;
        int completions;  // within the step at 1000
        double x;         // after it
    };
    const Case cases[] = {
        {"all three end within the step", 100, 3, 300},
        {"the third is halfway", 850, 2, 250},
        {"the second is halfway", 1800, 1, 150},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        eng::TweenService ts;
        auto o = std::make_shared<FakeTweenable>();
        int done = 0;
        // Declared ahead of the callbacks, which read their end times. `second` is assigned only
        // when the inner `to` returns, so the service must not run the new tween inside that call.
        eng::TweenHandle first, second;
        first = ts.to(o, moveX(100, 100, [&] {
            ++done;
            auto p = moveX(200, c.secondTime, [&] {
                ++done;
                auto q = moveX(300, 100, [&] { ++done; });
                q.startAt = second->endTime();
                ts.to(o, q);
            });
            // Starting from the end time instead of the clock keeps the chain free of drift: the
            // first ended at 100, although only the step at 1000 noticed it.
            p.startAt = first->endTime();
            second = ts.to(o, p);
        }));
        // With 850 ms the second runs from 100 to 950 and the third from 950, so at 1000 it has
        // done 50 of 100 ms and X is 250. With 1800 ms the second runs from 100 to 1900 and is
        // halfway at 1000, so X is 150.
        ts.step(1000);
        EXPECT_EQ(done, c.completions);
        EXPECT_NEAR(o->x(), c.x, 1e-9);
    }
}

TEST_F(TweenServiceTest, AStartAfterTheClockOrNotFiniteIsRefused) {
    tweens.setNow(500);
    // 500.5 lies just past the clock. NaN needs a check of its own, since it compares false with
    // everything and would slip past a plain "later than now" test.
    for (double at : {500.5, 1e9, double(NAN), double(INFINITY)}) {
        auto p = moveX(1, 10);
        p.startAt = at;
        EXPECT_THROW(tweens.to(obj, p), std::invalid_argument) << at;
    }
    EXPECT_EQ(tweens.activeCount(), 0u);
    // Between steps a start in the past keeps the progress it would have made.
    auto p = moveX(100, 100);
    p.startAt = 450;
    tweens.to(obj, p);
    // Counted from 450, 60 of the 100 ms have passed at 510.
    tweens.step(510);
    EXPECT_NEAR(obj->x(), 60, 1e-9);
}

TEST_F(TweenServiceTest, CompletionMayCancelATweenDueInTheSameStep) {
    auto other = std::make_shared<FakeTweenable>();
    bool otherDone = false;
    eng::TweenHandle victim;
    // Both tweens end at 100 and this one was added first, so its completion runs while the other
    // is still waiting its turn in the same step. The victim's handle is filled in afterwards,
    // before any step.
    tweens.to(obj, moveX(1, 100, [&] { tweens.cancel(victim); }));
    victim = tweens.to(other, moveX(1, 100, [&] { otherDone = true; }));
    tweens.step(100);
    EXPECT_FALSE(otherDone);
    EXPECT_EQ(tweens.activeCount(), 0u);
}

TEST_F(TweenServiceTest, CompletionSeesItsOwnTweenFinished) {
    eng::TweenHandle t;
    bool runningInside = true;
    // The tween has to be marked finished before its callback is called, so that code run on
    // completion can ask about it, or start a replacement, without seeing it as still active.
    t = tweens.to(obj, moveX(1, 10, [&] { runningInside = tweens.running(t); }));
    tweens.step(10);
    EXPECT_FALSE(runningInside);
}

TEST_F(TweenServiceTest, AThrowingCompletionIsReportedAndOthersStillComplete) {
    std::vector<std::string> errors;
    eng::setUncaughtErrorHandler([&](const eng::UncaughtError& e) { errors.push_back(e.message); });
    auto other = std::make_shared<FakeTweenable>();
    bool otherDone = false;
    tweens.to(obj, moveX(1, 10, [] { throw std::runtime_error("bad completion"); }));
    // Due in the same step and added after the throwing one, so it completes only if the exception
    // is caught for each callback separately.
    tweens.to(other, moveX(1, 10, [&] { otherDone = true; }));
    tweens.step(10);
    EXPECT_EQ(errors, std::vector<std::string>{"bad completion"});
    EXPECT_TRUE(otherDone);
}

TEST_F(TweenServiceTest, RejectsBadParameters) {
    auto negTime = moveX(1, -1);
    auto nanDelay = moveX(1, 10);
    nanDelay.delay = std::nan("");
    auto infValue = moveX(INFINITY, 10);
    // Each set has one bad field: a negative time, a delay that is not a number, an infinite
    // target value. All are refused before anything is added to the service.
    for (const auto& p : {negTime, nanDelay, infValue}) EXPECT_THROW(tweens.to(obj, p), std::invalid_argument);
    EXPECT_EQ(tweens.activeCount(), 0u);
}

TEST_F(TweenServiceTest, ATweenOutlivingItsServiceIsFinished) {
    eng::TweenHandle t;
    {
        // Destroyed at the end of the block while `t` still points to the tween. The service has
        // to finish its tweens as it goes, and calls on the handle must not reach back into it.
        eng::TweenService local;
        t = local.to(obj, moveX(1, 10));
    }
    EXPECT_TRUE(t->finished());
    EXPECT_NO_THROW(t->pause());
    EXPECT_NO_THROW(t->cancel());
}

// --- owners ---

TEST_F(TweenServiceTest, AnOwnerPausesResumesAndCancelsItsOwnTweensAndCancelsThemWhenItGoes) {
    auto other = std::make_shared<FakeTweenable>();
    std::vector<std::string> done;
    auto note = [&](const std::string& what) { return [&done, what] { done.push_back(what); }; };
    // Shares the service but not the owner, to show that the owner's calls touch its own tweens
    // only.
    auto free = tweens.to(other, moveX(100, 1000, note("free")));
    {
        eng::TweenOwner owner(tweens);
        owner.to(obj, moveX(100, 1000, note("to")), eng::Key("move"));
        eng::TweenParams fall;
        fall.set(Prop::Y, 50);
        fall.time = 1000;
        // Given no key, the tween takes the first free number, 1; the named key "move" does not
        // use up a number.
        auto back = owner.from(obj, fall);
        EXPECT_EQ(owner.get(eng::Key(1)), back);
        EXPECT_EQ(owner.size(), 2u);
        tweens.step(500);
        owner.pauseAll();
        tweens.step(900);
        EXPECT_DOUBLE_EQ(obj->x(), 50);
        EXPECT_DOUBLE_EQ(other->x(), 90);  // not the owner's: it goes on
        // "move" stood at 50 from 500 to 900, so at 1000 it has run 600 of its 1000 ms and X is
        // 60. The free tween was never held and completes at 1000.
        owner.resumeAll();
        tweens.step(1000);
        EXPECT_DOUBLE_EQ(obj->x(), 60);
        EXPECT_EQ(done, std::vector<std::string>{"free"});
    }
    // Gone with its owner, before either of its tweens could complete.
    EXPECT_EQ(tweens.activeCount(), 0u);
    tweens.step(5000);
    EXPECT_DOUBLE_EQ(obj->x(), 60);
    EXPECT_EQ(done, std::vector<std::string>{"free"});
}

TEST_F(TweenServiceTest, AnOwnersKeysReplaceDropEndedTweensAndActSingly) {
    eng::TweenOwner owner(tweens);
    bool firstDone = false;
    auto first = owner.to(obj, moveX(100, 1000, [&] { firstDone = true; }), eng::Key("move"));
    auto second = owner.to(obj, moveX(50, 100), eng::Key("move"));
    EXPECT_FALSE(tweens.running(first));  // replaced: cancelled, never completes
    EXPECT_EQ(owner.get(eng::Key("move")), second);
    // Anonymous tweens take one more than the run of numbers from 1 in use.
    EXPECT_EQ(owner.add(tweens.to(obj, moveX(1, 10))), eng::Key(1));
    // Taking 3 explicitly leaves a gap, and the next free number is the gap, 2, not one past the
    // highest.
    EXPECT_EQ(owner.add(tweens.to(obj, moveX(1, 10)), eng::Key(3)), eng::Key(3));
    EXPECT_EQ(owner.nextFreeNumber(), 2);
    owner.pause(eng::Key("move"));
    owner.cancel(eng::Key(3));
    tweens.step(500);
    EXPECT_EQ(owner.size(), 1u);  // 1 completed and 3 cancelled dropped out; "move" is paused
    EXPECT_TRUE(second->paused());
    // Paused at 0 before it had made any progress, the tween has its full 100 ms left and
    // completes at 600.
    owner.resume(eng::Key("move"));
    tweens.step(600);
    EXPECT_EQ(owner.size(), 0u);
    EXPECT_FALSE(owner.contains(eng::Key("move")));
    EXPECT_FALSE(firstDone);
    // A null handle clears its key; absent keys are ignored.
    owner.add(tweens.to(obj, moveX(1, 10)), eng::Key("x"));
    // The key's present tween is let go and no new entry is made, so the key does not remain with
    // an empty handle.
    owner.add(nullptr, eng::Key("x"));
    EXPECT_FALSE(owner.contains(eng::Key("x")));
    EXPECT_NO_THROW(owner.pause(eng::Key("absent")));
    EXPECT_NO_THROW(owner.cancel(eng::Key("absent")));
}

TEST_F(TweenServiceTest, AnOwnerCancelledFromACompletionStopsItsTweensDueInTheSameStep) {
    eng::TweenOwner owner(tweens);
    auto other = std::make_shared<FakeTweenable>();
    bool secondDone = false;
    // The callback empties the owner while the service is still stepping one of that owner's
    // tweens. The sibling, also due at 100, must be stopped before its own completion is reached.
    owner.to(obj, moveX(10, 100, [&] { owner.cancelAll(); }));
    auto second = owner.to(other, moveX(10, 100, [&] { secondDone = true; }));
    tweens.step(100);
    EXPECT_FALSE(secondDone);
    EXPECT_FALSE(tweens.running(second));
    EXPECT_EQ(tweens.activeCount(), 0u);
}

// --- easing ---

TEST(Easing, EveryCurveStartsAtBAndEndsAtBPlusC) {
    // In Penner's argument order, after the elapsed time, `b` is the start value, `c` the change
    // and `d` the duration. A negative change shows that the curves also work downwards, here from
    // 10 to 6.
    const double b = 10, c = -4, d = 2;
    for (const auto& e : eng::easing::all()) {
        SCOPED_TRACE(e.name);
        EXPECT_EQ(e.fn(0, b, c, d), b);
        EXPECT_EQ(e.fn(d, b, c, d), b + c);
        // Continuous into both ends (Expo has Penner's 1/1024 step at its flat end).
        EXPECT_NEAR(e.fn(1e-9 * d, b, c, d), b, 0.002 * std::abs(c));
        // The tolerance is 0.002 * 4 = 0.008, wide enough for the Expo step of 4/1024, about
        // 0.0039, yet tight enough to catch a real jump.
        EXPECT_NEAR(e.fn((1 - 1e-9) * d, b, c, d), b + c, 0.002 * std::abs(c));
        EXPECT_EQ(e.fn(0, b, c, 0), b + c);  // zero duration: already at the end
    }
}

TEST(Easing, InOutCurvesPassHalfwayAtHalfTimeAndOutMirrorsIn) {
    const double b = 3, c = 8, d = 5;
    size_t pairs = 0;
    for (const auto& e : eng::easing::all()) {
        const std::string name = e.name;
        SCOPED_TRACE(name);
        // These curves are symmetric about their midpoint, so at half time they have covered half
        // the change: 3 + 8 / 2 = 7.
        if (name.starts_with("inOut") || name.starts_with("outIn") || name == "linear") {
            EXPECT_NEAR(e.fn(d / 2, b, c, d), b + c / 2, 1e-9);
        }
        if (name.starts_with("in") && !name.starts_with("inOut")) {
            // Cutting off "in" leaves the family name, so "inQuad" is paired with "outQuad".
            const auto out = eng::easing::byName("out" + name.substr(2));
            ASSERT_NE(out, nullptr);
            ++pairs;
            // An out curve is its in curve turned round: out(t) = 2b + c - in(d - t). For Quad at
            // half time the in curve gives 3 + 8 * 0.25 = 5, and 6 + 8 - 5 = 9 matches 3 + 8 *
            // 0.75.
            for (double t : {0.1, 0.37, 0.5, 0.8, 0.95})
                EXPECT_NEAR(out(t * d, b, c, d), 2 * b + c - e.fn(d - t * d, b, c, d), 1e-9) << "t " << t;
        }
    }
    // Guards the loop itself: if names changed so that the prefixes no longer matched, the mirror
    // checks would be skipped without a failure.
    EXPECT_EQ(pairs, 10u);
}

TEST(Easing, MatchesPennersValues) {
    // Reference values from Penner's own equations, b = 10, c = -4, d = 2.
    struct Case { const char* name; double frac, expected; };
    // The second field is a fraction of the duration. For "outQuad" at 0.3 the share covered is 1
    // - 0.7² = 0.51, and 10 - 4 * 0.51 = 7.96. Values outside the range from 10 to 6, such as
    // 5.64921 or 10.398727375, are the overshoot that Back and Elastic are meant to have.
    const Case cases[] = {
        {"outQuad", 0.3, 7.96},
        {"outBack", 0.5, 5.64921},
        {"inOutBack", 0.25, 10.398727375},
        {"inOutBack", 0.8, 5.629777376},
        {"outElastic", 0.5, 5.9375},
        {"inElastic", 0.7, 9.5},
        {"inOutElastic", 0.3, 9.90424444461013},
        {"inOutElastic", 0.6, 5.53015368960705},
        {"outBounce", 0.5, 6.9375},
        {"outBounce", 0.8, 6.24},
        {"inOutExpo", 0.7, 6.125},
        {"inOutCirc", 0.2, 9.83303027798234},
        {"inOutSine", 0.3, 9.17557050458495},
        {"outQuart", 0.4, 6.5184},
        {"inOutQuint", 0.9, 6.00064},
    };
    for (const Case& c : cases) {
        const auto f = eng::easing::byName(c.name);
        ASSERT_NE(f, nullptr) << c.name;
        // Multiplying by 2, the duration, turns the fraction into elapsed time.
        EXPECT_NEAR(f(c.frac * 2, 10, -4, 2), c.expected, 1e-6) << c.name << " at " << c.frac;
    }
}

TEST(Easing, ByNameAcceptsThePlatformsSpellings) {
    struct Case { const char* name; eng::Easing expected; };
    // Letter case is ignored and a leading "ease" may be left out, but what remains must be a
    // whole curve name: a prefix alone or one letter too many gives null, not a nearest match.
    const Case cases[] = {
        {"linear", eng::easing::linear},       {"outBack", eng::easing::outBack},
        {"OutBack", eng::easing::outBack},     {"easeOutBack", eng::easing::outBack},
        {"outback", eng::easing::outBack},     {"inOutQuad", eng::easing::inOutQuad},
        {"easeInOutQuad", eng::easing::inOutQuad}, {"outBounce", eng::easing::outBounce},
        {"outInElastic", eng::easing::outInElastic},
        {"", nullptr},   {"ease", nullptr},  {"outBackk", nullptr},
        {"wobble", nullptr}, {"in", nullptr},
    };
    for (const Case& c : cases) EXPECT_EQ(eng::easing::byName(c.name), c.expected) << '"' << c.name << '"';
    // Adding or removing a curve changes this total, which has to be updated along with the list.
    EXPECT_EQ(eng::easing::all().size(), 41u);
}

}  // namespace
