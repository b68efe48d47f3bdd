// A games-service request body as the server reads it: strict JSON or a refusal with a
// message; a name field checked or refused; a record field decoded and replayed by the game
// model or refused. Whatever verifies re-encodes to canonical bytes that verify the same.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "Replay.hpp"
#include "Text.hpp"

namespace {

void check(bool ok) {
    if (!ok) __builtin_trap();
}

void replay(std::string_view text) {
    zen::server::ReplayResult r = zen::server::replayRecord(text);
    check(r.game.has_value() == r.code.empty());
    if (!r.game) {
        check(!r.error.empty());
        return;
    }
    zen::server::ReplayResult again = zen::server::replayRecord(r.game->canonical);
    check(again.game && again.game->canonical == r.game->canonical && again.game->score == r.game->score &&
          again.game->stage == r.game->stage);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view body(reinterpret_cast<const char*>(data), size);
    std::string error;
    auto value = zen::server::parseStrictJson(body, error);
    check(value.has_value() == error.empty());
    // The record decoder reads outside text on its own too.
    replay(body);
    if (!value || !value->is_object())
        return 0;
    if (auto name = value->find("name"); name != value->end() && name->is_string()) {
        std::string why;
        auto kept = zen::server::checkName(name->get_ref<const std::string&>(), why);
        check(kept.has_value() == why.empty());
        if (kept) {
            std::string again;
            check(zen::server::checkName(*kept, again) == kept);
        }
    }
    if (auto record = value->find("record"); record != value->end() && record->is_object())
        replay(record->dump());
    return 0;
}
