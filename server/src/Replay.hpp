// A submitted record, decoded strictly and replayed by the game model.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "Games.hpp"

namespace zen::server {

struct ReplayResult {
    std::optional<VerifiedGame> game;
    std::string code;   // "bad_record" (malformed) or "not_verified" (does not replay to its claim)
    std::string error;  // the reason, for the client
    std::optional<size_t> move;
};

// `record`: the record's JSON text. Only a finished game verifies.
ReplayResult replayRecord(std::string_view record);

}  // namespace zen::server
