// A rotation (portrait to landscape and back) lays the screens out again: after it, the
// picture is the one a fresh start at the new size shows on the same screen with the same
// game, pixel for pixel, and the game (board, score, level, its record) is unchanged.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "e2e/game_harness.hpp"
#include "engine/render/renderer.hpp"
#include "engine/render/viewport.hpp"

namespace zen::e2e {
namespace {

struct Size {
    int w, h;
    std::string text() const { return std::to_string(w) + "x" + std::to_string(h); }
};

/// What the comparison looks at after a settle: the picture and the game.
struct Look {
    eng::PixelBuffer picture;
    std::vector<std::string> screens;
    json game, matrix, record;
};

class RelayoutTest : public ::testing::Test {
protected:
    void SetUp() override {
        data = fs::temp_directory_path() / ("zen_relayout_" + std::to_string(getpid()));
        fs::remove_all(data);
    }
    void TearDown() override { fs::remove_all(data); }

    static std::unique_ptr<GameInProcess> startAt(const fs::path& dir, Size s) {
        RunOptions o;
        o.device = s.text();
        auto g = std::make_unique<GameInProcess>(dir, o);
        g->frames(3);
        g->advance(2500);  // past the menu's entrance
        return g;
    }

    /// Pops the first group of the board `n` times, each pop settled.
    static void pop(GameLink& g, int n) {
        for (int i = 0; i < n; ++i) {
            const std::vector<Group> groups = groupsOf(matrixOf(g.state()));
            ASSERT_FALSE(groups.empty());
            g.tapCell(groups.front().col, groups.front().row);
            g.advance(2000);
        }
    }

    /// Play, pop `pops` groups, then pause when asked; each step settled.
    static void play(GameLink& g, int pops, bool pause) {
        g.tapControl("btn_play");
        g.advance(4000);
        pop(g, pops);
        if (pause) {
            g.tapControl("btn_pause");
            g.advance(1500);
        }
    }

    static Look look(GameLink& g) {
        Look l;
        l.picture = App::get().renderer().capture(eng::stage());
        const json s = g.state();
        l.screens = s.value("screens", std::vector<std::string>{});
        if (s.contains("game")) {
            const json& game = s["game"];
            l.game = {{"score", game["score"]}, {"level", game["level"]}, {"best", game["best"]}};
        }
        l.matrix = s.contains("grid") ? s["grid"]["matrix"] : json();
        l.record = g.ok({{"cmd", "record"}})["record"];
        return l;
    }

    /// The pictures are drawn by the same renderer from display lists that must be the
    /// same: any differing pixel is a fault, so the comparison is exact.
    static void expectSamePicture(const eng::PixelBuffer& got, const eng::PixelBuffer& want) {
        ASSERT_EQ(got.width, want.width);
        ASSERT_EQ(got.height, want.height);
        long long differing = 0, first = -1;
        for (size_t i = 0; i < got.rgba.size(); i += 4)
            if (!std::equal(got.rgba.begin() + i, got.rgba.begin() + i + 4, want.rgba.begin() + i)) {
                if (first < 0) first = static_cast<long long>(i / 4);
                ++differing;
            }
        EXPECT_EQ(differing, 0) << "first at (" << first % got.width << ", " << first / got.width << ")";
    }

    fs::path data;
};

struct Case {
    const char* name;
    Size from, to;
    bool game, pause;
};

TEST_F(RelayoutTest, ARotationShowsWhatAFreshStartAtTheNewSizeShows) {
    const Size portrait{640, 960}, landscape{960, 640};
    const Case cases[] = {
        {"menu, portrait to landscape", portrait, landscape, false, false},
        {"menu, landscape to portrait", landscape, portrait, false, false},
        {"game, portrait to landscape", portrait, landscape, true, false},
        {"game, landscape to portrait", landscape, portrait, true, false},
        {"paused game, portrait to landscape", portrait, landscape, true, true},
        {"paused game, landscape to portrait", landscape, portrait, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(data);
        Look before, rotated;
        {
            auto g = startAt(data, c.from);
            if (c.game) play(*g, 3, c.pause);
            before = look(*g);
            const json r = g->ok({{"cmd", "resize"}, {"width", c.to.w}, {"height", c.to.h}});
            EXPECT_EQ(r["relayout_pending"], false) << "a settled screen is laid out at once";
            g->advance(3000);
            rotated = look(*g);
            // The driver's quit: nothing more is stored, so the fresh start reads what the
            // rotation left.
            g->ok({{"cmd", "quit"}});
        }
        EXPECT_EQ(rotated.screens, before.screens);
        EXPECT_EQ(rotated.game, before.game);
        EXPECT_EQ(rotated.matrix, before.matrix);
        EXPECT_EQ(rotated.record, before.record);

        auto fresh = startAt(data, c.to);
        if (c.game) play(*fresh, 0, c.pause);
        const Look want = look(*fresh);
        EXPECT_EQ(want.screens, rotated.screens);
        EXPECT_EQ(want.game, rotated.game);
        EXPECT_EQ(want.matrix, rotated.matrix);
        expectSamePicture(rotated.picture, want.picture);
    }
}

// A rotation while a pop is being animated waits for the board to settle (the saved game
// holds finished moves), then lays the game out again with the move kept.
TEST_F(RelayoutTest, ARotationDuringAPopWaitsForItAndKeepsTheMove) {
    json settledRecord, settledState;
    {
        auto g = startAt(data, {640, 960});
        play(*g, 1, false);
        const std::vector<Group> groups = groupsOf(matrixOf(g->state()));
        ASSERT_FALSE(groups.empty());
        g->tapCell(groups.front().col, groups.front().row);
        const json tapped = g->ok({{"cmd", "record"}})["record"];  // the game settles a move at once
        const json r = g->ok({{"cmd", "resize"}, {"width", 960}, {"height", 640}});
        EXPECT_EQ(r["relayout_pending"], true) << "the pop is still being animated";
        EXPECT_EQ(r["content_width"], 1800);
        g->advance(3000);
        EXPECT_FALSE(App::get().relayoutPending());
        settledRecord = g->ok({{"cmd", "record"}})["record"];
        settledState = g->state();
        EXPECT_EQ(settledRecord, tapped);
        EXPECT_EQ(settledState["game"]["score"], tapped["score"]);
        g->ok({{"cmd", "quit"}});
    }
    auto fresh = startAt(data, {960, 640});
    play(*fresh, 0, false);
    const json want = fresh->state();
    EXPECT_EQ(want["grid"]["matrix"], settledState["grid"]["matrix"]);
    EXPECT_EQ(want["grid"]["x"], settledState["grid"]["x"]) << "laid out for the landscape screen";
    EXPECT_EQ(want["grid"]["y"], settledState["grid"]["y"]);
    EXPECT_EQ(fresh->ok({{"cmd", "record"}})["record"], settledRecord);
}

// The game-over screen turned with the phone comes back as it stood: the same numbers and
// the same celebration of a new best, with nothing read, played or submitted a second time.
TEST_F(RelayoutTest, TheGameOverScreenComesBackAsItStoodWithoutASecondSubmission) {
    auto g = startAt(data, {640, 960});
    // Signed in to the games service, so that a new best goes out at once.
    g->tapControl("btn_highscore");
    g->ok({{"cmd", "bridge"}, {"service", "games"}, {"event", {{"type", "init"}}}});
    g->ok({{"cmd", "bridge"}, {"service", "games"}, {"event", {{"type", "login"}}}});
    g->advance(1000);
    // One pair over twelve lone blocks: its pop ends the game below the target, a new best.
    g->storeSet("MoveData", savedGameOf(boardFromColumns({"1233", "21", "12", "21", "12", "21"}), 0, 1));
    g->tapControl("btn_play");
    g->advance(4000);
    g->tapCell(1, 18);
    g->advance(8000);
    ASSERT_EQ(g->screens(), std::vector<std::string>{"SCENE_GAMEOVER"});
    auto count = [](const json& events, bool (*pick)(const json&)) {
        return std::count_if(events.begin(), events.end(), pick);
    };
    auto submission = [](const json& e) { return e.value("kind", "") == "games" && e.value("call", "") == "submit"; };
    auto overSound = [](const json& e) {
        const std::string key = e.value("kind", "") == "sound" ? e.value("key", "") : "";
        return key.size() >= 4 && key.compare(key.size() - 4, 4, "over") == 0;
    };
    const json ended = g->events();
    ASSERT_GE(count(ended, submission), 1) << "the new best went out";
    ASSERT_EQ(count(ended, overSound), 1);
    const std::vector<std::string> texts = {"txt_score", "txt_best", "txt_level", "txt_table"};
    auto shown = [&] {
        std::vector<std::string> out(texts.size());
        std::transform(texts.begin(), texts.end(), out.begin(), [&](const std::string& t) { return g->text(t); });
        return out;
    };
    const std::vector<std::string> before = shown();
    auto confetti = [&] {
        return !findNodes(g->display(), [](const json& n) {
                    return n.value("kind", "") == "confetti" && n.value("visible", false);
                }).empty();
    };
    ASSERT_TRUE(confetti());

    g->ok({{"cmd", "resize"}, {"width", 960}, {"height", 640}});
    g->advance(2000);
    EXPECT_EQ(g->screens(), std::vector<std::string>{"SCENE_GAMEOVER"});
    EXPECT_EQ(shown(), before);
    EXPECT_TRUE(confetti()) << "the new best is still celebrated";
    const json since = g->events();
    EXPECT_EQ(count(since, submission), 0);
    EXPECT_EQ(count(since, overSound), 0) << "the game-over sound played once";
}

// A rotation keeps the player's place and the advertisements' pace. The focus ring stays on
// its control, drawn round it where the control stands now. Menu and game show an
// interstitial at every second showing: the showings counted before a rotation, on the
// shown screen and the hidden one alike, go on counting after it, and the game's own count
// of starts stays.
TEST_F(RelayoutTest, ARotationKeepsTheFocusRingAndThePaceOfTheAdvertisements) {
    auto g = startAt(data, {640, 960});
    g->ok({{"cmd", "bridge"}, {"service", "ads"}, {"loaded", true}});
    auto rotate = [&](Size to) {
        g->ok({{"cmd", "resize"}, {"width", to.w}, {"height", to.h}});
        g->advance(1000);
        ASSERT_FALSE(App::get().relayoutPending());
    };
    auto interstitials = [&] {
        const json events = g->events();
        return std::count_if(events.begin(), events.end(), [](const json& e) {
            return e.value("kind", "") == "ads" && e.value("call", "") == "show" &&
                   e.value("type", "") == "interstitial";
        });
    };
    auto go = [&](const std::string& button, const std::string& screen) {
        g->tapControl(button);
        ASSERT_TRUE(g->advanceUntil([&] { return g->screens() == std::vector<std::string>{screen}; }, 6000));
        g->advance(50);
        if (g->state()["please_wait"] == true)
            g->ok({{"cmd", "bridge"},
                   {"service", "ads"},
                   {"event", {{"isError", false}, {"phase", "shown"}, {"type", "interstitial"}}}});
        g->advance(2000);
    };
    auto toMenu = [&] {
        g->tapControl("btn_pause");
        g->advance(1500);
        go("btn_menu", "SCENE_MENU");
    };

    // The focus ring, moved off the first button, is on the same one after a turn.
    for (int i = 0; i < 2; ++i) g->ok({{"cmd", "key"}, {"name", "tab"}});
    const json focused = g->state()["focus"];
    ASSERT_TRUE(focused.is_string());
    rotate({960, 640});
    EXPECT_EQ(g->state()["focus"], focused);
    const auto rings = findNodes(g->display(), [](const json& n) {
        return n.value("name", "") == "focus_ring" && n.value("visible", false);
    });
    ASSERT_EQ(rings.size(), 1u);
    const json button = g->controls()[focused.get<std::string>()];
    const json& line = rings[0]["children"][0];
    EXPECT_NEAR(rings[0]["x"].get<double>() + line["width"].get<double>() / 2, button["x"].get<double>(), 1);
    EXPECT_NEAR(rings[0]["y"].get<double>() + line["height"].get<double>() / 2, button["y"].get<double>(), 1);
    g->ok({{"cmd", "key"}, {"name", "tab"}});
    EXPECT_NE(g->state()["focus"], focused) << "the ring goes on from where it was";

    interstitials();
    go("btn_play", "SCENE_GAME");  // game 1
    toMenu();                      // menu 2: an interstitial
    ASSERT_EQ(interstitials(), 1);
    rotate({640, 960});  // the menu shown, the game hidden
    go("btn_play", "SCENE_GAME");  // game 2: an interstitial
    EXPECT_EQ(interstitials(), 1) << "the hidden game screen's showings were kept";
    const json starts = g->state()["game"]["show_count"];
    rotate({960, 640});
    EXPECT_EQ(g->state()["game"]["show_count"], starts) << "a turn is no new start";
    toMenu();  // menu 3: none
    EXPECT_EQ(interstitials(), 0) << "the menu's showings were kept through both turns";
}

}  // namespace
}  // namespace zen::e2e
