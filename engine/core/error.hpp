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
void setUncaughtErrorHandler(UncaughtErrorHandler handler);
void raiseUncaughtError(const UncaughtError& error);

/// Runs fn; an exception escaping it is raised as an uncaught error. Returns false then.
bool protectedCall(const std::function<void()>& fn, const char* where, bool safeCall = false);

}  // namespace eng
