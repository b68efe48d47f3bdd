/*
 * Turns each board signal into the table the event bus carries and back again. Encoding writes the
 * fields directly, while each decoder first passes the record through one shared count check and
 * gives nothing when it fails. The count alone does not identify a signal: a record with
 * blocks_count 1 decodes as FinishOneMove and as NoMoreMove, so the bus name must pick the
 * decoder.
 */
#include "zgame/BoardSignals.hpp"

#include <cmath>

#include "model/GridModel.hpp"
#include "engine/core/value.hpp"

namespace zen {

namespace {

constexpr int64_t kMaxBlocks = GridConfig::totalColumns * GridConfig::totalRows;

/// The record's blocks_count when it is a table with a whole count of blocks in it.
std::optional<int> blockCount(const eng::Value& record) {
    if (!record.isTable()) return std::nullopt;
    // The bound of one full board, hidden rows included, also keeps the narrowing to int below
    // lossless.
    const std::optional<int64_t> n = record["blocks_count"].wholeNumberIn(0, kMaxBlocks);
    return n ? std::optional<int>(static_cast<int>(*n)) : std::nullopt;
}

eng::TablePtr countRecord(int count) { return eng::Table::record({{"blocks_count", count}}); }

}  // namespace

eng::TablePtr JoinBlocks::toRecord() const {
    auto list = eng::Table::make();
    for (const eng::Point& p : positions) list->push(eng::Table::record({{"x", p.x}, {"y", p.y}}));
    return eng::Table::record({{"blocks_count", count}, {"positionList", list}});
}

std::optional<JoinBlocks> JoinBlocks::fromRecord(const eng::Value& record) {
    const std::optional<int> count = blockCount(record);
    const eng::TablePtr list = record["positionList"].asTable();  // a copy: the field is a temporary
    // The count and the list must agree: blocks_count 3 with two positions decodes to nothing.
    if (!count || !list || list->length() != *count) return std::nullopt;
    JoinBlocks out{*count, {}};
    // Table positions start at 1, so the last index is the length itself.
    for (int64_t i = 1; i <= list->length(); ++i) {
        const eng::Value p = list->at(i);
        const eng::Value x = p["x"], y = p["y"];
        // One missing, NaN or infinite coordinate rejects the whole record, so a decoded signal
        // has exactly count usable positions.
        if (!x.isNumber() || !y.isNumber() || !std::isfinite(x.asNumber()) || !std::isfinite(y.asNumber()))
            return std::nullopt;
        out.positions.push_back({x.asNumber(), y.asNumber()});
    }
    return out;
}

eng::TablePtr FinishOneMove::toRecord() const { return countRecord(1); }

std::optional<FinishOneMove> FinishOneMove::fromRecord(const eng::Value& record) {
    return blockCount(record) == 1 ? std::optional<FinishOneMove>(FinishOneMove{}) : std::nullopt;
}

eng::TablePtr NoMoreMove::toRecord() const { return countRecord(blocksLeft); }

std::optional<NoMoreMove> NoMoreMove::fromRecord(const eng::Value& record) {
    const std::optional<int> n = blockCount(record);
    return n ? std::optional<NoMoreMove>(NoMoreMove{*n}) : std::nullopt;
}

eng::TablePtr NoMoreMoveAnimationDone::toRecord() const { return countRecord(0); }

std::optional<NoMoreMoveAnimationDone> NoMoreMoveAnimationDone::fromRecord(const eng::Value& record) {
    // A missing or malformed count is an empty optional, which does not equal 0, so it is not
    // mistaken for this signal.
    return blockCount(record) == 0 ? std::optional<NoMoreMoveAnimationDone>(NoMoreMoveAnimationDone{}) : std::nullopt;
}

}  // namespace zen
