/*
 * Decodes a record, replays it and yields a game only when both succeed and the game has ended;
 * otherwise code and error tell why not.
 */
#include "Replay.hpp"

#include "model/Record.hpp"

namespace zen::server {

ReplayResult replayRecord(std::string_view text) {
    ReplayResult out;
    std::string error;
    std::optional<model::GameRecord> record = model::decodeRecord(text, error);
    if (!record) {
        out.code = "bad_record";
        out.error = error.empty() ? "the record is malformed" : error;
        return out;
    }
    model::Verdict verdict = model::verifyRecord(*record);
    if (!verdict.ok) {
        out.code = "not_verified";
        out.error = verdict.error.empty() ? "the record does not replay" : verdict.error;
        out.move = verdict.move;
        return out;
    }
    if (!verdict.over) {
        out.code = "not_verified";
        out.error = "the game is not over";
        return out;
    }
    // The canonical bytes come from encoding the decoded record again, not from the input text,
    // because submit hashes them to recognise a repeated game.
    out.game = VerifiedGame{model::encodeRecord(*record), record->seed, verdict.score, verdict.stage,
                            static_cast<int64_t>(verdict.moves)};
    return out;
}

}  // namespace zen::server
