// Driver input: any byte stream splits into bounded lines, and every line is either one
// request object or refused with a reason; a request's fields read as values.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "driver/LineReader.hpp"
#include "driver/RequestLine.hpp"
#include "engine/core/json_value.hpp"
#include "engine/core/value.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    // A small bound, so that the too-long path is reached by short inputs too.
    zen::driver::LineReader reader(in, 4096);
    std::string line;
    for (;;) {
        const auto got = reader.next(line);
        if (got == zen::driver::LineReader::Result::End) break;
        if (got == zen::driver::LineReader::Result::TooLong) {
            if (!line.empty()) __builtin_trap();  // nothing of an overlong line is kept
            continue;
        }
        if (zen::driver::isBlank(line)) continue;
        zen::driver::Json request;
        const std::string refused = zen::driver::parseRequestLine(line, 512, request);
        if (!refused.empty()) continue;
        if (!request.is_object()) __builtin_trap();
        try {
            const eng::Value v = eng::fromJson(request);
            (void)eng::toOrderedJson(v);
        } catch (const eng::JsonValueError&) {
        }
    }
    return 0;
}
