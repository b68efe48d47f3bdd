// Frames draw only a new picture: what counts as a change of the picture, and the loop
// that waits while nothing moves (through a fake event source and a hand-moved clock).
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/log.hpp"
#include "engine/display/emitter.hpp"
#include "engine/render/renderer.hpp"
#include "engine/sdl/headless_backend.hpp"
#include "engine/system/context.hpp"
#include "engine/system/frame_loop.hpp"
#include "engine/system/frame_services.hpp"
#include "engine/system/runtime.hpp"
#include "engine/timer/timer.hpp"
#include "engine/tween/tween.hpp"
#include "render_fixtures.hpp"

using namespace eng;

namespace {

// A shown rectangle, text and sheet picture, and a rectangle in a hidden group, drawn once.
struct Scene {
    // Members are built in the order declared, and later ones are given earlier ones: the textures
    // take the backend, the fonts the textures, and the renderer all of these and the viewport.
    // Reordering them would hand over objects not yet built.
    rendertest::ScratchDir dir;
    HeadlessBackend backend{100, 100};
    Viewport viewport{100, 100};
    TextureCache textures{backend, dir.str()};
    FontLibrary fonts{textures};
    Renderer renderer{backend, textures, fonts, viewport};
    GroupPtr root = Group::create();
    std::shared_ptr<RectShape> shown = RectShape::create(10, 10);
    std::shared_ptr<Text> label = Text::create("one", "system", 12);
    GroupPtr hiddenGroup = Group::create();
    std::shared_ptr<RectShape> hidden = RectShape::create(10, 10);
    std::shared_ptr<Image> picture;

    Scene() {
        viewport.setOutputSize(100, 100);
        // The sheet has two frames of 10 by 10 side by side. Its image file is missing, so the
        // picture takes part in the display list but draws nothing.
        SheetDesc d;
        d.frames.push_back({"a", 0, 0, 10, 10});
        d.frames.push_back({"b", 10, 0, 10, 10});
        picture = Image::fromSheet(std::make_shared<ImageSheet>("img/sheet.png", d), 1);
        root->insert(shown);
        root->insert(label);
        root->insert(picture);
        // Only the group is switched off; the rectangle inside keeps its own visibility. The cases
        // that use it therefore test that hiding a group hides what it holds.
        hiddenGroup->isVisible = false;
        hiddenGroup->insert(hidden);
        root->insert(hiddenGroup);
    }
};

struct PictureTest : ::testing::Test {
    void SetUp() override {
        log::setSink([](log::Level, std::string_view) {});  // the missing font is not the point
    }
};

// One change to a fresh scene, and whether it must lead to a new frame.
struct ChangeCase {
    const char* what;
    std::function<void(Scene&)> change;
    bool drawn;
};

// nextPicture compares what the tree would show now with what it showed at the last new picture,
// so the outcome depends on what is visible, not on whether a property was assigned.
TEST_F(PictureTest, OnlyAChangeOfWhatShowsMakesANewPicture) {
    const ChangeCase cases[] = {
        {"nothing", [](Scene&) {}, false},
        {"a value set to what it was", [](Scene& s) { s.shown->x = 0; }, false},
        {"position", [](Scene& s) { s.shown->x += 1; }, true},
        {"scale", [](Scene& s) { s.shown->yScale = 2; }, true},
        {"rotation", [](Scene& s) { s.shown->rotation = 10; }, true},
        {"alpha", [](Scene& s) { s.shown->alpha = 0.5; }, true},
        {"tint", [](Scene& s) { s.shown->setFillColor(0, 1, 0); }, true},
        {"hidden", [](Scene& s) { s.shown->isVisible = false; }, true},
        {"size", [](Scene& s) { s.shown->setSize(12, 10); }, true},
        {"corner radius", [](Scene& s) { s.shown->cornerRadius = 3; }, true},
        {"text", [](Scene& s) { s.label->setText("two"); }, true},
        {"text alignment", [](Scene& s) { s.label->align = Text::Align::Left; }, true},
        {"sheet frame", [](Scene& s) {
             // The frame is switched by putting in another image of the same sheet. The removed
             // image is still held by the scene, so its sheet can be read after the removal.
             s.picture->removeSelf();
             s.root->insert(0, Image::fromSheet(s.picture->sheet(), 2));
         }, true},
        {"object added", [](Scene& s) { s.root->insert(RectShape::create(5, 5)); }, true},
        {"object removed", [](Scene& s) { s.label->removeSelf(); }, true},
        {"drawing order", [](Scene& s) { s.root->toFront(s.shown.get()); }, true},
        {"group clip", [](Scene& s) { s.root->setClip(Rect{0, 0, 50, 50}); }, true},
        {"output resized", [](Scene& s) { s.viewport.setOutputSize(100, 120); }, true},
        {"textures replaced", [](Scene& s) { s.textures.clear(); }, true},
        {"hidden object moved", [](Scene& s) { s.hidden->x += 5; }, false},
        {"hidden object added to", [](Scene& s) { s.hiddenGroup->insert(RectShape::create(5, 5)); }, false},
    };
    for (const ChangeCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A new scene per case keeps one change from leaking into the next.
        Scene s;
        // This call sets the picture that the change is measured against.
        ASSERT_TRUE(s.renderer.nextPicture(*s.root)) << "the first picture is always new";
        c.change(s);
        EXPECT_EQ(s.renderer.nextPicture(*s.root), c.drawn);
        // The counter must agree with the answer: 2 when the change made a new picture, still 1
        // when it did not.
        EXPECT_EQ(s.renderer.drawnFrames(), c.drawn ? 2u : 1u);
        EXPECT_FALSE(s.renderer.nextPicture(*s.root)) << "the same picture again is not new";
    }
}

// Where the backend keeps its picture, renderNewFrame gathers the frame's drawing calls
// once and draws only when they differ from the last frame drawn: a change that leaves
// them as they were (to an object that draws nothing, a missing picture) draws nothing.
TEST_F(PictureTest, AFrameRenderedWhenNewDrawsWhenItsDrawingCallsChange) {
    // Two answers differ from the list above: new text and another sheet frame change the tree,
    // but without a font or an image file they add no drawing call. The clip is 5 by 5 here, which
    // cuts off the rectangle at 20, 20 entirely.
    const ChangeCase cases[] = {
        {"nothing", [](Scene&) {}, false},
        {"a value set to what it was", [](Scene& s) { s.shown->x = 20; }, false},
        {"position", [](Scene& s) { s.shown->x += 1; }, true},
        {"rotation", [](Scene& s) { s.shown->rotation = 10; }, true},
        {"alpha", [](Scene& s) { s.shown->alpha = 0.5; }, true},
        {"tint", [](Scene& s) { s.shown->setFillColor(0, 1, 0); }, true},
        {"hidden", [](Scene& s) { s.shown->isVisible = false; }, true},
        {"corner radius", [](Scene& s) { s.shown->cornerRadius = 3; }, true},
        {"object added", [](Scene& s) { s.root->insert(RectShape::create(5, 5)); }, true},
        {"group clip", [](Scene& s) { s.root->setClip(Rect{0, 0, 5, 5}); }, true},
        {"textures replaced", [](Scene& s) { s.textures.clear(); }, true},
        {"hidden object moved", [](Scene& s) { s.hidden->x += 5; }, false},
        {"text of a missing font", [](Scene& s) { s.label->setText("two"); }, false},
        {"frame of a missing picture", [](Scene& s) {
             s.picture->removeSelf();
             s.root->insert(Image::fromSheet(s.picture->sheet(), 2));
         }, false},
    };
    for (const ChangeCase& c : cases) {
        SCOPED_TRACE(c.what);
        Scene s;
        // The rectangle gets a colour and a place of its own, so the pixel comparison below has
        // something to see. It is also why setting x to 20 is the case without a change.
        s.shown->setFillColor(1, 0, 0);
        s.shown->setPosition(20, 20);
        ASSERT_TRUE(s.renderer.renderNewFrame(*s.root)) << "the first picture is always new";
        c.change(s);
        EXPECT_EQ(s.renderer.renderNewFrame(*s.root), c.drawn);
        EXPECT_EQ(s.renderer.drawnFrames(), c.drawn ? 2u : 1u);
        EXPECT_FALSE(s.renderer.renderNewFrame(*s.root)) << "the same picture again is not new";
        // Whether drawn or not, the output shows the picture of the display list.
        Scene fresh;
        fresh.shown->setFillColor(1, 0, 0);
        fresh.shown->setPosition(20, 20);
        c.change(fresh);
        // The second scene is drawn in full, while the first may have redrawn only a part of its
        // output. Equal pixels mean that no stale part was left behind.
        fresh.renderer.setPartialFrames(false);
        EXPECT_EQ(s.backend.readPixels().rgba, fresh.renderer.capture(*fresh.root).rgba);
    }
}

TEST_F(PictureTest, AFullyTransparentObjectsChangeDrawsNothing) {
    Scene s;
    // Made transparent before the first picture, so the later move and turn are the only changes
    // being judged.
    s.shown->alpha = 0;
    s.renderer.nextPicture(*s.root);
    s.shown->x += 3;
    s.shown->rotation = 45;
    EXPECT_FALSE(s.renderer.nextPicture(*s.root));
}

TEST_F(PictureTest, ARunningTweenMakesEveryFrameNewUntilItEnds) {
    Scene s;
    auto& renderer = s.renderer;
    auto& root = s.root;
    auto& shown = s.shown;
    Runtime& rt = Runtime::get();
    std::vector<bool> drawn;
    rt.onAfterFrame([&](double) { drawn.push_back(renderer.nextPicture(*root)); });
    // Y is sent to 0, where it already is, so the movement comes from X alone.
    tweens().to(shown, TweenParams{}.set(Prop::X, 50).set(Prop::Y, 0));
    // 500 ms of tween are 30 frames (the first step reads its start values); then rest.
    for (int i = 0; i < 40; ++i) rt.runFrame();
    ASSERT_EQ(drawn.size(), 40u);
    // The search skips the first frame, which is new in any case, but the distance is counted from
    // the start, so firstIdle is an index into drawn. With no idle frame at all it would be 40 and
    // fail the upper bound.
    const auto firstIdle = std::find(drawn.begin() + 1, drawn.end(), false) - drawn.begin();
    EXPECT_GE(firstIdle, 30);
    EXPECT_LE(firstIdle, 32);
    for (size_t i = static_cast<size_t>(firstIdle); i < drawn.size(); ++i) EXPECT_FALSE(drawn[i]) << "frame " << i;
    EXPECT_EQ(shown->x, 50);
}

TEST_F(PictureTest, AHiddenObjectsTweenDrawsNothing) {
    Scene s;
    // Taking the first picture before the listener is added keeps it out of the count.
    s.renderer.nextPicture(*s.root);
    Runtime& rt = Runtime::get();
    int drawn = 0;
    rt.onAfterFrame([&](double) { drawn += s.renderer.nextPicture(*s.root) ? 1 : 0; });
    tweens().to(s.hidden, TweenParams{}.set(Prop::X, 50));
    for (int i = 0; i < 40; ++i) rt.runFrame();
    EXPECT_EQ(drawn, 0);
    // The tween did run to its end, so the zero above means that its steps showed nothing.
    EXPECT_EQ(s.hidden->x, 50);
}

// ---------------------------------------------------------------- what keeps frames coming

// Whether the runtime wants the next frame at once (something moves) or only at a timer
// or an input: frame listeners that say they are idle, and effects that are held or done.
TEST_F(PictureTest, OnlyWorkThatMovesKeepsFramesComing) {
    struct Case {
        const char* what;
        std::function<void(Runtime&, std::vector<std::shared_ptr<DisplayObject>>&)> arrange;
        bool moving;
    };
    // Builds the arrangement for one confetti case. The inner function copies the three flags,
    // because it is called after this one has returned.
    const auto confetti = [](bool start, bool stop, bool held) {
        return [=](Runtime& rt, std::vector<std::shared_ptr<DisplayObject>>& keep) {
            auto holder = Group::create();
            stage().insert(holder);
            auto c = Confetti::create(ConfettiParams{});
            holder->insert(c);
            if (start) c->start();
            // 200 ms are 12 frames. Stopping comes after them, so a stopped effect still has
            // pieces in the air.
            rt.advance(200);  // pieces are out
            if (stop) c->stop();
            // Time is held on the parent group, not on the confetti itself, so the effect has to
            // take the hold from above.
            holder->holdsTime = held;
            keep.insert(keep.end(), {holder, c});
        };
    };
    // The optional second function tells whether a listener is active. A listener without one
    // counts as active, since the runtime cannot know that it has nothing to do.
    const Case cases[] = {
        {"nothing", [](Runtime&, auto&) {}, false},
        {"a frame listener with no say", [](Runtime& rt, auto&) { rt.onEnterFrame([](double) {}); }, true},
        {"an active frame listener", [](Runtime& rt, auto&) { rt.onEnterFrame([](double) {}, [] { return true; }); }, true},
        {"an idle frame listener", [](Runtime& rt, auto&) { rt.onEnterFrame([](double) {}, [] { return false; }); }, false},
        {"an idle listener removed, one with no say", [](Runtime& rt, auto&) {
             // The idle answer must go with the listener that gave it: the one added afterwards
             // has no such function and keeps frames coming.
             rt.remove(rt.onEnterFrame([](double) {}, [] { return false; }));
             rt.onEnterFrame([](double) {});
         }, true},
        {"running confetti", confetti(true, false, false), true},
        {"stopped confetti with pieces still falling", confetti(true, true, false), true},
        {"confetti never started", confetti(false, false, false), false},
        {"running confetti whose time is held", confetti(true, false, true), false},
    };
    for (const Case& c : cases) {
        Context run;  // each case on a stage of its own
        Runtime& rt = Runtime::get();
        // Declared after the context, so these objects are released before it.
        std::vector<std::shared_ptr<DisplayObject>> keep;
        c.arrange(rt, keep);
        const auto wake = rt.nextWake();
        // Something moves when a wake time exists and is not later than now. No wake time, or a
        // later one, means that the loop may wait.
        EXPECT_EQ(wake.has_value() && *wake <= rt.now(), c.moving) << c.what;
    }
    // Stopped confetti stops counting once its last piece has fallen.
    Runtime& rt = Runtime::get();
    std::vector<std::shared_ptr<DisplayObject>> keep;
    confetti(true, true, false)(rt, keep);
    // Five seconds let the pieces that were in the air at the stop run out.
    rt.advance(5000);
    EXPECT_FALSE(rt.nextWake().has_value()) << "finished confetti";
}

TEST_F(PictureTest, AnIdleFrameListenerStillHearsEveryFrameThatRuns) {
    Runtime& rt = Runtime::get();
    int heard = 0;
    bool active = false;
    // The second function reads the flag when it is called, so the test can change the answer
    // without registering again.
    rt.onEnterFrame([&](double) { ++heard; }, [&] { return active; });
    rt.advance(100);
    // 100 ms at 60 frames per second are 6 frames, all of them heard although the listener says
    // that it is idle.
    EXPECT_EQ(heard, 6);
    EXPECT_FALSE(rt.nextWake().has_value());
    // No frame runs between this and the next check: the new answer counts at once, and the wake
    // time is now.
    active = true;
    ASSERT_TRUE(rt.nextWake().has_value());
    EXPECT_EQ(*rt.nextWake(), rt.now());
}

// ---------------------------------------------------------------- the loop

// An event queue on a hand-moved clock: waits and sleeps move the clock, and events
// arrive at set times.
struct FakeEvents : EventSource {
    double clock = 0;
    std::vector<double> arrivals;  // clock times of future events, ascending
    // The time limits the loop asked for, in order; an empty one is a wait without limit.
    std::vector<std::optional<double>> waits;
    std::vector<double> sleeps;
    int delivered = 0;
    bool quitNext = false;
    double waitCap = 1e18;  // longest a wait lasts

    std::optional<double> nextArrival() const {
        // The small tolerance keeps an event due at this very moment from being missed through
        // rounding. The times ascend, so the first match is the nearest.
        for (double a : arrivals)
            if (a > clock - 1e-9) return a;
        return std::nullopt;
    }
    void waitEvent(std::optional<double> timeoutMs) override {
        waits.push_back(timeoutMs);
        const auto a = nextArrival();
        // A wait ends at its time limit, or without one at the next event, and never lasts longer
        // than waitCap. With the clock at 0, a limit of 1000 and an event at 300, until is 1000
        // and the next line stops at 300; with a cap of 400 and no event it ends at 400.
        const double until = clock + std::min(waitCap, timeoutMs ? *timeoutMs : (a ? *a - clock : waitCap));
        // The maximum keeps the clock from stepping back when the event lies within the tolerance
        // behind it.
        clock = a && *a < until ? std::max(clock, *a) : until;
    }
    void sleep(double ms) override {
        sleeps.push_back(ms);
        clock += ms;
    }
    Pumped pumpEvents() override {
        Pumped p;
        // Takes the events that are due and leaves later ones for another call. Looking at the
        // front is enough because the times ascend.
        while (!arrivals.empty() && arrivals.front() <= clock + 1e-9) {
            arrivals.erase(arrivals.begin());
            ++p.events;
        }
        delivered += p.events;
        p.quit = quitNext;
        return p;
    }
};

struct LoopTest : ::testing::Test {
    FakeEvents events;
    Runtime& rt = Runtime::get();
    std::function<bool()> draws = [] { return false; };  // whether a frame's picture is new
    std::vector<double> frameTimes;
    std::unique_ptr<FrameLoop> loop;

    void SetUp() override {
        // The runtime reads the fake clock, so time passes only when a wait, a sleep or the test
        // moves it.
        rt.setRealClock([this] { return events.clock; });
        rt.setClockMode(ClockMode::Real);
        // The loop's work for one frame: run the runtime, note the time and report whether the
        // picture was new. The loop uses that answer to choose between pacing the next frame and
        // waiting.
        loop = std::make_unique<FrameLoop>(rt, events, [this] {
            rt.runFrame();
            frameTimes.push_back(rt.now());
            return draws();
        });
    }
    void TearDown() override {
        // The loop goes first because it refers to the runtime and the events. The clock function
        // refers to this fixture, so it is taken out before the fixture is gone, and the runtime
        // returns to virtual time for other tests.
        loop.reset();
        rt.setRealClock(nullptr);
        rt.setClockMode(ClockMode::Virtual);
    }
};

TEST_F(LoopTest, IdleItWaitsForInputUpToTheNextTimer) {
    bool fired = false;
    timers().schedule(500, [&](const TimerEvent&) { fired = true; });
    ASSERT_TRUE(loop->step());  // the first frame runs at once
    EXPECT_TRUE(events.waits.empty());
    // One step covers the wait of 500 ms, the timer and the frame that follows.
    ASSERT_TRUE(loop->step());
    ASSERT_EQ(events.waits.size(), 1u);
    ASSERT_TRUE(events.waits[0].has_value());
    EXPECT_NEAR(*events.waits[0], 500, 1e-6);
    EXPECT_TRUE(fired);
    EXPECT_NEAR(frameTimes.back(), 500, 1e-6);
    EXPECT_EQ(frameTimes.size(), 2u) << "no frame ran while waiting";

    // Nothing pending: the wait has no limit, and an event ends it.
    events.arrivals = {2000};
    ASSERT_TRUE(loop->step());
    ASSERT_EQ(events.waits.size(), 2u);
    // With the timer spent and nothing moving, only the event at 2000 can end this wait.
    EXPECT_FALSE(events.waits[1].has_value());
    EXPECT_EQ(events.delivered, 1);
    EXPECT_NEAR(frameTimes.back(), 2000, 1e-6);
}

TEST_F(LoopTest, InputEndsTheWaitBeforeTheTimer) {
    timers().schedule(1000, [](const TimerEvent&) {});
    loop->step();
    events.arrivals = {300};
    loop->step();
    ASSERT_EQ(events.waits.size(), 1u);
    EXPECT_NEAR(*events.waits[0], 1000, 1e-6);
    EXPECT_NEAR(frameTimes.back(), 300, 1e-6) << "the event's frame ran when it came";
    // The frame at 300 left the timer pending, so 1000 - 300 = 700 ms remain.
    loop->step();
    EXPECT_NEAR(*events.waits.back(), 700, 1e-6) << "then the wait goes on to the timer";
}

TEST_F(LoopTest, WhileSomethingMovesFramesComeAtSixtyPerSecondWithoutDrift) {
    auto obj = RectShape::create(1, 1);
    stage().insert(obj);
    tweens().to(obj, TweenParams{}.set(Prop::X, 100));  // 500 ms
    // Each frame costs 5 ms, so the loop sleeps the rest of each 1/60 s.
    draws = [this] {
        // Moving the clock inside the frame stands for the time spent drawing.
        events.clock += 5;
        return true;
    };
    for (int i = 0; i < 20; ++i) loop->step();
    ASSERT_EQ(frameTimes.size(), 20u);
    // Frame times are multiples of the frame length from the start, not from the end of the frame
    // before. Counted from there, 5 ms would add up per frame and frame 19 would be 95 ms late.
    // Twenty frames take about 317 ms, so the tween is still running.
    for (size_t i = 0; i < frameTimes.size(); ++i)
        EXPECT_NEAR(frameTimes[i], static_cast<double>(i) * Runtime::kFrameMs, 1e-6) << "frame " << i;
    EXPECT_TRUE(events.waits.empty()) << "moving frames are paced by sleeping, not by waiting for input";
}

TEST_F(LoopTest, AfterALongStallFramesDoNotRaceToCatchUp) {
    auto obj = RectShape::create(1, 1);
    stage().insert(obj);
    tweens().to(obj, TweenParams{}.set(Prop::X, 100).set(Prop::Y, 0));
    int n = 0;
    draws = [&] {
        // The third frame starts at about 33.3 ms, so the stall ends at about 233.3. The dozen
        // frame times missed by then are dropped, and the rhythm starts again from there: 233.3,
        // 250, 266.7.
        if (++n == 3) events.clock += 200;  // the third frame stalls
        return true;
    };
    for (int i = 0; i < 6; ++i) loop->step();
    ASSERT_EQ(frameTimes.size(), 6u);
    const double stallEnd = 2 * Runtime::kFrameMs + 200;
    EXPECT_NEAR(frameTimes[3], stallEnd, 1e-6) << "the next frame runs as soon as the stall ends";
    EXPECT_NEAR(frameTimes[4], stallEnd + Runtime::kFrameMs, 1e-6);
    EXPECT_NEAR(frameTimes[5], stallEnd + 2 * Runtime::kFrameMs, 1e-6);
}

TEST_F(LoopTest, ANewPictureAloneKeepsTheNextFramePacedThenItGoesIdle) {
    int n = 0;
    draws = [&] { return ++n == 1; };  // only the first frame shows something new
    loop->step();
    loop->step();
    // The first frame showed something new, so the loop sleeps until the next frame time instead
    // of waiting. The second shows nothing new, and with that the loop is idle.
    EXPECT_EQ(events.sleeps.size(), 1u);
    EXPECT_TRUE(events.waits.empty());
    EXPECT_FALSE(loop->moving());
    // The coming wait has no limit, so this event is what ends it.
    events.arrivals = {5000};
    loop->step();
    ASSERT_EQ(events.waits.size(), 1u);
    EXPECT_FALSE(events.waits[0].has_value());
}

TEST_F(LoopTest, AHostThatCannotBlockRunsNoFrameWhileNothingIsDue) {
    timers().schedule(100, [](const TimerEvent&) {});
    // Passing false forbids waiting and sleeping: the step either runs a frame that is due or
    // returns at once.
    loop->step(false);
    EXPECT_EQ(frameTimes.size(), 1u);
    // Eight calls cover about 133 ms, so the timer at 100 falls due within them and the other
    // calls have nothing to do.
    for (int i = 0; i < 8; ++i) {
        events.clock += Runtime::kFrameMs;  // the host calls once per display frame
        loop->step(false);
    }
    EXPECT_EQ(frameTimes.size(), 2u) << "only the frame at the timer's due time ran";
    EXPECT_GE(frameTimes.back(), 100);
    // An event at the current time is already due, so the next call picks it up without any wait.
    events.arrivals = {events.clock};
    loop->step(false);
    EXPECT_EQ(frameTimes.size(), 3u) << "input runs a frame";
    EXPECT_TRUE(events.waits.empty());
    EXPECT_TRUE(events.sleeps.empty());
}

TEST_F(LoopTest, AWaitEndingEarlyWithNothingDueRunsNoFrame) {
    timers().schedule(1000, [](const TimerEvent&) {});
    loop->step();
    // Two steps wait 400 ms each and end at 800 with nothing due. The third asks for the remaining
    // 200, which is below the cap, and so reaches the timer.
    events.waitCap = 400;  // the host's waits give up early (as on a signal)
    loop->step();
    loop->step();
    EXPECT_EQ(frameTimes.size(), 1u);
    EXPECT_NEAR(events.clock, 800, 1e-6);
    loop->step();
    ASSERT_EQ(frameTimes.size(), 2u);
    EXPECT_NEAR(frameTimes.back(), 1000, 1e-6);
    EXPECT_NEAR(*events.waits.back(), 200, 1e-6);
}

TEST_F(LoopTest, QuitEndsTheLoopBeforeAnotherFrame) {
    loop->step();
    events.quitNext = true;
    // The event at 10 ends the idle wait, and the quit arrives with it. The step then returns
    // false without running the frame that an event would otherwise bring.
    events.arrivals = {10};
    EXPECT_FALSE(loop->step());
    EXPECT_EQ(frameTimes.size(), 1u);
}

}  // namespace
