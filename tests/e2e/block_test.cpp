// The block component: its picture, its state table and its burst.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "board_fixtures.hpp"
#include "engine/core/value.hpp"
#include "state_printers.hpp"
#include "data/sheet_game.hpp"
#include "engine/display/emitter.hpp"
#include "engine/system/runtime.hpp"
#include "libs/extend/ExtendTransitionLib.hpp"
#include "zgame/component/Block.hpp"

using zen::Block;
using zen::BlockInput;
using zen::BlockState;

namespace {

// Gives every test the board's global set-up before its first Block is built.
class BlockTest : public ::testing::Test {
protected:
    void SetUp() override { board_fixtures::installBoardGlobal(); }

    // The bursts on the stage, in insertion order.
    static std::vector<std::shared_ptr<eng::Emitter>> bursts() {
        std::vector<std::shared_ptr<eng::Emitter>> out;
        // Looks only at direct children of the stage, so a burst placed inside a board or a block
        // would not be found. The returned pointers keep an emitter alive after it has left the
        // stage.
        for (const auto& child : eng::stage().children())
            if (auto e = std::dynamic_pointer_cast<eng::Emitter>(child)) out.push_back(e);
        return out;
    }
};

TEST_F(BlockTest, NewBlockShowsItsFrameCentredInItsCellAndStands) {
    for (int type = 1; type <= 5; ++type) {
        SCOPED_TRACE(type);
        Block b(type);
        EXPECT_EQ(b.getState(), BlockState::Stand);
        EXPECT_EQ(b.getFSM()->id, "blockfsm");
        EXPECT_EQ(b.getLayout()->id, "blocklayout");
        EXPECT_EQ((*b.getData())["config"]["id"].asString(), "Block");
        EXPECT_EQ(b.size.width, 68);
        EXPECT_EQ(b.size.height, 68);

        const auto& frames = zen::sheet_game::getSheet().frames;
        // The picture's frame is named by the type number as text, "1" to "5".
        ASSERT_EQ(b.sprite()->frameIndex(), *zen::sheet_game::getFrameIndex(std::to_string(type)));
        // Frame indices start at 1, the vector at 0.
        const eng::SheetFrame& f = frames[b.sprite()->frameIndex() - 1];
        EXPECT_DOUBLE_EQ(b.sprite()->width(), f.width);

        // Layout below, then the inner group at the cell's centre holding the picture.
        ASSERT_EQ(b.getView()->numChildren(), 2u);
        EXPECT_EQ(b.getView()->child(0), b.getLayout()->getView());
        EXPECT_EQ(b.getView()->child(1), b.inner());
        // Cells are 68 wide and high and count from 1: (3 - 1) * 68 = 136 and (11 - 1) * 68 = 680.
        // The centre lies 34 further on each axis.
        b.getView()->setPosition(136, 680);  // cell (3, 11)
        const eng::Rect r = b.sprite()->contentBounds();
        EXPECT_DOUBLE_EQ(r.x + r.w / 2, 136 + 34);
        EXPECT_DOUBLE_EQ(r.y + r.h / 2, 680 + 34);
        // Turning the picture turns it about the cell's centre.
        b.sprite()->rotation = 90;
        const eng::Rect turned = b.sprite()->contentBounds();
        EXPECT_NEAR(turned.x + turned.w / 2, 136 + 34, 1e-9);
        EXPECT_NEAR(turned.y + turned.h / 2, 680 + 34, 1e-9);
    }
}

TEST_F(BlockTest, TypeOutsideOneToFiveIsRefused) {
    // Two whole numbers just outside the range, a negative one, a fraction, a number given as
    // text, and no value at all. The text "3" shows that strings are not converted.
    const std::vector<eng::Value> bad = {0, 6, -1, 2.5, "3", eng::Value()};
    for (const eng::Value& v : bad) {
        SCOPED_TRACE(v.debugString());
        EXPECT_THROW(Block(eng::Table::record({{"type", v}})), std::invalid_argument);
    }
    // A null table must be refused with the same exception and not be dereferenced.
    EXPECT_THROW(Block(eng::TablePtr{}), std::invalid_argument);
}

TEST_F(BlockTest, TransitionTable) {
    // With no inputs before it, the starting state is Stand, the state of a new block.
    struct Case {
        std::vector<BlockInput> before;  // inputs that bring the block to the starting state
        BlockInput input;
        BlockState expected;
    };
    // Collected is not final: Stand and Select lead out of it, while Deselect, LastSelected and
    // Collect are ignored. Initial ignores LastSelected and Collect, so a started block has to be
    // brought to another state before it can be collected.
    const std::vector<Case> cases = {
        {{}, BlockInput::Start, BlockState::Initial},
        {{BlockInput::Select}, BlockInput::Stand, BlockState::Stand},
        {{BlockInput::Collect}, BlockInput::Select, BlockState::Selected},
        {{}, BlockInput::LastSelected, BlockState::LastSelected},
        {{BlockInput::Select}, BlockInput::LastSelected, BlockState::LastSelected},
        {{BlockInput::Select}, BlockInput::Deselect, BlockState::Stand},
        {{BlockInput::LastSelected}, BlockInput::Deselect, BlockState::Stand},
        {{}, BlockInput::Collect, BlockState::Collected},
        {{BlockInput::Select}, BlockInput::Collect, BlockState::Collected},
        {{BlockInput::LastSelected}, BlockInput::Collect, BlockState::Collected},
        // Ignored inputs.
        {{}, BlockInput::Deselect, BlockState::Stand},
        {{BlockInput::Collect}, BlockInput::Deselect, BlockState::Collected},
        {{BlockInput::Collect}, BlockInput::LastSelected, BlockState::Collected},
        {{BlockInput::Collect}, BlockInput::Collect, BlockState::Collected},
        {{BlockInput::Start}, BlockInput::LastSelected, BlockState::Initial},
        {{BlockInput::Start}, BlockInput::Collect, BlockState::Initial},
        {{BlockInput::LastSelected}, BlockInput::LastSelected, BlockState::LastSelected},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(toText(c.input)) + " after " + std::to_string(c.before.size()) + " inputs");
        // A new block for each case, so that no state carries over from the case before.
        Block b(2);
        for (BlockInput in : c.before) b.doEvent(in);
        b.doEvent(c.input);
        EXPECT_EQ(b.getState(), c.expected);
    }
}

TEST_F(BlockTest, SelectionHasNoLookOfItsOwn) {
    Block b(4);
    // One block goes through all three inputs in turn, from Stand to Selected, LastSelected and
    // back to Stand.
    for (BlockInput in : {BlockInput::Select, BlockInput::LastSelected, BlockInput::Deselect}) {
        b.doEvent(in);
        EXPECT_DOUBLE_EQ(b.getView()->alpha, 1);
        EXPECT_TRUE(bursts().empty());
    }
}

TEST_F(BlockTest, CollectHidesTheBlockAndBurstsItsColourAtItsCentreOnTheStage) {
    // The board is moved and clipped; the burst must be neither.
    auto board = eng::Group::create();
    board->setPosition(60, -420);
    board->setClip(eng::Rect{0, 680, 680, 680});
    eng::stage().insert(board);
    Block b(3);
    board->insert(b.getView());
    // Column 2 gives 1 * 68 = 68 and row 20 gives 19 * 68 = 1292.
    b.getView()->setPosition(68, 1292);  // cell (2, 20)

    b.doEvent(BlockInput::Collect);
    EXPECT_EQ(b.getState(), BlockState::Collected);
    EXPECT_DOUBLE_EQ(b.getView()->alpha, 0);
    auto found = bursts();
    ASSERT_EQ(found.size(), 1u);
    // As a child of the stage the burst is outside the board's clip, and later moves of the board
    // do not carry it along.
    EXPECT_EQ(found[0]->parent(), &eng::stage());
    EXPECT_EQ(found[0]->name, "particles/explode3.json");
    // The block's centre in stage coordinates: 60 + 68 + 34 = 162 across and -420 + 1292 + 34 =
    // 906 down. Without the board's offset the burst would appear in the wrong place.
    EXPECT_DOUBLE_EQ(found[0]->x, 60 + 68 + 34);
    EXPECT_DOUBLE_EQ(found[0]->y, -420 + 1292 + 34);

    // A second Collect is ignored: no second burst.
    b.doEvent(BlockInput::Collect);
    EXPECT_EQ(bursts().size(), 1u);

    // Leaving Collected shows the block again.
    b.doEvent(BlockInput::Stand);
    EXPECT_DOUBLE_EQ(b.getView()->alpha, 1);
}

TEST_F(BlockTest, EachColourHasItsOwnBurstFile) {
    for (int type = 1; type <= 5; ++type) {
        Block b(type);
        eng::stage().insert(b.getView());
        b.doEvent(BlockInput::Collect);
        // No time passes in this loop, so earlier bursts stay on the stage although their blocks
        // are gone. The count equals the type, and the newest burst is the last.
        ASSERT_EQ(bursts().size(), static_cast<size_t>(type));
        EXPECT_EQ(bursts().back()->name, "particles/explode" + std::to_string(type) + ".json");
    }
}

TEST_F(BlockTest, DestroyRightAfterCollectDoesNotCutTheBurstShort) {
    auto b = std::make_unique<Block>(1);
    eng::stage().insert(b->getView());
    // Holds the view beyond the block's life, so that its removal from the display can be checked
    // afterwards.
    auto view = b->getView();
    b->doEvent(BlockInput::Collect);
    b->destroy();
    b.reset();
    EXPECT_FALSE(view->inDisplay());

    ASSERT_EQ(bursts().size(), 1u);
    auto burst = bursts()[0];
    eng::Runtime::get().advance(100);
    EXPECT_TRUE(burst->inDisplay());
    // Particles 100 ms later show that the emitter kept running without its block, and was not
    // merely left on the stage.
    EXPECT_FALSE(burst->particleSystem()->particles().empty());
    // It removes itself once its particles have died out.
    const auto& desc = burst->particleSystem()->desc();
    // Both values are in seconds. The last particle can appear at the end of the duration and then
    // live its longest life; 100 ms are added as a margin.
    eng::Runtime::get().advance((desc.duration + desc.longestLife()) * 1000 + 100);
    EXPECT_FALSE(burst->inDisplay());
}

TEST_F(BlockTest, StopCancelsMovesAndWobbleWithoutCompletion) {
    Block b(5);
    eng::stage().insert(b.getView());
    // Shared by both transitions and the timer, so a single late callback from any of them fails
    // the test.
    int completed = 0;
    auto done = [&](const auto&) { ++completed; };
    // The two transitions have different keys and targets, the view's x and the picture's
    // rotation, so both run at once and stop has to end each of them.
    b.startTransition(eng::Key("moveBlockOnGrid"),
                      zen::ExtendTransitionLib::to(b.getView(), zen::TweenDesc{.x = 300, .time = 100, .onComplete = done}));
    b.startTransition(eng::Key("missBlock"),
                      zen::ExtendTransitionLib::to(b.sprite(), zen::TweenDesc{.rotation = 8, .time = 160, .onComplete = done}));
    b.startTimer(50, [&](const eng::TimerEvent&) { ++completed; });
    // Well short of the 50 ms timer and of the 100 and 160 ms transitions: all three are under way
    // but none has finished.
    eng::Runtime::get().advance(20);  // two frames
    const double x = b.getView()->x;
    const double angle = b.sprite()->rotation;
    EXPECT_GT(x, 0);
    EXPECT_GT(angle, 0);

    b.stop();
    // Longer than any of the three, so whatever had survived the stop would complete here.
    eng::Runtime::get().advance(300);
    EXPECT_EQ(completed, 0);
    // Stopped values stay where they were, neither jumping to the target nor returning to the
    // start.
    EXPECT_DOUBLE_EQ(b.getView()->x, x);
    EXPECT_DOUBLE_EQ(b.sprite()->rotation, angle);
}

}  // namespace
