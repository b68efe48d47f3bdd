// The living board: a game model's board shown with the board's state machine, its touch
// handling and its animations.
//
// The game model decides every rule: a tap goes to `GameModel::apply`, whose outcome (the
// group, the falls, the column shifts, the stage's end) GridBase plays back. It keeps one
// Block per block of the model (by the model's stable block id), sends the state inputs of
// every step and animates it: the start animation of a new board, the 200 ms burst of a taken group,
// falls and column moves at 40 ms per cell after 5 ms, the wobble of a missed tap and the
// blinking end of a board. A step that waits for animations (a pass of falls, a pass of
// column moves, the bursts) goes on when the last of them has finished. The matrix is
// always right at once: the model has settled the whole move before its first animation.
//
// One successful tap, in order: GridInput::BeginPath; the group's blocks marked (Select,
// LastSelected); GridInput::BeginJoining; each block, in search order, taken out of the
// matrix and told BlockInput::Collect; `joinBlocks` posted; 200 ms later the blocks are
// destroyed; GridInput::StartFill, FinishFill; GridInput::StartUpdate and the falls;
// GridInput::StartUpdate and the column moves; the move check; then FinishUpdate and
// `finish_one_move`, or `no_more_move` and the end-of-board sequence, which posts
// `no_more_move_animation_done` about 2000 ms later. Signals go to global().eventbus.
//
// The board never takes the touch focus and never consumes a touch.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "libs/save/SavedMove.hpp"
#include "zgame/BoardSignals.hpp"
#include "zgame/BoardTiming.hpp"
#include "zgame/component/Block.hpp"
#include "zgame/component/ComponentBase.hpp"
#include "engine/core/random.hpp"
#include "model/GameModel.hpp"
#include "model/GridModel.hpp"

namespace zen {

class Action;

/// What the board needs of its owner, the game flow's controller.
/// The board calls these only when it deals a new board; a board without an owner pushes
/// no snapshot.
class GridOwner {
public:
    virtual ~GridOwner() = default;
    /// The score and the stage with which the current board began.
    virtual int64_t savedScore() const = 0;
    virtual int64_t savedLevel() const = 0;
    /// A new board was dealt. `snapshot` holds the new board, savedScore() and
    /// savedLevel(); the owner pushes it onto its saved-game stack (addStackItem) and
    /// stores the stack at once (save).
    virtual void pushNewBoardSnapshot(const SavedMove& snapshot) = 0;
};

/// The board's states and inputs. The headless driver shows the board's state by its text
/// (`GridStateDefault`); an input's text (`event_GridInputStart`) names it in errors.
enum class GridState { Default, EditingPath, JoiningPath, Updating };
enum class GridInput {
    Start,
    BeginPath,
    BeginJoining,
    EndPath,
    EndJoining,
    StartUpdate,
    FinishUpdate,
    StartFill,
    FinishFill,
};
const char* toText(GridState state);
const char* toText(GridInput input);

/// The board's state machine: its wrapper id and transition table (GridBaseBase builds the
/// wrapper from both).
struct GridBaseFSM {
    using Wrapper = ComponentFSM<GridState, GridInput>;
    static constexpr const char* kId = "gridbasefsm";
    static std::vector<Wrapper::Rule> rules();
};

/// The board's layout (id "gridbaselayout"): an empty view, below everything else.
class GridBaseLayout : public ComponentLayout {
public:
    static constexpr const char* kId = "gridbaselayout";
    GridBaseLayout() : ComponentLayout(kId) { init(); }
};

/// The board's constant data record: {config = {id = "GridBase"}}.
struct GridBaseData {
    static constexpr const char* kId = "GridBase";
};

class GridBaseBase : public ComponentBase {
public:
    GridBaseFSM::Wrapper* getFSM() { return &fsm_; }
    /// None only while the board is being built.
    const std::optional<GridState>& getState() const { return fsm_.getState(); }
    void doEvent(GridInput input);
    void doEvent(GridInput input, std::vector<eng::Value> args);

protected:
    explicit GridBaseBase(eng::TablePtr params);
    ~GridBaseBase() override;

private:
    GridBaseFSM::Wrapper fsm_;
};

class GridBase : public GridBaseBase {
public:
    using Config = GridConfig;

    // Signals posted on the event bus (typed in BoardSignals.hpp).
    static constexpr const char* kJoinBlocks = JoinBlocks::kName;
    static constexpr const char* kFinishOneMove = FinishOneMove::kName;
    static constexpr const char* kNoMoreMove = NoMoreMove::kName;
    static constexpr const char* kNoMoreMoveAnimationDone = NoMoreMoveAnimationDone::kName;

    // Animation names (their times are in BoardTiming.hpp).
    static constexpr const char* kMoveTween = "moveBlockOnGrid";   ///< on the block
    static constexpr const char* kStartTween = "moveBlockAtStart";  ///< + col + row, on the board
    static constexpr const char* kMissTween = "missBlock";         ///< the wobble, on the block
    static constexpr int kNoStyle = 0, kDropIn = 1, kFadeIn = 2;  ///< animate_block_type

    /// The move animations' scale and start delay (ms); `Grid` gives the game's values.
    struct Settings {
        double moveAnimationTime = board_timing::kMoveScaleMs;
        double moveAnimationDelay = board_timing::kMoveDelayMs;
    };

    /// The current tap's or move check's path.
    struct Path {
        int type = 0;
        std::vector<Block*> blocks;  ///< in the order added, the starting block first
        Block* lastBlock = nullptr;
    };

    ~GridBase() override;

    /// The owner; may be null.
    GridOwner* parent = nullptr;
    /// Style of the current board's start animation: 1 drop-in, 2 fade-in; 0 before the
    /// first board.
    int animate_block_type = kNoStyle;
    /// The running end-of-board sequence, or null.
    std::shared_ptr<Action> action;
    /// Given to every new block as its burst layer.
    std::weak_ptr<eng::Group> effectsLayer;

    /// Where the "fallen02" request of every block that starts to fall goes. By default
    /// global().playSound; tests replace it to count the requests.
    using SoundHook = std::function<void(const eng::TablePtr& request)>;
    SoundHook playSound;
    /// The request record {name = "fallen02"}.
    static eng::TablePtr fallSoundRequest();

    // ---- Rules -------------------------------------------------------------------------

    /// Shows the game's board as it is now: draws the start style, creates the blocks and
    /// starts their start animations. A `fresh` board (newly dealt) pushes its snapshot to
    /// the owner. Blocks left over from an earlier board are destroyed first. The first
    /// `finish_one_move` or `no_more_move` is posted before this returns. Not `animated`,
    /// the blocks stand in their cells at once (the board shown again for a new screen size).
    void initGrid(std::shared_ptr<model::GameModel> game, bool fresh, bool animated = true);
    /// `initGrid` on a game of the board's own: a new game whose seed is drawn from the
    /// run's generator (no saved board), or one going on from the saved board.
    void initGrid(const std::optional<BoardRecord>& savedBoard = std::nullopt);
    /// The stream of a board's start style and wobbles, from its game's seed and stage.
    static eng::Random cosmeticStream(const model::GameModel& game);
    /// The game shown; null before the first board.
    const std::shared_ptr<model::GameModel>& game() const { return game_; }
    /// The outcome of the tap being animated, from the tap until the board has settled.
    const model::Outcome* currentMove() const { return move_ ? &*move_ : nullptr; }
    /// Handles a touch-down in GridState::Default on a block: plays it on the game and
    /// animates the outcome; ignores everything else. Always false: the touch is not consumed.
    bool touch(const eng::TouchEvent& ev);
    /// The block whose cell holds the touch point (through the board's coordinates), or
    /// null off the matrix or on an empty cell.
    Block* getBlockForTouch(const eng::TouchEvent& ev) const;
    /// Blocks on the visible rows (0 to 100).
    int GetActiveBlockCount() const;
    /// The visible board as the saved game keeps it.
    BoardRecord getGridDataForSave() const;
    /// The move check, walked with paths as a tap is (it sends the same inputs); true when
    /// some block has a same-type neighbour.
    bool checkIfHasMovesAvailable();
    using CellVisitor = std::function<void(Block* cell, int col, int row)>;
    /// Every cell, empty ones included (null): columns 10 down to 1, rows 20 down to 1.
    void loopGridMatrix(const CellVisitor& visitor) const;

    // The path of a tap or a move check.
    void beginPath(Block& block);
    void addBlockToPath(Block& block);
    /// Marks the path: every block Select, the last one LastSelected and to the front.
    void checkPath();
    /// Joins a path of minPathLength or more; otherwise wobbles its block and drops it.
    void endPath();
    void destroyPath();
    void joinPath();
    const std::optional<Path>& path() const { return path_; }

    // ---- Controller --------------------------------------------------------------------

    /// Starts handing the view's touches to `touch`.
    void addEventListeners();
    /// Releases the touch focus of the display, then stops listening.
    void removeEventListeners();
    /// Centres the visible 10 x 10 area on (x, y) of the owner: the view goes to
    /// (x - 340, y - 1020).
    void centerGrid(double x, double y);
    /// Sets the block's col and row and places its view at the cell's corner, animated
    /// (tween `moveBlockOnGrid` on the block, calling onComplete at its end) or at once
    /// (onComplete called before returning). The rules model already holds the block in
    /// that cell.
    void setBlockCoordinatesOnGrid(Block& block, int col, int row, bool animate,
                                   std::function<void()> onComplete = nullptr);
    struct AnimationTime {
        double time = 0;
        double delay = 0;
    };
    /// 400 x sqrt((dc / 10)^2 + (dr / 10)^2) ms after 5 ms: 40 ms per cell.
    AnimationTime calculateGridAnimationTime(const Block& block, int col, int row) const;
    /// The block's start animation in the current style, registered on the board as
    /// `moveBlockAtStart` + col + row.
    void animateBlockAtStart(Block& block, int col, int row);
    /// The wobble of a missed tap: to an angle in [high - spread, high + spread), then to
    /// one in [low - spread, low + spread), then back to 0; each leg at `speed` deg/ms.
    void rotateBackAndForth(Block& block, const eng::DisplayPtr& obj, const std::string& name,
                            double speed, double low, double high, double spread);
    /// One leg: a linear tween of obj's rotation to `target` in |current - target| / speed
    /// ms, registered on the block under `name` (replacing the previous leg).
    void rotate(Block& block, const eng::DisplayPtr& obj, const std::string& name, double speed,
                double target, std::function<void()> onComplete = nullptr);
    /// The end-of-board sequence: five blinks of the view (100 ms out, 100 ms in), then
    /// animateGridOver, then 1000 ms later `no_more_move_animation_done`. Not stopped by
    /// stopGrid; cancelled with every action chain.
    void blink();
    /// Bursts every block still on the board (columns 1..10, rows 11..20); the blocks stay
    /// in the matrix, invisible.
    void animateGridOver();
    /// Stops every animation of the board and its blocks and the pending removals; no
    /// completion runs, so no signal follows.
    void stopGrid();
    /// Destroys every block (on the board or still bursting) and lets go of the game: the
    /// board shows no block until the next initGrid.
    void clearGrid();

    // ---- Inspection (tests, the headless driver) ---------------------------------------

    /// The block at a matrix cell, or null.
    Block* blockAt(int col, int row) const;
    /// Types of the visible board: 10 columns (index 0 = column 1), each the rows 11..20
    /// top first; 0 for an empty cell.
    std::vector<std::vector<int>> typeMatrix() const;
    struct BlockView {
        int col = 0, row = 0, type = 0;
        std::optional<BlockState> state;
        double x = 0, y = 0, alpha = 1;  ///< the block's view in board coordinates
        double rotation = 0;             ///< of its picture, degrees
    };
    /// Every block in the matrix, columns 1..10, rows top to bottom.
    std::vector<BlockView> blockViews() const;
    struct ViewInfo {
        double x = 0, y = 0, alpha = 1;
    };
    ViewInfo viewInfo() const;
    /// The game's board (an empty one before the first board).
    const GridModel& model() const;
    /// Every live block, in the matrix or still bursting.
    size_t liveBlockCount() const { return blocks_.size(); }

protected:
    GridBase(GridOwner* parent, Settings settings);

private:
    Block& createBlock(const BlockInfo& info);
    void destroyBlock(BlockId id);
    Block* byId(BlockId id) const;
    void collectBlock(Block& block);
    void cancelStartAnimation(const Block& block);
    void onRemovalTimer(uint64_t generation);
    void fillGrid();
    void updateGrid();
    void updateGridMoveToLeft();
    void checkAfterUpdateGridDone();
    /// Animates a pass of moves; `next` runs once every one of them has finished.
    void runPass(const std::vector<BlockMove>& moves, bool falls, void (GridBase::*next)());
    /// Posts a board signal on the game's bus.
    template <class S>
    void post(const S& signal);

    Settings settings_;
    std::shared_ptr<model::GameModel> game_;
    std::optional<model::Outcome> move_;
    /// The start style's and the wobbles' draws, seeded from the game's seed and stage.
    eng::Random cosmetic_;
    std::unordered_map<BlockId, std::shared_ptr<Block>> blocks_;
    std::unordered_map<BlockId, std::string> startKeys_;
    std::optional<Path> path_;
    std::vector<BlockId> joining_;  ///< the group being removed
    eng::DisplayPtr hitArea_;
    int pendingRemovals_ = 0;
    int pendingMoves_ = 0;
    /// Bumped by initGrid, stopGrid and clearGrid: callbacks of an older board do nothing.
    uint64_t generation_ = 0;
};

}  // namespace zen
