// The application-wide uncaught-error event. Protected calls (the bus's safeCall, the
// frame loop around listeners) raise it; start-up installs the handler that shows the
// player an alert. Without a handler the error is logged.
#pragma once

#include <functional>
#include <string>

namespace eng {

struct UncaughtError {
    std::string message;
    std::string trace;
    bool safeCall = false;
};

using UncaughtErrorHandler = std::function<void(const UncaughtError&)>;
/// Installs the handler into the bound slot; throws std::logic_error when none is bound.
void setUncaughtErrorHandler(UncaughtErrorHandler handler);
/// Makes `slot` the handler the raised errors go to (the engine context hands over its own
/// while it is current); null: errors are only logged. Returns the previous binding.
UncaughtErrorHandler* bindUncaughtErrorHandler(UncaughtErrorHandler* slot);
void raiseUncaughtError(const UncaughtError& error);

/// Runs fn; an exception escaping it is raised as an uncaught error. Returns false then.
bool protectedCall(const std::function<void()>& fn, const char* where, bool safeCall = false);

}  // namespace eng
