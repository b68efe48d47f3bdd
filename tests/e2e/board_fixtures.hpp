// Shared set-up of the board tests: a global object holding the `sheet_game` atlas (the
// blocks' pictures), the bursts' asset folder and a fresh virtual clock.
#pragma once

#include <memory>
#include <string>

#include "GameGlobal.hpp"
#include "data/sheet_game.hpp"
#include "engine/display/emitter.hpp"
#include "engine/system/runtime.hpp"

namespace board_fixtures {

inline std::shared_ptr<zen::GameGlobal> installBoardGlobal() {
    auto g = std::make_shared<zen::GameGlobal>();
    g->addImageSheet("sheet_game",
                     std::make_shared<eng::ImageSheet>(std::string(zen::sheet_game::kImagePath),
                                                       zen::sheet_game::getSheet()),
                     zen::FrameTable{&zen::sheet_game::getSheet, &zen::sheet_game::getFrameIndex});
    zen::setGlobal(g);
    eng::setParticleAssetRoot(ZEN_TEST_ASSETS);
    return g;
}

}  // namespace board_fixtures
