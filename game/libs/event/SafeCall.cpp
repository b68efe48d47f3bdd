/*
 * Captures the current call stack as text and raises the uncaught-error event for a failed
 * safeCall with that text attached. Where execinfo.h is present, the frames are symbolized and
 * demangled one by one; elsewhere a single notice line stands in for them.
 */
#include "libs/event/SafeCall.hpp"

#include <cstdlib>
#include <cxxabi.h>
#include <memory>

#include "engine/core/error.hpp"

#if __has_include(<execinfo.h>)
#include <execinfo.h>
#define ZEN_HAVE_BACKTRACE 1
#endif

namespace zen {
namespace {

#ifdef ZEN_HAVE_BACKTRACE
// "module(mangled+0x1f) [0x...]" with the mangled name made readable.
std::string readableFrame(const char* raw) {
    std::string line(raw);
    size_t open = line.find('(');
    size_t plus = line.find('+', open == std::string::npos ? 0 : open);
    // A frame such as "app(+0x1f)" has its plus right after the parenthesis, so there is no name
    // to demangle.
    if (open == std::string::npos || plus == std::string::npos || plus == open + 1) return line;
    std::string mangled = line.substr(open + 1, plus - open - 1);
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> name(
        abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status), std::free);
    if (status != 0 || !name) return line;
    return line.substr(0, open + 1) + name.get() + line.substr(plus);
}
#endif

}  // namespace

// Must stay out of line, since the skipping counts real frames: with skip 1, first is 2, which
// leaves out stackTrace and its direct caller. A negative skip counts as 0.
__attribute__((noinline)) std::string stackTrace(int skip) {
    std::string out = "stack traceback:";
#ifdef ZEN_HAVE_BACKTRACE
    void* frames[64];
    int n = backtrace(frames, 64);
    // One free releases the array together with its strings.
    std::unique_ptr<char*, void (*)(void*)> symbols(backtrace_symbols(frames, n), std::free);
    int first = 1 + (skip > 0 ? skip : 0);  // frame 0 is this function
    for (int i = first; i < n; ++i) {
        out += "\n\t";
        out += symbols ? readableFrame(symbols.get()[i]) : std::string("?");
    }
#else
    (void)skip;
    out += "\n\t(not available on this platform)";
#endif
    return out;
}

namespace detail {

__attribute__((noinline)) void safeCallFailed(const std::string& message) {
    // Skip this function, so the trace starts at safeCall and its caller.
    eng::raiseUncaughtError({message, stackTrace(1), true});
}

}  // namespace detail
}  // namespace zen
