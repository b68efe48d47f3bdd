// Where a path really leads, links followed.
#pragma once

#include <filesystem>
#include <string>

namespace eng {

/// True when `path`, with every symbolic link and ".." resolved, lies inside the folder
/// `root` (resolved the same way). A path that does not exist yet is judged by its
/// existing part, a link that leads nowhere by where it leads. The real paths of folders
/// are kept once resolved (a folder replaced later by a link is not seen). Asset readers use it so that a link inside the asset folder cannot make
/// the game read a file outside it.
bool liesWithin(const std::filesystem::path& root, const std::filesystem::path& path);

/// `path` relative to `root` when it is spelled as lying below it ("root/a/b.png" ->
/// "a/b.png"); otherwise `path` unchanged. Purely textual: nothing is resolved.
std::string belowRoot(const std::string& root, const std::string& path);

}  // namespace eng
