// The games of a run: the seed each new game takes, and the finished game's record that the
// game-over screen submits.
#include <gtest/gtest.h>

#include <memory>

#include "GameGlobal.hpp"
#include "board_pictures.hpp"
#include "engine/core/random.hpp"
#include "model_play.hpp"

namespace {

TEST(RunGames, TheFirstGameHasTheRunsSeedAndEachFurtherOneItsOwn) {
    eng::rng().setSeed(42);
    zen::GameGlobal run;
    EXPECT_EQ(run.nextGameSeed(), 42u);
    const uint64_t second = run.nextGameSeed();
    const uint64_t third = run.nextGameSeed();
    EXPECT_NE(second, 42u);
    EXPECT_NE(second, third);
    zen::GameGlobal again;
    EXPECT_EQ(again.nextGameSeed(), 42u);
    EXPECT_EQ(again.nextGameSeed(), second) << "the same run seed gives the same games";
}

TEST(RunGames, OnlyAFinishedRecordedGameHasARecordToSubmit) {
    zen::GameGlobal run;
    EXPECT_FALSE(run.finishedGameRecord()) << "no game yet";
    run.game = std::make_shared<zen::model::GameModel>(5);
    model_play::play(*run.game, 3);
    EXPECT_FALSE(run.finishedGameRecord()) << "a game still running";
    model_play::play(*run.game);
    ASSERT_TRUE(run.game->over());
    ASSERT_TRUE(run.finishedGameRecord());
    EXPECT_EQ(*run.finishedGameRecord(), run.game->record());

    // A game resumed from a save without its moves ends without a record.
    run.game = std::make_shared<zen::model::GameModel>(
        zen::model::GameModel::resumed(9, board_pictures::recordOf({"113"}), 400, 2));
    run.game->apply({1, 20});
    ASSERT_TRUE(run.game->over());
    EXPECT_FALSE(run.finishedGameRecord());
}

}  // namespace
