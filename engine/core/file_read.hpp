// Reading files that come from outside the program: only regular files, never more than a
// limit. A device (/dev/zero), a named pipe or a folder in a file's place is refused with
// a clear message instead of blocking or filling memory.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>

namespace eng {

// The largest file of each kind the game reads; each is far above what the game's own
// assets need.
inline constexpr size_t kMaxParticleFileBytes = 1u << 20;
inline constexpr size_t kMaxFontFileBytes = 16u << 20;
inline constexpr size_t kMaxImageFileBytes = 64u << 20;
inline constexpr size_t kMaxSoundFileBytes = 64u << 20;
inline constexpr size_t kMaxScriptFileBytes = 1u << 30;

class FileReadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// What keeps `path` from being read as a regular file of at most `maxBytes` ("is a
/// directory", "is larger than 4194304 bytes", "no such file" ...), or empty text when
/// nothing does. Opening never blocks, even on a named pipe.
std::string regularFileProblem(const std::string& path, size_t maxBytes);

/// The whole content of the regular file `path`, of at most `maxBytes` (checked while it is
/// read too, for a file that grows). Throws FileReadError naming the path and the reason.
std::string readRegularFile(const std::string& path, size_t maxBytes);

}  // namespace eng
