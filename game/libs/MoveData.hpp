// The saved game: the latest snapshots of the running game (board, points, stage) on a
// bounded stack, stored in the settings store under `name` ("MoveData").
//
// Stored form: the stack's record {undos = saved moves oldest first, redos = {}}; after a
// clear, an empty record. A MoveData that continues from the store works on the stored
// record itself, so a push shows in later reads of this run before it is stored; what a
// restart reads changes only with save and clear. The stack holds the saved moves in their
// stored form: a move is encoded as it is pushed and decoded as it is read.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "engine/core/value_fwd.hpp"
#include "libs/math/Stack.hpp"
#include "libs/save/SavedMove.hpp"

namespace zen {

class Setting;

class MoveData {
public:
    static constexpr const char* kDefaultName = "MoveData";
    static constexpr int64_t kDefaultSize = 10;

    /// Reads the value stored under `name`: a record whose `undos` holds at least one item
    /// is continued, anything else gives an empty stack. Either way the stack keeps at most
    /// `size` items (-1: no bound). `setting` is by default the run's shared store.
    explicit MoveData(std::string name = kDefaultName, int64_t size = kDefaultSize,
                      std::shared_ptr<Setting> setting = nullptr);
    /// From a record with optional `name` and `size`.
    explicit MoveData(const eng::TablePtr& params, std::shared_ptr<Setting> setting = nullptr);

    /// A saved move of a board, its points and its stage.
    static SavedMove makeItem(const BoardRecord& board, int64_t score, int64_t level);

    /// Pushes a saved move, in memory only.
    void addStackItem(const SavedMove& item);
    /// Stores the stack's record under `name` now.
    void save();
    /// Stores an empty record under `name`; the stack in memory is left as it is.
    void clear();
    /// The newest saved move as read back, damaged parts named (see decodeSavedMove), or
    /// absent when the stack is empty.
    std::optional<SavedMoveRead> getLastItem() const;

    const std::string name;
    const int64_t size;
    Stack move_stack;

private:
    std::shared_ptr<Setting> setting_;
};

}  // namespace zen
