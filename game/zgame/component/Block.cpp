/*
 * Runs one block of the board as a picture driven by a state machine. Construction checks the
 * type, builds the centred picture, registers the Collected handlers and then sends Stand. From
 * there callers send inputs through doEvent, and the rule table decides which state follows.
 * Entering Collected hides the block and starts a particle burst that outlives it; leaving
 * Collected makes the block visible again.
 */
#include "zgame/component/Block.hpp"

#include <cmath>
#include <stdexcept>

#include "GameGlobal.hpp"
#include "engine/core/value.hpp"
#include "engine/display/emitter.hpp"

namespace zen {

const char* toText(BlockState state) {
    switch (state) {
        case BlockState::Initial: return "BlockStateInitial";
        case BlockState::Stand: return "BlockStateStand";
        case BlockState::Selected: return "BlockStateSelected";
        case BlockState::LastSelected: return "BlockStateLastSelected";
        case BlockState::Collected: return "BlockStateCollected";
    }
    return "";
}

const char* toText(BlockInput input) {
    switch (input) {
        case BlockInput::Start: return "event_BlockInputStart";
        case BlockInput::Stand: return "event_BlockInputStand";
        case BlockInput::Select: return "event_BlockInputSelect";
        case BlockInput::LastSelected: return "event_BlockInputLastSelected";
        case BlockInput::Deselect: return "event_BlockInputDeselect";
        case BlockInput::Collect: return "event_BlockInputCollect";
    }
    return "";
}

// Start, Stand and Select apply from any state, so Stand also brings a collected block back.
// Collect has rules only from Stand, Selected and LastSelected: a block already collected has
// none, so a second Collect has no transition that would start another burst.
std::vector<BlockFSM::Wrapper::Rule> BlockFSM::rules() {
    using S = BlockState;
    using I = BlockInput;
    constexpr eng::AnyState any;
    return {
        {I::Start, any, S::Initial},
        {I::Stand, any, S::Stand},
        {I::Select, any, S::Selected},
        {I::LastSelected, S::Stand, S::LastSelected},
        {I::LastSelected, S::Selected, S::LastSelected},
        {I::Deselect, S::Selected, S::Stand},
        {I::Deselect, S::LastSelected, S::Stand},
        {I::Collect, S::Stand, S::Collected},
        {I::Collect, S::Selected, S::Collected},
        {I::Collect, S::LastSelected, S::Collected},
    };
}

BlockBase::BlockBase(eng::TablePtr params)
    : ComponentBase(std::move(params),
                    ComponentSpec{BlockData::kId, true,
                                  [](const eng::TablePtr&) { return std::make_unique<BlockLayout>(); }}),
      fsm_(BlockFSM::kId, *this, BlockFSM::rules()) {}

BlockBase::~BlockBase() = default;

void BlockBase::doEvent(BlockInput input) { fsm_.doEvent(input); }

void BlockBase::doEvent(BlockInput input, std::vector<eng::Value> args) { fsm_.doEvent(input, std::move(args)); }

int Block::typeFrom(const eng::TablePtr& params) {
    const eng::Value v = params ? params->get("type") : eng::Value();
    const double d = v.asNumber(0);
    // Comparing with floor rejects fractions such as 2.5 and also NaN, which passes both range
    // tests but is unequal to itself. The cast below is therefore exact.
    if (!v.isNumber() || d < 1 || d > kTypes || d != std::floor(d))
        throw std::invalid_argument("Block: type must be a whole number 1 to 5, got " + v.debugString());
    return static_cast<int>(d);
}

// typeFrom runs before the base is built, so a bad type throws with no half-made view or state
// machine.
Block::Block(const eng::TablePtr& params) : Block(typeFrom(params), params) {}

// Wrapping the number in a table sends it through the same check, so Block(0) throws too.
Block::Block(int t) : Block(eng::Table::record({{"type", t}})) {}

Block::Block(int t, eng::TablePtr params) : BlockBase(std::move(params)), type(t) {
    // The picture is centred on the cell whatever the frame's exact size, and turning it
    // turns it about the cell's centre.
    inner_ = eng::Group::create();
    inner_->setPosition(kCentre, kCentre);
    sprite_ = global().newFrameImage("sheet_game", std::to_string(type));
    sprite_->setPosition(0, 0);
    inner_->insert(sprite_);
    insert(inner_);

    // The handlers must be in place before the first input is sent. They capture this, so they are
    // valid only as long as the block is.
    getFSM()->setStateHandlers(
        BlockState::Collected, [this](const BlockFSM::Transition& tr) { onBlockStateCollected(tr); },
        [this](const BlockFSM::Transition& tr) { onleaveBlockStateCollected(tr); });
    doEvent(BlockInput::Stand);
}

std::string Block::burstFile(int t) { return "particles/explode" + std::to_string(t) + ".json"; }

eng::Point Block::centreOnScreen() const {
    const auto& view = getView();
    return view ? view->localToContent(kCentre, kCentre) : eng::Point{};
}

// Hides the block through its alpha instead of removing it, so the view still gives the burst its
// position and can be shown again later.
void Block::onBlockStateCollected(const BlockFSM::Transition&) {
    const auto& view = getView();
    if (!view) return;
    view->alpha = 0;
    // The burst lives on the stage or the board owner's effects layer: not clipped, not
    // moved with the board, and not removed with the block. It removes itself once its
    // particles have died out.
    const eng::Point c = centreOnScreen();
    // The layer is held weakly: if its owner is gone, or none was set, the burst goes to the
    // stage.
    const eng::GroupPtr layer = burstLayer.lock();
    // The centre is in content coordinates, but a child is placed in its parent's own. With an
    // unscaled layer moved to (100, 50), a centre at (300, 400) becomes (200, 350).
    const eng::Point at = layer ? layer->contentToLocal(c.x, c.y) : c;
    // When no emitter comes back the burst is skipped, and the block stays hidden all the same.
    if (auto burst = eng::Emitter::fromFile(burstFile(type), at.x, at.y)) {
        if (layer)
            layer->insert(burst);
        else
            eng::stage().insert(burst);
    }
}

void Block::onleaveBlockStateCollected(const BlockFSM::Transition&) {
    if (const auto& view = getView()) view->alpha = 1;
}

void Block::stop() { stopTweensAndTimers(); }

}  // namespace zen
