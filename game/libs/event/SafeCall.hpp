// Protected call around observer methods of the event bus. An exception escaping the
// function becomes the application-wide uncaught-error event, with the error's message, a
// stack trace of the caller and the safeCall flag set; the caller gets no result and goes
// on.
#pragma once

#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

namespace zen {

/// The current call stack as text, one frame a line, innermost first; `skip` leaves out
/// that many frames above the caller of stackTrace. Frames without symbols show the
/// module and offset.
std::string stackTrace(int skip = 0);

namespace detail {
/// Raises the uncaught-error event for a failed safeCall, with the trace of its caller.
void safeCallFailed(const std::string& message);
}  // namespace detail

/// Runs fn(args...). Gives its result, or nothing when it threw (then reported as above).
/// A function without result gives true on success and false on failure.
template <class F, class... A>
auto safeCall(F&& fn, A&&... args) {
    using R = std::invoke_result_t<F, A...>;
    using Out = std::conditional_t<std::is_void_v<R>, bool, std::optional<R>>;
    try {
        if constexpr (std::is_void_v<R>) {
            std::invoke(std::forward<F>(fn), std::forward<A>(args)...);
            return Out(true);
        } else {
            return Out(std::invoke(std::forward<F>(fn), std::forward<A>(args)...));
        }
    } catch (const std::exception& e) {
        detail::safeCallFailed(e.what());
    } catch (...) {
        detail::safeCallFailed("unknown error");
    }
    if constexpr (std::is_void_v<R>)
        return Out(false);
    else
        return Out();
}

}  // namespace zen
