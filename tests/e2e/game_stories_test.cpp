// Whole-game stories through the real binary and its line driver: games played to their
// end, stages cleared or lost on known boards, the banner, pausing, leaving and coming
// back, records and their submissions, the switches, the interstitial schedule and the
// back key. Boards are arranged by storing a saved game before "play"; the rest is what a
// player would do, tap by tap, on the virtual clock.
#include <algorithm>
#include <cmath>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <set>
#include <vector>

#include "e2e/game_harness.hpp"
#include "model/Record.hpp"

namespace zen::e2e {
namespace {

const std::vector<std::string> kMenu = {"SCENE_MENU"};
const std::vector<std::string> kGame = {"SCENE_GAME"};
const std::vector<std::string> kGameOver = {"SCENE_GAMEOVER"};
const std::vector<std::string> kPaused = {"SCENE_GAME", "SCENE_PAUSE"};

// The leaderboard identifiers configured for Android, the driver's default platform.
constexpr const char* kScoreBoard = "PLACEHOLDER_ANDROID_LEADERBOARD_SUNWHIRL";
constexpr const char* kLevelBoard = "PLACEHOLDER_ANDROID_LEADERBOARD_LEVEL";

int targetOf(int stage) { return 1000 + 2000 * (stage - 1) + 1000 * (stage / 3); }
int bonusFor(int left) { return left <= 10 ? 2000 - 20 * left * left : 0; }

/// `left` lone blocks in a checker of types 1 and 2, two to a column, with a pair of 3s
/// on top of column 1: one move, then no group remains.
Matrix pairOverLoneBlocks(int left) {
    std::vector<std::string> cols;
    for (int i = 0; i < left; ++i) {
        const size_t c = static_cast<size_t>(i / 2);
        if (cols.size() <= c) cols.emplace_back();
        cols[c] += char('1' + (c + cols[c].size()) % 2);
    }
    if (cols.empty()) cols.emplace_back();
    cols[0] += "33";
    return boardFromColumns(cols);
}
/// The cell of the pair on top of column 1 in `pairOverLoneBlocks`.
int pairRow(int left) { return left == 0 ? 20 : 18; }

/// Signal events of a list, by name.
std::vector<json> signalsNamed(const json& events, const std::string& name) {
    std::vector<json> out;
    for (const auto& e : events)
        if (e.value("kind", "") == "signal" && e.value("name", "") == name) out.push_back(e);
    return out;
}
int soundsEndingWith(const json& events, const std::string& suffix) {
    int n = 0;
    for (const auto& e : events) {
        const std::string key = e.value("kind", "") == "sound" ? e.value("key", "") : "";
        n += key.size() >= suffix.size() && key.compare(key.size() - suffix.size(), suffix.size(), suffix) == 0;
    }
    return n;
}
std::vector<std::string> navEvents(const json& events) {
    std::vector<std::string> out;
    for (const auto& e : events)
        if (e.value("kind", "") == "nav") out.push_back(e.value("event", ""));
    return out;
}
/// Leaderboard submissions: (category, value).
std::vector<std::pair<std::string, int>> submissions(const json& events) {
    std::vector<std::pair<std::string, int>> out;
    for (const auto& e : events)
        if (e.value("kind", "") == "games" && e.value("call", "") == "submit")
            out.emplace_back(e.value("category", ""), e.value("value", -1));
    return out;
}
bool hasConfetti(const json& tree) {
    return !findNodes(tree, [](const json& n) { return n.value("kind", "") == "confetti" && n.value("visible", false); })
                .empty();
}
bool showsText(const json& tree, const std::string& text) {
    return !findNodes(tree, [&](const json& n) { return n.value("text", "") == text && n.value("visible", false); })
                .empty();
}
json record(const char* id, int session, int best, int lastBest) {
    return {{"KEY_SESSION", session}, {"KEY_TOTAL", 0}, {"KEY_BEST", best}, {"KEY_LAST_BEST", lastBest}, {"id", id}};
}

/// How the player plays: by touch (taps), or from a desktop keyboard only.
enum class Input { Touch, Keyboard };

json key(GameLink& g, const std::string& name) { return g.ok({{"cmd", "key"}, {"name", name}}); }

/// Keyboard: Tab until the focus ring is on `button` (at most once round the screen).
void focusOn(GameLink& g, const std::string& button) {
    for (int i = 0; i < 12 && g.state()["focus"] != button; ++i) key(g, "tab");
    ASSERT_EQ(g.state()["focus"], button);
}

/// Keyboard: the arrows bring the board's cursor to a cell (the first arrow shows it);
/// then the cursor is there and previews the group a tap there would pop.
void cursorTo(GameLink& g, int col, int row) {
    if (g.state()["cursor"].is_null()) key(g, "left");
    json c = g.state()["cursor"];
    ASSERT_TRUE(c.is_object()) << "no cursor after an arrow key";
    for (int dc = col - c["col"].get<int>(); dc != 0; dc += dc > 0 ? -1 : 1) key(g, dc > 0 ? "right" : "left");
    for (int dr = row - c["row"].get<int>(); dr != 0; dr += dr > 0 ? -1 : 1) key(g, dr > 0 ? "down" : "up");
    c = g.state()["cursor"];
    ASSERT_EQ(c, (json{{"col", col}, {"row", row}}));
}

/// The three start-up frames, then the menu's entrance.
void toMenu(GameLink& g) {
    g.frames(3);
    ASSERT_EQ(g.screens(), kMenu);
    g.advance(1500);
}
/// From the menu (or the game-over screen): its play button, then until the board takes touches.
json play(GameLink& g, const std::string& button = "btn_play", Input input = Input::Touch) {
    if (input == Input::Keyboard) {
        focusOn(g, button);
        key(g, "enter");
    } else {
        g.tapControl(button);
    }
    json s;
    const bool up = g.advanceUntil(
        [&] {
            s = g.state();
            return s.value("screens", std::vector<std::string>{}) == kGame && blockCount(matrixOf(s)) > 0 &&
                   !s.value("please_wait", false);
        },
        5000);
    EXPECT_TRUE(up) << "no board to play on: " << s.dump().substr(0, 400);
    return s;
}
/// Taps a cell of a group and runs until the board has settled: the signal that ends the
/// move (finish_one_move or no_more_move).
json move(GameLink& g, int col, int row, Input input = Input::Touch) {
    if (input == Input::Keyboard) cursorTo(g, col, row);
    g.events();
    const size_t from = g.seen().size();
    if (input == Input::Keyboard)
        key(g, "enter");
    else
        g.tapCell(col, row);
    json last;
    const bool settled = g.advanceUntil(
        [&] {
            g.events();
            for (size_t i = from; i < g.seen().size(); ++i) {
                const json& e = g.seen()[i];
                if (e.value("kind", "") == "signal" &&
                    (e["name"] == "finish_one_move" || e["name"] == "no_more_move")) {
                    last = e;
                    return true;
                }
            }
            return false;
        },
        5000, 1);
    EXPECT_TRUE(settled) << "the move at (" << col << ", " << row << ") never ended";
    return last;
}
/// Runs until the next stage's board takes touches.
json waitForStage(GameLink& g, int stage) {
    json s;
    const bool up = g.advanceUntil(
        [&] {
            s = g.state();
            return s.contains("game") && s["game"].value("saved_level", 0) == stage &&
                   blockCount(matrixOf(s)) > 0 && s.value("screens", std::vector<std::string>{}) == kGame;
        },
        6000);
    EXPECT_TRUE(up) << "stage " << stage << " never started: " << s.dump().substr(0, 400);
    return s;
}
bool waitForScreens(GameLink& g, const std::vector<std::string>& screens, double maxMs = 6000) {
    return g.advanceUntil([&] { return g.screens() == screens; }, maxMs);
}
/// Pause button, then one of the overlay's buttons, then until the overlay has slid out
/// (1000 ms); it takes every touch until then, although `screens` no longer lists it.
void pauseAnd(GameLink& g, const std::string& button) {
    g.tapControl("btn_pause");
    ASSERT_TRUE(waitForScreens(g, kPaused, 1000));
    g.advance(600);  // its slide in
    g.tapControl(button, "SCENE_PAUSE");
    g.advance(1100);
    const auto shown = g.screens();
    ASSERT_EQ(std::count(shown.begin(), shown.end(), "SCENE_PAUSE"), 0);
}

class GameStory : public ::testing::Test {
protected:
    void SetUp() override {
        static int counter = 0;
        root = fs::temp_directory_path() /
               ("zen_stories_" + std::to_string(getpid()) + "_" + std::to_string(++counter));
        fs::remove_all(root);
        fs::create_directories(root);
        data = root / "data";
    }
    void TearDown() override {
        if (HasFailure()) {
            std::ifstream log(root / "stderr.log");
            std::cerr << "---- game's standard error (tail) ----\n";
            std::string all((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
            std::cerr << (all.size() > 6000 ? all.substr(all.size() - 6000) : all) << "\n";
        }
        fs::remove_all(root);
    }
    std::unique_ptr<GameRun> start(const RunOptions& o = {}) {
        return std::make_unique<GameRun>(data, root / "stderr.log", o);
    }

    fs::path root, data;
};

// ---- The first game ever -------------------------------------------------------------

// A dealt board played by a cautious player (always the smallest group) until the game is
// over, by touch or from the keyboard only (the focus ring to Play, then the board's
// cursor and Enter); the test keeps its own tally of the points, stage by stage.
class GameStoryFirstGame : public GameStory, public ::testing::WithParamInterface<Input> {};

TEST_P(GameStoryFirstGame, PlaysToGameOverAndLeavesItsRecords) {
    const Input input = GetParam();
    auto g = start();
    ASSERT_NO_FATAL_FAILURE(toMenu(*g));
    EXPECT_TRUE(g->storeGet("MoveData")["persisted"].is_null()) << "no game was ever saved";

    json s = play(*g, "btn_play", input);
    ASSERT_FALSE(HasFailure());
    {
        // The dealt board is stored at once as the first saved move.
        const json saved = g->storeGet("MoveData")["persisted"];
        ASSERT_EQ(saved["undos"].size(), 1u) << saved.dump().substr(0, 300);
        EXPECT_EQ(saved["undos"][0]["score"], 0);
        EXPECT_EQ(saved["undos"][0]["level"], 1);
        EXPECT_EQ(matrixOfSavedBoard(saved["undos"][0]["data"]), matrixOf(s));
        EXPECT_TRUE(saved["redos"].empty()) << saved["redos"].dump();
    }

    int tally = 0, stage = 1, moves = 0;
    while (g->screens() == kGame && moves < 1000) {
        s = g->state();
        const Matrix m = matrixOf(s);
        const auto groups = groupsOf(m);
        if (!groups.empty()) {
            const Group pick = *std::min_element(groups.begin(), groups.end(),
                                                 [](const Group& a, const Group& b) { return a.size < b.size; });
            if (input == Input::Keyboard) {
                // Before it goes: the cursor's preview shows the group and its points.
                ASSERT_NO_FATAL_FAILURE(cursorTo(*g, pick.col, pick.row));
                const json h = g->state()["highlight"];
                ASSERT_TRUE(h.is_object()) << "no preview at (" << pick.col << ", " << pick.row << ")";
                EXPECT_EQ(h["points"], 5 * pick.size * pick.size);
                EXPECT_EQ(h["cells"].size(), static_cast<size_t>(pick.size));
            }
            const json end = move(*g, pick.col, pick.row, input);
            ++moves;
            tally += 5 * pick.size * pick.size;
            if (input == Input::Keyboard && end.value("name", "") == "finish_one_move") {
                // The cursor stays on its cell, or goes to the nearest cell still holding a block.
                const Matrix after = matrixOf(g->state());
                const json c = g->state()["cursor"];
                ASSERT_TRUE(c.is_object());
                const int cc = c["col"], cr = c["row"];
                EXPECT_NE(after[cc - 1][cr - 11], 0) << "the cursor rests on an empty cell";
                if (after[pick.col - 1][pick.row - 11] != 0) {
                    EXPECT_EQ(c, (json{{"col", pick.col}, {"row", pick.row}}));
                } else {
                    const int d = (cc - pick.col) * (cc - pick.col) + (cr - pick.row) * (cr - pick.row);
                    for (int x = 1; x <= 10; ++x)
                        for (int y = 11; y <= 20; ++y) {
                            if (after[x - 1][y - 11] == 0) continue;
                            EXPECT_GE((x - pick.col) * (x - pick.col) + (y - pick.row) * (y - pick.row), d)
                                << "a block nearer the cursor's cell at (" << x << ", " << y << ")";
                        }
                }
            }
            ASSERT_EQ(g->state()["game"]["score"], tally) << "after a group of " << pick.size;
            if (end.value("name", "") == "finish_one_move") continue;
            ASSERT_EQ(end.value("name", ""), "no_more_move");
            const int left = blockCount(matrixOf(g->state()));
            ASSERT_EQ(end["payload"]["blocks_count"], left);
            ASSERT_TRUE(groupsOf(matrixOf(g->state())).empty()) << "the board said no move while a group remains";
            tally += bonusFor(left);
            EXPECT_EQ(g->state()["game"]["score"], tally) << "bonus for " << left << " left";
            if (tally < targetOf(stage)) break;
            s = waitForStage(*g, ++stage);
            ASSERT_FALSE(HasFailure());
            EXPECT_EQ(s["game"]["score"], tally);
            EXPECT_EQ(s["game"]["target_score"], targetOf(stage));
        } else {
            FAIL() << "a board without groups at the start of a move";
        }
    }
    ASSERT_TRUE(waitForScreens(*g, kGameOver)) << "after " << moves << " moves at stage " << stage;
    EXPECT_GT(moves, 5);
    g->advance(600);  // the count-ups
    const json c = g->controls();
    EXPECT_EQ(c["txt_score"]["text"], std::to_string(tally));
    EXPECT_EQ(c["txt_best"]["text"], std::to_string(tally));
    EXPECT_EQ(c["txt_level"]["text"], std::to_string(stage));
    EXPECT_EQ(hasConfetti(g->display()), tally > 0) << "the first game with points is a new best";

    // The records it leaves, as the next run would read them.
    for (const auto& [key, expected] : {std::pair{"HighScoreSetting_score", record("score", tally, tally, tally)},
                                        std::pair{"HighScoreSetting_level", record("level", stage, stage, stage)}}) {
        const json got = g->storeGet(key);
        EXPECT_EQ(got["value"], expected) << key;
        EXPECT_EQ(got["persisted"], expected) << key;
    }
    const json saved = g->storeGet("MoveData");
    EXPECT_EQ(saved["persisted"], json::object()) << "the finished game is cleared";
    EXPECT_EQ(saved["value"], json::object());
    EXPECT_EQ(g->quit(), 0);
    std::cout << "[ story ] first game: " << moves << " moves, " << tally << " points, stage " << stage
              << ", peak memory " << g->peakRssKiB() / 1024 << " MiB\n";
#if !defined(__SANITIZE_ADDRESS__)
    EXPECT_LT(g->peakRssKiB(), 60 * 1024) << "a whole headless game stays within its memory budget";
#endif
}

// The headless run with screenshots of the README: the menu, a game, a burst. Its peak
// memory (about 49 MiB: libraries 14, textures 24, the software renderer's sized copies
// 6, the output 2.4) is guarded with a little margin; a picture held whole while it is
// written, or a texture kept twice, goes beyond it.
TEST_F(GameStory, ScreenshotsOfTheMenuAGameAndABurstStayWithinTheHeadlessMemoryGuard) {
    auto g = start();
    ASSERT_NO_FATAL_FAILURE(toMenu(*g));
    const auto shot = [&](const char* name) {
        const fs::path path = root / name;
        const json r = g->ask(json{{"cmd", "screenshot"}, {"path", path.string()}});
        EXPECT_EQ(r.value("ok", false), true) << r.dump();
        EXPECT_GT(fs::file_size(path), 10000u) << name << " is a real picture";
    };
    shot("menu.png");
    g->ask(json{{"cmd", "tap_control"}, {"name", "btn_play"}});
    g->advance(3000);
    shot("game.png");
    g->ask(json{{"cmd", "tap_cell"}, {"col", 5}, {"row", 20}});
    g->advance(120);
    shot("burst.png");
    EXPECT_EQ(g->quit(), 0);
    std::cout << "[ story ] screenshots: peak memory " << g->peakRssKiB() / 1024 << " MiB\n";
#if !defined(__SANITIZE_ADDRESS__)
    constexpr long kGuardMiB = 52;
    EXPECT_LT(g->peakRssKiB(), kGuardMiB * 1024);
#endif
}

INSTANTIATE_TEST_SUITE_P(Inputs, GameStoryFirstGame, ::testing::Values(Input::Touch, Input::Keyboard),
                         [](const auto& param) { return param.param == Input::Touch ? "Touch" : "Keyboard"; });

// ---- The end of a board --------------------------------------------------------------

struct EndCase {
    const char* name;
    int left;        // blocks left after the one move
    int startScore;  // points of the saved game, stage 1
    bool nextStage;  // target reached
};
void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

// One move on a known board, then no group: the message, the bonus, and where it leads.
const EndCase kEndCases[] = {
    {"EmptyBoard", 0, 500, true},         // 520 + 2000
    {"TwoLeft", 2, 930, true},            // 950 + 1920 = 2870, the next target 03000
    {"NineLeftReachesTheTarget", 9, 600, true},  // 620 + 380 = 1000 exactly
    {"TenLeftNoBonus", 10, 900, false},   // 920
    {"TwelveLeftBelowTarget", 12, 880, false},   // 900
    {"TwelveLeftAboveTarget", 12, 990, true},    // 1010, no bonus but cleared
};

class GameStoryEndOfBoard : public GameStory, public ::testing::WithParamInterface<EndCase> {};

TEST_P(GameStoryEndOfBoard, TheMessageTheBonusAndWhatFollows) {
    const EndCase& c = GetParam();
    const int bonus = bonusFor(c.left);
    const int final = c.startScore + 20 + bonus;
    ASSERT_EQ(final >= 1000, c.nextStage) << "the case contradicts itself";

    auto g = start();
    ASSERT_NO_FATAL_FAILURE(toMenu(*g));
    g->storeSet("MoveData", savedGameOf(pairOverLoneBlocks(c.left), c.startScore, 1));
    json s = play(*g);
    ASSERT_FALSE(HasFailure());
    EXPECT_EQ(s["game"]["score"], c.startScore);
    EXPECT_EQ(blockCount(matrixOf(s)), c.left + 2);

    const json end = move(*g, 1, pairRow(c.left));
    ASSERT_EQ(end.value("name", ""), "no_more_move");
    EXPECT_EQ(end["payload"]["blocks_count"], c.left);
    EXPECT_EQ(g->state()["game"]["score"], final);
    const json message = g->controls()["txt_no_more_move"];
    char expected[64];
    std::snprintf(expected, sizeof expected, "%d item remain\n bonus %04d", c.left, bonus);
    EXPECT_EQ(message["text"], expected);
    EXPECT_EQ(message["alpha"], 1);
    g->frames(2);
    const json tree = g->display();
    EXPECT_EQ(showsText(tree, "+" + std::to_string(bonus)), bonus > 0) << "the bonus flies only when there is one";
    EXPECT_FALSE(showsText(tree, "+0"));

    if (c.nextStage) {
        s = waitForStage(*g, 2);
        ASSERT_FALSE(HasFailure());
        EXPECT_EQ(s["game"]["score"], final);
        EXPECT_EQ(s["game"]["saved_score"], final);
        EXPECT_EQ(s["game"]["level"], 2);
        EXPECT_EQ(s["game"]["stage_clear"], false);
        EXPECT_EQ(blockCount(matrixOf(s)), 100) << "a new full board";
        const json hud = g->controls();
        EXPECT_EQ(hud["txt_target"]["text"], "Target: 03000");
        EXPECT_EQ(hud["txt_level"]["text"], "2");
        EXPECT_EQ(hud["txt_score"]["text"], std::to_string(final));
        char best[32];
        std::snprintf(best, sizeof best, "Best: %05d", final);
        EXPECT_EQ(hud["txt_best"]["text"], best);
        EXPECT_EQ(hud["txt_no_more_move"]["alpha"], 0);
        const json saved = g->storeGet("MoveData")["persisted"];
        ASSERT_EQ(saved["undos"].size(), 1u) << "the cleared game gave way to the new board's first move";
        EXPECT_EQ(saved["undos"][0]["score"], final);
        EXPECT_EQ(saved["undos"][0]["level"], 2);
    } else {
        ASSERT_TRUE(waitForScreens(*g, kGameOver));
        g->advance(600);
        EXPECT_EQ(g->text("txt_score"), std::to_string(final));
        EXPECT_EQ(g->storeGet("MoveData")["persisted"], json::object());
        EXPECT_EQ(g->storeGet("HighScoreSetting_score")["persisted"]["KEY_SESSION"], final);
    }
    g->events();
    const auto nav = navEvents(g->seen());
    EXPECT_EQ(std::count(nav.begin(), nav.end(), "event_game_over"), c.nextStage ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(Boards, GameStoryEndOfBoard, ::testing::ValuesIn(kEndCases),
                         [](const ::testing::TestParamInfo<EndCase>& i) { return std::string(i.param.name); });

// ---- The stage-clear banner ----------------------------------------------------------

/// Runs `frames` frames one by one, noting the banner's opacity.
std::vector<double> bannerAlphas(GameLink& g, int frames) {
    std::vector<double> out;
    for (int i = 0; i < frames; ++i) {
        g.frames(1);
        out.push_back(g.controls().value("img_stageclear", json::object()).value("alpha", -1.0));
    }
    return out;
}
int blinks(const std::vector<double>& alphas) {
    int n = 0;
    for (size_t i = 1; i < alphas.size(); ++i) n += alphas[i - 1] < 0.5 && alphas[i] >= 0.5;
    return n;
}

// Stage 1 reaches its target in the middle (a group of 4 after a pair), goes on with more
// points and a bonus; stage 2 starts with the points already past its target, so its first
// group blinks the banner again. Each stage blinks once, five flashes, then "complete".
TEST_F(GameStory, TheStageClearBannerBlinksOncePerStage) {
    auto g = start();
    ASSERT_NO_FATAL_FAILURE(toMenu(*g));
    // Column 1 four 1s, column 2 a pair of 3s, column 3 a pair of 2s.
    g->storeSet("MoveData", savedGameOf(boardFromColumns({"1111", "33", "22"}), 960, 1));
    play(*g);
    ASSERT_FALSE(HasFailure());
    g->events();

    struct Step {
        int col, row;
        int scoreAfter;
        int blinks;
    };
    const Step stage1[] = {
        {2, 20, 980, 0},          // below the target
        {1, 20, 1060, 5},         // the target: the banner
        {1, 20, 1080 + 2000, 0},  // the 2s, now in column 1, and the bonus: no second banner
    };
    for (const Step& st : stage1) {
        SCOPED_TRACE("tap for " + std::to_string(st.scoreAfter));
        g->tapCell(st.col, st.row);
        const auto alphas = bannerAlphas(*g, 90);  // 1.5 s: the blinks take one
        EXPECT_EQ(blinks(alphas), st.blinks);
        const json game = g->state()["game"];
        EXPECT_EQ(game["score"], st.scoreAfter);
        EXPECT_EQ(game["stage_clear"], st.scoreAfter >= 1000);
    }
    g->events();
    EXPECT_EQ(soundsEndingWith(g->seen(), "complete"), 1) << "one stage-clear effect in stage 1";

    json s = waitForStage(*g, 2);
    ASSERT_FALSE(HasFailure());
    ASSERT_GE(s["game"]["score"].get<int>(), s["game"]["target_score"].get<int>());
    EXPECT_EQ(s["game"]["stage_clear"], false) << "a new stage starts uncleared";
    for (int expectBlinks : {5, 0}) {
        const auto groups = groupsOf(matrixOf(g->state()));
        ASSERT_FALSE(groups.empty());
        g->tapCell(groups.front().col, groups.front().row);
        EXPECT_EQ(blinks(bannerAlphas(*g, 90)), expectBlinks);
        EXPECT_EQ(g->state()["game"]["stage_clear"], true);
    }
    g->advance(1500);  // the stage-clear effect's fly
    g->events();
    EXPECT_EQ(soundsEndingWith(g->seen(), "complete"), 2) << "one more in stage 2";
}

// ---- Pausing -------------------------------------------------------------------------

/// Plays `n` moves on the current board, biggest group first; gives the state after them.
json playMoves(GameLink& g, int n) {
    json s = g.state();
    for (int i = 0; i < n; ++i) {
        const auto groups = groupsOf(matrixOf(s));
        if (groups.empty()) break;
        const Group pick = *std::max_element(groups.begin(), groups.end(),
                                             [](const Group& a, const Group& b) { return a.size < b.size; });
        const json end = move(g, pick.col, pick.row);
        EXPECT_EQ(end.value("name", ""), "finish_one_move") << "the dealt board ran out of moves early";
        s = g.state();
    }
    return s;
}

TEST_F(GameStory, PauseThenMenuThenPlayBringsBackTheLastFinishedMove) {
    auto g = start();
    ASSERT_NO_FATAL_FAILURE(toMenu(*g));
    play(*g);
    const json before = playMoves(*g, 2);
    const Matrix board = matrixOf(before);
    const int score = before["game"]["score"];
    ASSERT_GT(score, 0);

    ASSERT_NO_FATAL_FAILURE(pauseAnd(*g, "btn_menu"));
    ASSERT_TRUE(waitForScreens(*g, kMenu));
    const json saved = g->storeGet("MoveData")["persisted"];
    ASSERT_FALSE(saved["undos"].empty());
    const json last = saved["undos"].back();
    EXPECT_EQ(last["score"], score);
    EXPECT_EQ(last["level"], 1);
    EXPECT_EQ(matrixOfSavedBoard(last["data"]), board);
    EXPECT_EQ(g->storeGet("HighScoreSetting_score")["persisted"]["KEY_SESSION"], score);
    EXPECT_EQ(g->storeGet("HighScoreSetting_level")["persisted"]["KEY_SESSION"], 1);

    g->advance(1500);
    const json back = play(*g);
    EXPECT_EQ(matrixOf(back), board);
    EXPECT_EQ(back["game"]["score"], score);
    EXPECT_EQ(back["game"]["level"], 1);
    g->advance(600);
    EXPECT_EQ(g->text("txt_score"), std::to_string(score));
    // And it plays on from there.
    const auto groups = groupsOf(board);
    ASSERT_FALSE(groups.empty());
    move(*g, groups.front().col, groups.front().row);
    EXPECT_EQ(g->state()["game"]["score"], score + 5 * groups.front().size * groups.front().size);
}

TEST_F(GameStory, PauseThenNewGameStartsOverAtOnceKeepingTheBest) {
    auto g = start();
    ASSERT_NO_FATAL_FAILURE(toMenu(*g));
    play(*g);
    const json before = playMoves(*g, 2);
    const int score = before["game"]["score"];
    ASSERT_GT(score, 0);
    g->events();
    const size_t from = g->seen().size();

    ASSERT_NO_FATAL_FAILURE(pauseAnd(*g, "btn_newgame"));
    json s;
    ASSERT_TRUE(g->advanceUntil(
        [&] {
            s = g->state();
            return blockCount(matrixOf(s)) == 100 && s["game"]["score"] == 0;
        },
        3000))
        << s.dump().substr(0, 400);
    EXPECT_EQ(s["screens"].get<std::vector<std::string>>(), kGame) << "in the same screen";
    EXPECT_EQ(s["game"]["level"], 1);
    EXPECT_EQ(s["game"]["best"], score) << "the abandoned points count for the best";
    EXPECT_NE(matrixOf(s), matrixOf(before));
    g->events();
    EXPECT_EQ(navEvents(json(g->seen().begin() + static_cast<std::ptrdiff_t>(from), g->seen().end())),
              std::vector<std::string>{"event_pause"})
        << "no other screen on the way";
    const json saved = g->storeGet("MoveData")["persisted"];
    ASSERT_EQ(saved["undos"].size(), 1u);
    EXPECT_EQ(saved["undos"][0]["score"], 0);
    EXPECT_EQ(matrixOfSavedBoard(saved["undos"][0]["data"]), matrixOf(s));
    const json rec = g->storeGet("HighScoreSetting_score")["persisted"];
    EXPECT_EQ(rec["KEY_BEST"], score);
    EXPECT_EQ(rec["KEY_LAST_BEST"], 0) << "no new best was announced";
}

// ---- Leaving the application ---------------------------------------------------------

struct KillCase {
    const char* name;
    bool suspendFirst;
};
void PrintTo(const KillCase& c, std::ostream* os) { *os << c.name; }
class GameStoryKilled : public GameStory, public ::testing::WithParamInterface<KillCase> {};

// Three moves, maybe a suspend, then the process is killed. The next run (on another seed,
// so a new deal would differ) finds the last stored state: the last finished move after a
// suspend, otherwise the board as dealt.
TEST_P(GameStoryKilled, TheNextRunFindsTheLastStoredState) {
    Matrix dealt, third;
    int scoreAfterSecond = 0, scoreAfterThird = 0;
    {
        auto g = start();
        ASSERT_NO_FATAL_FAILURE(toMenu(*g));
        dealt = matrixOf(play(*g));
        scoreAfterSecond = playMoves(*g, 2)["game"]["score"];
        const json s = playMoves(*g, 1);
        third = matrixOf(s);
        scoreAfterThird = s["game"]["score"];
        if (GetParam().suspendFirst) {
            g->app("suspend");
            const json undos = g->storeGet("MoveData")["persisted"]["undos"];
            ASSERT_EQ(undos.size(), 2u) << "the two newest saved moves";
            EXPECT_EQ(undos[0]["score"], scoreAfterSecond);
            EXPECT_EQ(undos[1]["score"], scoreAfterThird);
            EXPECT_EQ(matrixOfSavedBoard(undos[1]["data"]), third);
        }
        EXPECT_EQ(g->quit(), 0);
    }
    RunOptions other;
    other.seed = "8";
    auto g = start(other);
    ASSERT_NO_FATAL_FAILURE(toMenu(*g));
    const json back = play(*g);
    const bool restored = GetParam().suspendFirst;
    EXPECT_EQ(matrixOf(back), restored ? third : dealt);
    EXPECT_EQ(back["game"]["score"], restored ? scoreAfterThird : 0);
    EXPECT_EQ(back["game"]["level"], 1);
    EXPECT_EQ(g->storeGet("HighScoreSetting_score")["persisted"]["KEY_BEST"], restored ? scoreAfterThird : 0)
        << "the counters store themselves on suspend only";
}

INSTANTIATE_TEST_SUITE_P(Runs, GameStoryKilled,
                         ::testing::Values(KillCase{"SuspendedThenKilled", true}, KillCase{"KilledOnly", false}),
                         [](const ::testing::TestParamInfo<KillCase>& i) { return std::string(i.param.name); });

// ---- Records and the leaderboards ----------------------------------------------------

// Game after game on one data folder, each ending below its target after one pair; the
// player signed in to the games service from the menu first, so submissions go out at once.
TEST_F(GameStory, ANewBestIsCelebratedAndSubmittedOnce) {
    struct Game {
        const char* name;
        int startScore, stage;
        std::vector<std::pair<std::string, int>> submitted;
    };
    const Game games[] = {
        {"first game", 780, 1, {{kScoreBoard, 800}, {kLevelBoard, 1}}},
        {"the same score", 780, 1, {}},
        {"a lower score", 500, 1, {}},
        {"a higher score", 800, 1, {{kScoreBoard, 820}}},
        {"a higher stage and score", 2000, 2, {{kScoreBoard, 2020}, {kLevelBoard, 2}}},
        {"that stage again, fewer points", 1500, 2, {}},
    };
    auto g = start();
    ASSERT_NO_FATAL_FAILURE(toMenu(*g));
    // Signing in through the leaderboard button: init, login, then the board is shown.
    g->tapControl("btn_highscore");
    g->ok({{"cmd", "bridge"}, {"service", "games"}, {"event", {{"type", "init"}}}});
    g->ok({{"cmd", "bridge"}, {"service", "games"}, {"event", {{"type", "login"}}}});
    bool shown = false;
    for (const auto& e : g->events()) shown |= e.value("kind", "") == "games" && e.value("call", "") == "show";
    ASSERT_TRUE(shown);

    std::string button = "btn_play";
    for (const Game& game : games) {
        SCOPED_TRACE(game.name);
        g->storeSet("MoveData", savedGameOf(pairOverLoneBlocks(12), game.startScore, game.stage));
        play(*g, button);
        ASSERT_FALSE(HasFailure());
        ASSERT_EQ(move(*g, 1, pairRow(12)).value("name", ""), "no_more_move");
        ASSERT_TRUE(waitForScreens(*g, kGameOver));
        g->events();
        const size_t from = g->seen().size();
        g->advance(100);  // past both submission delays
        g->events();
        const json since(g->seen().begin() + static_cast<std::ptrdiff_t>(from), g->seen().end());
        EXPECT_EQ(submissions(since), game.submitted);
        EXPECT_EQ(hasConfetti(g->display()), !game.submitted.empty());
        button = "btn_replay";
    }
}

// ---- The switches --------------------------------------------------------------------

struct SwitchCase {
    const char* control;
    const char* settingKey;  // "1" / "0"
    const char* enableKey;   // 1 / 0
};
void PrintTo(const SwitchCase& c, std::ostream* os) { *os << c.control; }
class GameStorySwitch : public GameStory, public ::testing::WithParamInterface<SwitchCase> {};

bool switchShowsOff(GameLink& g, const std::string& control) {
    const auto found = findNodes(g.display(), [&](const json& n) { return n.value("name", "") == control; });
    if (found.size() != 1) {
        ADD_FAILURE() << control << " found " << found.size() << " times";
        return false;
    }
    bool on = false, off = false;
    for (const auto& child : found[0]["children"]) {
        if (child.value("name", "") == "btn_on") on = child.value("visible", false);
        if (child.value("name", "") == "btn_off") off = child.value("visible", false);
    }
    EXPECT_NE(on, off) << "exactly one look of " << control << " shows";
    return off;
}

TEST_P(GameStorySwitch, TurnedOffStaysOffAfterARestart) {
    const SwitchCase& c = GetParam();
    {
        auto g = start();
        ASSERT_NO_FATAL_FAILURE(toMenu(*g));
        g->tapControl("btn_setting");
        g->advance(300);
        EXPECT_EQ(g->storeGet(c.settingKey)["persisted"], "1") << "stored when the switch is built";
        EXPECT_FALSE(switchShowsOff(*g, c.control));
        g->tapControl(c.control);
        EXPECT_TRUE(switchShowsOff(*g, c.control));
        EXPECT_EQ(g->storeGet(c.settingKey)["persisted"], "0");
        EXPECT_EQ(g->storeGet(c.enableKey)["persisted"], 0);
        EXPECT_EQ(g->quit(), 0);
    }
    auto g = start();
    ASSERT_NO_FATAL_FAILURE(toMenu(*g));
    bool musicPlays = false;
    const json channels = g->ok({{"cmd", "audio"}})["channels"];
    for (const auto& ch : channels)
        musicPlays |= ch.value("stream", false) && ch.value("playing", false);
    EXPECT_EQ(musicPlays, std::string(c.enableKey) != "music_enable") << channels.dump();
    g->events();
    g->tapControl("btn_setting");
    g->advance(300);
    bool clickPlayed = false;
    for (const auto& e : g->events())
        if (e.value("kind", "") == "sound" && e.value("key", "").find("button_touch") != std::string::npos)
            clickPlayed = e.value("played", false);
    EXPECT_EQ(clickPlayed, std::string(c.enableKey) != "sound_enable");
    EXPECT_TRUE(switchShowsOff(*g, c.control));
    EXPECT_EQ(g->storeGet(c.settingKey)["persisted"], "0");
    EXPECT_EQ(g->storeGet(c.enableKey)["persisted"], 0);
    // And on again.
    g->tapControl(c.control);
    EXPECT_FALSE(switchShowsOff(*g, c.control));
    EXPECT_EQ(g->storeGet(c.settingKey)["persisted"], "1");
    EXPECT_EQ(g->storeGet(c.enableKey)["persisted"], 1);
}

INSTANTIATE_TEST_SUITE_P(Switches, GameStorySwitch,
                         ::testing::Values(SwitchCase{"btn_music", "setting_key_music", "music_enable"},
                                           SwitchCase{"btn_sound", "setting_key_sound", "sound_enable"}),
                         [](const ::testing::TestParamInfo<SwitchCase>& i) {
                             return std::string(i.param.control).substr(4);
                         });

// ---- The interstitial schedule -------------------------------------------------------

/// The ad calls of a list that change something, as "load", "show interstitial",
/// "show banner", "hide" (the isLoaded questions left out).
std::vector<std::string> adCalls(const json& events) {
    std::vector<std::string> out;
    for (const auto& e : events) {
        if (e.value("kind", "") != "ads") continue;
        const std::string call = e.value("call", "");
        if (call == "load" || call == "hide") out.push_back(call);
        if (call == "show") out.push_back("show " + e.value("type", ""));
    }
    std::sort(out.begin(), out.end());
    return out;
}

struct AdCase {
    const char* name;
    bool loaded;  // the network has an interstitial ready
    // Per showing, in the walk menu, game, menu, game, ...: the calls it made (sorted).
    std::vector<std::vector<std::string>> calls;
};
void PrintTo(const AdCase& c, std::ostream* os) { *os << c.name; }
class GameStoryAds : public GameStory, public ::testing::WithParamInterface<AdCase> {};

// The menu and the game screen, four showings each, going back to the menu through the
// pause overlay. Both screens show an interstitial at every second showing when one is
// ready and ask for one to load when none is; the game screen shows the banner every time
// and hides it on leaving.
TEST_P(GameStoryAds, MenuAndGameShowInterstitialsAtEverySecondShowing) {
    const AdCase& c = GetParam();
    auto g = start();
    if (c.loaded) g->ok({{"cmd", "bridge"}, {"service", "ads"}, {"loaded", true}});
    g->events();
    std::vector<std::vector<std::string>> got;
    auto takeShowing = [&] {
        g->advance(50);
        const json events = g->events();
        got.push_back(adCalls(events));
        if (g->state()["please_wait"] == true) {
            g->ok({{"cmd", "bridge"},
                   {"service", "ads"},
                   {"event", {{"isError", false}, {"phase", "shown"}, {"type", "interstitial"}}}});
            g->advance(50);
            const auto after = adCalls(g->events());
            EXPECT_TRUE(after.empty()) << "an interstitial is still loaded: no new load";
            EXPECT_EQ(g->state()["please_wait"], false);
        }
    };
    g->frames(3);
    takeShowing();  // menu 1
    for (int round = 1; round <= 4; ++round) {
        g->advance(1500);
        g->tapControl("btn_play");
        ASSERT_TRUE(waitForScreens(*g, kGame));
        takeShowing();  // game `round`
        g->advance(1500);
        ASSERT_NO_FATAL_FAILURE(pauseAnd(*g, "btn_menu"));
        ASSERT_TRUE(waitForScreens(*g, kMenu));
        takeShowing();  // menu `round` + 1
    }
    ASSERT_EQ(got.size(), c.calls.size());
    const char* names[] = {"menu 1", "game 1", "menu 2", "game 2", "menu 3", "game 3", "menu 4", "game 4", "menu 5"};
    for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], c.calls[i]) << names[i];
}

using V = std::vector<std::string>;
INSTANTIATE_TEST_SUITE_P(
    Network, GameStoryAds,
    ::testing::Values(
        AdCase{"NothingLoaded",
               false,
               {V{"load"}, V{"load", "show banner"}, V{"hide", "load"}, V{"load", "show banner"}, V{"hide", "load"},
                V{"load", "show banner"}, V{"hide", "load"}, V{"load", "show banner"}, V{"hide", "load"}}},
        AdCase{"InterstitialReady",
               true,
               {V{}, V{"show banner"}, V{"hide", "show interstitial"}, V{"show banner", "show interstitial"}, V{"hide"},
                V{"show banner"}, V{"hide", "show interstitial"}, V{"show banner", "show interstitial"}, V{"hide"}}}),
    [](const ::testing::TestParamInfo<AdCase>& i) { return std::string(i.param.name); });

// Stages cleared in a row, each on a board of one pair: the game flow's own interstitial
// comes at the clear of the third start and no other.
TEST_F(GameStory, AStageClearInterstitialComesAtEveryThirdStart) {
    auto g = start();
    g->ok({{"cmd", "bridge"}, {"service", "ads"}, {"loaded", true}});
    ASSERT_NO_FATAL_FAILURE(toMenu(*g));
    int score = 0;
    g->storeSet("MoveData", savedGameOf(pairOverLoneBlocks(0), score, 1));
    play(*g);
    ASSERT_FALSE(HasFailure());
    for (int stage = 1; stage <= 4; ++stage) {
        SCOPED_TRACE("stage " + std::to_string(stage));
        EXPECT_EQ(g->state()["game"]["show_count"], stage);
        g->events();
        ASSERT_EQ(move(*g, 1, 20).value("name", ""), "no_more_move");
        score += 20 + 2000;
        const size_t from = g->seen().size();
        ASSERT_TRUE(g->advanceUntil(
            [&] {
                g->events();
                return signalsNamed(g->seen(), "no_more_move_animation_done").size() == size_t(stage);
            },
            4000, 1));
        g->advance(50);
        g->events();
        const json since(g->seen().begin() + static_cast<std::ptrdiff_t>(from), g->seen().end());
        const auto calls = adCalls(since);
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "show interstitial"), stage == 3 ? 1 : 0);
        if (g->state()["please_wait"] == true)
            g->ok({{"cmd", "bridge"},
                   {"service", "ads"},
                   {"event", {{"isError", false}, {"phase", "shown"}, {"type", "interstitial"}}}});
        // The next stage reads its board 1200 ms after it starts: one more pair.
        g->storeSet("MoveData", savedGameOf(pairOverLoneBlocks(0), score, stage + 1));
        waitForStage(*g, stage + 1);
        ASSERT_FALSE(HasFailure());
    }
}

// ---- The back key --------------------------------------------------------------------

// On every screen and on the pause overlay the back key neither goes back nor closes
// anything: the same screens stay, no navigation happens, the board stays as it was.
TEST_F(GameStory, TheBackKeyDoesNothingAnywhere) {
    auto g = start();
    ASSERT_NO_FATAL_FAILURE(toMenu(*g));
    struct Place {
        const char* name;
        std::vector<std::string> screens;
        std::function<void()> reach;  // from the previous place
    };
    const Place places[] = {
        {"menu", kMenu, [] {}},
        {"settings", {"SCENE_SETTING"}, [&] { g->tapControl("btn_setting"); }},
        {"game", kGame,
         [&] {
             g->tapControl("btn_menu");
             g->advance(1500);
             g->storeSet("MoveData", savedGameOf(pairOverLoneBlocks(12), 100, 1));
             play(*g);
         }},
        {"pause overlay", kPaused,
         [&] {
             g->tapControl("btn_pause");
             g->advance(1000);
         }},
        {"game over", kGameOver,
         [&] {
             g->tapControl("btn_resume", "SCENE_PAUSE");
             g->advance(1100);
             move(*g, 1, pairRow(12));
             waitForScreens(*g, kGameOver);
         }},
    };
    for (const Place& p : places) {
        SCOPED_TRACE(p.name);
        p.reach();
        g->advance(300);
        ASSERT_EQ(g->screens(), p.screens);
        g->events();
        const json before = g->state();
        g->ok({{"cmd", "key"}, {"name", "back"}});
        g->advance(500);
        const json after = g->state();
        EXPECT_EQ(after["screens"], before["screens"]);
        EXPECT_EQ(after["scene"], before["scene"]);
        EXPECT_EQ(matrixOf(after), matrixOf(before));
        EXPECT_EQ(navEvents(g->events()), std::vector<std::string>{});
    }
    EXPECT_EQ(g->state()["screens"].get<std::vector<std::string>>(), kGameOver) << "the game never closed itself";
    g->closeInput();
    EXPECT_EQ(g->exitCode(), 0);
}


// ---- Determinism ---------------------------------------------------------------------

/// FNV-1a, 64 bits: a hash that is the same on every machine and compiler.
uint64_t fnv1a(uint64_t h, const std::string& bytes) {
    for (unsigned char c : bytes) {
        h ^= c;
        h *= 0x100000001b3ull;
    }
    return h;
}

struct DeterminismRun {
    uint64_t hash = 0xcbf29ce484222325ull;
    int moves = 0;
};

/// A seeded game played by a greedy player (the largest group, the first in column order
/// on a tie) until it is over or `maxMoves` were made. After every move the hash takes in
/// the board, the game's figures, every event since the move before (signals with their
/// payloads, sounds, music, navigation, store writes, service calls, each with its time)
/// and the stored records.
DeterminismRun playHashed(GameLink& g, int maxMoves) {
    DeterminismRun out;
    toMenu(g);
    g.events();  // start-up is not part of the game
    play(g);
    auto take = [&](const json& v) { out.hash = fnv1a(out.hash, v.dump()); };
    while (out.moves < maxMoves) {
        json s = g.state();
        if (s.value("screens", std::vector<std::string>{}) != kGame) {
            if (!waitForScreens(g, kGame, 4000)) break;  // a stage clear shows a banner in between
            s = waitForStage(g, s["game"].value("saved_level", 1) + 1);
        }
        const auto groups = groupsOf(matrixOf(s));
        if (groups.empty()) break;
        const Group pick = *std::max_element(groups.begin(), groups.end(),
                                             [](const Group& a, const Group& b) { return a.size < b.size; });
        const json end = move(g, pick.col, pick.row);
        ++out.moves;
        if (end.value("name", "") == "no_more_move") g.advance(4000);  // the end of the board plays out
        s = g.state();
        take(s.value("screens", json()));
        take(matrixOf(s));
        take(s.value("game", json()));
        take(g.events());
        for (const char* key : {"MoveData", "GameRecord", "HighScoreSetting_score", "HighScoreSetting_level"})
            take(g.storeGet(key)["persisted"]);
        if (s.value("screens", std::vector<std::string>{}) == kGameOver) break;
    }
    return out;
}

// The same seed and the same taps give the same game: board, score, the order and timing
// of signals and sounds, and the store, move for move; and the same as recorded, so a
// change of the engine or of the code's shape that alters play shows here.
TEST_F(GameStory, ASeededGameHashesTheSameMoveForMove) {
    constexpr uint64_t kRecorded = 0x42da48f94d0f5512;
    DeterminismRun runs[2];
    for (DeterminismRun& r : runs) {
        fs::remove_all(data);
        RunOptions o;
        o.seed = "20261224";
        auto g = start(o);
        r = playHashed(*g, 120);
        ASSERT_FALSE(HasFailure());
        EXPECT_EQ(g->quit(), 0);
    }
    EXPECT_GT(runs[0].moves, 20);
    EXPECT_EQ(runs[0].moves, runs[1].moves);
    EXPECT_EQ(runs[0].hash, runs[1].hash) << "two runs of one seed differ";
    std::cout << "[ story ] determinism: " << runs[0].moves << " moves, hash 0x" << std::hex << runs[0].hash
              << std::dec << "\n";
    EXPECT_EQ(runs[0].hash, kRecorded) << "play differs from the recorded game";

    // The same game twice inside this process, each run on an engine context of its own:
    // nothing of the first run reaches the second.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run == 0 ? "first run in this process" : "second run in this process");
        fs::remove_all(data);
        RunOptions o;
        o.seed = "20261224";
        GameInProcess g(data, o);
        const DeterminismRun here = playHashed(g, 120);
        ASSERT_FALSE(HasFailure());
        EXPECT_EQ(here.moves, runs[0].moves);
        EXPECT_EQ(here.hash, kRecorded) << "a run inside this process differs from the recorded game";
    }
}

// Seeded games played through the real binary to their end, over several stages: the
// record the driver gives is canonical and replays to exactly the score and stage that
// the game showed.
TEST_F(GameStory, TheRecordsOfPlayedGamesReplayToTheShownResult) {
    int64_t highest = 0;
    for (const char* seed : {"3", "7", "12", "21", "28", "2"}) {
        SCOPED_TRACE(std::string("seed ") + seed);
        fs::remove_all(data);
        RunOptions o;
        o.seed = seed;
        auto g = start(o);
        ASSERT_NO_FATAL_FAILURE(toMenu(*g));
        EXPECT_TRUE(g->ok({{"cmd", "record"}})["record"].is_null()) << "no game yet";
        json s = play(*g);
        int shownScore = -1, shownStage = -1;
        for (int n = 0; n < 600; ++n) {
            s = g->state();
            const auto screens = s.value("screens", std::vector<std::string>{});
            if (screens == kGameOver) break;
            if (screens != kGame) {
                if (!waitForScreens(*g, kGame, 4000)) break;  // the stage-clear banner
                s = waitForStage(*g, s["game"].value("saved_level", 1) + 1);
            }
            const auto groups = groupsOf(matrixOf(s));
            ASSERT_FALSE(groups.empty()) << "a board without a move in play";
            const Group pick = *std::max_element(groups.begin(), groups.end(),
                                                 [](const Group& a, const Group& b) { return a.size < b.size; });
            const json end = move(*g, pick.col, pick.row);
            if (end.value("name", "") == "no_more_move") {
                const json shown = g->state()["game"];  // the bonus is in by now
                shownScore = shown["score"];
                shownStage = shown["level"];
                g->advance(4000);
            }
        }
        ASSERT_EQ(g->screens(), kGameOver);
        const json record = g->ok({{"cmd", "record"}})["record"];
        ASSERT_TRUE(record.is_object());
        std::string error;
        const auto read = zen::model::decodeRecord(record.dump(), error);
        ASSERT_TRUE(read) << error;
        EXPECT_EQ(read->seed, std::stoull(seed));
        const zen::model::Verdict v = zen::model::verifyRecord(*read);
        EXPECT_TRUE(v.ok) << v.error;
        EXPECT_TRUE(v.over);
        EXPECT_EQ(v.score, shownScore);
        EXPECT_EQ(v.stage, shownStage);
        EXPECT_EQ(read->score, shownScore);
        EXPECT_EQ(read->stage, shownStage);
        highest = std::max(highest, v.stage);
    }
    EXPECT_GE(highest, 4) << "some game goes past a few stages";
}

// A game left for the menu and the process killed goes on after a restart with its record:
// the same seed and moves, replaying to the saved game. A save without a record (as an
// older version stored it) still resumes, but has no record to give.
TEST_F(GameStory, AResumedGameGoesOnWithItsRecord) {
    RunOptions o;
    o.seed = "4";
    zen::model::GameRecord before;
    {
        auto g = start(o);
        ASSERT_NO_FATAL_FAILURE(toMenu(*g));
        play(*g);
        playMoves(*g, 3);
        std::string error;
        const auto read = zen::model::decodeRecord(g->ok({{"cmd", "record"}})["record"].dump(), error);
        ASSERT_TRUE(read) << error;
        before = *read;
        ASSERT_EQ(before.moves.size(), 3u);
        ASSERT_NO_FATAL_FAILURE(pauseAnd(*g, "btn_menu"));
        ASSERT_TRUE(waitForScreens(*g, kMenu));
        EXPECT_EQ(g->storeGet("GameRecord")["persisted"], zen::model::encodeRecord(before));
        g->quit();
    }
    {
        auto g = start(o);
        ASSERT_NO_FATAL_FAILURE(toMenu(*g));
        play(*g);
        std::string error;
        auto resumed = zen::model::decodeRecord(g->ok({{"cmd", "record"}})["record"].dump(), error);
        ASSERT_TRUE(resumed) << error;
        EXPECT_EQ(*resumed, before);
        const json after = playMoves(*g, 1);
        resumed = zen::model::decodeRecord(g->ok({{"cmd", "record"}})["record"].dump(), error);
        ASSERT_TRUE(resumed) << error;
        EXPECT_EQ(resumed->moves.size(), 4u);
        EXPECT_EQ(resumed->score, after["game"]["score"]);
        EXPECT_TRUE(zen::model::verifyRecord(*resumed).ok);
        ASSERT_NO_FATAL_FAILURE(pauseAnd(*g, "btn_menu"));
        ASSERT_TRUE(waitForScreens(*g, kMenu));
        g->storeSet("GameRecord", nullptr);
        g->quit();
    }
    auto g = start(o);
    ASSERT_NO_FATAL_FAILURE(toMenu(*g));
    const json s = play(*g);
    EXPECT_GT(s["game"]["score"].get<int>(), 0) << "the saved game goes on";
    const json answer = g->ok({{"cmd", "record"}});
    EXPECT_TRUE(answer["record"].is_null());
    EXPECT_EQ(answer["replayable"], false);
}

// ---- Desktop play: the pointer, the focus ring, the pause keys ------------------------

/// Centre of a board cell in content coordinates, from the board's origin in `state`.
std::pair<double, double> cellCentre(const json& state, int col, int row) {
    return {state["grid"]["x"].get<double>() + (col - 1) * 68 + 34, state["grid"]["y"].get<double>() + (row - 1) * 68 + 34};
}
json pointerAt(GameLink& g, double x, double y) { return g.ok({{"cmd", "pointer"}, {"x", x}, {"y", y}}); }
json cellsOf(std::vector<std::pair<int, int>> cells) {
    std::sort(cells.begin(), cells.end());
    json out = json::array();
    for (const auto& [c, r] : cells) out.push_back({{"col", c}, {"row", r}});
    return out;
}
/// The highlighted cells of `state`, in column then row order, or null.
json highlightedCells(const json& state) {
    const json h = state["highlight"];
    if (!h.is_object()) return nullptr;
    std::vector<std::pair<int, int>> cells;
    for (const auto& c : h["cells"]) cells.emplace_back(c["col"].get<int>(), c["row"].get<int>());
    return cellsOf(cells);
}

// A mouse pointer resting on a group of two or more outlines it and shows its points; a
// lone block, an empty cell or a point off the board show nothing; a touch never does;
// the keyboard cursor shows the same preview; nothing previews through the pause overlay.
TEST_F(GameStory, HoverPreviewsTheGroupUnderThePointerWithItsPoints) {
    auto g = start();
    ASSERT_NO_FATAL_FAILURE(toMenu(*g));
    // Columns bottom up: three 1s joined at the bottom left, lone 2, 3 and 4 around them.
    g->storeSet("MoveData", savedGameOf(boardFromColumns({"112", "13", "4"}), 0, 1));
    const json s = play(*g);
    ASSERT_FALSE(HasFailure());
    const json ones = cellsOf({{1, 20}, {1, 19}, {2, 20}});
    struct Case {
        const char* name;
        int col, row;  // 0: a point off the board
        json cells;    // null: nothing highlighted
    };
    const Case cases[] = {
        {"a block of the group", 1, 19, ones},
        {"another block of it", 2, 20, ones},
        {"a lone block", 2, 19, nullptr},
        {"an empty cell", 6, 14, nullptr},
        {"off the board", 0, 0, nullptr},
        {"the group again", 1, 20, ones},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [x, y] = c.col ? cellCentre(s, c.col, c.row) : std::pair{5.0, 5.0};
        pointerAt(*g, x, y);
        const json now = g->state();
        EXPECT_EQ(highlightedCells(now), c.cells);
        if (c.cells.is_null()) continue;
        EXPECT_EQ(now["highlight"]["points"], 45);
        EXPECT_TRUE(showsText(g->display(), "+45")) << "the points are shown near the group";
    }
    // Taps never preview: with the pointer away, a tap on a lone block leaves nothing lit.
    pointerAt(*g, 5, 5);
    g->tapCell(3, 20);
    g->advance(300);
    EXPECT_TRUE(g->state()["highlight"].is_null());
    EXPECT_FALSE(showsText(g->display(), "+45"));
    // The first arrow shows the cursor on the bottom-left block, with the same preview.
    key(*g, "up");
    json now = g->state();
    EXPECT_EQ(now["cursor"], (json{{"col", 1}, {"row", 20}}));
    EXPECT_EQ(highlightedCells(now), ones);
    // Through the pause overlay the board is not what the pointer points at.
    key(*g, "escape");
    ASSERT_TRUE(waitForScreens(*g, kPaused, 1000));
    g->advance(1000);
    const auto [gx, gy] = cellCentre(s, 6, 19);  // below the panel, over the dim layer
    pointerAt(*g, gx, gy);
    EXPECT_EQ(highlightedCells(g->state()), ones) << "the cursor's preview stays, the pointer adds none";
}

/// The count-down's sprite in a display tree: its sequence, frame and scale.
json countdownOf(const json& tree) {
    const auto found = findNodes(tree, [](const json& n) {
        return n.value("kind", "") == "sprite" && n.value("sequence", "").rfind("go", 0) == 0;
    });
    if (found.size() != 1) return nullptr;
    return {{"sequence", found[0]["sequence"]}, {"frame", found[0]["frame"]}, {"xScale", found[0]["xScale"]},
            {"alpha", found[0]["alpha"]}};
}
/// Position in a depth-first walk (drawing order) of the first node for which `pick` holds.
int drawOrderOf(const json& tree, const std::function<bool(const json&)>& pick) {
    int at = 0, found = -1;
    std::function<void(const json&)> walk = [&](const json& n) {
        if (found >= 0) return;
        if (pick(n)) found = at;
        ++at;
        for (const auto& c : n.value("children", json::array())) walk(c);
    };
    walk(tree);
    return found;
}

// Paused during the count-down, with points in flight: the count-down and the flying
// points stand where they were for as long as the overlay is up, drawn beneath its dim
// layer, and Resume goes on from the digit it showed.
TEST_F(GameStory, PauseDuringTheCountDownFreezesItUnderTheOverlay) {
    auto g = start();
    ASSERT_NO_FATAL_FAILURE(toMenu(*g));
    g->storeSet("MoveData", savedGameOf(pairOverLoneBlocks(12), 0, 1));
    g->tapControl("btn_play");
    // The count-down starts 1200 ms after the screen; its first digit shows for 100 ms,
    // then grows for 400 ms.
    ASSERT_TRUE(g->advanceUntil([&] { return countdownOf(g->display()).value("alpha", 0.0) > 0.5; }, 3000, 1));
    g->advance(150);
    const json before = countdownOf(g->display());
    ASSERT_EQ(before["sequence"], "go3");
    key(*g, "p");
    ASSERT_TRUE(waitForScreens(*g, kPaused, 1000));
    const json paused = countdownOf(g->display());
    g->advance(10000);
    const json tree = g->display();
    EXPECT_EQ(countdownOf(tree), paused) << "the count-down moved under the overlay";
    EXPECT_EQ(paused["sequence"], "go3");
    // The dim layer of the game screen and the pause panel are drawn after the count-down.
    const int countdown = drawOrderOf(tree, [](const json& n) {
        return n.value("kind", "") == "sprite" && n.value("sequence", "").rfind("go", 0) == 0;
    });
    const int dim = drawOrderOf(tree, [](const json& n) { return n.value("name", "") == "rect_alpha" && n.value("visible", false); });
    const int resume = drawOrderOf(tree, [](const json& n) { return n.value("name", "") == "btn_resume"; });
    ASSERT_GE(countdown, 0);
    EXPECT_LT(countdown, dim);
    EXPECT_LT(dim, resume);

    key(*g, "escape");  // Resume
    g->advance(1100);   // the overlay slides out; the count-down is still held until it has
    ASSERT_EQ(g->screens(), kGame);
    std::vector<std::string> sequences;
    g->advanceUntil(
        [&] {
            const json c = countdownOf(g->display());
            const std::string seq = c.value("sequence", "");
            if (sequences.empty() || sequences.back() != seq) sequences.push_back(seq);
            return seq == "go4" && c.value("alpha", 1.0) == 0.0;
        },
        3000, 1);
    EXPECT_EQ(sequences, (std::vector<std::string>{"go3", "go2", "go1", "go4"})) << "it resumes at the digit it showed";
}

// Flying points and the score's count-up stand still under the pause overlay too.
TEST_F(GameStory, PauseFreezesTheFlyingPoints) {
    auto g = start();
    ASSERT_NO_FATAL_FAILURE(toMenu(*g));
    g->storeSet("MoveData", savedGameOf(pairOverLoneBlocks(12), 0, 1));
    play(*g);
    g->advance(3000);  // past the count-down
    g->tapCell(1, pairRow(12));
    g->advance(100);
    key(*g, "escape");
    ASSERT_TRUE(waitForScreens(*g, kPaused, 1000));
    auto flying = [&] {
        json out = json::array();
        for (const auto& n : findNodes(g->display(), [](const json& n) {
                 const std::string t = n.value("text", "");
                 return n.value("kind", "") == "text" && !t.empty() && t[0] == '+';
             }))
            out.push_back({n["text"], n["x"], n["y"], n["alpha"]});
        return out;
    };
    const json first = flying();
    ASSERT_FALSE(first.empty()) << "no points in flight";
    const std::string score = g->text("txt_score", "SCENE_GAME");
    g->advance(5000);
    EXPECT_EQ(flying(), first);
    EXPECT_EQ(g->text("txt_score", "SCENE_GAME"), score);
    key(*g, "p");
    g->advance(3000);
    EXPECT_TRUE(flying().empty()) << "the points never landed after Resume";
    EXPECT_EQ(g->text("txt_score", "SCENE_GAME"), "20");
}

// An alert's buttons take the focus ring while it is open: the rating prompt (No, Later,
// Yes) at the fifth start; the ring walks round them both ways, Space presses the focused
// one, and the menu's keys are the menu's again once it is answered.
TEST_F(GameStory, TheFocusRingWalksAnAlertsButtonsAndSpacePressesTheFocusedOne) {
    {
        auto g = start();
        ASSERT_NO_FATAL_FAILURE(toMenu(*g));
        json rater = g->storeGet("apprater")["persisted"];
        ASSERT_TRUE(rater.is_object()) << rater.dump();
        rater["timesUsed"] = 4;  // the next start is the fifth
        g->storeSet("apprater", rater);
        g->quit();
    }
    auto g = start();
    ASSERT_NO_FATAL_FAILURE(toMenu(*g));
    const json alerts = g->state()["alerts"];
    ASSERT_EQ(alerts.size(), 1u) << alerts.dump();
    ASSERT_EQ(alerts[0]["buttons"], (json{"No", "Later", "Yes"}));
    EXPECT_TRUE(g->state()["focus"].is_null()) << "no ring when the alert opens";
    const struct {
        const char* key;
        const char* focus;
    } walk[] = {{"tab", "alert_button_1"},  {"tab", "alert_button_2"},       {"tab", "alert_button_3"},
                {"tab", "alert_button_1"},  {"shift+tab", "alert_button_3"}, {"left", "alert_button_2"},
                {"right", "alert_button_3"}, {"up", "alert_button_2"}};
    for (const auto& w : walk) {
        SCOPED_TRACE(w.key);
        EXPECT_EQ(key(*g, w.key)["handled"], true);
        EXPECT_EQ(g->state()["focus"], w.focus);
    }
    ASSERT_EQ(g->state()["alerts"].size(), 1u) << "moving the ring answers nothing";
    key(*g, "space");  // "Later": asked again five starts on
    EXPECT_TRUE(g->state()["alerts"].empty());
    EXPECT_EQ(g->storeGet("apprater")["persisted"]["timesToWait"], 10);
    EXPECT_TRUE(g->state()["focus"].is_null());
    key(*g, "tab");
    const json menuFocus = g->state()["focus"];
    EXPECT_TRUE(menuFocus.is_string() && menuFocus.get<std::string>().rfind("btn_", 0) == 0)
        << "the menu has its keys back: " << menuFocus.dump();
}

// Tab and Shift+Tab walk the focus ring round the buttons of the screen on top, Enter
// presses the focused one with its click sound; Escape or P pause the game and resume it.
TEST_F(GameStory, TheFocusRingWalksTheButtonsAndEnterPressesThem) {
    auto g = start();
    ASSERT_NO_FATAL_FAILURE(toMenu(*g));
    EXPECT_TRUE(g->state()["focus"].is_null()) << "no ring before a key";
    std::vector<std::string> forward;
    for (int i = 0; i < 6; ++i) {
        key(*g, "tab");
        forward.push_back(g->state()["focus"].get<std::string>());
    }
    EXPECT_EQ(forward.size(), 6u);
    EXPECT_EQ(forward[5], forward[0]) << "five buttons, then round again";
    EXPECT_EQ(std::set<std::string>(forward.begin(), forward.end()),
              (std::set<std::string>{"btn_play", "btn_setting", "btn_fb", "btn_rate", "btn_highscore"}));
    key(*g, "shift+tab");
    EXPECT_EQ(g->state()["focus"], forward[4]);

    // An alert takes the keys while it is open: a failed share says so, Enter closes it.
    focusOn(*g, "btn_fb");
    key(*g, "enter");
    g->ok({{"cmd", "bridge"}, {"service", "fb"}, {"event", {{"type", "session"}, {"phase", "login"}, {"isError", true}}}});
    ASSERT_EQ(g->state()["alerts"].size(), 1u);
    key(*g, "tab");
    EXPECT_EQ(g->state()["focus"], "alert_button_1") << "the ring is the alert's while it is open";
    key(*g, "enter");
    EXPECT_TRUE(g->state()["alerts"].empty());
    EXPECT_EQ(g->state()["focus"], "btn_fb") << "the ring moved under an open alert";

    focusOn(*g, "btn_setting");
    g->events();
    key(*g, "enter");
    EXPECT_EQ(g->screens(), std::vector<std::string>{"SCENE_SETTING"});
    EXPECT_EQ(soundsEndingWith(g->events(), "button_touch"), 1) << "the click sound";
    // A switch is pressed as a tap on its shown face would: it turns off and says so.
    focusOn(*g, "btn_music");
    key(*g, "space");
    EXPECT_EQ(g->storeGet("music_enable")["persisted"], 0);
    key(*g, "enter");
    EXPECT_EQ(g->storeGet("music_enable")["persisted"], 1);
    focusOn(*g, "btn_menu");
    key(*g, "space");
    g->advance(1500);
    ASSERT_EQ(g->screens(), kMenu);

    g->storeSet("MoveData", savedGameOf(pairOverLoneBlocks(12), 0, 1));
    play(*g, "btn_play", Input::Keyboard);
    ASSERT_FALSE(HasFailure());
    for (const char* k : {"escape", "p"}) {
        SCOPED_TRACE(k);
        key(*g, k);
        ASSERT_TRUE(waitForScreens(*g, kPaused, 1000));
        g->advance(1000);
        EXPECT_EQ(key(*g, "left")["handled"], true);
        EXPECT_TRUE(g->state()["cursor"].is_null()) << "a key on the overlay reached the board";
        key(*g, k);
        g->advance(1100);
        EXPECT_EQ(g->screens(), kGame);
    }
}

// ---- The local high-score table -----------------------------------------------------

// Games that end enter the table of the ten best at their place, say so on the game-over
// screen, and the table (shown from there with the new row lit) is what the next run reads.
TEST_F(GameStory, TheHighScoreTableKeepsTheTenBestAcrossARestart) {
    constexpr int64_t kWall = 1700000000;  // the harness's --wall-clock
    json ten = json::array();
    for (int i = 10; i >= 1; --i) ten.push_back({{"score", 1000 * i}, {"level", i}, {"date", 86400 * i}});
    {
        auto g = start();
        ASSERT_NO_FATAL_FAILURE(toMenu(*g));
        g->storeSet("HighScoreTable", ten);
        struct Game {
            int savedScore, stage;
            const char* says;  // on the game-over screen
            int lit;           // the table's row lit after it (0: none)
        };
        for (const Game& game : {Game{5500, 5, "No. 6 of your ten best", 6}, Game{20000, 10, "New best!", 1},
                                 Game{480, 1, "", 0}}) {
            SCOPED_TRACE(game.savedScore);
            g->storeSet("MoveData", savedGameOf(pairOverLoneBlocks(12), game.savedScore, game.stage));
            play(*g);
            move(*g, 1, pairRow(12));
            ASSERT_TRUE(waitForScreens(*g, kGameOver));
            g->advance(300);
            EXPECT_EQ(g->text("txt_table"), game.says);
            if (game.lit) {
                g->tapControl("txt_table");
                g->advance(400);
                ASSERT_EQ(g->screens(), (std::vector<std::string>{"SCENE_GAMEOVER", "SCENE_HIGHSCORE"}));
                const json rows = g->controls("SCENE_HIGHSCORE");
                const std::string row = "txt_row" + std::to_string(game.lit) + "_";
                EXPECT_EQ(rows[row + "score"]["text"], std::to_string(game.savedScore + 20));
                EXPECT_EQ(rows[row + "stage"]["text"], "stage " + std::to_string(game.stage));
                EXPECT_EQ(rows[row + "date"]["text"], "2023-11-14");
                g->tapControl("btn_close", "SCENE_HIGHSCORE");
                g->advance(400);
                EXPECT_EQ(g->screens(), kGameOver);
            }
            g->tapControl("btn_home_gameover");
            ASSERT_TRUE(waitForScreens(*g, kMenu));
            g->advance(1500);
        }
        EXPECT_EQ(g->quit(), 0);
    }
    auto g = start();
    ASSERT_NO_FATAL_FAILURE(toMenu(*g));
    const json table = g->storeGet("HighScoreTable")["persisted"];
    std::vector<int> scores;
    for (const auto& e : table) scores.push_back(e["score"].get<int>());
    EXPECT_EQ(scores, (std::vector<int>{20020, 10000, 9000, 8000, 7000, 6000, 5520, 5000, 4000, 3000}));
    ASSERT_EQ(table.size(), 10u);
    EXPECT_EQ(table[0], (json{{"score", 20020}, {"level", 10}, {"date", kWall}}));
}

}  // namespace
}  // namespace zen::e2e
