// Builds the platform services of the global object at start-up, in the order the game
// needs them: the ad manager, the rating prompt (which takes its start-up decision while it
// is built) and the leaderboard service, over the bridges of the build (driver mode when
// the headless driver runs, the labelled simulators when asked for, otherwise the released
// desktop game's own: no ads, the local high-score table, sharing through the clipboard).
// With a leaderboard server (--server, or the one saved) its binding is the games bridge
// in every mode.
#pragma once

namespace zen {

class GameGlobal;
struct StartOptions;

void buildServices(GameGlobal& g, const StartOptions& options);

}  // namespace zen
