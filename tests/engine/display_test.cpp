/*
 * Exercises the display tree and the runtime that drives it: how transforms and bounds combine,
 * which object hears a touch, how objects change parents, and how sprites and listeners run.
 * Objects go onto the shared stage and are driven by dispatchTouch or Runtime::advance, while
 * listeners log into local vectors and counters that are compared afterwards. Some tests expect an
 * empty stage or a clock at zero when they start, so state left over from another test would break
 * them.
 */
#include <gtest/gtest.h>

#include "engine/display/display.hpp"
#include "engine/system/runtime.hpp"

using namespace eng;

namespace {

struct DisplayTest : ::testing::Test {};

// The position is where the anchor sits, by default the centre: a box 10 wide at x=0 covers -5..5.
std::shared_ptr<RectShape> box(double w, double h, double x, double y) {
    auto r = RectShape::create(w, h);
    r->setPosition(x, y);
    return r;
}

}  // namespace

TEST_F(DisplayTest, TransformsComposeAnchorsScaleAndRotation) {
    struct Case {
        double anchorX, anchorY, scale, rotation;
        Point local;     // point in the object's anchor-relative coordinates
        Point expected;  // in content coordinates
    };
    // With scale 2 the box sits at 5,10 in a group at 100,200, which gives 110,220; the local
    // offset of 10 counts double, hence 130.
    const Case cases[] = {
        {0.5, 0.5, 1, 0, {0, 0}, {110, 220}},      // anchor point sits on the position
        {0.0, 0.0, 1, 0, {0, 0}, {110, 220}},      // top-left anchor
        {0.5, 0.5, 2, 0, {10, 0}, {130, 220}},     // group scale doubles offsets
        {0.5, 0.5, 1, 90, {10, 0}, {110, 230}},    // clockwise quarter turn (y down)
    };
    for (const auto& c : cases) {
        auto g = Group::create();
        g->setPosition(100, 200);
        g->xScale = g->yScale = c.scale;
        g->rotation = c.rotation;
        // Dividing by the scale keeps the box at 110,220 in content coordinates, so one set of
        // expected values serves both scales.
        auto r = box(40, 20, 10 / c.scale, 20 / c.scale);
        // With y pointing down a clockwise quarter turn takes (x, y) to (-y, x), so (20,-10) lands
        // on (10,20) and the local point (10,0) adds 10 to y.
        if (c.rotation != 0) r->setPosition(20, -10);  // (10,20) after the turn
        r->anchorX = c.anchorX;
        r->anchorY = c.anchorY;
        g->insert(r);
        stage().insert(g);
        const Point p = r->localToContent(c.local.x, c.local.y);
        EXPECT_NEAR(p.x, c.expected.x, 1e-9) << c.rotation << " " << c.scale;
        EXPECT_NEAR(p.y, c.expected.y, 1e-9) << c.rotation << " " << c.scale;
        // The way back has to undo the anchor, the scale and the rotation together.
        const Point back = r->contentToLocal(p.x, p.y);
        EXPECT_NEAR(back.x, c.local.x, 1e-9);
        EXPECT_NEAR(back.y, c.local.y, 1e-9);
    }
}

TEST_F(DisplayTest, GroupBoundsFollowChildren) {
    auto g = Group::create();
    g->insert(box(10, 10, 0, 0));    // -5..5
    g->insert(box(20, 10, 50, 20));  // 40..60, 15..25
    // The union of both children: -5..60 across and -5..25 down.
    EXPECT_DOUBLE_EQ(g->width(), 65);
    EXPECT_DOUBLE_EQ(g->height(), 30);
    // What lies outside the clip no longer counts towards the size.
    g->setClip(Rect{0, 0, 30, 30});
    EXPECT_DOUBLE_EQ(g->width(), 30);
}

TEST_F(DisplayTest, TouchGoesToTopmostAndPassesThroughUnhandled) {
    std::vector<std::string> calls;
    auto below = box(100, 100, 50, 50);
    // Covers 10..110 while the other covers 0..100, so 60,60 lies in both.
    auto above = box(100, 100, 60, 60);
    below->setTouchListener([&](const TouchEvent&) { calls.push_back("below"); return true; });
    // Returning false leaves the touch unhandled, and it goes on to the object behind; the
    // listener set later returns true and ends it there.
    above->setTouchListener([&](const TouchEvent&) { calls.push_back("above"); return false; });
    stage().insert(below);
    stage().insert(above);
    stage().dispatchTouch({TouchEvent::Phase::Began, 60, 60});
    EXPECT_EQ(calls, (std::vector<std::string>{"above", "below"}));

    calls.clear();
    above->setTouchListener([&](const TouchEvent&) { calls.push_back("above"); return true; });
    stage().dispatchTouch({TouchEvent::Phase::Began, 60, 60});
    EXPECT_EQ(calls, (std::vector<std::string>{"above"}));
}

TEST_F(DisplayTest, HitTestSkipsHiddenTransparentAndClippedObjects) {
    int hits = 0;
    auto listener = [&](const TouchEvent&) { ++hits; return true; };
    auto hidden = box(50, 50, 25, 25);
    hidden->isVisible = false;
    auto clear = box(50, 50, 25, 25);
    clear->alpha = 0;
    auto clipped = Group::create();
    // The box inside covers 0..50 and would be hit at 25,25, but its group shows only 100..150.
    clipped->setClip(Rect{100, 100, 50, 50});
    auto inner = box(50, 50, 25, 25);
    clipped->insert(inner);
    for (auto* o : {static_cast<DisplayObject*>(hidden.get()), static_cast<DisplayObject*>(clear.get()),
                    static_cast<DisplayObject*>(inner.get())})
        o->setTouchListener(listener);
    stage().insert(hidden);
    stage().insert(clear);
    stage().insert(clipped);
    stage().dispatchTouch({TouchEvent::Phase::Began, 25, 25});
    EXPECT_EQ(hits, 0);

    clear->isHitTestable = true;  // an invisible blocker that still takes touches
    stage().dispatchTouch({TouchEvent::Phase::Began, 25, 25});
    // One hit in total: the hidden box and the clipped one still get nothing.
    EXPECT_EQ(hits, 1);
}

TEST_F(DisplayTest, GroupListenerHearsTouchesOnItsChildren) {
    auto g = Group::create();
    g->insert(box(20, 20, 100, 100));
    std::vector<TouchEvent::Phase> phases;
    // The child has no listener, so its touch goes up to the group. The group has no area of its
    // own, so the touch at 5,5 finds nothing.
    g->setTouchListener([&](const TouchEvent& e) { phases.push_back(e.phase); return true; });
    stage().insert(g);
    stage().dispatchTouch({TouchEvent::Phase::Began, 5, 5});  // outside every child
    stage().dispatchTouch({TouchEvent::Phase::Began, 100, 100});
    EXPECT_EQ(phases.size(), 1u);
}


TEST_F(DisplayTest, FocusSendsTheRestOfATouchToOneObject) {
    auto button = box(20, 20, 10, 10);
    std::vector<TouchEvent::Phase> phases;
    button->setTouchListener([&](const TouchEvent& e) {
        phases.push_back(e.phase);
        // From here on the touch belongs to the button, though 300,300 is far outside its 0..20.
        if (e.phase == TouchEvent::Phase::Began) stage().setFocus(e.target);
        // Without this the Began that follows at 300,300 would be logged as well.
        if (e.phase == TouchEvent::Phase::Ended) stage().setFocus(nullptr);
        return true;
    });
    stage().insert(button);
    stage().dispatchTouch({TouchEvent::Phase::Began, 10, 10});
    stage().dispatchTouch({TouchEvent::Phase::Moved, 300, 300});
    stage().dispatchTouch({TouchEvent::Phase::Ended, 300, 300});
    stage().dispatchTouch({TouchEvent::Phase::Began, 300, 300});  // focus released
    EXPECT_EQ(phases, (std::vector<TouchEvent::Phase>{TouchEvent::Phase::Began, TouchEvent::Phase::Moved,
                                                      TouchEvent::Phase::Ended}));
}

TEST_F(DisplayTest, RemoveSelfTakesTheWholeSubtreeOutForGood) {
    auto g = Group::create();
    auto child = box(1, 1, 0, 0);
    g->insert(child);
    stage().insert(g);
    EXPECT_TRUE(child->inDisplay());
    // Removal also empties the group, so putting it back on the stage would not bring its child
    // back.
    g->removeSelf();
    EXPECT_FALSE(g->inDisplay());
    EXPECT_FALSE(child->inDisplay());
    EXPECT_EQ(stage().numChildren(), 0u);
    EXPECT_EQ(g->numChildren(), 0u);
}

TEST_F(DisplayTest, InsertMovesAnObjectBetweenParentsAndReordersWithToFront) {
    auto a = Group::create(), b = Group::create();
    auto r1 = box(1, 1, 0, 0), r2 = box(1, 1, 0, 0);
    a->insert(r1);
    a->insert(r2);
    // An object has one parent, so inserting it here takes it out of the other group.
    b->insert(r1);
    EXPECT_EQ(a->numChildren(), 1u);
    EXPECT_EQ(r1->parent(), b.get());
    // Index 0 is the back of the group; toFront then moves the object to the last index, 1 of two.
    a->insert(0, r1);
    EXPECT_EQ(a->indexOf(r1.get()), 0);
    a->toFront(r1.get());
    EXPECT_EQ(a->indexOf(r1.get()), 1);
}

TEST_F(DisplayTest, SpriteSequencePlaysLoopsAndEnds) {
    SheetDesc desc;
    for (int i = 0; i < 4; ++i) desc.frames.push_back({"f" + std::to_string(i), 0, 0, 10, 10});
    auto sheet = std::make_shared<ImageSheet>("img/test.png", desc);
    // Starts at sheet frame 2 and runs three frames in 300 ms, twice: sheet frames 2, 3, 4, then
    // again.
    auto sp = SpriteObject::create(sheet, {{"twice", 2, 3, 300, 2}});
    std::vector<SpriteEvent::Phase> events;
    sp->listener = [&](const SpriteEvent& e) { events.push_back(e.phase); };
    stage().insert(sp);
    sp->play();
    // sheetFrame() counts in the sheet and frame() within the sequence, both from 1.
    EXPECT_EQ(sp->sheetFrame(), 2);
    Runtime::get().advance(150);  // 100 ms a frame
    EXPECT_EQ(sp->frame(), 2);
    // At 350 ms the first round of 300 is over and the second is 50 ms in, so it is back on its
    // first frame.
    Runtime::get().advance(200);
    EXPECT_EQ(sp->frame(), 1);  // second round
    // 750 ms is past the full 600; the sprite stops and stays on its last frame.
    Runtime::get().advance(400);
    EXPECT_FALSE(sp->isPlaying());
    EXPECT_EQ(sp->frame(), 3);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front(), SpriteEvent::Phase::Began);
    EXPECT_EQ(events.back(), SpriteEvent::Phase::Ended);
    // Two rounds have one join between them, hence one Loop event.
    EXPECT_EQ(std::count(events.begin(), events.end(), SpriteEvent::Phase::Loop), 1);
    // Five frames from frame 3 would run to 7, and the sheet has four.
    EXPECT_THROW(SpriteObject::create(sheet, {{"bad", 3, 5}}), std::out_of_range);
}

TEST(RuntimeTest, VirtualClockMovesOnlyWithFramesAndListenersMayUnregister) {
    Runtime& rt = Runtime::get();
    int a = 0, b = 0;
    Runtime::Id idB = 0;
    rt.onEnterFrame([&](double) {
        ++a;
        // idB is captured by reference and filled in below, before the first frame runs. The first
        // listener registered runs first, so the second never gets a turn.
        rt.remove(idB);  // removed before its turn in this very frame
    });
    idB = rt.onEnterFrame([&](double) { ++b; });
    EXPECT_EQ(rt.now(), 0);
    rt.advance(100);
    // 100 ms make six frames at 60 a second.
    EXPECT_EQ(rt.frameCount(), 6u);
    EXPECT_NEAR(rt.now(), 100, 1e-9);
    EXPECT_EQ(a, 6);
    EXPECT_EQ(b, 0);

    std::vector<int> order;
    rt.onKey([&](const KeyEvent&) { order.push_back(1); return true; });
    rt.onKey([&](const KeyEvent&) { order.push_back(2); return false; });
    // The newest key listener is asked first; it returns false, so the older one is asked and
    // takes the key.
    EXPECT_TRUE(rt.dispatchKey({"back"}));
    EXPECT_EQ(order, (std::vector<int>{2, 1}));
}

TEST_F(DisplayTest, PointerListenersHearEveryMoveUntilRemovedOrReset) {
    Runtime& rt = Runtime::get();
    std::vector<double> seenA, seenB;
    const Runtime::Id a = rt.onPointer([&](const PointerEvent& e) { seenA.push_back(e.x + e.y); });
    rt.onPointer([&](const PointerEvent& e) { seenB.push_back(e.x); });
    rt.dispatchPointer({3, 4});
    rt.remove(a);
    rt.dispatchPointer({10, 0});
    EXPECT_EQ(seenA, (std::vector<double>{7}));
    EXPECT_EQ(seenB, (std::vector<double>{3, 10}));
        rt.reset();
    // Reset dropped the remaining listener too, so the count stays at two.
    rt.dispatchPointer({20, 0});
    EXPECT_EQ(seenB.size(), 2u);
}

TEST_F(DisplayTest, AChildOutlivingItsGroupHasNoParentAndCanStillBeRemoved) {
    auto child = box(1, 1, 0, 0);
    {
        // The local pointer is the group's one owner, so the group dies at the brace while the
        // child lives on through its own; its parent link must be cleared then.
        auto g = Group::create();
        g->insert(child);
        EXPECT_EQ(child->parent(), g.get());
    }
    EXPECT_EQ(child->parent(), nullptr);
    child->removeSelf();  // must not reach the freed group
    EXPECT_FALSE(child->inDisplay());
}
