// The game flow: the start and end chains, stage targets and the end-of-board bonus,
// scoring with pop-ups and praise, the stage-clear banner, the snapshot after each move,
// the decision at the end of a board, the interstitial after every third start, pause and
// the overlay's report, storing on suspend and exit, and restoring at a start. Everything
// runs on the virtual clock with the real board and the real game and pause screens.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "SceneTransition.hpp"
#include "driver/Driver.hpp"
#include "driver/DriverHooks.hpp"
#include "driver/GameReadout.hpp"
#include "engine/core/random.hpp"
#include "engine/core/value.hpp"
#include "engine/display/emitter.hpp"
#include "engine/system/context.hpp"
#include "game/flow_fixtures.hpp"
#include "screen_fixtures.hpp"
#include "libs/BitmapString.hpp"
#include "libs/GameV2.hpp"
#include "libs/MoveData.hpp"
#include "libs/animation/Action.hpp"
#include "libs/event/EventBus.hpp"
#include "scene/scene_game.hpp"
#include "scene/scene_pause.hpp"
#include "scene_impl/scene_game_impl.hpp"
#include "zgame/StageClearAnimatorController.hpp"

using eng::Table;
using eng::TablePtr;
using eng::Value;
using zen::SCENE_GAME_IMPL;

// ---- Rules --------------------------------------------------------------------------

TEST(GameFlowRules, StageTargets) {
    // Stage 3 needs 1000 + 2000 + 3000 = 6000 and stage 6 needs 10000 + 3000 = 13000. The
    // written-out list catches a wrong starting value, which the check of differences below would
    // let through.
    const int64_t targets[] = {1000, 3000, 6000, 8000, 10000, 13000, 15000, 17000, 20000, 22000};
    for (int64_t stage = 1; stage <= 10; ++stage)
        EXPECT_EQ(SCENE_GAME_IMPL::calTargetFromLevel(stage), targets[stage - 1]) << "stage " << stage;
    // Each further stage adds 3000 when divisible by 3, else 2000.
    for (int64_t s = 2; s <= 60; ++s)
        EXPECT_EQ(SCENE_GAME_IMPL::calTargetFromLevel(s) - SCENE_GAME_IMPL::calTargetFromLevel(s - 1),
                  s % 3 == 0 ? 3000 : 2000)
            << "stage " << s;
}

TEST(GameFlowRules, StageTargetsStayInRangeForAnyStage) {
    const int64_t last = SCENE_GAME_IMPL::calTargetFromLevel(SCENE_GAME_IMPL::kMaxStage);
    // The closed form adds 2000 for each step after stage 1 and another 1000 for each multiple of
    // 3 reached. For stage 6 that is 1000 + 10000 + 2000 = 13000, matching the list above.
    EXPECT_EQ(last, 1000 + 2000 * (SCENE_GAME_IMPL::kMaxStage - 1) + 1000 * (SCENE_GAME_IMPL::kMaxStage / 3));
    // Beyond the last stage (a damaged record, a hostile caller) the target is the last one.
    for (int64_t stage : {SCENE_GAME_IMPL::kMaxStage + 1, int64_t{1'000'000'000'000'000'000}, INT64_MAX})
        EXPECT_EQ(SCENE_GAME_IMPL::calTargetFromLevel(stage), last) << "stage " << stage;
    // Stages below 1 count as stage 1. The lower bound has to apply before any arithmetic, because
    // subtracting 1 from INT64_MIN would overflow.
    for (int64_t stage : {int64_t{0}, int64_t{-5}, INT64_MIN})
        EXPECT_EQ(SCENE_GAME_IMPL::calTargetFromLevel(stage), 1000) << "stage " << stage;
}

TEST(GameFlowRules, EndOfBoardBonusAndGroupPoints) {
    // The values follow 2000 - 20 * n * n: 2 blocks left give 1920 and 9 give 380. From 10 on the
    // bonus is 0; without that floor, 11 blocks would give -420.
    const int64_t bonus[] = {2000, 1980, 1920, 1820, 1680, 1500, 1280, 1020, 720, 380, 0, 0, 0};
    for (int64_t n = 0; n <= 12; ++n) EXPECT_EQ(SCENE_GAME_IMPL::calBonusScore(n), bonus[n]) << n << " left";
    EXPECT_EQ(SCENE_GAME_IMPL::calBonusScore(100), 0);
    struct Group { int64_t n, each, total; };
    // A block is worth 5 * n points in a group of n, so the group is worth 5 * n * n: seven blocks
    // give 35 each and 245 together.
    for (const Group& g : {Group{2, 10, 20}, Group{3, 15, 45}, Group{7, 35, 245}, Group{100, 500, 50000}}) {
        EXPECT_EQ(SCENE_GAME_IMPL::pointsPerBlock(g.n), g.each);
        EXPECT_EQ(SCENE_GAME_IMPL::groupPoints(g.n), g.total);
    }
}

// ---- The two chains -----------------------------------------------------------------

namespace {

/// A game that records its steps, the record each receives and what it hears.
class RecordingGame : public zen::GameV2 {
public:
    std::vector<std::string> steps;
    // Holds the pointers themselves, so a test can tell whether the steps share one table or
    // receive copies of it.
    std::vector<TablePtr> records;
    std::vector<double> frames;
    std::vector<std::string> appEvents;
    double entryMs = 0;  // the first step waits this long when set

protected:
    // The step is noted before next() is called, because next() runs the following steps inside
    // this call; noting it afterwards would list them in reverse. A step that does not call next()
    // stops the chain.
    void note(const char* name, const Next& next, const Params& p) {
        steps.push_back(name);
        records.push_back(p);
        next();
    }
    void AnimateHUDOnStartGame(const Next& next, const Params& p) override {
        if (entryMs <= 0) return note("AnimateHUDOnStartGame", next, p);
        steps.push_back("AnimateHUDOnStartGame");
        records.push_back(p);
        // The wait goes through the start chain instead of a plain timer, which lets an end or a
        // newer start drop the continuation.
        waitInStartChain(entryMs, next);
    }
    void resetVars(const Next& n, const Params& p) override { note("resetVars", n, p); }
    void resetGUI(const Next& n, const Params& p) override { note("resetGUI", n, p); }
    void buildGame(const Next& n, const Params& p) override { note("buildGame", n, p); }
    void addListeners(const Next& n, const Params& p) override {
        // This override hooks up the base listeners itself, and removeListeners takes them off
        // again. They bring the frames to updateGame and the system events to onApplicationEvent.
        addBaseListeners();
        note("addListeners", n, p);
    }
    void animateStartGame(const Next& n, const Params& p) override { note("animateStartGame", n, p); }
    void activeGame(const Next& n, const Params& p) override { note("activeGame", n, p); }
    void onGameOver(const Next& n, const Params& p) override { note("onGameOver", n, p); }
    void animateGameOver(const Next& n, const Params& p) override { note("animateGameOver", n, p); }
    void deactiveGame(const Next& n, const Params& p) override { note("deactiveGame", n, p); }
    void cleanGame(const Next& n, const Params& p) override { note("cleanGame", n, p); }
    void removeListeners(const Next& n, const Params& p) override {
        removeBaseListeners();
        note("removeListeners", n, p);
    }
    void AnimateHUDOnGameOver(const Next& n, const Params& p) override { note("AnimateHUDOnGameOver", n, p); }
    void exitGame(const Next& n, const Params& p) override { note("exitGame", n, p); }
    void updateGame(double ms) override { frames.push_back(ms); }
    void onApplicationEvent(const std::string& type) override { appEvents.push_back(type); }
};

class GameV2Test : public ::testing::Test {};

const std::vector<std::string> kStartSteps = {"AnimateHUDOnStartGame", "resetVars", "resetGUI", "buildGame",
                                              "addListeners", "animateStartGame", "activeGame"};

}  // namespace

TEST_F(GameV2Test, ChainsRunTheirStepsInOrderOverOneRecord) {
    RecordingGame game;
    auto record = Table::record({{"action", "next_level"}});
    game.startGame(record);
    EXPECT_EQ(game.steps, kStartSteps);
    // Compares pointers, not contents: the steps must receive the caller's own table, so that a
    // value written by one step is visible to the later ones.
    for (const TablePtr& r : game.records) EXPECT_EQ(r, record);
    EXPECT_EQ(record->size(), 1u);  // passed on unchanged

    game.steps.clear();
    game.records.clear();
    auto end = Table::record({{"action", "btn_menu"}});
    game.gameOver(end);
    // deactiveGame stands here twice on purpose, once before and once after cleanGame, so an
    // override of it has to tolerate a second call within one end.
    std::vector<std::string> expected = {"onGameOver", "animateGameOver", "deactiveGame", "cleanGame",
                                         "deactiveGame", "removeListeners", "AnimateHUDOnGameOver", "exitGame"};
    EXPECT_EQ(game.steps, expected);
    for (const TablePtr& r : game.records) EXPECT_EQ(r, end);
    // gameOver writes the default exit type into the caller's own record, which is why it can be
    // read back from end.
    EXPECT_EQ(end->get("exit_type").asString(), "GAME_OVER");

    // A given exit type is kept; an absent record becomes one with the default.
    auto kept = Table::record({{"exit_type", "QUIT"}});
    game.gameOver(kept);
    EXPECT_EQ(kept->get("exit_type").asString(), "QUIT");
    game.records.clear();
    game.gameOver();
    EXPECT_EQ(game.records.front()->get("exit_type").asString(), "GAME_OVER");
}

TEST_F(GameV2Test, AnEndDuringTheEntryStopsTheStart) {
    RecordingGame game;
    game.entryMs = 1200;
    game.startGame();
    eng::Runtime::get().advance(600);
    EXPECT_TRUE(game.startPending());
    game.gameOver(Table::record({{"action", "btn_menu"}}));
    // Cleared after the end chain has run, so a step recorded from here on could only come from
    // the start that was cut short.
    game.steps.clear();
    eng::Runtime::get().advance(1000);
    EXPECT_TRUE(game.steps.empty());
    EXPECT_FALSE(game.listening());

    // A new start replaces a waiting one: its steps run once.
    game.startGame();
    eng::Runtime::get().advance(100);
    game.startGame();
    // The first start would fire 1200 ms after it began and the second at 100 + 1200 = 1300 ms.
    // The clock reaches 1400 ms, so a surviving first wait would make the count 2.
    eng::Runtime::get().advance(1300);
    EXPECT_EQ(std::count(game.steps.begin(), game.steps.end(), "buildGame"), 1);
}

TEST_F(GameV2Test, FramesAndApplicationEventsAreHeardWhileAGameRuns) {
    RecordingGame game;
    // Sent before the game starts and therefore not heard: the list checked below holds a single
    // applicationSuspend, the one from the loop.
    eng::Runtime::get().dispatchSystem({"applicationSuspend"});
    game.startGame();
    eng::Runtime::get().runFrame();
    eng::Runtime::get().runFrame();
    ASSERT_EQ(game.frames.size(), 2u);
    // The update receives the elapsed time in milliseconds; the second frame lies one frame length
    // after the first.
    EXPECT_NEAR(game.frames[1], eng::Runtime::kFrameMs, 1e-6);
    for (const char* type : {"applicationSuspend", "applicationResume", "applicationExit", "applicationStart"})
        eng::Runtime::get().dispatchSystem({type});
    EXPECT_EQ(game.appEvents, (std::vector<std::string>{"applicationSuspend", "applicationResume", "applicationExit"}));

    game.gameOver();
    game.frames.clear();
    eng::Runtime::get().runFrame();
    eng::Runtime::get().dispatchSystem({"applicationSuspend"});
    EXPECT_TRUE(game.frames.empty());
    EXPECT_EQ(game.appEvents.size(), 3u);

    // A game whose update has no work of its own still hears every frame that runs, but
    // an idle one runs none; by default the update keeps frames coming.
    struct FollowingGame : RecordingGame {
        // Reporting no pending work lets the runtime go idle: after the first frame no wake-up is
        // scheduled, whereas the default keeps one scheduled.
        bool frameWorkPending() const override { return false; }
    };
    for (const bool follows : {false, true}) {
        // A fresh context keeps wake-ups of the earlier games out of nextWake(). It is declared
        // before the game, so the game is destroyed while its context still exists.
        eng::Context run;  // each from frame 0
        std::unique_ptr<RecordingGame> g = follows ? std::make_unique<FollowingGame>() : std::make_unique<RecordingGame>();
        g->startGame();
        eng::Runtime::get().runFrame();
        EXPECT_EQ(g->frames.size(), 1u) << follows;
        const auto wake = eng::Runtime::get().nextWake();
        EXPECT_EQ(wake.has_value(), !follows) << "frames wanted while the game runs, follows=" << follows;
        g->gameOver();
    }

    // Without the per-frame switch only the application events are heard.
    RecordingGame quiet;
    // Switching frames off leaves listening() true, so that state does not mean that updateGame is
    // being called.
    quiet.is_enter_frame_enable = false;
    quiet.startGame();
    eng::Runtime::get().runFrame();
    EXPECT_TRUE(quiet.frames.empty());
    EXPECT_TRUE(quiet.listening());
}

// ---- The game screen ----------------------------------------------------------------

namespace {

/// A screen the flow only goes to (the menu, the game-over screen).
class StubScreen : public eng::Scene {
public:
    StubScreen(std::string name, std::shared_ptr<zen::testing::Log> log) : name_(std::move(name)), log_(std::move(log)) {}
    void onShow(const eng::SceneEvent& e) override {
        // A show is reported in more than one phase; logging just Did gives one entry for each
        // completed show.
        if (e.phase == eng::SceneEvent::Phase::Did) log_->push_back("shown:" + name_);
    }

private:
    std::string name_;
    std::shared_ptr<zen::testing::Log> log_;
};

using TypeAt = std::function<int(int col, int row)>;

/// Checkerboard of types 2 and 3: no move anywhere.
int checker(int col, int row) { return 2 + (col + row) % 2; }

/// A saved-board record; `types` gives 0 for an empty cell.
TablePtr boardRecord(const TypeAt& types) {
    // The record is indexed from 1 and holds rows 11 to 20, the visible half of the grid.
    auto board = Table::make();
    for (int col = 1; col <= 10; ++col) {
        auto column = Table::make();
        for (int row = 11; row <= 20; ++row) {
            const int t = types(col, row);
            // An empty cell is stored as an empty table, so every row from 11 to 20 has an entry
            // and a gap cannot be confused with a missing row.
            column->set(row, t ? Table::record({{"row", row}, {"col", col}, {"type", t}}) : Table::make());
        }
        board->set(col, column);
    }
    return board;
}

/// A checkerboard with a group of n blocks of type 1 at the bottom of column 1 (n <= 10).
TypeAt columnGroup(int n) {
    // With n = 4, rows 17 to 20 of column 1 get type 1. The checkerboard uses types 2 and 3, so
    // the group cannot join its neighbours and its size stays exactly n.
    return [n](int col, int row) { return col == 1 && row > 20 - n ? 1 : checker(col, row); };
}

// Uses the shape of the grid's typeMatrix() but counts from 0: out[0][0] is column 1, row 11.
std::vector<std::vector<int>> typesOf(const TypeAt& types) {
    std::vector<std::vector<int>> out(10);
    for (int col = 1; col <= 10; ++col)
        for (int row = 11; row <= 20; ++row) out[col - 1].push_back(types(col, row));
    return out;
}

class GameFlowTest : public zen::testing::ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        // A fixed seed makes the dealt boards repeat from run to run, so tests that play on a
        // random board meet the same moves.
        eng::rng().setSeed(7);
        eng::setParticleAssetRoot(ZEN_TEST_ASSETS);
        // A new bus for each test lets the listener counts start from zero.
        g->eventbus = std::make_shared<zen::EventBus>();
        screens->registerScene("SCENE_GAME", [this] { return std::make_shared<zen::scene_game>(*screens); });
        screens->registerScene("SCENE_PAUSE", [this] { return std::make_shared<zen::scene_pause>(*screens); });
        for (const char* name : {"SCENE_MENU", "SCENE_GAMEOVER"})
            screens->registerScene(name, [this, name] { return std::make_shared<StubScreen>(name, log); });
        // The observer is registered on the class, not on one object, so it captures its own
        // shared reference to the log instead of the fixture.
        zen::SceneTransition::setObserver(
            [log = log](zen::NavEvent e) { log->push_back(std::string("nav:") + toText(e)); });
        g->sceneManager = std::make_shared<zen::SceneTransition>(*screens);  // shows the menu
        // Drops the entries made while the menu was shown; tests count log entries from here.
        takeLog();
    }

    /// Goes to the game screen and waits until the board takes touches.
    void play() {
        g->goTo(zen::NavEvent::Play);
        // The board is built when both delays have passed; the extra 20 ms leave room for the
        // frame on which the last one ends.
        advance(SCENE_GAME_IMPL::kShowDelayMs + SCENE_GAME_IMPL::kEntryMs + 20);
    }
    SCENE_GAME_IMPL& game() {
        auto* impl = dynamic_cast<SCENE_GAME_IMPL*>(view("SCENE_GAME").impl());
        // Turns an unexpected controller into a clear test failure instead of a null dereference
        // in whichever helper called this.
        if (!impl) throw std::logic_error("the game screen has no game flow controller");
        return *impl;
    }
    zen::Grid& grid() { return *game().grid; }
    zen::EventBus& bus() { return *g->eventbus; }

    // Writes a history of one move. The next start reads it, so this has to run before play(), and
    // a nil level gives a saved move without a stage.
    void storeGame(const Value& board, Value score, Value level) {
        auto item = Table::record({{"data", board}, {"score", score}, {"level", level}});
        g->setting->set("MoveData", Table::record({{"undos", Table::list({item})}, {"redos", Table::make()}}));
    }
    /// Ends the running game for the main menu, so that the next play reads the store.
    void backToMenu() { game().gameOver(Table::record({{"action", "btn_menu"}})); }

    // Reads what has reached the store, not the settings held in memory, so a test can tell a
    // stored move from one that is merely remembered.
    eng::Value persisted(const std::string& key) const { return g->setting->store().persisted(key); }
    int64_t persistedMoves() const {
        const TablePtr undos = persisted("MoveData")["undos"].asTable();
        // -1 means that no undo list is stored, which keeps it apart from a stored list that is
        // empty.
        return undos ? undos->length() : -1;
    }
    Value persistedLastMove() const {
        const TablePtr undos = persisted("MoveData")["undos"].asTable();
        // The list counts from 1 with the newest move last, so its length is also the index of the
        // latest one.
        return undos ? undos->at(undos->length()) : Value();
    }

    void touchCell(int col, int row) {
        const auto at = game().cellPoint(col, row);
        // A failed ASSERT leaves just this helper; the calling test carries on and reports the
        // failure.
        ASSERT_TRUE(at.has_value());
        eng::TouchEvent ev;
        // Start and current position are equal, so the touch is a tap without movement. Both
        // phases are sent because a tap needs its end as well as its beginning.
        ev.x = ev.xStart = at->x;
        ev.y = ev.yStart = at->y;
        ev.phase = eng::TouchEvent::Phase::Began;
        eng::stage().dispatchTouch(ev);
        ev.phase = eng::TouchEvent::Phase::Ended;
        eng::stage().dispatchTouch(ev);
    }
    /// Taps the first removable group of the board and lets the board settle.
    void playAMove() {
        for (int col = 1; col <= 10; ++col)
            for (int row = 11; row <= 20; ++row)
                if (grid().model().findGroup(col, row).removable()) {
                    // The search runs column by column from row 11 downwards, so the same board
                    // leads to the same move. One second covers the removal and the fall before
                    // the caller looks at the board.
                    touchCell(col, row);
                    advance(1000);
                    return;
                }
        FAIL() << "no move on the board";
    }

    // Reads the text on display, which may trail the score held by the score system while it is
    // counting up.
    std::string shown(const char* name) { return view("SCENE_GAME").getText(name)->getView()->text(); }
    double alphaOf(const char* name) { return view("SCENE_GAME").get(name)->alpha; }
    size_t listeners(const char* signal) { return bus().listenerCount(signal); }

    /// The floating score texts on the stage, by text.
    std::vector<std::string> floatingTexts() {
        std::vector<std::string> out;
        // A lambda cannot call itself by name, so it is held in a std::function. The walk covers
        // the whole stage because the pop-ups need not be children of the game screen; their font
        // tells them apart from other texts.
        std::function<void(const eng::DisplayPtr&)> walk = [&](const eng::DisplayPtr& d) {
            if (auto t = std::dynamic_pointer_cast<eng::Text>(d); t && t->font() == "flying_score_60")
                out.push_back(t->text());
            if (auto grp = std::dynamic_pointer_cast<eng::Group>(d))
                for (const auto& c : grp->children()) walk(c);
        };
        walk(eng::stagePtr());
        return out;
    }
    size_t count(const std::string& entry) {
        return static_cast<size_t>(std::count(log->begin(), log->end(), entry));
    }
};

}  // namespace

TEST_F(GameFlowTest, AStartShowsTheBoardAfterTheEntryAndStoresTheDealtBoard) {
    g->goTo(zen::NavEvent::Play);
    advance(600);
    // During the entry: the plates are up, the texts not yet, no board, no listener.
    EXPECT_EQ(alphaOf("img_score_bkg"), 1);
    EXPECT_EQ(alphaOf("txt_score"), 0);
    EXPECT_EQ(grid().GetActiveBlockCount(), 0);
    EXPECT_EQ(listeners("joinBlocks"), 0u);
    // Nothing may be stored before the board is dealt; a start abandoned at this point must leave
    // any earlier saved game as it was.
    EXPECT_TRUE(persisted("MoveData").isNil());

    // Takes off the 600 ms already spent, so the total is the same wait that play() uses.
    advance(SCENE_GAME_IMPL::kShowDelayMs + SCENE_GAME_IMPL::kEntryMs - 600 + 20);
    SCENE_GAME_IMPL& flow = game();
    EXPECT_EQ(grid().GetActiveBlockCount(), 100);
    for (const char* s : {"joinBlocks", "finish_one_move", "no_more_move", "no_more_move_animation_done"})
        EXPECT_EQ(listeners(s), 1u) << s;
    EXPECT_EQ(shown("txt_score"), "0");
    EXPECT_EQ(shown("txt_level"), "1");
    EXPECT_EQ(shown("txt_best"), "Best: 00000");
    EXPECT_EQ(shown("txt_target"), "Target: 01000");
    EXPECT_EQ(flow.show_count, 1);
    EXPECT_GT(alphaOf("txt_score"), 0);
    EXPECT_EQ(alphaOf("img_b_bongbutton"), 1);

    // The dealt board is stored at once as the game's first saved move.
    ASSERT_EQ(persistedMoves(), 1);
    const Value first = persistedLastMove();
    EXPECT_EQ(first["score"].asNumber(), 0);
    EXPECT_EQ(first["level"].asNumber(), 1);
    // Compares contents, not pointers: the stored move must decode to the very board on display,
    // or a restart would bring back a different one.
    EXPECT_TRUE(eng::deepEqual(first["data"], Value(zen::encodeBoard(grid().getGridDataForSave()))));

    // The board is centred on the board position and masked to its visible cells.
    const eng::Point origin = grid().getView()->localToContent(0, 0);
    // Cells are 68 units wide, so the ten columns span 680 and the centre is 340 from the left.
    // The visible rows start 680 down and are 680 high, which puts their centre at 680 + 340 =
    // 1020.
    EXPECT_DOUBLE_EQ(origin.x, flow.board_x - 340);
    EXPECT_DOUBLE_EQ(origin.y, flow.board_y - 1020);
    ASSERT_TRUE(grid().getView()->clip().has_value());
    const eng::Rect clip = *grid().getView()->clip();
    EXPECT_EQ(clip.x, 0);
    EXPECT_EQ(clip.y, 680);
    EXPECT_EQ(clip.w, 680);
    EXPECT_EQ(clip.h, 680);
    // The board's background stays below the stage plate.
    EXPECT_GE(flow.board_y - flow.game_layout_bkg->height() / 2, view("SCENE_GAME").transformOf("img_level").bottom);
}

TEST_F(GameFlowTest, TheDriverSeesTheBoardAndTheCounters) {
    play();
    const zen::GameReadout look(screens.get());
    ASSERT_TRUE(look.hasGame());
    const Value board = look.grid();
    EXPECT_EQ(board["state"].asString(), "GridStateDefault");
    ASSERT_EQ(board["matrix"].asTable()->length(), 10);
    EXPECT_EQ(board["matrix"][3].asTable()->length(), 10);
    // The readout numbers the visible rows from 1, so its row 10 is row 20 of the grid.
    EXPECT_EQ(board["matrix"][3][10].asInt(), grid().blockAt(3, 20)->type);
    EXPECT_EQ(board["blocks"].asTable()->length(), 100);
    EXPECT_EQ(board["animate_block_type"].asInt(), grid().animate_block_type);
    EXPECT_EQ(board["x"].asNumber(), game().board_x - 340);

    const Value state = look.game();
    for (const char* field : {"score", "best", "level", "saved_score", "saved_level", "target_score",
                              "stage_clear", "show_count"})
        EXPECT_FALSE(state[field].isNil()) << field;
    EXPECT_EQ(state["target_score"].asNumber(), 1000);
    EXPECT_EQ(state["level"].asNumber(), 1);

    const auto centre = look.cellPoint(1, 11);
    ASSERT_TRUE(centre.has_value());
    // Half a cell is 34, and the visible area begins 340 above and to the left of the board
    // position. Row 10 lies in the hidden half and column 11 outside the board, so neither has a
    // point to tap.
    EXPECT_DOUBLE_EQ(centre->x, game().board_x - 340 + 34);
    EXPECT_DOUBLE_EQ(centre->y, game().board_y - 340 + 34);
    EXPECT_FALSE(look.cellPoint(1, 10).has_value());
    EXPECT_FALSE(look.cellPoint(11, 15).has_value());

    // The driver taps a cell where the board draws it.
    zen::driverHooks().screens = [this] { return screens.get(); };
    {
        zen::Driver driver;
        const auto answer = driver.handleLine(R"({"cmd": "tap_cell", "col": 10, "row": 20})");
        ASSERT_TRUE(answer.has_value());
        const nlohmann::json r = nlohmann::json::parse(*answer);
        const auto at = look.cellPoint(10, 20);
        ASSERT_TRUE(at.has_value());
        EXPECT_EQ(r.value("ok", false), true) << r.dump();
        EXPECT_DOUBLE_EQ(r.value("x", 0.0), at->x);
        EXPECT_DOUBLE_EQ(r.value("y", 0.0), at->y);
    }
    zen::driverHooks() = {};

    // The shared pointer keeps the controller alive after its screen is destroyed, so the readout
    // is tried on a game whose view is gone and must answer with nothing.
    const std::shared_ptr<SCENE_GAME_IMPL> controller = game().shared_from_this();
    screens.reset();  // the game screen goes
    const zen::GameReadout gone(controller.get());
    EXPECT_FALSE(gone.hasGame());
    EXPECT_TRUE(gone.grid().isNil());
    EXPECT_FALSE(gone.cellPoint(1, 11).has_value());
}

TEST_F(GameFlowTest, AGroupScoresWithPopUpsAndPraise) {
    struct Case { int n; int64_t points; const char* each; const char* praise; };
    // Points follow 5 * n * n. The praise begins at four blocks and rises with the size up to
    // seven; the group of nine shows the same picture as seven.
    const Case cases[] = {
        {2, 20, "+10", nullptr},
        {3, 45, "+15", nullptr},
        {4, 80, "+20", "img_good"},
        {5, 125, "+25", "img_cool"},
        {6, 180, "+30", "img_great"},
        {7, 245, "+35", "img_perfect"},
        {9, 405, "+45", "img_perfect"},
    };
    bool first = true;
    for (const Case& c : cases) {
        // The running game must end before the next board is written, since a saved game is read
        // at a start. The first round has no game to end.
        if (!first) backToMenu();
        first = false;
        storeGame(boardRecord(columnGroup(c.n)), 0, 1);
        play();
        advance(1500);  // earlier pop-ups have flown
        takeLog();

        touchCell(1, 20);
        EXPECT_EQ(game().score_system->getScore(), c.points) << c.n;
        const std::vector<std::string> texts = floatingTexts();
        // One pop-up rises for each block and one for the whole group: two blocks show "+10" twice
        // and "+20" once.
        EXPECT_EQ(std::count(texts.begin(), texts.end(), c.each), c.n) << c.n;
        EXPECT_EQ(std::count(texts.begin(), texts.end(), "+" + std::to_string(c.points)), 1) << c.n;
        EXPECT_EQ(count("sound:s_kill"), 1u);
        EXPECT_EQ(count("sound:s_multiplierFound"), c.praise ? 1u : 0u) << c.n;
        for (const char* img : {"img_good", "img_cool", "img_great", "img_perfect"})
            EXPECT_EQ(alphaOf(img), c.praise && std::string(c.praise) == img ? 1 : 0) << c.n << " " << img;
        // The score counts up to the new total within 500 ms.
        advance(500);
        // The score system has the full total as soon as the cell is touched, while the text needs
        // this time to catch up.
        EXPECT_EQ(shown("txt_score"), std::to_string(c.points));
    }
}

TEST_F(GameFlowTest, TheBannerBlinksWhenTheTargetIsFirstReached) {
    // Two separate groups of two: column 1 and column 5, bottom rows.
    const TypeAt twoGroups = [](int col, int row) { return (col == 1 || col == 5) && row >= 19 ? 1 : checker(col, row); };
    struct Case { int64_t restored; bool banner; };
    bool first = true;
    // Each pair is worth 20 points. 990 becomes 1010 and passes the target of 1000, 500 becomes
    // 520 and does not, and 1500 is already past it, so its first group sets off the banner.
    for (const Case& c : {Case{990, true}, Case{1500, true}, Case{500, false}}) {
        if (!first) backToMenu();
        first = false;
        storeGame(boardRecord(twoGroups), c.restored, 1);
        play();
        EXPECT_FALSE(game().stage_clear) << c.restored;  // also when restored at the target
        takeLog();

        touchCell(1, 20);
        EXPECT_EQ(game().stage_clear, c.banner) << c.restored;
        advance(50);
        if (c.banner) EXPECT_GT(alphaOf("img_stageclear"), 0) << c.restored;
        else EXPECT_EQ(alphaOf("img_stageclear"), 0) << c.restored;
        advance(1000 + 10 * eng::Runtime::kFrameMs);  // ten fades, each ending on a frame
        EXPECT_EQ(count("sound:s_complete"), c.banner ? 1u : 0u) << c.restored;

        // A second scoring group does not repeat the banner.
        touchCell(5, 20);
        advance(1200);
        if (c.banner) {
            // The stage-clear effect flew to the stage number and keeps playing there.
            const auto& effect = game().stage_clear_animation->getSprite();
            EXPECT_NEAR(effect->x, game().level_x, 0.5);
            EXPECT_NEAR(effect->y, game().level_y, 0.5);
            EXPECT_TRUE(effect->isPlaying());
            EXPECT_EQ(effect->alpha, 1);
        }
        advance(1300);
        EXPECT_EQ(count("sound:s_complete"), c.banner ? 1u : 0u) << c.restored;
        // Both pairs have scored, 20 points each, so the single banner sound is not due to the
        // second touch having missed.
        EXPECT_EQ(game().score_system->getScore(), c.restored + 40);
    }
}

TEST_F(GameFlowTest, EveryMoveIsSnapshotAndSuspendOrExitStoresTheNewestTwo) {
    play();
    ASSERT_EQ(persistedMoves(), 1);  // the dealt board
    std::vector<Value> boards;
    std::vector<int64_t> scores;
    for (int move = 1; move <= 3; ++move) {
        playAMove();
        // The board must have settled before it is encoded for comparison; blocks still falling
        // would give a board that was not stored.
        ASSERT_EQ(grid().getState(), zen::GridState::Default);
        boards.push_back(Value(zen::encodeBoard(grid().getGridDataForSave())));
        scores.push_back(game().score_system->getScore());
    }
    // In memory only: the device still holds the dealt board.
    EXPECT_EQ(persistedMoves(), 1);
    EXPECT_EQ(persistedLastMove()["score"].asNumber(), 0);

    // newest counts moves from 1 and boards counts from 0. For newest = 3 the indexes are 1 and 2,
    // which are moves 2 and 3: the older of the two comes first in the list.
    auto checkStored = [&](size_t newest) {
        const TablePtr undos = persisted("MoveData")["undos"].asTable();
        ASSERT_TRUE(undos);
        ASSERT_EQ(undos->length(), 2);
        for (int64_t i = 1; i <= 2; ++i) {
            const size_t move = newest - 3 + static_cast<size_t>(i);
            EXPECT_TRUE(eng::deepEqual(undos->at(i)["data"], boards[move])) << "move " << move + 1;
            EXPECT_EQ(undos->at(i)["score"].asInt(), scores[move]);
            EXPECT_EQ(undos->at(i)["level"].asInt(), 1);
        }
    };
    eng::Runtime::get().dispatchSystem({"applicationSuspend"});
    checkStored(3);
    // Coming back must neither store again with other contents nor lose what the suspend wrote.
    eng::Runtime::get().dispatchSystem({"applicationResume"});
    checkStored(3);

    playAMove();
    boards.push_back(Value(zen::encodeBoard(grid().getGridDataForSave())));
    scores.push_back(game().score_system->getScore());
    eng::Runtime::get().dispatchSystem({"applicationExit"});
    checkStored(4);
    // The exit stores the session score along with the moves, so the two agree after a restart.
    EXPECT_EQ(persisted("HighScoreSetting_score")["KEY_SESSION"].asInt(), scores.back());
}

TEST_F(GameFlowTest, AClearedStageStartsTheNextWithThePointsCarriedOver) {
    // Column 1 from the bottom: 2, 1, 1, 3. Taking the two 1s leaves 3 on 2: two blocks
    // and no move.
    const TypeAt board = [](int col, int row) {
        if (col != 1) return 0;
        switch (row) {
            case 20: return 2;
            case 19: case 18: return 1;
            case 17: return 3;
            default: return 0;
        }
    };
    storeGame(boardRecord(board), 930, 1);
    play();
    takeLog();
    // The pair is worth 20 and lifts 930 to 950, still below the target. The bonus for two
    // remaining blocks, 1920, clears the stage, so the target has to be checked after the bonus
    // has been added.
    touchCell(1, 20 - 1);
    advance(400);  // removal, fall, move check: no move left
    EXPECT_EQ(game().score_system->getScore(), 950 + 1920);
    EXPECT_TRUE(game().stage_clear);
    EXPECT_EQ(alphaOf("txt_no_more_move"), 1);
    EXPECT_EQ(shown("txt_no_more_move"), "2 item remain\n bonus 1920");
    EXPECT_EQ(count("sound:s_final"), 1u);
    const std::vector<std::string> texts = floatingTexts();
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "+1920"), 1);

    advance(2100);  // the end-of-board sequence, then the end chain
    EXPECT_EQ(alphaOf("txt_no_more_move"), 0);
    EXPECT_EQ(alphaOf("txt_score"), 0);
    EXPECT_EQ(alphaOf("img_score_bkg"), 1);  // the next stage's entry is under way
    // A cleared stage stores an empty table, which is not the same as nothing stored. The finished
    // board can then no longer be restored, while the score is kept separately under its own key.
    EXPECT_TRUE(persisted("MoveData").isTable() && persisted("MoveData").asTable()->empty());
    EXPECT_EQ(persisted("HighScoreSetting_score")["KEY_SESSION"].asInt(), 2870);
    // The end of this first start asks for an advertisement to be loaded but shows none.
    EXPECT_EQ(count("ad:load"), 1u);
    EXPECT_EQ(count("ad:show"), 0u);
    EXPECT_EQ(count("nav:event_game_over"), 0u);

    advance(SCENE_GAME_IMPL::kEntryMs);
    EXPECT_EQ(game().saved_level, 2);
    EXPECT_EQ(game().saved_score, 2870);
    EXPECT_FALSE(game().stage_clear);
    EXPECT_EQ(shown("txt_target"), "Target: 03000");
    EXPECT_EQ(shown("txt_level"), "2");
    EXPECT_EQ(shown("txt_score"), "2870");
    EXPECT_EQ(grid().GetActiveBlockCount(), 100);
    EXPECT_EQ(game().show_count, 2);
    ASSERT_EQ(persistedMoves(), 1);
    // The new deal is stored with the points carried over and the new stage, so leaving now does
    // not cost the player the cleared stage.
    EXPECT_EQ(persistedLastMove()["score"].asInt(), 2870);
    EXPECT_EQ(persistedLastMove()["level"].asInt(), 2);
}

TEST_F(GameFlowTest, AStageEndingBelowItsTargetEndsTheGame) {
    // Twelve lone blocks along the bottom and a pair in the middle of row 19.
    const TypeAt board = [](int col, int row) {
        if (row == 20) return checker(col, row);
        if (row == 19 && col <= 2) return checker(col, row);
        if (row == 19 && (col == 5 || col == 6)) return 1;
        return 0;
    };
    storeGame(boardRecord(board), 880, 1);
    play();
    takeLog();
    touchCell(5, 19);
    advance(400);
    // 880 + 20 = 900, and twelve remaining blocks earn no bonus, so the target of 1000 is missed.
    EXPECT_EQ(game().score_system->getScore(), 900);
    EXPECT_FALSE(game().stage_clear);
    EXPECT_EQ(shown("txt_no_more_move"), "12 item remain\n bonus 0000");
    const std::vector<std::string> texts = floatingTexts();
    // A bonus of zero is written in the message but gets no pop-up of its own.
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "+0"), 0);

    advance(2100);
    EXPECT_EQ(count("nav:event_game_over"), 1u);
    EXPECT_EQ(count("shown:SCENE_GAMEOVER"), 1u);
    EXPECT_TRUE(persisted("MoveData").asTable() && persisted("MoveData").asTable()->empty());
    EXPECT_EQ(persisted("HighScoreSetting_score")["KEY_SESSION"].asInt(), 900);
    EXPECT_EQ(persisted("HighScoreSetting_level")["KEY_SESSION"].asInt(), 1);
    EXPECT_EQ(listeners("joinBlocks"), 0u);
    EXPECT_EQ(count("ad:load"), 0u);
    EXPECT_EQ(grid().liveBlockCount(), 0u);

    // Between games the saved game is not stored on suspend.
    int writes = 0;
    // Counts writes of the saved game alone; other keys may be stored without failing the test. A
    // write here would replace the cleared record with a finished board.
    g->setting->store().setWriteObserver([&](const std::string& key, bool) { writes += key == "MoveData"; });
    eng::Runtime::get().dispatchSystem({"applicationSuspend"});
    EXPECT_EQ(writes, 0);
}

TEST_F(GameFlowTest, TheInterstitialComesAfterTheClearOfEveryThirdStart) {
    play();
    // The clear of start k (show_count k) asks for a load, and shows one when k is 3 or 6.
    for (int start = 1; start <= 6; ++start) {
        ASSERT_EQ(game().show_count, start);
        takeLog();
        // Ends the stage directly with the action of a clear, so six starts can be checked without
        // playing six boards. The count before it confirms that the previous start has completed.
        game().gameOver(Table::record({{"action", "STAGE_CLEAR"}}));
        EXPECT_EQ(count("ad:load"), 1u) << start;
        EXPECT_EQ(count("ad:show"), start % 3 == 0 ? 1u : 0u) << start;
        // The screen stays open between stages, so just the entry has to pass, without the delay
        // that follows showing the screen.
        advance(SCENE_GAME_IMPL::kEntryMs + 20);
        EXPECT_EQ(game().saved_level, start + 1);
    }
}

TEST_F(GameFlowTest, PauseOpensOnceAndResumeGoesOn) {
    play();
    playAMove();
    const auto before = grid().typeMatrix();
    const int64_t score = game().score_system->getScore();
    takeLog();

    game().onClick({"btn_pause"});
    // The second click comes before the overlay has opened, when the button must already be
    // locked; otherwise two pause events would be sent.
    game().onClick({"btn_pause"});
    EXPECT_EQ(count("nav:event_pause"), 1u);
    EXPECT_EQ(game().button_clicked, "btn_pause");
    advance(600);
    ASSERT_EQ(screens->overlayName(), "SCENE_PAUSE");
    tap(view("SCENE_PAUSE").get("btn_resume"));
    advance(1100);
    EXPECT_EQ(screens->overlayName(), "");
    EXPECT_TRUE(game().button_click_enable);
    EXPECT_EQ(grid().typeMatrix(), before);
    EXPECT_EQ(game().score_system->getScore(), score);
    // Still one listener after resuming: adding another would score each group twice, and removing
    // it would leave the moves without points.
    EXPECT_EQ(listeners("joinBlocks"), 1u);
    // Play goes on.
    playAMove();
    EXPECT_GT(game().score_system->getScore(), score);
    // A further click opens the pause again, so the lock taken by the first one is released on
    // resume.
    game().onClick({"btn_pause"});
    EXPECT_EQ(count("nav:event_pause"), 2u);
}

TEST_F(GameFlowTest, PauseThenMenuStoresTheGameAndPlayBringsItBack) {
    play();
    playAMove();
    playAMove();
    const auto board = grid().typeMatrix();
    const int64_t score = game().score_system->getScore();
    game().onClick({"btn_pause"});
    advance(600);
    tap(view("SCENE_PAUSE").get("btn_menu"));
    advance(1100);
    EXPECT_EQ(count("nav:event_start"), 1u);
    // The move history is in memory until the game ends or is suspended, so leaving for the menu
    // has to write it out. The newest stored move carries the score of the second move.
    EXPECT_EQ(persistedLastMove()["score"].asInt(), score);
    EXPECT_EQ(persisted("HighScoreSetting_score")["KEY_SESSION"].asInt(), score);
    EXPECT_EQ(listeners("joinBlocks"), 0u);
    EXPECT_EQ(alphaOf("txt_score"), 0);

    play();
    // This board comes back through the store: the earlier game was ended and its listeners
    // removed before the new start.
    EXPECT_EQ(grid().typeMatrix(), board);
    EXPECT_EQ(game().score_system->getScore(), score);
    EXPECT_EQ(shown("txt_score"), std::to_string(score));
    EXPECT_EQ(game().saved_level, 1);
}

TEST_F(GameFlowTest, PauseThenNewGameStartsAtStageOneAtOnce) {
    storeGame(boardRecord(columnGroup(3)), 4200, 3);
    play();
    touchCell(1, 20);
    advance(600);
    const int64_t abandoned = game().score_system->getScore();
    EXPECT_EQ(abandoned, 4245);
    game().onClick({"btn_pause"});
    // Reports the overlay's choice directly, without opening the pause screen, so the state right
    // after the choice can be checked before any time passes.
    game().resumeFromOverlay({"SCENE_PAUSE", "btn_newgame"});
    EXPECT_TRUE(persisted("MoveData").asTable() && persisted("MoveData").asTable()->empty());
    EXPECT_EQ(count("nav:event_start"), 0u);
    EXPECT_TRUE(game().button_click_enable);

    advance(SCENE_GAME_IMPL::kEntryMs + 20);
    EXPECT_EQ(game().score_system->getScore(), 0);
    EXPECT_EQ(game().saved_level, 1);
    EXPECT_EQ(shown("txt_target"), "Target: 01000");
    EXPECT_EQ(grid().GetActiveBlockCount(), 100);
    // The new deal has been stored in place of the cleared record, so a later restart brings back
    // this game and not the abandoned one.
    EXPECT_EQ(persistedLastMove()["score"].asInt(), 0);
    // The abandoned points still count for the best.
    EXPECT_EQ(game().score_system->getBestScore(), abandoned);
    EXPECT_EQ(shown("txt_best"), "Best: 04245");
}

// The best is shown from its full value, at least five digits: a 32-bit number would show
// 2^31 as -2147483648.
struct BestCase {
    // 20 checks the padding to five digits. 4294967303 is 2^32 + 7, which would come out as 00007
    // if it were cut to 32 bits, a wrong value that still looks plausible.
    int64_t best;
    const char* shown;
};
class GameFlowBestTest : public GameFlowTest, public ::testing::WithParamInterface<BestCase> {};

TEST_P(GameFlowBestTest, TheBestIsShownWhateverItsSize) {
    // Set before play(), so the best on display comes from the stored record and not from points
    // scored in this game.
    g->setting->set("HighScoreSetting_score", Table::record({{"KEY_BEST", GetParam().best}, {"id", "score"}}));
    play();
    EXPECT_EQ(shown("txt_best"), GetParam().shown);
    EXPECT_EQ(shown("txt_target"), "Target: 01000");
}

// The last argument names each case after its number, so a failure shows which value broke; the
// numbers must differ, because test names have to be unique.
INSTANTIATE_TEST_SUITE_P(Bests, GameFlowBestTest,
                         ::testing::Values(BestCase{20, "Best: 00020"}, BestCase{2147483648, "Best: 2147483648"},
                                           BestCase{4294967303, "Best: 4294967303"},
                                           BestCase{1'000'000'000'000'000, "Best: 1000000000000000"}),
                         [](const ::testing::TestParamInfo<BestCase>& i) { return std::to_string(i.param.best); });

TEST_F(GameFlowTest, LeavingDuringTheEntryBuildsNoBoardAndKeepsTheSavedGame) {
    storeGame(boardRecord(columnGroup(4)), 300, 2);
    g->goTo(zen::NavEvent::Play);
    // At 400 ms the entry is still running, so the end has to cancel a start that has not yet
    // built its board.
    advance(400);
    game().onClick({"btn_pause"});
    game().resumeFromOverlay({"SCENE_PAUSE", "btn_menu"});
    EXPECT_EQ(count("nav:event_start"), 1u);
    advance(2000);
    EXPECT_EQ(grid().liveBlockCount(), 0u);
    EXPECT_EQ(listeners("joinBlocks"), 0u);
    EXPECT_EQ(alphaOf("txt_score"), 0);
    // Ending a start that has no board yet must not store a snapshot; an empty one would overwrite
    // the game that was waiting to be restored.
    EXPECT_EQ(persistedLastMove()["score"].asInt(), 300);

    play();
    EXPECT_EQ(grid().typeMatrix(), typesOf(columnGroup(4)));
    EXPECT_EQ(listeners("joinBlocks"), 1u);
}

TEST_F(GameFlowTest, AStartRestoresTheSavedGameOrDealsANewBoard) {
    const TablePtr good = boardRecord(columnGroup(5));
    auto damaged = boardRecord(columnGroup(5));
    // One cell whose type is text instead of a number is enough to reject the whole board.
    damaged->get(3).asTable()->set(15, Table::record({{"type", "blue"}}));
    struct Case {
        const char* what;
        // A function, because it has to run after backToMenu(): ending the previous game writes
        // that game to the store and would overwrite a record prepared earlier.
        std::function<void()> arrange;
        bool restored;
        int64_t score, level;
    };
    // Board, score and stage are judged separately. A bad board is dealt anew but keeps score and
    // stage; a bad score becomes 0 and a bad stage becomes 1 while the board stays. The limits are
    // tried from both sides for the stage: 1e6 is accepted, 1e6 + 1 is not.
    const Case cases[] = {
        {"a saved move", [&] { storeGame(Value(good), 300, 2); }, true, 300, 2},
        {"a saved move without a stage", [&] { storeGame(Value(good), 300, Value()); }, true, 300, 1},
        {"the empty record of a clear", [this] { g->setting->set("MoveData", Table::make()); }, false, 0, 1},
        {"a damaged board", [&] { storeGame(Value(damaged), 300, 2); }, false, 300, 2},
        {"a board with no block", [this] { storeGame(Value(boardRecord([](int, int) { return 0; })), 300, 2); },
         false, 300, 2},
        {"a saved move that is no record",
         [this] {
             g->setting->set("MoveData", Table::record({{"undos", Table::list({5})}, {"redos", Table::make()}}));
         },
         false, 0, 1},
        {"a negative score", [&] { storeGame(Value(good), -50, 2); }, true, 0, 2},
        // Numbers no game reaches are damaged, not cast: the board stays, the number resets.
        {"a score of 1e300", [&] { storeGame(Value(good), 1e300, 2); }, true, 0, 2},
        {"a score of 2^63 - 1", [&] { storeGame(Value(good), Value(INT64_MAX), 2); }, true, 0, 2},
        {"a score past the counters' limit", [&] { storeGame(Value(good), 1e15 + 1, 2); }, true, 0, 2},
        {"a fractional score", [&] { storeGame(Value(good), 12.5, 2); }, true, 0, 2},
        {"a stage of 1e18", [&] { storeGame(Value(good), 300, 1e18); }, true, 300, 1},
        {"a stage of 1e300", [&] { storeGame(Value(good), 300, 1e300); }, true, 300, 1},
        {"a stage past the last", [&] { storeGame(Value(good), 300, 1e6 + 1); }, true, 300, 1},
        {"the last stage", [&] { storeGame(Value(good), 300, 1e6); }, true, 300, 1000000},
    };
    bool first = true;
    for (const Case& c : cases) {
        if (!first) backToMenu();
        first = false;
        c.arrange();
        play();
        SCENE_GAME_IMPL& flow = game();
        EXPECT_EQ(flow.score_system->getScore(), c.score) << c.what;
        EXPECT_EQ(flow.saved_level, c.level) << c.what;
        // The target is worked out again from the stage, as the saved move does not hold one. A
        // stage that was reset to 1 therefore also brings back the target of 1000.
        EXPECT_EQ(flow.target_score, SCENE_GAME_IMPL::calTargetFromLevel(c.level)) << c.what;
        EXPECT_FALSE(flow.stage_clear) << c.what;
        EXPECT_EQ(grid().GetActiveBlockCount(), 100) << c.what;
        if (c.restored) {
            EXPECT_EQ(grid().typeMatrix(), typesOf(columnGroup(5))) << c.what;
        } else {
            // A dealt board can differ from the saved one in any cell, so the whole matrix is
            // compared; the count of 100 above is the same in both cases and proves nothing here.
            EXPECT_NE(grid().typeMatrix(), typesOf(columnGroup(5))) << c.what;
            // A dealt board replaces the stored game at once, with the stage's points.
            EXPECT_EQ(persistedMoves(), 1) << c.what;
            EXPECT_EQ(persistedLastMove()["score"].asInt(), c.score) << c.what;
            EXPECT_EQ(persistedLastMove()["level"].asInt(), c.level) << c.what;
        }
    }
}
