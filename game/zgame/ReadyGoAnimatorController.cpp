/*
 * Passes the base class its sheet and a table of four sequences that differ only in the number in
 * their names.
 */
#include "zgame/ReadyGoAnimatorController.hpp"

namespace zen {

ReadyGoAnimatorController::ReadyGoAnimatorController()
    : SpriteAnimatorController("sheet_game", {{"go1", "go_1", 1, 100, 1},
                                              {"go2", "go_2", 1, 100, 1},
                                              {"go3", "go_3", 1, 100, 1},
                                              {"go4", "go_4", 1, 100, 1}}) {}

}  // namespace zen
