// A game's record: the seed and every tap that removed a group, with the result the game
// showed, so that anyone can replay the game and check its score. The JSON form is
//
//   {"version":1,"seed":"20261231","moves":[[5,20],[3,18]],"score":12345,"stage":4}
//
// canonical (keys in this order, no spaces): the same game always gives the same bytes.
// `Cell` is zen::Cell (model/Cell.hpp): column 1..10, row 11..20, as the driver's
// `tap_cell` numbers them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/Cell.hpp"

namespace zen::model {

struct GameRecord {
    int version = 1;
    uint64_t seed = 0;
    std::vector<Cell> moves;  ///< Cell{col, row}, driver coordinates
    int64_t score = 0;
    int64_t stage = 1;

    bool operator==(const GameRecord&) const = default;
};

/// The largest record `decodeRecord` reads, in bytes.
inline constexpr size_t kMaxRecordBytes = 64 * 1024;

/// The canonical JSON form.
std::string encodeRecord(const GameRecord& record);

/// Reads a record's JSON strictly: an object with exactly the five keys, each once (in any
/// order, JSON white space allowed); version 1 only; the seed a decimal string of a 64-bit
/// unsigned number without leading zeros; score 0..kMaxScore and stage 1..kMaxStage as
/// whole numbers; each move [col, row] within the board, and no more moves than
/// stage x kMaxMovesPerStage. The input may hold at most kMaxRecordBytes; the moves are read
/// into one vector of exactly their number, and nothing else grows with the input. On a
/// fault: none, and `error` says what and at which byte.
std::optional<GameRecord> decodeRecord(std::string_view json, std::string& error);

struct Verdict {
    bool ok = false;
    int64_t score = 0;  ///< what the replay gave (as far as it went)
    int64_t stage = 0;
    size_t moves = 0;   ///< moves replayed
    bool over = false;  ///< the last move ended the game
    std::string error;
    std::optional<size_t> move;  ///< the 0-based index of the first move that is not legal
};

/// Replays the record from its seed: ok only when every move is legal (it removes a group,
/// and comes before the game's end) and the replay's score and stage are the claimed ones.
Verdict verifyRecord(const GameRecord& record);

/// Appends `text` as a JSON string, quotes included: `"` and `\` get a backslash, bytes below
/// 0x20 become \u00XX, every other byte (UTF-8 included) is copied as it is.
void appendJsonString(std::string& out, std::string_view text);

/// The verdict as one JSON line (no newline):
/// {"ok":true,"score":N,"stage":S,"moves":K,"over":B} or {"ok":false,"error":"...","move":I|null}.
std::string verdictJson(const Verdict& verdict);

}  // namespace zen::model
