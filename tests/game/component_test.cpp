/*
 * Exercises a component built on ComponentBase together with its state machine, its layout, and
 * its tweens and timers. Lamp gives the base a factory that makes a TestLayout, and its state
 * handlers write to a log that the tests read back. The last two tests put the view on the stage
 * and advance the shared runtime by hand, so that callbacks run or stay silent without real
 * waiting.
 */
#include <gtest/gtest.h>

#include "engine/core/value.hpp"
#include "engine/system/frame_services.hpp"
#include "engine/system/runtime.hpp"
#include "libs/extend/TransitionLib.hpp"
#include "zgame/component/ComponentBase.hpp"

using namespace zen;

namespace {

class TestLayout : public ComponentLayout {
public:
    // Called here and not in a base constructor, because virtual calls made during base
    // construction would not reach this class's setupView.
    TestLayout() : ComponentLayout("testlayout") { init(); }
    void setupView(const eng::TablePtr&) override {
        auto r = eng::RectShape::create(10, 10);
        setControl("bonus_score", r);
        insert(r);
    }
};

enum class LampState { Off, On };
enum class LampInput { On, Off };

// A component with all three companions, its wrapper held as GridBaseBase and BlockBase
// hold theirs.
class Lamp : public ComponentBase {
public:
    using FSM = ComponentFSM<LampState, LampInput>;
    Lamp()
        : ComponentBase(nullptr, ComponentSpec{"Lamp", true,
                                               [](const eng::TablePtr&) { return std::make_unique<TestLayout>(); }}),
          fsm("lampfsm", *this,
              {{LampInput::On, LampState::Off, LampState::On}, {LampInput::Off, eng::anyState, LampState::Off}}) {
        fsm.setStateHandlers(
            LampState::On, [this](const FSM::Transition&) { log.push_back("onLampStateOn"); },
            [this](const FSM::Transition&) { log.push_back("onleaveLampStateOn"); });
        // The anyState row accepts this whatever state the machine starts in. It leaves the log
        // empty, since handlers were set for On alone.
        fsm.doEvent(LampInput::Off);
    }
    // Declared before fsm, so it is built first and destroyed last and is there whenever a handler
    // writes to it.
    std::vector<std::string> log;
    FSM fsm;
};

struct ComponentTest : ::testing::Test {};

}  // namespace

TEST_F(ComponentTest, CompanionsAndLayoutBelowLaterParts) {
    Lamp lamp;
    EXPECT_EQ(lamp.component_name_list, (std::set<std::string>{"FSM", "Layout", "Data"}));
    EXPECT_EQ((*(*lamp.getData())["config"].asTable())["id"].asString(), "Lamp");
    EXPECT_EQ(lamp.getView()->child(0), lamp.getLayout()->getView());
    EXPECT_NE(lamp.getControl("bonus_score"), nullptr);
    EXPECT_EQ(lamp.getControl("nothing"), nullptr);
}

TEST_F(ComponentTest, InputsRunHandlersAndUnknownOnesChangeNothing) {
    Lamp lamp;
    EXPECT_TRUE(lamp.fsm.getState() == LampState::Off);
    lamp.fsm.doEvent(LampInput::On);
    lamp.fsm.doEvent(LampInput::On);  // no row from LampState::On: ignored
    EXPECT_TRUE(lamp.fsm.getState() == LampState::On);
    // Two On events give one entry: the ignored one does not run the enter handler again.
    EXPECT_EQ(lamp.log, (std::vector<std::string>{"onLampStateOn"}));
    lamp.fsm.doEvent(LampInput::Off);
    EXPECT_EQ(lamp.log.back(), "onleaveLampStateOn");
    lamp.fsm.destroy();
    lamp.fsm.doEvent(LampInput::On);
    EXPECT_TRUE(lamp.fsm.getState() == LampState::Off);
}

TEST_F(ComponentTest, SecondTweenUnderTheSameNameCancelsTheFirst) {
    Lamp lamp;
    eng::stage().insert(lamp.getView());
    int first = 0, second = 0;
    auto view = lamp.getView();
    lamp.startTransition(eng::Key("move"), zen::ExtendTransitionLib::to(view, TweenDesc{.x = 10, .time = 100,
        .onComplete = [&](const auto&) { ++first; }}));
    lamp.startTransition(eng::Key("move"), zen::ExtendTransitionLib::to(view, TweenDesc{.x = 20, .time = 100,
        .onComplete = [&](const auto&) { ++second; }}));
    // Twice the tween time, so the first would have completed too if it were still running.
    eng::Runtime::get().advance(200);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    EXPECT_DOUBLE_EQ(view->x, 20);
}

TEST_F(ComponentTest, DestroyCancelsTweensAndTimersWithoutCallbacks) {
    Lamp lamp;
    eng::stage().insert(lamp.getView());
    int calls = 0;
    auto view = lamp.getView();
    lamp.startTransition(zen::ExtendTransitionLib::to(view, TweenDesc{.x = 10, .time = 100,
        .onComplete = [&](const auto&) { ++calls; }}));
    lamp.startTimer(50, [&](const eng::TimerEvent&) { ++calls; });
    // Taken before destroy() so that the layout's view can still be examined afterwards.
    auto layoutView = lamp.getLayout()->getView();
    lamp.destroy();
    // Well past both the timer at 50 and the tween at 100.
    eng::Runtime::get().advance(300);
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(lamp.destroyed());
    EXPECT_FALSE(layoutView->inDisplay());
    EXPECT_EQ(eng::stage().numChildren(), 0u);
}
