// A game's record as a server receives it: any text is read strictly or refused with an
// error; what reads encodes to the canonical bytes that read back the same; the moves take
// exactly their own room; and the replay gives a verdict, never a fault or a hang.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "model/Record.hpp"

namespace {

void check(bool ok) {
    if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string error;
    const auto record = zen::model::decodeRecord(text, error);
    if (!record) {
        check(!error.empty());
        const zen::model::Verdict refused{.error = error};
        check(!zen::model::verdictJson(refused).empty());
        return 0;
    }
    check(record->moves.capacity() == record->moves.size());
    check(record->moves.size() * sizeof(zen::Cell) <= size + size / 7 + sizeof(zen::Cell));

    const std::string canonical = zen::model::encodeRecord(*record);
    std::string again;
    const auto reread = zen::model::decodeRecord(canonical, again);
    check(reread && *reread == *record);

    const zen::model::Verdict v = zen::model::verifyRecord(*record);
    check(v.ok || !v.error.empty());
    check(v.moves <= record->moves.size());
    if (v.move) check(*v.move < record->moves.size());
    if (v.ok) check(v.score == record->score && v.stage == record->stage);
    const std::string line = zen::model::verdictJson(v);
    check(line.front() == '{' && line.back() == '}');
    return 0;
}
