/*
 * Checks that a Context gives the engine's global accessors, such as the stage, the timers and the
 * random generator, state of their own while it is in scope. Constructing one makes it current and
 * destroying it brings the previous one back, so the tests build a Context inside a block and look
 * at the result after the closing brace. The slot tests report from destructors, through a static
 * log or a pointer put into the slot, because what they check happens while the Context is going
 * away.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/random.hpp"
#include "engine/display/display.hpp"
#include "engine/system/context.hpp"
#include "engine/system/frame_services.hpp"
#include "engine/system/runtime.hpp"
#include "engine/timer/timer.hpp"

namespace {

using eng::Context;

TEST(ContextTest, ANestedContextRunsApartAndTheOuterOneComesBackUntouched) {
    Context& outer = Context::current();
    int outerFired = 0;
    eng::timers().schedule(50, [&](const eng::TimerEvent&) { ++outerFired; });
    eng::stage().insert(eng::RectShape::create(10, 10));
    eng::rng().setSeed(7);
    // Drawn from a separate generator with the same seed, so that asking for the expected value
    // does not advance the outer one.
    const uint64_t outerNext = eng::Random(7).nextU64();
    {
        Context inner;
        EXPECT_EQ(&Context::current(), &inner);
        EXPECT_EQ(eng::stage().numChildren(), 0u);
        EXPECT_EQ(eng::timers().activeCount(), 0u);
        EXPECT_EQ(eng::Runtime::get().frameCount(), 0u);
        eng::rng().nextU64();
        eng::Runtime::get().advance(200);  // steps only the inner clock and timers
        eng::stage().insert(eng::RectShape::create(5, 5));
    }
    EXPECT_EQ(&Context::current(), &outer);
    EXPECT_EQ(outerFired, 0);
    EXPECT_EQ(eng::Runtime::get().frameCount(), 0u);
    EXPECT_EQ(eng::stage().numChildren(), 1u);
    EXPECT_EQ(eng::rng().nextU64(), outerNext);
    // The 200 spent in the inner context did not count towards the outer timer, so this advance is
    // what brings it to its 50.
    eng::Runtime::get().advance(50);
    EXPECT_EQ(outerFired, 1);
}

// Records, when it goes, its name and whether its context was still the current one.
struct Goes {
    // Shared by the types derived from Goes and not owned: a test points it at a local vector and
    // has to reset it before that vector ends.
    static inline std::vector<std::string>* log = nullptr;
    std::string name;
    Context* home = &Context::current();
    ~Goes() {
        if (log) log->push_back(name + (&Context::current() == home ? " in its context" : " elsewhere"));
    }
};
struct First : Goes {
    First() { name = "first"; }
};
struct Second : Goes {
    Second() { name = "second"; }
};
// Asks for a slot nobody built while its context is closing.
struct LateAsker {
    std::string* error = nullptr;
    // The exception must be caught here, since a destructor is noexcept by default and letting it
    // out would end the program.
    ~LateAsker() {
        try {
            Context::current().slot<Second>();
        } catch (const std::logic_error& e) {
            if (error) *error = e.what();
        }
    }
};

TEST(ContextTest, SlotsAreOnePerContextAndGoNewestFirstWhileTheirContextIsCurrent) {
    std::vector<std::string> gone;
    Goes::log = &gone;
    {
        Context run;
        First& a = run.slot<First>();
        EXPECT_EQ(&run.slot<First>(), &a);
        EXPECT_EQ(run.findSlot<Second>(), nullptr);
        run.slot<Second>();
        EXPECT_NE(run.findSlot<Second>(), nullptr);
        {
            Context other;
            EXPECT_NE(&other.slot<First>(), &a) << "each context keeps its own";
        }
        // The end of the other context has already logged its own First, so this leaves only what
        // closing run adds.
        gone.clear();
    }
    Goes::log = nullptr;
    EXPECT_EQ(gone, (std::vector<std::string>{"second in its context", "first in its context"}));
}

TEST(ContextTest, NoSlotIsBuiltOnceTheContextCloses) {
    std::string error;
    {
        Context run;
        run.slot<LateAsker>().error = &error;
    }
    EXPECT_NE(error.find("closing"), std::string::npos) << error;
}

TEST(ContextTest, WhatTheStageAndListenersHoldGoesWithTheContext) {
    // Weak pointers watch the objects without keeping them alive. The strong ones, box and held,
    // are locals of the block, so after it only the stage or a callback could still own a shape.
    std::weak_ptr<eng::DisplayObject> shown, captured;
    {
        Context run;
        auto box = eng::RectShape::create(1, 1);
        eng::stage().insert(box);
        shown = box;
        auto held = eng::RectShape::create(1, 1);
        captured = held;
        eng::Runtime::get().onEnterFrame([held](double) {});
        eng::timers().schedule(1000, [held](const eng::TimerEvent&) {});
    }
    EXPECT_TRUE(shown.expired());
    EXPECT_TRUE(captured.expired());
}

}  // namespace
