// A rehearsal of a pop on throwaway objects, so that a browser compiles the code of a pop
// (the board's tap, the rules' group search and settling, the blocks' state handlers, the
// flying score and its count, the bursts' particles and their drawing) before the player's
// first pop instead of inside it.
//
// Everything it makes lives in an engine context of its own, nested in the game's: its own
// clock, timers, tweens, stage, silent audio, random sources, event bus and global object,
// and a renderer over a backend that draws nothing. The game's context, its random
// sequences, store, clock, audio, events and screens are not touched; once the rehearsal
// returns, the game's context is current again as it was.
#pragma once

#include <string>

namespace zen {

struct PopRehearsal {
    bool ran = false;   // the rehearsal played its pops to the end
    int pops = 0;       // groups taken
    int frames = 0;     // frames stepped and drawn
    int quads = 0;      // pictures the frames drew (into nothing)
    int bursts = 0;     // most particle bursts alive in one frame
    std::string error;  // why it stopped, when it did not run to the end
};

/// Plays up to two pops of a seeded board in a context of its own, with the art of the
/// running game (its atlases, fonts and particle files), stepping and drawing 1.5 s of its
/// own clock after each in frames 50 ms apart. Never throws: a failure is given back in
/// `error`.
PopRehearsal rehearsePop();

}  // namespace zen
