// The warm-up's rehearsed pop, in a running game at its menu: it plays its pops on objects
// of its own (bursts, frames drawn), and the game goes on exactly as one that never had it:
// the same state, display tree, events (signals, sounds, store writes) and pictures after
// the same taps on the same seed.

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "e2e/game_harness.hpp"
#include "GameGlobal.hpp"
#include "engine/core/random.hpp"
#include "engine/system/context.hpp"
#include "warmup/PopRehearsal.hpp"

namespace zen::e2e {
namespace {

struct Seen {
    std::vector<json> states, trees, events;
    std::vector<std::string> pictures;
    std::vector<std::pair<uint64_t, uint64_t>> draws;  // the next of the game's and the bursts' random numbers
};

std::string bytesOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The first of the records' fields whose values differ, or "" when they are the same.
std::string firstDifference(const json& a, const json& b) {
    for (const auto& [key, value] : a.items())
        if (!b.contains(key) || b[key] != value) return key;
    for (const auto& [key, value] : b.items())
        if (!a.contains(key)) return key;
    return "";
}

class PopRehearsalTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("zen_rehearsal_" + std::to_string(getpid()));
        fs::remove_all(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // A seeded game from its menu through two pops, with the rehearsal at the menu or not.
    Seen play(bool rehearse) {
        fs::remove_all(dir / "data");
        GameInProcess g(dir / "data");
        Seen seen;
        const auto look = [&](const std::string& step) {
            seen.states.push_back(g.state());
            seen.trees.push_back(g.ok({{"cmd", "display"}}));
            seen.events.push_back(g.ok({{"cmd", "events"}}));
            const fs::path png = dir / (step + ".png");
            g.ok({{"cmd", "screenshot"}, {"path", png.string()}});
            seen.pictures.push_back(bytesOf(png));
            eng::Random game = eng::Context::current().rng, effects = eng::Context::current().effectRng;
            seen.draws.emplace_back(game.nextU64(), effects.nextU64());
        };
        g.frames(5);
        if (rehearse) report = rehearsePop();
        g.frames(1);
        look("menu");
        g.ok({{"cmd", "tap_control"}, {"name", "btn_play"}});
        g.advance(3000);
        look("board");
        for (int n = 0; n < 2; ++n) {
            const std::vector<Group> groups = groupsOf(matrixOf(g.state()));
            if (groups.empty()) break;
            g.ok({{"cmd", "tap_cell"}, {"col", groups[0].col}, {"row", groups[0].row}});
            g.advance(120);
            look("burst" + std::to_string(n));
            g.advance(1500);
            look("settled" + std::to_string(n));
        }
        return seen;
    }

    fs::path dir;
    PopRehearsal report;
};

TEST_F(PopRehearsalTest, RunsItsPopsAndLeavesTheGameAsItWas) {
    const Seen plain = play(false);
    const Seen rehearsed = play(true);

    EXPECT_TRUE(report.ran) << report.error;
    EXPECT_GE(report.pops, 1);
    EXPECT_GT(report.frames, 20);
    EXPECT_GT(report.quads, 100) << "the rehearsal's frames drew its board";
    EXPECT_GT(report.bursts, 0) << "a taken group bursts";

    ASSERT_EQ(plain.states.size(), 6u) << "the seeded game took two groups";
    ASSERT_EQ(rehearsed.states.size(), plain.states.size());
    for (size_t i = 0; i < plain.states.size(); ++i) {
        SCOPED_TRACE("look " + std::to_string(i));
        EXPECT_EQ(firstDifference(rehearsed.states[i], plain.states[i]), "") << "the states differ there";
        EXPECT_EQ(firstDifference(rehearsed.trees[i], plain.trees[i]), "") << "the display trees differ";
        EXPECT_EQ(rehearsed.events[i], plain.events[i]) << "signals, sounds, store writes or service calls differ";
        EXPECT_EQ(rehearsed.draws[i], plain.draws[i]) << "the random sequences moved";
        EXPECT_FALSE(plain.pictures[i].empty());
        EXPECT_TRUE(rehearsed.pictures[i] == plain.pictures[i]) << "the pictures differ";
    }
}

// Without a running game there is nothing to borrow the art from: the rehearsal says so
// and changes nothing.
TEST_F(PopRehearsalTest, WithoutAGameItReportsWhyItDidNotRun) {
    eng::Context engine;
    const PopRehearsal r = rehearsePop();
    EXPECT_FALSE(r.ran);
    EXPECT_EQ(r.pops, 0);
    EXPECT_FALSE(r.error.empty());
    EXPECT_FALSE(hasGlobal());
}

}  // namespace
}  // namespace zen::e2e
