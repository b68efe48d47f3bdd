// `zenbloc --headless --render atlas|board OUT.png`: draws chosen pictures with the game's
// own renderer, without starting the game. "atlas" lays out every frame of both atlases
// with its name; "board" shows a dealt 10 x 10 board on the game background.
#pragma once

#include "init.hpp"

namespace eng {
class PlatformHost;
}

namespace zen {

/// Writes the picture; returns the process exit code (a message on stderr on failure).
int renderCommand(const StartOptions& options, eng::PlatformHost& host);

}  // namespace zen
