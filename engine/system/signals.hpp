// Process-wide signal settings the engine relies on.
#pragma once

namespace eng {

/// Ignores SIGXFSZ, so that a file-size limit (ulimit -f) makes a write fail with EFBIG,
/// which the store reports and survives, instead of killing the process before it answers.
void ignoreFileSizeSignal();

}  // namespace eng
