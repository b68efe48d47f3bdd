// Command-line options of the game binary (the window build and the headless driver take
// the same ones).
#pragma once

#include <string>
#include <vector>

#include "init.hpp"

namespace zen {

/// Parses argv into options; on a bad option returns false with a message naming it.
bool parseOptions(const std::vector<std::string>& args, StartOptions& out, std::string& error);
/// The text of --help.
std::string usageText();

}  // namespace zen
