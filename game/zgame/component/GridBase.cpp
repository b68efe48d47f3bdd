/*
 * Plays a board's moves on screen. The model changes at once when a tap is applied; the views then
 * catch up in a fixed chain: the tapped group forms a path, its blocks burst, the falls run, the
 * shifts run, and a final check either reopens the board or starts the end sequence. Each step
 * starts the next from a timer or tween completion. Those callbacks carry the generation they were
 * started under and do nothing once stopping or clearing has raised the counter. Blocks are found
 * by model id, since model and views disagree while a move plays.
 */
#include "zgame/component/GridBase.hpp"

#include <cmath>

#include "GameGlobal.hpp"
#include "engine/core/log.hpp"
#include "engine/core/random.hpp"
#include "engine/core/value.hpp"
#include "libs/animation/Action.hpp"
#include "libs/event/EventBus.hpp"
#include "libs/event/TypedSignal.hpp"
#include "libs/extend/ExtendTransitionLib.hpp"
#include "model/DealStream.hpp"

namespace zen {

namespace {
using C = GridConfig;
// Rows above the visible part. Subtracting it from a grid row gives the visible row counted from
// 1: with 10 hidden rows, row 14 is visible row 4.
constexpr int kHiddenRows = C::offset.top;
}  // namespace

const char* toText(GridState state) {
    switch (state) {
        case GridState::Default: return "GridStateDefault";
        case GridState::EditingPath: return "GridStateEditingPath";
        case GridState::JoiningPath: return "GridStateJoiningPath";
        case GridState::Updating: return "GridStateUpdating";
    }
    // Reached only by a value outside the enum. The switch has no default, so a compiler can warn
    // about a state added without its text.
    return "";
}

const char* toText(GridInput input) {
    switch (input) {
        case GridInput::Start: return "event_GridInputStart";
        case GridInput::BeginPath: return "event_GridInputBeginPath";
        case GridInput::BeginJoining: return "event_GridInputBeginJoining";
        case GridInput::EndPath: return "event_GridInputEndPath";
        case GridInput::EndJoining: return "event_GridInputEndJoining";
        case GridInput::StartUpdate: return "event_GridInputStartUpdate";
        case GridInput::FinishUpdate: return "event_GridInputFinishUpdate";
        case GridInput::StartFill: return "event_GridInputStartFill";
        case GridInput::FinishFill: return "event_GridInputFinishFill";
    }
    return "";
}

// The chain relies on the inputs accepted from any state: after a burst the board leaves
// JoiningPath through StartFill, and the check for moves begins paths while the board is Updating.
// BeginJoining and EndPath are listed from EditingPath alone, so a path has to be begun before it
// is joined or dropped.
std::vector<GridBaseFSM::Wrapper::Rule> GridBaseFSM::rules() {
    using S = GridState;
    using I = GridInput;
    constexpr eng::AnyState any;
    return {
        {I::Start, any, S::Default},
        {I::BeginPath, any, S::EditingPath},
        {I::BeginJoining, S::EditingPath, S::JoiningPath},
        {I::EndPath, S::EditingPath, S::Default},
        {I::EndJoining, S::JoiningPath, S::Default},
        {I::StartUpdate, any, S::Updating},
        {I::FinishUpdate, any, S::Default},
        {I::StartFill, any, S::Updating},
        {I::FinishFill, any, S::Default},
    };
}

GridBaseBase::GridBaseBase(eng::TablePtr params)
    : ComponentBase(std::move(params),
                    ComponentSpec{GridBaseData::kId, true,
                                  [](const eng::TablePtr&) { return std::make_unique<GridBaseLayout>(); }}),
      fsm_(GridBaseFSM::kId, *this, GridBaseFSM::rules()) {}

GridBaseBase::~GridBaseBase() = default;

void GridBaseBase::doEvent(GridInput input) { fsm_.doEvent(input); }

void GridBaseBase::doEvent(GridInput input, std::vector<eng::Value> args) { fsm_.doEvent(input, std::move(args)); }

GridBase::GridBase(GridOwner* owner, Settings settings)
    : GridBaseBase(nullptr), parent(owner), settings_(settings) {
    // global() is reached when a sound plays, not during construction. An empty function means
    // falls are silent, because runPass tests it first.
    playSound = [](const eng::TablePtr& request) { global().playSound(request); };
    // An invisible catcher over the visible cells, below the blocks: a touch reaches the
    // board by the cell under the finger even where no block is drawn at that moment
    // (blocks still sliding in, or bursting).
    auto hit = eng::RectShape::create(C::columns * C::blockWidth, C::rows * C::blockHeight);
    // With both anchors at 0 the position below names the rectangle's corner, not its centre, so
    // it starts exactly at the first visible cell.
    hit->anchorX = hit->anchorY = 0;
    hit->setPosition(C::offset.left * C::blockWidth, kHiddenRows * C::blockHeight);
    hit->alpha = 0;
    hit->isHitTestable = true;
    hit->name = "grid_hit_area";
    insert(hit);
    hitArea_ = hit;
    // The machine starts in no state, and touch() takes taps in Default only.
    doEvent(GridInput::Start);
}

GridBase::~GridBase() {
    // The end sequence calls back into the board.
    if (action) action->cancel();
    // The blocks' views go with the board's view; their tweens and timers end with them.
    blocks_.clear();
}

eng::TablePtr GridBase::fallSoundRequest() { return eng::Table::record({{"name", "fallen02"}}); }

// ---- Blocks --------------------------------------------------------------------------

Block* GridBase::byId(BlockId id) const {
    // Null for an id without a live block. Callers use this to skip blocks that are already
    // destroyed.
    auto it = blocks_.find(id);
    return it == blocks_.end() ? nullptr : it->second.get();
}

Block* GridBase::blockAt(int col, int row) const { return byId(model().blockAt(col, row)); }

// Without a game the board answers from one shared empty model, so queries find no blocks and need
// no null check.
const GridModel& GridBase::model() const {
    static const GridModel empty;
    return game_ ? game_->board() : empty;
}

Block& GridBase::createBlock(const BlockInfo& info) {
    auto block = std::make_shared<Block>(info.type);
    block->id = info.id;
    // The layer is handed over once, at creation; setting effectsLayer later does not reach blocks
    // that already exist.
    block->burstLayer = effectsLayer;
    insert(block->getView());
    blocks_[info.id] = block;
    setBlockCoordinatesOnGrid(*block, info.col, info.row, false);
    return *block;
}

void GridBase::destroyBlock(BlockId id) {
    auto it = blocks_.find(id);
    if (it == blocks_.end()) return;
    // The block leaves the map before it is destroyed, so anything that runs during destroy() no
    // longer finds it by id. A second call for the same id returns above.
    std::shared_ptr<Block> block = std::move(it->second);
    blocks_.erase(it);
    startKeys_.erase(id);
    block->destroy();
}

// Start tweens run on the board's own transitions under a key made from the starting cell, so
// cancelling the block's tweens does not reach them. startKeys_ remembers which key belongs to
// which block, even after the block has moved to another cell.
void GridBase::cancelStartAnimation(const Block& block) {
    auto it = startKeys_.find(block.id);
    if (it == startKeys_.end()) return;
    cancelTransition(eng::Key(it->second));
    startKeys_.erase(it);
}

void GridBase::collectBlock(Block& block) {
    // A fade-in still running would bring the collected block back into sight.
    cancelStartAnimation(block);
    block.doEvent(BlockInput::Collect);
}

// ---- Rules ---------------------------------------------------------------------------

void GridBase::initGrid(std::shared_ptr<model::GameModel> game, bool fresh, bool animated) {
    // Running tweens and timers end before their blocks are destroyed. The game is taken by value,
    // so passing the board's current game again is fine although clearGrid drops game_.
    stopGrid();
    clearGrid();
    ++generation_;
    game_ = std::move(game);
    move_.reset();
    if (!game_) return;
    // The start style is the first draw of this stream and wobbles use the later ones, so one seed
    // and stage give the same style each time.
    cosmetic_ = cosmeticStream(*game_);
    animate_block_type = GridModel::drawStartStyle(cosmetic_);
    doEvent(GridInput::StartFill);

    // The deal's visiting order: column 10 first, in each column row 20 first.
    std::vector<BlockInfo> created;
    for (int col = C::totalColumns; col >= 1; --col)
        for (int row = C::totalRows; row >= C::firstVisibleRow; --row)
            if (const auto info = model().infoAt(col, row)) created.push_back(*info);
    for (const BlockInfo& info : created) createBlock(info);

    // Only a fresh deal is recorded; the overload for saved boards passes false here when it
    // restores one.
    if (fresh && parent) {
        parent->pushNewBoardSnapshot(
            SavedMove{model().toSavedRecord(), parent->savedScore(), parent->savedLevel()});
    }
    if (animated)
        for (const BlockInfo& info : created) animateBlockAtStart(*byId(info.id), info.col, info.row);

    // A resumed board that is not settled falls into place as after a move.
    SettleResult settled = game_->settleResumedBoard();
    // The model is already settled here, but the blocks were created on their earlier cells.
    // Storing the falls and shifts as a move lets the normal passes bring the views to where the
    // model has them.
    if (!settled.falls.empty() || !settled.shifts.empty()) {
        move_.emplace();
        move_->falls = std::move(settled.falls);
        move_->shifts = std::move(settled.shifts);
    }
    doEvent(GridInput::FinishFill);
    // This runs for a fresh deal too. With nothing to move both passes fall through at once, so
    // the check for moves has been made, and its signal posted, before initGrid returns.
    updateGrid();
}

eng::Random GridBase::cosmeticStream(const model::GameModel& game) {
    // A stream of the board's own: the deal never depends on how a board was animated.
    constexpr uint64_t kCosmeticSalt = 0x636F736D65746963ULL;
    return eng::Random(game.seed() ^ model::DealStream::mix(static_cast<uint64_t>(game.stage()) ^ kCosmeticSalt));
}

void GridBase::initGrid(const std::optional<BoardRecord>& savedBoard) {
    const uint64_t seed = eng::rng().nextU64();
    initGrid(std::make_shared<model::GameModel>(savedBoard ? model::GameModel::resumed(seed, *savedBoard, 0, 1)
                                                           : model::GameModel(seed)),
             !savedBoard);
}

bool GridBase::touch(const eng::TouchEvent& ev) {
    if (ev.phase != eng::TouchEvent::Phase::Began) return false;
    // While a group bursts or a pass runs the state is not Default, and a tap is dropped, not
    // queued. Start animations do not change the state, so a new board takes taps while its blocks
    // still drop or fade in.
    if (getState() != GridState::Default || !game_) return false;
    Block* tapped = getBlockForTouch(ev);
    if (!tapped) return false;

    // From here the model holds the finished move while the views still show the old board. The
    // rest of the group is therefore looked up by id: its cells may already be empty or hold other
    // blocks.
    model::Outcome out = game_->apply({tapped->col, tapped->row});
    if (out.result != model::MoveResult::Removed && out.result != model::MoveResult::LoneBlock) return false;
    beginPath(*tapped);
    // The outcome's group is in search order, the tapped block first: the path's order.
    for (size_t i = 1; i < out.group.blocks.size(); ++i)
        if (Block* b = byId(out.group.blocks[i].id)) addBlockToPath(*b);
    // Moved only after the loop has read the group, and before endPath starts the sequence that
    // plays the falls and shifts. A lone block starts no pass, so it leaves move_ alone.
    if (out.removed()) move_ = std::move(out);
    endPath();
    return false;
}

Block* GridBase::getBlockForTouch(const eng::TouchEvent& ev) const {
    const auto& view = getView();
    if (!view) return nullptr;
    // Converting to the view's own coordinates makes the cell right wherever the board has been
    // placed.
    const eng::Point p = view->contentToLocal(ev.x, ev.y);
    const std::optional<Cell> cell = GridModel::cellForPosition(p.x, p.y);
    return cell ? blockAt(cell->col, cell->row) : nullptr;
}

int GridBase::GetActiveBlockCount() const { return model().blockCount(); }

BoardRecord GridBase::getGridDataForSave() const { return model().toSavedRecord(); }

// Asking is not free of effects: each walked path fires BeginPath and EndPath, selects and
// deselects its blocks and brings them to the front. With three lone blocks and no pair, three
// one-block paths are walked and the result is false.
bool GridBase::checkIfHasMovesAvailable() {
    // Every path of the walk but the last stays at one block; the last one gains the first
    // same-type neighbour of its block and ends the walk.
    const MoveCheck check = model().checkMoves();
    for (BlockId id : check.lone) {
        if (Block* b = byId(id)) {
            beginPath(*b);
            destroyPath();
        }
    }
    if (!check.available) return false;
    Block* first = byId(check.pair.first);
    Block* second = byId(check.pair.second);
    if (first && second) {
        beginPath(*first);
        addBlockToPath(*second);
        destroyPath();
    }
    return true;
}

void GridBase::loopGridMatrix(const CellVisitor& visitor) const {
    for (int col = C::totalColumns; col >= 1; --col)
        for (int row = C::totalRows; row >= 1; --row) visitor(blockAt(col, row), col, row);
}

void GridBase::beginPath(Block& block) {
    doEvent(GridInput::BeginPath);
    // The first block is also the last one, so checkPath sends it LastSelected and no Select.
    path_ = Path{block.type, {&block}, &block};
    checkPath();
}

void GridBase::addBlockToPath(Block& block) {
    if (!path_) return;
    Block* previous = path_->lastBlock;
    path_->blocks.push_back(&block);
    path_->lastBlock = &block;
    // Marking the whole path again would send Select once more to blocks already
    // Selected; only the former last block and the new one change.
    if (previous) previous->doEvent(BlockInput::Select);
    block.doEvent(BlockInput::LastSelected);
    if (const auto& view = getView()) view->toFront(block.getView().get());
}

void GridBase::checkPath() {
    if (!path_) return;
    for (Block* b : path_->blocks)
        if (b != path_->lastBlock) b->doEvent(BlockInput::Select);
    if (Block* last = path_->lastBlock) {
        last->doEvent(BlockInput::LastSelected);
        if (const auto& view = getView()) view->toFront(last->getView().get());
    }
}

void GridBase::endPath() {
    if (!path_) return;
    // A joined path stays in path_ until its bursts are over. A shorter one is dropped below at
    // once, while its wobble goes on, since those tweens belong to the blocks.
    if (path_->blocks.size() >= static_cast<size_t>(C::minPathLength)) {
        joinPath();
        return;
    }
    for (Block* b : path_->blocks)
        rotateBackAndForth(*b, b->sprite(), kMissTween, board_timing::kWobbleDegPerMs, board_timing::kWobbleLowDeg,
                           board_timing::kWobbleHighDeg, board_timing::kWobbleSpreadDeg);
    destroyPath();
}

void GridBase::destroyPath() {
    doEvent(GridInput::EndPath);
    if (path_)
        for (Block* b : path_->blocks) b->doEvent(BlockInput::Deselect);
    path_.reset();
}

void GridBase::joinPath() {
    if (!path_) return;
    doEvent(GridInput::BeginJoining);
    // Captured by value in each timer, so a timer left over from an earlier board can be told
    // apart.
    const uint64_t generation = generation_;
    JoinBlocks joined;
    joining_.clear();
    for (Block* b : path_->blocks) {
        // Centres are collected in path order, matching the order of the blocks in joining_.
        const eng::Point centre = b->centreOnScreen();
        joined.positions.push_back(centre);
        collectBlock(*b);
        joining_.push_back(b->id);
        ++pendingRemovals_;
        startTimer(board_timing::kBurstMs, [this, generation](const eng::TimerEvent&) { onRemovalTimer(generation); });
    }
    joined.count = static_cast<int>(joining_.size());
    post(joined);
}

void GridBase::onRemovalTimer(uint64_t generation) {
    // The generation is compared first, so a stale timer cannot lower the count of a newer burst.
    // For a group of three the count goes 3, 2, 1, 0, and only the last timer goes on to remove
    // all three blocks together.
    if (generation != generation_ || --pendingRemovals_ > 0) return;
    for (BlockId id : joining_) destroyBlock(id);
    joining_.clear();
    // The path holds plain pointers to the blocks just destroyed, so it has to go before anything
    // can use it.
    path_.reset();
    fillGrid();
}

void GridBase::fillGrid() {
    // Nothing enters the board after the deal: the fill only passes through its inputs.
    doEvent(GridInput::StartFill);
    doEvent(GridInput::FinishFill);
    updateGrid();
}

void GridBase::updateGrid() {
    doEvent(GridInput::StartUpdate);
    // The conditional yields a copy that lives until runPass returns, so the list stays valid even
    // if move_ is replaced during the pass.
    runPass(move_ ? move_->falls : std::vector<BlockMove>{}, true, &GridBase::updateGridMoveToLeft);
}

// Runs once the last fall has landed, so a block that both falls and shifts makes two separate
// moves.
void GridBase::updateGridMoveToLeft() {
    doEvent(GridInput::StartUpdate);
    runPass(move_ ? move_->shifts : std::vector<BlockMove>{}, false, &GridBase::checkAfterUpdateGridDone);
}

void GridBase::runPass(const std::vector<BlockMove>& moves, bool falls, void (GridBase::*next)()) {
    // All tweens of a pass start here, before any can complete: one counter serves them.
    const uint64_t generation = generation_;
    pendingMoves_ = 0;
    for (const BlockMove& m : moves) {
        Block* b = byId(m.id);
        if (!b) continue;
        ++pendingMoves_;
        // Each completion lowers the count and the one that reaches 0 starts the next step: with
        // four moving blocks, the fourth. Completions from an older generation leave the count
        // alone.
        setBlockCoordinatesOnGrid(*b, m.toCol, m.toRow, true, [this, generation, next] {
            if (generation == generation_ && --pendingMoves_ == 0) (this->*next)();
        });
        if (falls && playSound) playSound(fallSoundRequest());
    }
    // With nothing to move no tween would ever call the next step, so it is called directly,
    // within the same call.
    if (pendingMoves_ == 0) (this->*next)();
}

void GridBase::checkAfterUpdateGridDone() {
    if (checkIfHasMovesAvailable()) {
        // The state returns to Default before the signal goes out, so a listener finds the board
        // ready for a tap.
        doEvent(GridInput::FinishUpdate);
        post(FinishOneMove{});
        return;
    }
    // Marks the start of the end sequence and carries the number of blocks left;
    // NoMoreMoveAnimationDone follows when the sequence is over.
    post(NoMoreMove{GetActiveBlockCount()});
    blink();
}

template <class S>
void GridBase::post(const S& signal) {
    // Without a bus the signal is logged and dropped, and the board plays on.
    if (!hasGlobal() || !global().eventbus) {
        eng::log::error(std::string("GridBase: no event bus to post ") + S::kName + " on");
        return;
    }
    postSignal(*global().eventbus, signal);
}

// ---- Controller ----------------------------------------------------------------------

void GridBase::addEventListeners() {
    // One listener on the board's view is enough, because touch() finds the block from the
    // position, not from the object that was hit.
    if (const auto& view = getView()) view->setTouchListener([this](const eng::TouchEvent& ev) { return touch(ev); });
}

void GridBase::removeEventListeners() {
    eng::stage().setFocus(nullptr);
    if (const auto& view = getView()) view->setTouchListener(nullptr);
}

void GridBase::centerGrid(double x, double y) {
    // (x, y) is the centre of the visible cells, while the view's origin lies above the hidden
    // rows. With 10 visible rows of 68 below 10 hidden ones, the view goes 340 + 680 = 1020 above
    // y.
    setXY(x - C::columns * C::blockWidth / 2.0 - C::offset.left * C::blockWidth,
          y - C::rows * C::blockHeight / 2.0 - C::offset.top * C::blockHeight);
}

// Distance counts as a fraction of the visible grid, measured from the block's recorded cell. On a
// 10 by 10 grid a fall of 5 rows takes half of moveAnimationTime, and so does a move of 3 columns
// and 4 rows, as the root of 0.09 + 0.16 is 0.5.
GridBase::AnimationTime GridBase::calculateGridAnimationTime(const Block& block, int col, int row) const {
    const double dc = static_cast<double>(block.col - col) / C::columns;
    const double dr = static_cast<double>(block.row - row) / C::rows;
    return {settings_.moveAnimationTime * std::sqrt(dc * dc + dr * dr), settings_.moveAnimationDelay};
}

void GridBase::setBlockCoordinatesOnGrid(Block& block, int col, int row, bool animate,
                                         std::function<void()> onComplete) {
    const auto& view = block.getView();
    const CellOrigin to = GridModel::positionForCell(col, row);
    if (!animate || !view) {
        // A move tween still running would pull the view away again from the position set here.
        block.cancelTransition(eng::Key(kMoveTween));
        if (view) view->setPosition(to.x, to.y);
        block.col = col;
        block.row = row;
        if (onComplete) onComplete();
        return;
    }
    // Has to be computed before col and row change below, or the distance would be 0.
    const AnimationTime at = calculateGridAnimationTime(block, col, row);
    // A drop-in still running would fight the move for the view's position; the move
    // takes the block from wherever it is drawn now.
    if (animate_block_type == kDropIn) cancelStartAnimation(block);
    block.startTransition(
        eng::Key(kMoveTween),
        ExtendTransitionLib::to(view, TweenDesc{.x = static_cast<double>(to.x),
                                                .y = static_cast<double>(to.y),
                                                .time = at.time,
                                                .delay = at.delay,
                                                .onComplete = [done = std::move(onComplete)](const auto&) {
                                                    if (done) done();
                                                }}));
    // The block counts as being on its new cell as soon as the move starts, not when its view
    // arrives.
    block.col = col;
    block.row = row;
}

void GridBase::animateBlockAtStart(Block& block, int col, int row) {
    const auto& view = block.getView();
    if (!view) return;
    // Column and row are joined without a separator: column 3, row 14 gives 314. Visible rows have
    // two digits (11 to 20), so no two cells share a key.
    const std::string key = kStartTween + std::to_string(col) + std::to_string(row);
    const CellOrigin cell = GridModel::positionForCell(col, row);
    TweenDesc desc;
    if (animate_block_type == kDropIn) {
        // Drop-in: from the same column 10 rows higher, the bottom row landing first.
        const int visibleRow = row - kHiddenRows;
        view->setPosition(cell.x, GridModel::positionForCell(col, row - kHiddenRows).y);
        desc.y = cell.y;
        // The bottom visible row, 10, waits for one step per row and the top row, 1, for ten, so
        // higher rows land later.
        desc.time = board_timing::kDropInBaseMs + (C::rows + 1 - visibleRow) * board_timing::kDropInPerRowMs;
    } else {
        // Fade-in spreading from column 5 of visible row 5.
        const double dc = (C::columns / 2.0 - col) / C::columns;
        // The time grows with the distance from that middle cell: the cell itself has distance 0
        // and appears at once, while the corner at column 10, row 20 has about 0.71.
        const double dr = (kHiddenRows + C::rows / 2.0 - row) / C::rows;
        view->alpha = 0;
        desc.alpha = 1;
        desc.time = board_timing::kFadeInScale * settings_.moveAnimationTime * std::sqrt(dc * dc + dr * dr);
    }
    startTransition(eng::Key(key), ExtendTransitionLib::to(view, desc));
    // Kept so that a collect or a move can cancel this tween later.
    startKeys_[block.id] = key;
}

void GridBase::rotate(Block& block, const eng::DisplayPtr& obj, const std::string& name, double speed,
                      double target, std::function<void()> onComplete) {
    // Nothing starts without an object or a positive speed, and onComplete is not called, so a
    // wobble ends there.
    if (!obj || speed <= 0) return;
    // A steady speed makes the time follow the angle: 12 degrees at 0.1 degrees per millisecond
    // take 120 ms.
    const double time = std::fabs(obj->rotation - target) / speed;
    block.startTransition(eng::Key(name),
                          ExtendTransitionLib::to(obj, TweenDesc{.rotation = target,
                                                                 .time = time,
                                                                 .onComplete = [done = std::move(onComplete)](const auto&) {
                                                                     if (done) done();
                                                                 }}));
}

void GridBase::rotateBackAndForth(Block& block, const eng::DisplayPtr& obj, const std::string& name,
                                  double speed, double low, double high, double spread) {
    eng::Random& r = cosmetic_;
    // A draw of 0 gives high - spread and a draw of 1 gives high + spread: 8 to 12 for a high of
    // 10 and a spread of 2. Both angles are drawn before the first leg, so the stream's order does
    // not depend on when tweens finish.
    const double up = high - spread + r.next() * 2 * spread;
    const double down = low - spread + r.next() * 2 * spread;
    // Each leg starts from the previous one's completion; the block owns the legs, so a
    // destroyed block takes the rest of its wobble with it.
    Block* b = &block;
    rotate(block, obj, name, speed, up, [this, b, obj, name, speed, down] {
        rotate(*b, obj, name, speed, down, [this, b, obj, name, speed] { rotate(*b, obj, name, speed, 0); });
    });
}

// Blocks are only collected here. They stay in the model and in blocks_ until the board is
// cleared.
void GridBase::animateGridOver() {
    for (int col = 1; col <= C::totalColumns; ++col)
        for (int row = C::firstVisibleRow; row <= C::totalRows; ++row)
            if (Block* b = blockAt(col, row)) collectBlock(*b);
}

void GridBase::stopGrid() {
    for (const auto& [id, block] : blocks_) block->stop();
    timers.stopAllTimers();
    extendTransitions.cancelAllTransitions();
    transitions.cancelAllTransitions();
    startKeys_.clear();
    // The completions that would have counted these down were just cancelled, so they are zeroed
    // by hand. The state machine and the model are left as they are.
    pendingMoves_ = 0;
    pendingRemovals_ = 0;
    ++generation_;
}

void GridBase::clearGrid() {
    // Every live block goes, on the board or still bursting, and the board no longer shows
    // its game (which keeps its own board).
    game_.reset();
    move_.reset();
    std::vector<BlockId> ids;
    ids.reserve(blocks_.size());
    // Ids are copied first because destroyBlock erases from blocks_, which would invalidate the
    // iterator of a loop over it.
    for (const auto& [id, block] : blocks_) ids.push_back(id);
    for (BlockId id : ids) destroyBlock(id);
    joining_.clear();
    path_.reset();
    ++generation_;
}

void GridBase::blink() {
    // One end sequence per board: a new one replaces one still running.
    if (action) action->cancel();
    const TweenDesc fade{.time = board_timing::kBlinkFadeMs};
    ActionPtr chain = Fade::out(fade);
    chain->chain(FadeIn(fade));
    // The first blink is built above, so the loop starts at 1 and the chain holds kBlinks blinks
    // in total.
    for (int i = 1; i < board_timing::kBlinks; ++i) chain->chain(Fade::out(fade))->chain(FadeIn(fade));
    chain->chain(Callback::with([this] { animateGridOver(); }));
    chain->chain(Callback::delay(board_timing::kOverWaitMs, [this] {
        post(NoMoreMoveAnimationDone{});
    }));
    action = chain;
    // Without a view the chain never starts, and neither the final burst nor
    // NoMoreMoveAnimationDone comes.
    if (const auto& view = getView()) chain->start(view);
}

// ---- Inspection ----------------------------------------------------------------------

std::vector<std::vector<int>> GridBase::typeMatrix() const {
    std::vector<std::vector<int>> m(C::totalColumns, std::vector<int>(C::rows, 0));
    // The result is indexed by column, then by visible row, both from 0: column 3, row 14 lands in
    // m[2][3].
    for (int col = 1; col <= C::totalColumns; ++col)
        for (int row = C::firstVisibleRow; row <= C::totalRows; ++row)
            m[col - 1][row - C::firstVisibleRow] = model().typeAt(col, row);
    return m;
}

std::vector<GridBase::BlockView> GridBase::blockViews() const {
    std::vector<BlockView> out;
    // Cells come from the model and positions from the views, so the two differ while a block
    // moves. Blocks still bursting after a pop are absent, as the model has already dropped them.
    for (const BlockInfo& info : model().blocks()) {
        const Block* b = byId(info.id);
        if (!b || !b->getView()) continue;
        const auto& v = b->getView();
        out.push_back({info.col, info.row, info.type, b->getState(), v->x, v->y, v->alpha,
                       b->sprite() ? b->sprite()->rotation : 0.0});
    }
    return out;
}

GridBase::ViewInfo GridBase::viewInfo() const {
    const auto& v = getView();
    return v ? ViewInfo{v->x, v->y, v->alpha} : ViewInfo{};
}

}  // namespace zen
