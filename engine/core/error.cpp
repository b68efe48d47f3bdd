/*
 * Sends errors that nothing caught to one process-wide slot, a pointer to a handler owned by
 * whoever bound it. A slot must be bound before a handler can be installed, and must outlive its
 * binding. Protected calls turn an escaping exception into a raised error.
 */
#include "engine/core/error.hpp"

#include <exception>
#include <stdexcept>

#include "engine/core/log.hpp"

namespace eng {
namespace {
// Unbound outside any engine context (start-up, tools): errors are only logged.
UncaughtErrorHandler* g_handler = nullptr;
}  // namespace

UncaughtErrorHandler* bindUncaughtErrorHandler(UncaughtErrorHandler* slot) {
    UncaughtErrorHandler* previous = g_handler;
    g_handler = slot;
    return previous;
}

void setUncaughtErrorHandler(UncaughtErrorHandler h) {
    if (!g_handler) throw std::logic_error("no uncaught-error handler bound: build an eng::Context first");
    *g_handler = std::move(h);
}

void raiseUncaughtError(const UncaughtError& error) {
    // A bound slot whose handler is still empty falls through to the log too.
    if (UncaughtErrorHandler* h = g_handler; h && *h) {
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
