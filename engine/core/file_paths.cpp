#include "engine/core/file_paths.hpp"

#include <algorithm>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <unordered_map>

namespace fs = std::filesystem;

namespace eng {

namespace {

// The real paths of folders already resolved, by their absolute spelling. The asset
// readers ask about many files in a few folders, and resolving a path costs a call per
// part of it (a readlink each; in the browser, calls into the script's file system).
struct FolderCache {
    std::mutex lock;
    std::unordered_map<std::string, fs::path> real;
};

FolderCache& folderCache() {
    static FolderCache cache;
    return cache;
}

// The real path of an existing folder, links followed; nothing when it is not one.
std::optional<fs::path> realFolder(const fs::path& folder) {
    std::error_code ec;
    const fs::path spelled = fs::absolute(folder, ec);
    if (ec) return std::nullopt;
    FolderCache& cache = folderCache();
    {
        const std::lock_guard<std::mutex> hold(cache.lock);
        if (auto it = cache.real.find(spelled.string()); it != cache.real.end()) return it->second;
    }
    fs::path real = fs::canonical(spelled, ec);
    if (ec || !fs::is_directory(real, ec)) return std::nullopt;
    const std::lock_guard<std::mutex> hold(cache.lock);
    cache.real.emplace(spelled.string(), real);
    return real;
}

// `path` with every link and ".." resolved, as weakly_canonical gives it, except that a
// last part that is a link is judged by where it leads even when that does not exist.
// A path without ".." resolves as its folder (cached) and its last part: one status call
// unless that part is a link; a path with ".." is resolved in full.
std::optional<fs::path> realPath(const fs::path& path, int linksLeft = 40) {
    const fs::path name = path.filename();
    const bool up = std::any_of(path.begin(), path.end(), [](const fs::path& part) { return part == ".."; });
    std::error_code ec;
    if (!up && !name.empty() && name != ".") {
        if (auto folder = realFolder(path.has_parent_path() ? path.parent_path() : fs::path("."))) {
            const fs::path spelled = *folder / name;
            const fs::file_status st = fs::symlink_status(spelled, ec);
            if (st.type() == fs::file_type::not_found || (!ec && !fs::is_symlink(st))) return spelled;
            if (!ec && linksLeft > 0) {
                const fs::path target = fs::read_symlink(spelled, ec);
                if (ec) return std::nullopt;
                return realPath(target.is_absolute() ? target : *folder / target, linksLeft - 1);
            }
            if (!ec) return std::nullopt;  // a loop of links
        }
    }
    fs::path real = fs::weakly_canonical(path, ec);
    if (ec) return std::nullopt;
    return real;
}

}  // namespace

bool liesWithin(const fs::path& root, const fs::path& path) {
    std::optional<fs::path> r = realFolder(root);
    if (!r) r = realPath(root);
    const std::optional<fs::path> p = realPath(path);
    if (!r || !p) return false;
    // Compared part by part, so that "assets2/x" does not pass for "assets".
    auto rEnd = r->end();
    if (r->has_filename() == false && r->begin() != rEnd) --rEnd;  // a trailing separator
    return std::mismatch(r->begin(), rEnd, p->begin(), p->end()).first == rEnd;
}

std::string belowRoot(const std::string& root, const std::string& path) {
    if (!root.empty() && path.size() > root.size() + 1 && path.compare(0, root.size(), root) == 0 && path[root.size()] == '/')
        return path.substr(root.size() + 1);
    return path;
}

}  // namespace eng
