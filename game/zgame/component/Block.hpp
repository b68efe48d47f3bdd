// One coloured tile of the board. The block knows its colour and how it looks in each
// state; the board places and moves its view, sends it state inputs and destroys it. The
// only state with a look of its own is Collected: the block turns invisible and a burst of
// its colour's particles plays at its centre, on the stage, so that the burst is neither
// clipped by the board's mask nor cut short when the board destroys the block.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "zgame/component/ComponentBase.hpp"
#include "model/GridModel.hpp"

namespace zen {

/// The block's states and inputs. The headless driver shows a block's state by its text
/// (`BlockStateStand`); an input's text (`event_BlockInputStand`) names it in errors.
enum class BlockState { Initial, Stand, Selected, LastSelected, Collected };
enum class BlockInput { Start, Stand, Select, LastSelected, Deselect, Collect };
const char* toText(BlockState state);
const char* toText(BlockInput input);

/// The block's state machine: its wrapper id and transition table. BlockBase builds the
/// wrapper from both.
struct BlockFSM {
    using Wrapper = ComponentFSM<BlockState, BlockInput>;
    using Transition = Wrapper::Transition;
    static constexpr const char* kId = "blockfsm";
    /// Every row of the table; the machine starts in no state, the block fires Stand.
    static std::vector<Wrapper::Rule> rules();
};

/// The block's layout (id "blocklayout"): an empty view, below the picture.
class BlockLayout : public ComponentLayout {
public:
    static constexpr const char* kId = "blocklayout";
    BlockLayout() : ComponentLayout(kId) { init(); }
};

/// The block's constant data record: {config = {id = "Block"}}.
struct BlockData {
    static constexpr const char* kId = "Block";
};

/// The component base wiring BlockFSM, BlockLayout and BlockData.
class BlockBase : public ComponentBase {
public:
    BlockFSM::Wrapper* getFSM() { return &fsm_; }
    /// None only while the block is being built.
    const std::optional<BlockState>& getState() const { return fsm_.getState(); }
    void doEvent(BlockInput input);
    void doEvent(BlockInput input, std::vector<eng::Value> args);

protected:
    explicit BlockBase(eng::TablePtr params);
    ~BlockBase() override;

private:
    BlockFSM::Wrapper fsm_;
};

class Block : public BlockBase {
public:
    static constexpr int kSize = 68;     ///< cell width and height
    static constexpr int kTypes = 5;     ///< types are 1..kTypes
    static constexpr double kCentre = kSize / 2.0;

    /// Parameters with `type`, a whole number 1 to 5; anything else throws
    /// std::invalid_argument. The picture is the `sheet_game` frame named by the type.
    /// A new block is in BlockState::Stand.
    explicit Block(const eng::TablePtr& params);
    explicit Block(int type);

    const int type;
    struct Size {
        int width, height;
    };
    const Size size{kSize, kSize};
    /// The cell the block occupies; set and kept by the board.
    int col = 0;
    int row = 0;
    /// The id the board's rules model gives the block (kNoBlock off a board).
    BlockId id = kNoBlock;
    /// Where the burst of a collected block goes (content coordinates at its origin);
    /// the stage when unset or gone.
    std::weak_ptr<eng::Group> burstLayer;

    /// The picture, centred on the cell; the board turns it for the wobble.
    const std::shared_ptr<eng::Image>& sprite() const { return sprite_; }
    /// The group at the cell's centre holding the picture.
    const eng::GroupPtr& inner() const { return inner_; }

    /// The block's centre (34, 34 of its view) in content (screen) coordinates.
    eng::Point centreOnScreen() const;

    /// Cancels every tween and timer of the block; no completion callback runs.
    void stop();

    /// Emitter description file of a type's burst: "particles/explode<type>.json".
    static std::string burstFile(int type);

private:
    Block(int type, eng::TablePtr params);
    static int typeFrom(const eng::TablePtr& params);
    void onBlockStateCollected(const BlockFSM::Transition& t);
    void onleaveBlockStateCollected(const BlockFSM::Transition& t);

    eng::GroupPtr inner_;
    std::shared_ptr<eng::Image> sprite_;
};

}  // namespace zen
