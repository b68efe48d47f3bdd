// Stored saved-game and high-score records as the store reads them from disk: any value
// that decodes as a stored value reads through every record codec without a fault; each
// read keeps a bounded list of problems, and what reads back sound encodes again to a record
// that reads back the same, without a problem.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/core/log.hpp"
#include "engine/core/value.hpp"
#include "engine/storage/value_codec.hpp"
#include "libs/save/BoardRecord.hpp"
#include "libs/save/Codec.hpp"
#include "libs/save/HighScoreRecords.hpp"
#include "libs/save/SavedMove.hpp"

namespace {

void check(bool ok) {
    if (!ok) __builtin_trap();
}

template <class Read>
void bounded(const Read& read) {
    check(read.problems.size() <= zen::save::Problems::kKept + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    eng::Value v;
    try {
        v = eng::decodeStoredValue(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const eng::ValueCodecError&) {
        return 0;
    }
    eng::log::setSink([](eng::log::Level, std::string_view) {});

    const zen::BoardRead board = zen::decodeBoard(v);
    bounded(board);
    const zen::BoardRead boardAgain = zen::decodeBoard(eng::Value(zen::encodeBoard(board.board)));
    check(boardAgain.clean() && boardAgain.board == board.board);

    const zen::SavedMoveRead move = zen::decodeSavedMove(v);
    if (const auto whole = move.move()) {
        const zen::SavedMoveRead again = zen::decodeSavedMove(eng::Value(zen::encodeSavedMove(*whole)));
        check(again.problems.empty() && again.move() == whole);
    }

    const zen::ScoreRecordRead score = zen::decodeScoreRecord(v, "score");
    bounded(score);
    if (score.record) {
        const auto again = zen::decodeScoreRecord(eng::Value(zen::encodeScoreRecord(*score.record)), "x");
        check(again.problems.empty() && again.record == score.record);
    }

    const zen::ScoreTableRead table = zen::decodeScoreTable(v);
    bounded(table);
    const zen::ScoreTableRead tableAgain = zen::decodeScoreTable(eng::Value(zen::encodeScoreTable(table.entries)));
    check(tableAgain.problems.empty() && tableAgain.entries == table.entries);

    eng::log::resetSink();
    return 0;
}
