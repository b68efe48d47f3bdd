// Stored values as the store reads them from disk: any text either decodes or is refused
// with ValueCodecError; what decodes encodes again to the same value, and its JSON form
// (the driver's) is produced or refused cleanly.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/core/json_value.hpp"
#include "engine/core/value.hpp"
#include "engine/storage/value_codec.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    eng::Value v;
    try {
        v = eng::decodeStoredValue(text);
    } catch (const eng::ValueCodecError&) {
        return 0;
    }
    // Decoded values never hold themselves, so encoding must succeed and be stable.
    const std::string once = eng::encodeStoredValue(v);
    const std::string twice = eng::encodeStoredValue(eng::decodeStoredValue(once));
    if (once != twice) __builtin_trap();
    try {
        const nlohmann::json j = eng::toJson(v);
        (void)eng::fromJson(j);
    } catch (const eng::JsonValueError&) {
    }
    return 0;
}
