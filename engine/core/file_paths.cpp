#include "engine/core/file_paths.hpp"

#include <algorithm>
#include <system_error>

namespace fs = std::filesystem;

namespace eng {

bool liesWithin(const fs::path& root, const fs::path& path) {
    std::error_code ec;
    const fs::path r = fs::weakly_canonical(root, ec);
    if (ec) return false;
    const fs::path p = fs::weakly_canonical(path, ec);
    if (ec) return false;
    // Compared part by part, so that "assets2/x" does not pass for "assets".
    auto rEnd = r.end();
    if (r.has_filename() == false && r.begin() != rEnd) --rEnd;  // a trailing separator
    return std::mismatch(r.begin(), rEnd, p.begin(), p.end()).first == rEnd;
}

std::string belowRoot(const std::string& root, const std::string& path) {
    if (!root.empty() && path.size() > root.size() + 1 && path.compare(0, root.size(), root) == 0 && path[root.size()] == '/')
        return path.substr(root.size() + 1);
    return path;
}

}  // namespace eng
