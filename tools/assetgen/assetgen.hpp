// The asset generator: every image, font, sound and particle file of the game, from code.
// Output is deterministic: the same bytes on every run.
#pragma once

#include <string>

namespace assetgen {

/// Each writes its files below `out` (the build's asset folder) and returns false after
/// printing what failed.
bool generateImages(const std::string& out);     // img/: atlases, buttons, spinner, mask, close
bool generateFonts(const std::string& out);      // fonts/: BMFont text files and pages
bool generateAudio(const std::string& out);      // sound/, music/
bool generateParticles(const std::string& out);  // particles/

}  // namespace assetgen
