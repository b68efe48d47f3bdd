/*
 * Makes the process ignore SIGXFSZ from the call onwards.
 */
#include "engine/system/signals.hpp"

#include <csignal>

namespace eng {

void ignoreFileSizeSignal() { std::signal(SIGXFSZ, SIG_IGN); }

}  // namespace eng
