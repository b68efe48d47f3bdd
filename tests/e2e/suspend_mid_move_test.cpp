// The application sent away (or closed) while a pop is being animated: the game has
// settled the tapped move already, and the saved game holds the board after it, so the
// next start goes on with nothing the player did lost.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "e2e/game_harness.hpp"

namespace zen::e2e {
namespace {

class SuspendMidMoveTest : public ::testing::Test {
protected:
    void SetUp() override {
        data = fs::temp_directory_path() / ("zen_suspend_mid_move_" + std::to_string(getpid()));
        fs::remove_all(data);
    }
    void TearDown() override { fs::remove_all(data); }

    static std::unique_ptr<GameInProcess> startPlaying(const fs::path& dir) {
        auto g = std::make_unique<GameInProcess>(dir);
        g->frames(3);
        g->advance(2500);
        g->tapControl("btn_play");
        g->advance(4000);
        return g;
    }

    static void tapFirstGroup(GameLink& g) {
        const std::vector<Group> groups = groupsOf(matrixOf(g.state()));
        ASSERT_FALSE(groups.empty());
        g.tapCell(groups.front().col, groups.front().row);
    }

    fs::path data;
};

TEST_F(SuspendMidMoveTest, TheSavedGameHoldsTheMoveBeingAnimated) {
    for (const char* event : {"suspend", "exit"}) {
        SCOPED_TRACE(event);
        fs::remove_all(data);
        json tapped;
        {
            auto g = startPlaying(data);
            tapFirstGroup(*g);
            g->advance(2000);  // one move finished and settled
            tapFirstGroup(*g);
            g->frames(2);  // the second pop is still bursting
            ASSERT_NE(g->state()["grid"]["state"], "GridStateDefault");
            tapped = g->ok({{"cmd", "record"}})["record"];
            ASSERT_EQ(tapped["moves"].size(), 2u);
            g->app(event);
            g->ok({{"cmd", "quit"}});
        }
        auto again = startPlaying(data);
        const json s = again->state();
        EXPECT_EQ(again->ok({{"cmd", "record"}})["record"], tapped);
        EXPECT_EQ(s["game"]["score"], tapped["score"]);
    }
}

}  // namespace
}  // namespace zen::e2e
