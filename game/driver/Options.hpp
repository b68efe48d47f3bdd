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
/// The window build's defaults: without --simulator it is the released desktop game.
void applyWindowDefaults(StartOptions& o);

}  // namespace zen
