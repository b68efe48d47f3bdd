/*
 * Catches exceptions at the edge of a protected call and passes them to the handler stored in the
 * current context, or to the log when there is no context or handler.
 */
#include "engine/core/error.hpp"
#include "engine/system/context.hpp"

#include <exception>

#include "engine/core/log.hpp"

namespace eng {
namespace {
// Outside any context (start-up, tools) errors are only logged.
UncaughtErrorHandler* handler() { return Context::exists() ? &Context::current().errorHandler : nullptr; }
}  // namespace

void setUncaughtErrorHandler(UncaughtErrorHandler h) { Context::current().errorHandler = std::move(h); }

void raiseUncaughtError(const UncaughtError& error) {
    // An empty std::function throws when called, so a context whose handler was not set must fall
    // through to the log.
    if (UncaughtErrorHandler* h = handler(); h && *h) {
        (*h)(error);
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
