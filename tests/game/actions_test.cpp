// Action chains on the virtual clock: completion order, fades, restarts, cancel, waits,
// sprite sequences and the registry.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/log.hpp"
#include "engine/system/context.hpp"
#include "engine/system/frame_services.hpp"
#include "engine/system/runtime.hpp"
#include "engine/tween/tween.hpp"
#include "libs/animation/Action.hpp"

using namespace zen;

namespace {

struct LogLine {
    eng::log::Level level;
    std::string text;
};

class ActionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        eng::log::setSink([this](eng::log::Level l, std::string_view m) { lines.push_back({l, std::string(m)}); });
        box = eng::RectShape::create(10, 10);
        eng::stage().insert(box);
    }
    void TearDown() override {
        eng::log::resetSink();  // it writes into this fixture, which goes before the run
    }
    static void advance(double ms) { eng::Runtime::get().advance(ms); }
    int countLines(eng::log::Level level, const std::string& text) const {
        int n = 0;
        for (const auto& l : lines) n += l.level == level && l.text.find(text) != std::string::npos;
        return n;
    }
    // A call that records the clock time at which it ran.
    ActionPtr stamp(std::vector<double>& into) {
        return Callback::with([&into] { into.push_back(eng::now()); });
    }

    std::vector<LogLine> lines;
    std::shared_ptr<eng::RectShape> box;
};

}  // namespace

TEST_F(ActionsTest, InstantActionsRunInOrderWithinOneCallAndTheTweenStartsThere) {
    box->alpha = 0;
    std::vector<double> done;
    auto head = EmptyAction::create();
    head->chain(ChangePropertiesAction::create({.alpha = 1}))->chain(Fade::out({.time = 100}))->chain(stamp(done));
    head->start(box);
    EXPECT_DOUBLE_EQ(box->alpha, 1);
    EXPECT_EQ(eng::tweens().activeCount(), 1u);
    EXPECT_FALSE(head->started);
    advance(50);
    EXPECT_NEAR(box->alpha, 0.5, 0.01);
    EXPECT_TRUE(done.empty());
    advance(50);
    EXPECT_DOUBLE_EQ(box->alpha, 0);
    ASSERT_EQ(done.size(), 1u);
    EXPECT_NEAR(done[0], 100, 1);
}

TEST_F(ActionsTest, FadeEitherCompletesAtOnceOrJumpsToTheOppositeAlphaFirst) {
    struct Case {
        const char* name;
        bool fadeIn;
        double startAlpha;
        bool atOnce;        // completes inside start, without a tween
        double alphaAfterStart;
        double alphaAtEnd;
    };
    const Case cases[] = {
        {"out at 0", false, 0, true, 0, 0},
        {"out at 0.4", false, 0.4, false, 1, 0},
        {"in at 0.4", true, 0.4, false, 0, 1},
        {"in at 1", true, 1, true, 1, 1},
        {"in at 0", true, 0, false, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        box->alpha = c.startAlpha;
        int next = 0;
        auto fade = c.fadeIn ? FadeIn({.time = 100}) : Fade::out({.time = 100});
        fade->chain(Callback::with([&next] { ++next; }));
        fade->start(box);
        EXPECT_EQ(next, c.atOnce ? 1 : 0);
        EXPECT_EQ(fade->started, !c.atOnce);
        EXPECT_DOUBLE_EQ(box->alpha, c.alphaAfterStart);
        advance(50);
        if (!c.atOnce) {
            EXPECT_NEAR(box->alpha, 0.5, 0.01);
        }
        advance(60);
        EXPECT_DOUBLE_EQ(box->alpha, c.alphaAtEnd);
        EXPECT_EQ(next, 1);
    }
}

TEST_F(ActionsTest, RestartDuringATweenWarnsOnceAndRunsTheRestOfTheChainOnce) {
    int calls = 0;
    auto move = Move::to({.x = 100, .time = 200});
    auto head = EmptyAction::create();
    head->chain(move)->chain(Callback::with([&calls] { ++calls; }));
    head->start(box);
    advance(100);
    EXPECT_NEAR(box->x, 50, 1);
    const int warningsBefore = countLines(eng::log::Level::Warn, "");
    head->start(box);
    EXPECT_EQ(countLines(eng::log::Level::Warn, "") - warningsBefore, 1);
    EXPECT_EQ(countLines(eng::log::Level::Warn, "Try to start action with self.started == true (Not finieshed yet)"), 1);
    // The warning belongs to the move: its start line comes right before it.
    for (size_t i = 1; i < lines.size(); ++i)
        if (lines[i].level == eng::log::Level::Warn) {
            EXPECT_EQ(lines[i - 1].text, "Action start " + move->id);
        }
    EXPECT_EQ(eng::tweens().activeCount(), 1u);
    advance(150);
    EXPECT_EQ(calls, 0);  // the replaced tween started over from x = 50 and runs 200 ms
    advance(60);
    EXPECT_DOUBLE_EQ(box->x, 100);
    EXPECT_EQ(calls, 1);
    advance(500);
    EXPECT_EQ(calls, 1);
}

TEST_F(ActionsTest, CancellingTheHeadStopsTheRunningThirdActionAndNothingFollows) {
    int calls = 0;
    auto head = EmptyAction::create();
    auto tween = Move::to({.x = 200, .time = 200});
    head->chain(ChangePropertiesAction::create({.alpha = 0.5}))->chain(tween)->chain(Callback::with([&calls] { ++calls; }));
    head->start(box);
    advance(50);
    ASSERT_TRUE(tween->started);
    const double stoppedAt = box->x;
    head->cancel();
    EXPECT_FALSE(tween->started);
    EXPECT_EQ(eng::tweens().activeCount(), 0u);
    advance(500);
    EXPECT_DOUBLE_EQ(box->x, stoppedAt);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(countLines(eng::log::Level::Info, "Cancel action with id " + tween->id), 1);
    // Cancelled, the chain may run again from the start.
    head->start(box);
    advance(250);
    EXPECT_DOUBLE_EQ(box->x, 200);
    EXPECT_EQ(calls, 1);
}

TEST_F(ActionsTest, DelayedCallbackRunsAfterItsTimeAndNotAtAllWhenCancelled) {
    std::vector<double> at;
    auto wait = Callback::delay(1000, [&at] { at.push_back(eng::now()); });
    EXPECT_EQ(wait->id.rfind("Delay.with ", 0), 0u);
    ASSERT_TRUE(wait->next_action);
    EXPECT_EQ(wait->next_action->id.rfind("Callback.with ", 0), 0u);
    box->xScale = 2;
    wait->start(box);
    advance(980);  // frames are 16.7 ms: this ends at 983 ms
    EXPECT_TRUE(at.empty());
    EXPECT_DOUBLE_EQ(box->xScale, 2);  // the wait changes nothing
    advance(30);
    ASSERT_EQ(at.size(), 1u);
    EXPECT_NEAR(at[0], 1000, 17);

    wait->start(box);
    advance(500);
    wait->cancel();
    advance(1000);
    EXPECT_EQ(at.size(), 1u);
}

TEST_F(ActionsTest, ScaleToWithoutTimeTakesTheDefault500AndScaleByMultipliesTheStartScale) {
    auto grow = Scale::to(1.2);
    grow->start(box);
    advance(480);
    EXPECT_LT(box->xScale, 1.2);
    advance(20);
    EXPECT_DOUBLE_EQ(box->xScale, 1.2);
    EXPECT_DOUBLE_EQ(box->yScale, 1.2);

    box->xScale = 2;
    box->yScale = 4;
    auto twice = Scale::by(1.5, {.time = 100});
    twice->start(box);
    advance(110);
    EXPECT_DOUBLE_EQ(box->xScale, 3);
    EXPECT_DOUBLE_EQ(box->yScale, 6);
    twice->start(box);  // factors apply to the scale at each start
    advance(110);
    EXPECT_DOUBLE_EQ(box->xScale, 4.5);
}

TEST_F(ActionsTest, EaseNamedInTheDescriptionShapesTheTween) {
    auto move = Move::to({.x = 100, .time = 1000, .transition = "outBack"});
    move->start(box);
    advance(700);
    EXPECT_GT(box->x, 100);  // outBack overshoots before it settles
    advance(310);
    EXPECT_DOUBLE_EQ(box->x, 100);
}

TEST_F(ActionsTest, JoinedActionsStartWithTheirActionOnTheSameTarget) {
    box->alpha = 0;
    auto head = ScaleFadeIn::create({.time = 200, .transition = "outBack"});
    int done = 0;
    head->chain(Callback::with([&done] { ++done; }));
    head->start(box);
    EXPECT_DOUBLE_EQ(box->xScale, 0.1);
    EXPECT_DOUBLE_EQ(box->alpha, 0);
    EXPECT_EQ(eng::tweens().activeCount(), 2u);
    advance(100);
    EXPECT_NEAR(box->alpha, 0.5, 0.01);  // the fade stays linear
    advance(110);
    EXPECT_DOUBLE_EQ(box->xScale, 1);
    EXPECT_DOUBLE_EQ(box->alpha, 1);
    EXPECT_EQ(done, 1);
}

TEST_F(ActionsTest, BoardBlinkRunsItsTenFadesThenTheTwoCallbacks) {
    std::vector<double> at;
    auto blink = Fade::out({.time = 100});
    blink->chain(FadeIn({.time = 100}));
    for (int i = 1; i < 5; ++i) blink->chain(Fade::out({.time = 100}))->chain(FadeIn({.time = 100}));
    blink->chain(stamp(at))->chain(Callback::delay(1000, [&at] { at.push_back(eng::now()); }));
    blink->start(box);
    advance(150);
    EXPECT_NEAR(box->alpha, 0.5, 0.02);  // half way into the first fade-in
    advance(2100);
    ASSERT_EQ(at.size(), 2u);
    EXPECT_NEAR(at[0], 1000, 17 * 10);  // each fade may end up to a frame late
    EXPECT_NEAR(at[1] - at[0], 1000, 17);
    EXPECT_DOUBLE_EQ(box->alpha, 1);
}

TEST_F(ActionsTest, GeneratedIdsShareOneCounterAndAGivenIdReplacesThem) {
    auto a = EmptyAction::create();
    const int n = std::stoi(a->id.substr(a->id.rfind(' ') + 1));
    EXPECT_EQ(a->id, "EmptyAction " + std::to_string(n));
    EXPECT_EQ(ChangePropertiesAction::create({})->id, "ActionID -1");  // takes no number
    EXPECT_EQ(Move::to({})->id, "MoveTo " + std::to_string(n + 1));
    EXPECT_EQ(Scale::to(2)->id, "ScaleTo " + std::to_string(n + 2));
    EXPECT_EQ(Scale::by(2)->id, "ScaleBy " + std::to_string(n + 3));
    EXPECT_EQ(Delay::with(10)->id, "Delay.with " + std::to_string(n + 4));
    EXPECT_EQ(Fade::out()->id, "FadeOut " + std::to_string(n + 5));
    EXPECT_EQ(FadeIn()->id, "FadeIn " + std::to_string(n + 6));
    EXPECT_EQ(Callback::with([] {})->id, "Callback.with " + std::to_string(n + 7));
    EXPECT_EQ(SpriteAction::create("x")->id, "SpriteAction " + std::to_string(n + 8));
    EXPECT_EQ(Move::to({}, "praise move")->id, "praise move");
    EXPECT_EQ(EmptyAction::create()->id, "EmptyAction " + std::to_string(n + 9));
}

TEST_F(ActionsTest, StartFinishAndCancelAreLoggedWithTheId) {
    auto fade = Fade::out({.time = 50}, "fade A");
    fade->start(box);
    advance(60);
    fade->cancel();
    std::vector<std::string> info;
    for (const auto& l : lines)
        if (l.level == eng::log::Level::Info) info.push_back(l.text);
    EXPECT_EQ(info, (std::vector<std::string>{"Action start fade A", "Action finished fade A",
                                              "Cancel action with id fade A"}));
}

TEST_F(ActionsTest, ClearAllEmptiesTheRegistryAndStopsEveryRunningChain) {
    int calls = 0;
    auto move = Move::to({.x = 100, .time = 200});
    move->chain(Callback::with([&calls] { ++calls; }));
    auto wait = Callback::delay(300, [&calls] { ++calls; });
    EXPECT_EQ(ActionManager().action_list.size(), 4u);
    EXPECT_TRUE(ActionManager().contains(move.get()));
    move->start(box);
    wait->start(box);
    advance(100);
    ActionManager().clearAll();
    EXPECT_TRUE(ActionManager().action_list.empty());
    EXPECT_FALSE(move->started);
    EXPECT_FALSE(wait->started);
    advance(500);
    EXPECT_EQ(calls, 0);
}

// The game builds its chains once and cleans up every game with clearAll: a chain started
// after a clearAll must be stopped by the next one, or a banner of one stage would run on
// into the next.
TEST_F(ActionsTest, ChainStartedAgainAfterClearAllIsStoppedByTheNextClearAll) {
    int calls = 0;
    auto banner = Fade::out({.time = 100});
    banner->chain(Callback::with([&calls] { ++calls; }));
    ActionManager().clearAll();
    EXPECT_FALSE(ActionManager().contains(banner.get()));
    box->alpha = 1;
    banner->start(box);
    EXPECT_TRUE(ActionManager().contains(banner.get()));
    advance(50);
    ActionManager().clearAll();
    advance(200);
    EXPECT_EQ(calls, 0);
}

TEST_F(ActionsTest, FireAndForgetChainLivesInTheRegistryUntilItIsDone) {
    int calls = 0;
    std::weak_ptr<Action> weak;
    {
        auto head = Move::to({.x = 10, .time = 100});
        head->chain(Callback::with([&calls] { ++calls; }));
        head->start(box);
        weak = head;
    }
    advance(120);
    EXPECT_EQ(calls, 1);
    ActionManager().clearAll();
    EXPECT_TRUE(weak.expired());
}

TEST_F(ActionsTest, BadUseIsRefusedWithAClearError) {
    auto a = EmptyAction::create();
    auto b = EmptyAction::create();
    a->chain(b);
    EXPECT_THROW(a->chain(a), std::invalid_argument);
    EXPECT_THROW(b->chain(a), std::invalid_argument);  // would loop back to its head
    EXPECT_THROW(a->chain(nullptr), std::invalid_argument);
    EXPECT_THROW(a->join(a), std::invalid_argument);
    EXPECT_THROW(a->start(nullptr), std::invalid_argument);
    EXPECT_THROW(SpriteAction::create("go1")->start(box), std::invalid_argument);
    const size_t registered = ActionManager().action_list.size();
    EXPECT_THROW(Move::to({.time = -1}), std::invalid_argument);
    EXPECT_THROW(Delay::with(std::nan("")), std::invalid_argument);
    EXPECT_EQ(ActionManager().action_list.size(), registered);
    a->chain(EmptyAction::create());  // the chain is still whole and usable
    a->start(box);
    EXPECT_FALSE(a->last().started);
}

// --- sprite sequences

namespace {
std::shared_ptr<eng::SpriteObject> makeSprite() {
    eng::SheetDesc desc;
    for (int i = 1; i <= 4; ++i) {
        eng::SheetFrame f;
        f.name = "f" + std::to_string(i);
        f.width = f.height = 10;
        desc.frames.push_back(f);
    }
    auto sheet = std::make_shared<eng::ImageSheet>("img/test.png", desc);
    return eng::SpriteObject::create(sheet, {{"idle", 1, 1, 100, 0}, {"twice", 2, 3, 300, 2}});
}
}  // namespace

TEST_F(ActionsTest, SpriteActionCompletesJustAfterTheSequenceEndsAndKeepsTheOldListener) {
    auto sp = makeSprite();
    eng::stage().insert(sp);
    std::vector<eng::SpriteEvent::Phase> seen;
    sp->listener = [&seen](const eng::SpriteEvent& e) { seen.push_back(e.phase); };
    std::vector<double> at;
    auto play = SpriteAction::create("twice");
    play->chain(stamp(at));
    play->start(sp);
    EXPECT_EQ(sp->sequence(), "twice");
    EXPECT_TRUE(sp->isPlaying());
    advance(580);
    EXPECT_TRUE(at.empty());
    advance(100);
    ASSERT_EQ(at.size(), 1u);
    EXPECT_NEAR(at[0], 600 + 17, 20);  // two 300 ms passes, measured from the first frame
    EXPECT_EQ(seen.front(), eng::SpriteEvent::Phase::Began);
    EXPECT_EQ(seen.back(), eng::SpriteEvent::Phase::Ended);
    // Done, the action has put the old listener back.
    const size_t before = seen.size();
    sp->setSequence("idle");
    sp->play();
    EXPECT_EQ(seen.size(), before + 1);
}

TEST_F(ActionsTest, CancelledSpriteActionNeverCompletes) {
    auto sp = makeSprite();
    eng::stage().insert(sp);
    int calls = 0;
    auto play = SpriteAction::create("twice");
    play->chain(Callback::with([&calls] { ++calls; }));
    play->start(sp);
    advance(300);
    play->cancel();
    advance(1000);  // the sprite plays on to its end, but the chain stays stopped
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(sp->listener);
}

// A looping effect: the chain's last call starts its head again. The head must count as
// running while its new tween runs, and no restart warning is due.
TEST_F(ActionsTest, ChainThatStartsItsOwnHeadAgainKeepsTheHeadRunning) {
    int loops = 0;
    std::weak_ptr<Action> weakHead;
    auto head = Move::to({.x = 10, .time = 100});
    head->chain(Callback::with([&] {
        ++loops;
        box->x = 0;
        if (auto h = weakHead.lock()) h->start(box);
    }));
    weakHead = head;
    head->start(box);
    advance(110);
    EXPECT_EQ(loops, 1);
    EXPECT_TRUE(head->started);
    EXPECT_EQ(countLines(eng::log::Level::Warn, ""), 0);
    advance(100);
    EXPECT_EQ(loops, 2);
    head->cancel();
    advance(200);
    EXPECT_EQ(loops, 2);
}

namespace {

// Frames on a clock the test moves: one long frame (a stall), then 60 fps.
class StalledActionsTest : public ActionsTest {
protected:
    void SetUp() override {
        ActionsTest::SetUp();
        eng::Runtime::get().setRealClock([this] { return clock; });
        eng::Runtime::get().setClockMode(eng::ClockMode::Real);
    }
    void TearDown() override {
        eng::Runtime::get().setRealClock(nullptr);
        eng::Runtime::get().setClockMode(eng::ClockMode::Virtual);
        ActionsTest::TearDown();
    }
    void frameAt(double ms) {
        clock = ms;
        eng::Runtime::get().runFrame();
    }
    double clock = 0;
};

}  // namespace

TEST_F(StalledActionsTest, AChainCatchesUpWithinTheFrameAfterAStall) {
    // Nine 100 ms fades, out and in by turns, each followed by a call that notes the clock
    // and the alpha it finds; the first frame comes `stall` ms after the start.
    struct Case {
        const char* name;
        double stall;
        int doneInStall;    // calls made within that frame
        double alphaAfter;  // alpha after that frame
        double lastAt;      // clock of the frame of the last call
    };
    const double f = eng::Runtime::kFrameMs;
    const Case cases[] = {
        {"no stall: frame-paced, no time lost", f, 0, 1 - f / 100, 900},
        {"shorter than one fade", 60, 0, 0.4, 910},
        {"ended less than a frame ago: goes on from now", 110, 1, 0, 910},
        {"four fades over and the fifth halfway", 450, 4, 0.5, 900},
        {"ten seconds: the whole chain at once", 10000, 9, 0, 10000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        eng::Context run;  // each case from frame 0 with nothing running
        clock = 0;
        eng::Runtime::get().setRealClock([this] { return clock; });
        eng::Runtime::get().setClockMode(eng::ClockMode::Real);
        box = eng::RectShape::create(10, 10);
        eng::stage().insert(box);
        box->alpha = 1;

        std::vector<double> at, alphas;
        auto head = EmptyAction::create();
        for (int i = 0; i < 9; ++i) {
            head->chain(i % 2 ? FadeIn({.time = 100}) : Fade::out({.time = 100}));
            head->chain(Callback::with([&] {
                at.push_back(eng::now());
                alphas.push_back(box->alpha);
            }));
        }
        head->start(box);
        frameAt(c.stall);
        EXPECT_EQ(static_cast<int>(at.size()), c.doneInStall);
        EXPECT_NEAR(box->alpha, c.alphaAfter, 1e-6);
        for (int n = 1; at.size() < 9 && n < 200; ++n) frameAt(c.stall + n * f);
        ASSERT_EQ(at.size(), 9u);
        EXPECT_NEAR(at.back(), c.lastAt, 1e-6);
        // Every fade reached its end before its call: 0, 1, 0, ...
        for (size_t i = 0; i < alphas.size(); ++i) EXPECT_DOUBLE_EQ(alphas[i], i % 2 ? 1 : 0) << "call " << i;
    }
}

TEST_F(StalledActionsTest, ASkippedSequenceRunsEveryActionAndCallbackInOrder) {
    // A wait, a move, a joined scale and fade, and instant actions between them, all
    // overtaken by one 5 s frame.
    std::vector<std::string> calls;
    box->alpha = 1;
    auto note = [&](const std::string& what) {
        return Callback::with([&calls, this, what] {
            calls.push_back(what + " x=" + std::to_string(static_cast<int>(box->x)) +
                            " s=" + std::to_string(box->xScale) + " a=" + std::to_string(box->alpha));
        });
    };
    auto grow = Scale::to(2, {.time = 300});
    grow->join(Fade::out({.time = 300}));
    auto head = Delay::with(200);
    head->chain(note("waited"))
        ->chain(Move::to({.x = 40, .time = 250, .onComplete = [&](const auto&) { calls.push_back("moved"); }}))
        ->chain(note("after move"))
        ->chain(ChangePropertiesAction::create({.x = 5}))
        ->chain(grow)
        ->chain(note("grown"));
    head->start(box);
    frameAt(5000);
    const std::vector<std::string> expected = {
        "waited x=0 s=1.000000 a=1.000000", "moved", "after move x=40 s=1.000000 a=1.000000",
        "grown x=5 s=2.000000 a=0.000000"};
    EXPECT_EQ(calls, expected);
    EXPECT_EQ(eng::tweens().activeCount(), 0u);
}

TEST_F(StalledActionsTest, ALoopingChainCatchesUpByItsLengthAndOneOfNoLengthWaitsAFrame) {
    // A wait chained to a call that has the wait joined to it: each call starts the wait
    // again, on the chain's clock. A wait of 0 ms adds no time, so catching up through it
    // would never end.
    struct Case {
        double wait;
        int loopsInStall;
    };
    for (const Case& c : {Case{100, 100}, Case{250, 40}, Case{0, 1}}) {
        SCOPED_TRACE(c.wait);
        ActionManager().clearAll();
        int loops = 0;
        auto head = Delay::with(c.wait);
        auto call = Callback::with([&loops] { ++loops; });
        head->chain(call);
        call->join(head);
        head->start(box);
        frameAt(clock + 10000);
        EXPECT_EQ(loops, c.loopsInStall);
        call->actions.clear();  // the loop owns itself
    }
}
