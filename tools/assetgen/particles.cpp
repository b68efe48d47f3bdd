// Scaffolding until this generator is written: produces nothing yet.
#include "tools/assetgen/assetgen.hpp"

namespace assetgen {
bool generateParticles(const std::string&) { return true; }
}  // namespace assetgen
