/*
 * Restores a bounded stack of saved moves from the settings store and writes it back on request.
 * Moves are encoded when added and decoded when read. Adding one changes only the stack, so it is
 * save that hands the moves to the store. clear replaces the stored record but leaves the stack as
 * it is, so a save after it would store the same moves again.
 */
#include "libs/MoveData.hpp"

#include "Setting.hpp"
#include "engine/core/log.hpp"
#include "engine/core/value.hpp"

namespace zen {

namespace {

std::shared_ptr<Setting> storeOr(std::shared_ptr<Setting> setting) {
    return setting ? std::move(setting) : Setting::shared();
}

/// The stored record when it holds at least one saved move, else absent.
eng::Value continuable(const Setting& setting, const std::string& name) {
    // The empty table that clear stores has no undos, so it counts as no saved game and the stack
    // starts without one.
    eng::Value stored = setting.get(name);
    const eng::TablePtr undos = stored["undos"].asTable();
    if (undos && undos->length() > 0) return stored;
    return {};
}

std::string nameOf(const eng::TablePtr& params) {
    const eng::Value v = params ? params->get("name") : eng::Value();
    // A name that is missing, not a string or empty falls back to the default key.
    return v.isString() && !v.asString().empty() ? v.asString() : MoveData::kDefaultName;
}

int64_t sizeOf(const eng::TablePtr& params) {
    const eng::Value v = params ? params->get("size") : eng::Value();
    return v.isNumber() ? v.asInt() : MoveData::kDefaultSize;
}

}  // namespace

// move_stack reads name, so name must be initialised before it. setting is copied for move_stack
// and moved only into setting_, which must come later: moved from earlier, it would be null and
// storeOr would read the moves from the shared store instead.
MoveData::MoveData(std::string storeName, int64_t bound, std::shared_ptr<Setting> setting)
    : name(std::move(storeName)),
      size(bound),
      move_stack(bound, continuable(*storeOr(setting), name)),
      setting_(storeOr(std::move(setting))) {}

MoveData::MoveData(const eng::TablePtr& params, std::shared_ptr<Setting> setting)
    : MoveData(nameOf(params), sizeOf(params), std::move(setting)) {}

SavedMove MoveData::makeItem(const BoardRecord& board, int64_t score, int64_t level) {
    return SavedMove{board, score, level};
}

void MoveData::addStackItem(const SavedMove& item) { move_stack.add(eng::Value(encodeSavedMove(item))); }

std::optional<SavedMoveRead> MoveData::getLastItem() const {
    const eng::Value last = move_stack.getLastItem();
    // Separates having no move at all from having one to decode.
    if (last.isNil()) return std::nullopt;
    return decodeSavedMove(last);
}

void MoveData::save() {
    // Stores the stack's whole data under name, replacing the record there; a failed write is only
    // logged and the moves stay in memory.
    if (!setting_->set(name, eng::Value(move_stack.getData())))
        eng::log::warn("MoveData: the saved game could not be written to the device");
}

void MoveData::clear() {
    if (!setting_->set(name, eng::Value(eng::Table::make())))
        eng::log::warn("MoveData: the cleared saved game could not be written to the device");
}

}  // namespace zen
