// Entry point of the asset generator: assetgen OUT_DIR
#include <cstdio>
#include <filesystem>

#include "tools/assetgen/assetgen.hpp"

// Creates the output folder, then runs the four generators in turn and folds their results into
// the exit code: 0 for success, 1 for a failure, 2 for wrong usage.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: assetgen OUT_DIR\n");
        return 2;
    }
    std::string out = argv[1];
    std::error_code ec;
    std::filesystem::create_directories(out, ec);
    if (ec) {
        std::fprintf(stderr, "assetgen: cannot create %s: %s\n", out.c_str(), ec.message().c_str());
        return 1;
    }
    bool ok = assetgen::generateImages(out);
    // The call stands left of &&, so an earlier failure does not skip it.
    ok = assetgen::generateFonts(out) && ok;
    ok = assetgen::generateAudio(out) && ok;
    ok = assetgen::generateParticles(out) && ok;
    return ok ? 0 : 1;
}
