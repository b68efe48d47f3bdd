#include "engine/core/error.hpp"

#include <exception>

#include "engine/core/log.hpp"

namespace eng {
namespace {
UncaughtErrorHandler& handler() {
    static UncaughtErrorHandler h;
    return h;
}
}  // namespace

void setUncaughtErrorHandler(UncaughtErrorHandler h) { handler() = std::move(h); }

void raiseUncaughtError(const UncaughtError& error) {
    if (handler()) {
        handler()(error);
        return;
    }
    log::error("uncaught error: " + error.message);
}

bool protectedCall(const std::function<void()>& fn, const char* where, bool safeCall) {
    try {
        fn();
        return true;
    } catch (const std::exception& e) {
        raiseUncaughtError({e.what(), std::string("in ") + where, safeCall});
    } catch (...) {
        raiseUncaughtError({"unknown error", std::string("in ") + where, safeCall});
    }
    return false;
}

}  // namespace eng
