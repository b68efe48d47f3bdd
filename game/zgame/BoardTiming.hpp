// Every time and speed of the board's animations, each with its unit: the moves (falls
// and column shifts), the start of a board (drop-in or fade-in), the burst of a taken
// group, the wobble of a missed tap and the end-of-board blink.
#pragma once

namespace zen::board_timing {

// ---- Moves: a block moving d cells takes kMoveScaleMs x |d| / 10 (40 ms a cell) -------
inline constexpr double kMoveScaleMs = 400;  ///< ms for a move of ten cells
inline constexpr double kMoveDelayMs = 5;    ///< ms before every move starts

// ---- The start of a board ---------------------------------------------------------------
/// Drop-in: each block falls from ten rows higher in kDropInBaseMs plus kDropInPerRowMs for
/// every row it stands above the one below the board, so the bottom row lands first.
inline constexpr double kDropInBaseMs = 200;
inline constexpr double kDropInPerRowMs = 50;
/// Fade-in: kFadeInScale x kMoveScaleMs x the cell's distance (in board widths) from the
/// centre of the board, so it spreads out from there.
inline constexpr double kFadeInScale = 4;

// ---- The burst of a taken group ---------------------------------------------------------
inline constexpr double kBurstMs = 200;  ///< ms of bursting before a group is destroyed

// ---- The wobble of a missed tap: up, down, back to rest at one speed --------------------
inline constexpr double kWobbleDegPerMs = 0.05;  ///< degrees per ms
inline constexpr double kWobbleLowDeg = -8, kWobbleHighDeg = 8;
inline constexpr double kWobbleSpreadDeg = 2;  ///< each leg's angle is drawn within ± this

// ---- The end of a board -----------------------------------------------------------------
inline constexpr double kBlinkFadeMs = 100;  ///< ms of each fade out and each fade in
inline constexpr int kBlinks = 5;
inline constexpr double kOverWaitMs = 1000;  ///< ms from the last bursts to the end signal

}  // namespace zen::board_timing
