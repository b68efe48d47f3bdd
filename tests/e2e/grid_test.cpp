// The living board on the virtual clock: taps and their signals, bursts, timed falls and
// column moves, the two start animations, the wobble, the end of a board, stopping and
// clearing, and a whole game played against the rules model.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "board_fixtures.hpp"
#include "engine/core/value.hpp"
#include "state_printers.hpp"
#include "engine/core/log.hpp"
#include "engine/core/random.hpp"
#include "engine/display/emitter.hpp"
#include "engine/system/runtime.hpp"
#include "libs/animation/Action.hpp"
#include "libs/event/EventBus.hpp"
#include "zgame/Grid.hpp"

using zen::Block;
using zen::BlockInput;
using zen::BlockState;
using zen::Grid;
using zen::GridBase;
using zen::GridInput;
using zen::GridState;

namespace {

constexpr double kFrame = eng::Runtime::kFrameMs;

// Up to ten rows of the visible board, top first, aligned to the bottom row; '.' is empty.
using Picture = std::vector<std::string>;

zen::BoardRecord boardRecord(const Picture& picture) {
    Picture rows(10 - picture.size(), "");
    rows.insert(rows.end(), picture.begin(), picture.end());
    zen::BoardRecord record;
    for (int col = 1; col <= 10; ++col) {
        for (int row = 11; row <= 20; ++row) {
            const std::string& line = rows[row - 11];
            const char ch = col <= static_cast<int>(line.size()) ? line[col - 1] : '.';
            if (ch != '.') record.setType(col, row, ch - '0');
        }
    }
    return record;
}

Picture pictureOf(const std::vector<std::vector<int>>& columns) {
    Picture p(10, std::string(10, '.'));
    for (int c = 0; c < 10; ++c)
        for (int r = 0; r < 10; ++r)
            if (columns[c][r]) p[r][c] = static_cast<char>('0' + columns[c][r]);
    return p;
}

Picture pictureOf(const zen::GridModel& m) {
    std::vector<std::vector<int>> columns(10, std::vector<int>(10));
    for (int c = 1; c <= 10; ++c)
        for (int r = 11; r <= 20; ++r) columns[c - 1][r - 11] = m.typeAt(c, r);
    return pictureOf(columns);
}

// The screen centre of a cell with the board centred on (400, 600).
eng::Point centre(int col, int row) { return {60 + (col - 1) * 68 + 34.0, -420 + (row - 1) * 68 + 34.0}; }

// The game a board of its own plays when the shared generator has this seed.
zen::model::GameModel gameFor(uint64_t sharedSeed) { return zen::model::GameModel(eng::Random(sharedSeed).nextU64()); }

// A seed of the shared generator whose board draws the given start style.
uint64_t seedFor(int style) {
    for (uint64_t s = 1;; ++s) {
        eng::Random r = GridBase::cosmeticStream(gameFor(s));
        if (zen::GridModel::drawStartStyle(r) == style) return s;
    }
}

struct Owner : zen::GridOwner {
    int score = 120, level = 3;
    std::vector<zen::SavedMove> snapshots;
    int64_t savedScore() const override { return score; }
    int64_t savedLevel() const override { return level; }
    void pushNewBoardSnapshot(const zen::SavedMove& s) override { snapshots.push_back(s); }
};

struct Posted {
    std::string name;
    eng::TablePtr payload;
    double time;
    std::optional<GridState> boardState;

    int count() const { return static_cast<int>((*payload)["blocks_count"].asInt(-1)); }
};

class GridTest : public ::testing::Test {
protected:
    std::shared_ptr<zen::GameGlobal> g;
    Owner owner;
    std::unique_ptr<Grid> grid;
    std::vector<Posted> posted;
    std::vector<double> fallSounds;  // clock times of the "fallen02" requests

    void SetUp() override {
        eng::log::setMinLevel(eng::log::Level::Warn);  // every action logs its start and end
        g = board_fixtures::installBoardGlobal();
        g->eventbus = std::make_shared<zen::EventBus>();
        for (const char* name : {GridBase::kJoinBlocks, GridBase::kFinishOneMove, GridBase::kNoMoreMove,
                                 GridBase::kNoMoreMoveAnimationDone}) {
            g->eventbus->register_(name, zen::BusFunction::plain([this, name](zen::EventBus&, const zen::Payload& p) {
                posted.push_back({name, p.at(0).asTable(), eng::Runtime::get().now(), grid->getState()});
            }));
        }
        grid = std::make_unique<Grid>(&owner);
        grid->playSound = [this](const eng::TablePtr& request) {
            EXPECT_EQ((*request)["name"].asString(), "fallen02");
            fallSounds.push_back(eng::Runtime::get().now());
        };
        eng::stage().insert(grid->getView());
        grid->getView()->setClip(eng::Rect{0, 680, 680, 680});  // the owner's mask
        grid->centerGrid(400, 600);
        grid->addEventListeners();
    }

    void TearDown() override {
        grid.reset();
    }

    // A board rebuilt from a picture with the given start style, its start animation over
    // and its first signal forgotten.
    void startSettled(const Picture& picture, int style = GridBase::kDropIn) {
        eng::rng().setSeed(seedFor(style));
        grid->initGrid(boardRecord(picture));
        eng::Runtime::get().advance(1200);
        posted.clear();
    }

    static void touch(int col, int row, eng::TouchEvent::Phase phase = eng::TouchEvent::Phase::Began) {
        eng::TouchEvent ev;
        ev.phase = phase;
        const eng::Point p = centre(col, row);
        ev.x = ev.xStart = p.x;
        ev.y = ev.yStart = p.y;
        eng::stage().dispatchTouch(ev);
    }
    static void tap(int col, int row) {
        touch(col, row);
        touch(col, row, eng::TouchEvent::Phase::Ended);
    }

    Picture picture() const { return pictureOf(grid->typeMatrix()); }

    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const Posted& p : posted) out.push_back(p.name);
        return out;
    }
    size_t countOf(const std::string& name) const {
        return std::count_if(posted.begin(), posted.end(), [&](const Posted& p) { return p.name == name; });
    }
    // Runs frames until the board has settled a move (or `maxMs` have passed).
    void advanceUntilSettled(double maxMs = 3000) {
        const size_t before = countOf(GridBase::kFinishOneMove) + countOf(GridBase::kNoMoreMove);
        for (double t = 0; t < maxMs; t += kFrame) {
            if (countOf(GridBase::kFinishOneMove) + countOf(GridBase::kNoMoreMove) > before) return;
            eng::Runtime::get().runFrame();
        }
    }
    // Clock time of the first frame at which `reached` holds, running at most maxMs.
    static double firstTime(const std::function<bool()>& reached, double maxMs = 3000) {
        const double start = eng::Runtime::get().now();
        while (!reached()) {
            if (eng::Runtime::get().now() - start > maxMs) return -1;
            eng::Runtime::get().runFrame();
        }
        return eng::Runtime::get().now();
    }
    static size_t burstCount() {
        size_t n = 0;
        for (const auto& child : eng::stage().children()) n += child->kind() == eng::DisplayObject::Kind::Emitter;
        return n;
    }
};

// ---- Placement and touch ----------------------------------------------------------

TEST_F(GridTest, CenterGridPlacesTheVisibleAreaOnThePoint) {
    startSettled({"1", "2", "1", "2", "1", "2", "1", "2", "1", "2"});
    EXPECT_DOUBLE_EQ(grid->viewInfo().x, 60);
    EXPECT_DOUBLE_EQ(grid->viewInfo().y, -420);
    const eng::Point c = grid->blockAt(1, 11)->centreOnScreen();
    EXPECT_DOUBLE_EQ(c.x, 94);
    EXPECT_DOUBLE_EQ(c.y, 294);

    struct Case {
        double x, y;
        int col, row;  // 0: no block
    };
    const Case cases[] = {
        {94, 294, 1, 11},
        {128, 294, 1, 11},    // right edge belongs to the cell
        {60.5, 260.5, 1, 11},  // just inside the top-left corner
        {94, 906, 1, 20},
        {128.5, 906, 0, 0},   // column 2 is empty
        {94, 250, 0, 0},      // hidden row 10
        {94, 1000, 0, 0},     // below the board
        {20, 294, 0, 0},      // left of the board
    };
    for (const Case& k : cases) {
        eng::TouchEvent ev;
        ev.x = k.x;
        ev.y = k.y;
        Block* b = grid->getBlockForTouch(ev);
        SCOPED_TRACE(std::to_string(k.x) + ", " + std::to_string(k.y));
        if (k.col == 0) {
            EXPECT_EQ(b, nullptr);
        } else {
            ASSERT_NE(b, nullptr);
            EXPECT_EQ(b, grid->blockAt(k.col, k.row));
        }
    }
}

TEST_F(GridTest, StateTable) {
    struct Case {
        std::optional<GridInput> before;  // input bringing the board to the starting state
        GridInput input;
        GridState expected;
    };
    const Case cases[] = {
        {GridInput::StartUpdate, GridInput::Start, GridState::Default},
        {std::nullopt, GridInput::BeginPath, GridState::EditingPath},
        {GridInput::BeginPath, GridInput::BeginJoining, GridState::JoiningPath},
        {GridInput::BeginPath, GridInput::EndPath, GridState::Default},
        {std::nullopt, GridInput::StartUpdate, GridState::Updating},
        {GridInput::StartUpdate, GridInput::FinishUpdate, GridState::Default},
        {std::nullopt, GridInput::StartFill, GridState::Updating},
        {GridInput::StartFill, GridInput::FinishFill, GridState::Default},
        {GridInput::StartFill, GridInput::BeginPath, GridState::EditingPath},
        // Ignored.
        {std::nullopt, GridInput::BeginJoining, GridState::Default},
        {std::nullopt, GridInput::EndPath, GridState::Default},
        {GridInput::StartUpdate, GridInput::EndPath, GridState::Updating},
        {GridInput::StartUpdate, GridInput::EndJoining, GridState::Updating},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(toText(c.input));
        Grid board;
        EXPECT_EQ(board.getState(), GridState::Default);
        if (c.before) board.doEvent(*c.before);
        board.doEvent(c.input);
        EXPECT_EQ(board.getState(), c.expected);
    }
    Grid board;
    EXPECT_EQ(board.getFSM()->id, "gridbasefsm");
    EXPECT_EQ(board.getLayout()->id, "gridbaselayout");
    EXPECT_EQ((*board.getData())["config"]["id"].asString(), "GridBase");
    EXPECT_EQ(board.animate_block_type, GridBase::kNoStyle);
}

// ---- One tap --------------------------------------------------------------------

TEST_F(GridTest, TakenGroupBurstsIsPostedAndTheBoardSettles) {
    startSettled({
        "3.........",
        "4.........",
        "1.2.......",
        "1145......",
    });
    tap(2, 20);  // the L of 1s: (2,20), then (1,20), then (1,19)

    ASSERT_EQ(names(), std::vector<std::string>{"joinBlocks"});
    const Posted& join = posted[0];
    EXPECT_EQ(join.boardState, GridState::JoiningPath);
    EXPECT_EQ(join.count(), 3);
    const eng::TablePtr list = (*join.payload)["positionList"].asTable();
    ASSERT_EQ(list->length(), 3);
    const eng::Point expected[] = {centre(2, 20), centre(1, 20), centre(1, 19)};
    for (int i = 0; i < 3; ++i) {
        EXPECT_DOUBLE_EQ(list->at(i + 1)["x"].asNumber(), expected[i].x) << i;
        EXPECT_DOUBLE_EQ(list->at(i + 1)["y"].asNumber(), expected[i].y) << i;
    }
    // The game has settled the whole move at once, while the group bursts.
    EXPECT_EQ(picture()[9], "445.......");
    EXPECT_EQ(grid->blockAt(1, 17), nullptr);
    EXPECT_EQ(grid->liveBlockCount(), 8u);
    EXPECT_EQ(burstCount(), 3u);
    EXPECT_FALSE(grid->path().has_value() && grid->path()->blocks.size() != 3);

    // 200 ms later the group is gone and the falls start: two blocks of column 1.
    eng::Runtime::get().advance(200 - kFrame);
    EXPECT_EQ(grid->liveBlockCount(), 8u);
    EXPECT_TRUE(fallSounds.empty());
    eng::Runtime::get().runFrame();
    EXPECT_EQ(grid->liveBlockCount(), 5u);
    EXPECT_EQ(fallSounds.size(), 2u);
    EXPECT_EQ(grid->getState(), GridState::Updating);
    EXPECT_FALSE(grid->path().has_value());

    advanceUntilSettled();
    ASSERT_EQ(names(), (std::vector<std::string>{"joinBlocks", "finish_one_move"}));
    EXPECT_EQ(posted[1].count(), 1);
    EXPECT_EQ(posted[1].boardState, GridState::Default);
    EXPECT_EQ(grid->getState(), GridState::Default);
    EXPECT_EQ(picture()[8], "32........");
    EXPECT_EQ(picture()[9], "445.......");
    EXPECT_EQ(fallSounds.size(), 2u);  // column moves make no sound
    // Every block stands where its cell is, looking as before.
    for (const auto& b : grid->blockViews()) {
        EXPECT_EQ(b.state, BlockState::Stand);
        EXPECT_DOUBLE_EQ(b.x, (b.col - 1) * 68);
        EXPECT_DOUBLE_EQ(b.y, (b.row - 1) * 68);
        EXPECT_DOUBLE_EQ(b.alpha, 1);
    }
}

TEST_F(GridTest, FallThenColumnMoveTakeTwoTimedPasses) {
    startSettled({
        "..2.......",
        "..1.......",
        "..1.......",
        "111.......",
    });
    Block* mover = grid->blockAt(3, 17);
    ASSERT_NE(mover, nullptr);
    const auto view = mover->getView();
    tap(1, 20);

    double fallStart = 0;
    const double fallen = firstTime([&] {
        if (fallStart == 0 && !fallSounds.empty()) fallStart = fallSounds.front();
        return fallStart > 0 && view->y == 19 * 68.0;
    });
    ASSERT_EQ(fallSounds.size(), 1u);
    EXPECT_TRUE(mover->extendTransitions.contains(eng::Key(GridBase::kMoveTween)));  // the column move
    EXPECT_DOUBLE_EQ(view->x, 2 * 68.0);  // no sideways move during the fall
    EXPECT_EQ(mover->col, 1);             // the matrix is already final
    EXPECT_EQ(mover->row, 20);
    EXPECT_GE(fallen - fallStart, 5 + 120 - 1e-6);
    EXPECT_LT(fallen - fallStart, 5 + 120 + kFrame);

    // The column move starts in the frame the fall ended.
    const double moved = firstTime([&] { return view->x == 0; });
    EXPECT_GE(moved - fallen, 5 + 80 - 1e-6);
    EXPECT_LT(moved - fallen, 5 + 80 + kFrame);
    EXPECT_DOUBLE_EQ(view->y, 19 * 68.0);
}

TEST_F(GridTest, TapsCountOnlyInTheDefaultStateAndOnlyOnTouchDown) {
    startSettled({
        "22........",
        "11........",
        "33........",
    });
    const Picture before = picture();
    for (auto phase : {eng::TouchEvent::Phase::Moved, eng::TouchEvent::Phase::Ended,
                       eng::TouchEvent::Phase::Cancelled}) {
        touch(1, 19, phase);
        EXPECT_TRUE(posted.empty());
        EXPECT_EQ(grid->getState(), GridState::Default);
    }
    // Empty cells, hidden rows and points off the board do nothing.
    tap(5, 20);
    tap(1, 10);
    tap(1, 1);
    EXPECT_TRUE(posted.empty());
    EXPECT_EQ(picture(), before);

    tap(1, 20);  // the 3s
    ASSERT_EQ(countOf("joinBlocks"), 1u);
    tap(1, 19);  // joining: ignored
    eng::Runtime::get().advance(200);
    ASSERT_EQ(grid->getState(), GridState::Updating);
    tap(1, 20);  // falling: ignored (the 1s are on their way to row 20)
    EXPECT_EQ(countOf("joinBlocks"), 1u);
    advanceUntilSettled();
    tap(1, 20);
    EXPECT_EQ(countOf("joinBlocks"), 2u);
}

TEST_F(GridTest, BoardNeverConsumesATouchNorTakesFocus) {
    startSettled({"11"});
    int below = 0;
    auto under = eng::RectShape::create(2000, 2000);
    under->setTouchListener([&](const eng::TouchEvent&) {
        ++below;
        return true;
    });
    eng::stage().insert(0, under);
    tap(1, 20);
    EXPECT_EQ(countOf("joinBlocks"), 1u);
    EXPECT_EQ(below, 2);  // down and up both went on
    EXPECT_EQ(eng::stage().focus(), nullptr);

    // Removing the listeners releases a focus left on the display.
    eng::stage().setFocus(under.get());
    grid->removeEventListeners();
    EXPECT_EQ(eng::stage().focus(), nullptr);
}

TEST_F(GridTest, RemovedListenersMeanNoTaps) {
    startSettled({"11"});
    grid->removeEventListeners();
    tap(1, 20);
    EXPECT_TRUE(posted.empty());
    grid->addEventListeners();
    tap(1, 20);
    EXPECT_EQ(countOf("joinBlocks"), 1u);
}

// ---- Wobble ---------------------------------------------------------------------

TEST_F(GridTest, MissedTapWobblesTheBlockAndChangesNothing) {
    startSettled({"12", "2133"});  // the 3s keep a move on the board
    const Picture before = picture();
    Block* lone = grid->blockAt(1, 20);
    tap(1, 20);
    EXPECT_TRUE(posted.empty());
    EXPECT_EQ(picture(), before);
    EXPECT_EQ(grid->getState(), GridState::Default);
    EXPECT_EQ(lone->getState(), BlockState::Stand);
    EXPECT_FALSE(grid->path().has_value());
    EXPECT_TRUE(lone->extendTransitions.contains(eng::Key(GridBase::kMissTween)));

    double high = 0, low = 0;
    const double start = eng::Runtime::get().now();
    const double end = firstTime([&] {
        high = std::max(high, lone->sprite()->rotation);
        low = std::min(low, lone->sprite()->rotation);
        return eng::Runtime::get().now() > start && lone->sprite()->rotation == 0;
    });
    EXPECT_GE(high, 6);
    EXPECT_LT(high, 10);
    EXPECT_LE(low, -6);
    EXPECT_GT(low, -10);
    EXPECT_GE(end - start, 480);
    EXPECT_LT(end - start, 800 + 3 * kFrame);
    EXPECT_DOUBLE_EQ(lone->getView()->x, 0);  // only the picture turns
}

TEST_F(GridTest, SecondWobbleContinuesFromTheReachedAngle) {
    startSettled({"12", "2133"});  // the 3s keep a move on the board
    Block* lone = grid->blockAt(2, 20);
    tap(2, 20);
    eng::Runtime::get().advance(100);
    const double reached = lone->sprite()->rotation;
    ASSERT_GT(reached, 3);
    tap(2, 20);
    eng::Runtime::get().runFrame();
    // The new first leg starts where the old one stands, at 20 ms per degree.
    EXPECT_LE(std::fabs(lone->sprite()->rotation - reached), kFrame * zen::board_timing::kWobbleDegPerMs + 1e-9);
    eng::Runtime::get().advance(900);
    EXPECT_DOUBLE_EQ(lone->sprite()->rotation, 0);
}

// ---- Start animations -----------------------------------------------------------

TEST_F(GridTest, DropInStartsTenRowsHigherAndTheTopRowLandsLast) {
    eng::rng().setSeed(seedFor(GridBase::kDropIn));
    grid->initGrid();
    ASSERT_EQ(grid->animate_block_type, GridBase::kDropIn);
    ASSERT_EQ(grid->GetActiveBlockCount(), 100);
    for (const auto& b : grid->blockViews()) ASSERT_DOUBLE_EQ(b.y, (b.row - 11) * 68.0);
    // Registered on the board, one per cell.
    EXPECT_EQ(grid->extendTransitions.size(), 100u);
    EXPECT_TRUE(grid->extendTransitions.contains(eng::Key("moveBlockAtStart1020")));
    EXPECT_TRUE(grid->extendTransitions.contains(eng::Key("moveBlockAtStart111")));

    std::map<int, double> landed;  // visible row -> clock time at which all its blocks are in
    firstTime([&] {
        for (int v = 1; v <= 10; ++v) {
            if (landed.count(v)) continue;
            bool all = true;
            for (int col = 1; col <= 10; ++col)
                all = all && grid->blockAt(col, 10 + v)->getView()->y == (9 + v) * 68.0;
            if (all) landed[v] = eng::Runtime::get().now();
        }
        return landed.size() == 10;
    });
    ASSERT_EQ(landed.size(), 10u);
    for (int v = 1; v <= 10; ++v) {
        const double due = 200 + (11 - v) * 50;
        EXPECT_GE(landed[v], due - 1e-6) << v;
        EXPECT_LT(landed[v], due + kFrame) << v;
    }
    EXPECT_GT(landed[1], landed[2]);  // the top row lands last, after 700 ms
}

TEST_F(GridTest, FadeInSpreadsFromColumnFiveOfRowFive) {
    eng::rng().setSeed(seedFor(GridBase::kFadeIn));
    grid->initGrid();
    ASSERT_EQ(grid->animate_block_type, GridBase::kFadeIn);
    EXPECT_EQ(grid->extendTransitions.size(), 100u);
    EXPECT_TRUE(grid->extendTransitions.contains(eng::Key("moveBlockAtStart515")));
    for (const auto& b : grid->blockViews()) {
        EXPECT_DOUBLE_EQ(b.y, (b.row - 1) * 68.0);
        EXPECT_DOUBLE_EQ(b.alpha, 0);
    }
    struct Case {
        int col, row;
        double due;  // ms until fully visible
    };
    const Case cases[] = {
        {5, 15, 0},
        {6, 15, 160},
        {1, 11, 1600 * std::sqrt(0.16 + 0.16)},
        {10, 20, 1600 * std::sqrt(0.5)},  // about 1131 ms, the last
    };
    std::map<int, double> visible;
    firstTime([&] {
        for (size_t i = 0; i < std::size(cases); ++i)
            if (!visible.count(i) && grid->blockAt(cases[i].col, cases[i].row)->getView()->alpha == 1)
                visible[i] = eng::Runtime::get().now();
        return visible.size() == std::size(cases);
    });
    ASSERT_EQ(visible.size(), std::size(cases));
    EXPECT_DOUBLE_EQ(visible[0], kFrame);  // the first frame
    for (size_t i = 1; i < std::size(cases); ++i) {
        EXPECT_GE(visible[i], cases[i].due - 1e-6) << i;
        EXPECT_LT(visible[i], cases[i].due + kFrame) << i;
    }
    for (const auto& b : grid->blockViews()) EXPECT_DOUBLE_EQ(b.alpha, 1);
}

TEST_F(GridTest, TapDuringTheDropInTakesTheGroupInTheCellUnderTheFinger) {
    eng::rng().setSeed(seedFor(GridBase::kDropIn));
    grid->initGrid(boardRecord({"11", "23"}));
    posted.clear();
    // No frame has run: every block is still drawn 680 units above its cell.
    ASSERT_DOUBLE_EQ(grid->blockAt(1, 19)->getView()->y, 8 * 68.0);
    tap(1, 19);
    ASSERT_EQ(countOf("joinBlocks"), 1u);
    EXPECT_EQ(posted[0].count(), 2);
    advanceUntilSettled();
    EXPECT_EQ(picture()[9], "23........");
    eng::Runtime::get().advance(500);
    EXPECT_DOUBLE_EQ(grid->blockAt(1, 20)->getView()->y, 19 * 68.0);
}

// ---- Dealing and rebuilding ----------------------------------------------------

TEST_F(GridTest, NewDealPushesItsSnapshotAndSignalsBeforeInitReturns) {
    eng::rng().setSeed(77);
    const zen::GridModel expected = gameFor(77).board();

    grid->initGrid();
    EXPECT_EQ(picture(), pictureOf(expected));
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].name, expected.hasMove() ? "finish_one_move" : "no_more_move");
    ASSERT_EQ(owner.snapshots.size(), 1u);
    const zen::SavedMove& snap = owner.snapshots[0];
    EXPECT_EQ(snap.board, grid->getGridDataForSave());
    EXPECT_EQ(snap.score, 120);
    EXPECT_EQ(snap.level, 3);

    // Rebuilding from the saved record gives the same board and pushes nothing.
    const Picture dealt = picture();
    grid->initGrid(grid->getGridDataForSave());
    EXPECT_EQ(picture(), dealt);
    EXPECT_EQ(owner.snapshots.size(), 1u);
    EXPECT_EQ(grid->liveBlockCount(), 100u);  // the first board's blocks are gone
    EXPECT_EQ(grid->getView()->numChildren(), 2u + 100u);
}

TEST_F(GridTest, RebuildToleratesMissingEntriesAndSettles) {
    // The damaged parts of a stored board read as empty cells; the board takes the rest.
    auto record = zen::encodeBoard(boardRecord({"12345", "23451", "34512"}));
    record->set(2, eng::Value());                                      // column 2 missing
    record->at(3).asTable()->set(20, eng::Table::record({{"row", 20}}));  // no type
    record->at(4).asTable()->set(19, eng::Value());                   // row missing
    eng::rng().setSeed(seedFor(GridBase::kDropIn));
    grid->initGrid(zen::decodeBoard(record).board);
    EXPECT_TRUE(owner.snapshots.empty());
    // The 3 above the typeless cell falls into it; column 2 is empty, so columns close up.
    ASSERT_EQ(fallSounds.size(), 3u);  // (3,18) and (3,19) fall one row, (4,18) one row
    advanceUntilSettled();
    EXPECT_EQ(picture()[7], "1..5......");
    EXPECT_EQ(picture()[8], "2341......");
    EXPECT_EQ(picture()[9], "3412......");
    ASSERT_EQ(names(), std::vector<std::string>{"no_more_move"});
    EXPECT_EQ(posted[0].count(), 10);
    eng::Runtime::get().advance(1000);
    for (const auto& b : grid->blockViews()) {
        EXPECT_DOUBLE_EQ(b.x, (b.col - 1) * 68) << b.col << "," << b.row;
        EXPECT_DOUBLE_EQ(b.y, (b.row - 1) * 68) << b.col << "," << b.row;
    }
}

TEST_F(GridTest, LoopGridMatrixVisitsEveryCellFromTheBottomRight) {
    startSettled({"1", "2"});
    std::vector<std::pair<int, int>> order;
    int blocks = 0;
    grid->loopGridMatrix([&](Block* b, int col, int row) {
        order.push_back({col, row});
        if (b) {
            ++blocks;
            EXPECT_EQ(b, grid->blockAt(col, row));
            EXPECT_EQ(b->col, col);
            EXPECT_EQ(b->row, row);
        }
    });
    ASSERT_EQ(order.size(), 200u);
    EXPECT_EQ(order[0], std::make_pair(10, 20));
    EXPECT_EQ(order[1], std::make_pair(10, 19));
    EXPECT_EQ(order[20], std::make_pair(9, 20));
    EXPECT_EQ(order.back(), std::make_pair(1, 1));
    EXPECT_EQ(blocks, 2);
    EXPECT_EQ(grid->GetActiveBlockCount(), 2);
}

// ---- Stopping, clearing, the end of a board ------------------------------------

TEST_F(GridTest, StopGridDuringABurstCancelsTheRemovalSoNoSignalFollows) {
    startSettled({"1.", "22", "11"});
    tap(1, 20);
    ASSERT_EQ(countOf("joinBlocks"), 1u);
    eng::Runtime::get().advance(100);
    grid->stopGrid();
    eng::Runtime::get().advance(2000);
    EXPECT_EQ(names(), std::vector<std::string>{"joinBlocks"});
    EXPECT_TRUE(fallSounds.empty());
    EXPECT_EQ(grid->getState(), GridState::JoiningPath);
    EXPECT_EQ(picture()[9], "22........");  // the game's board, settled at the tap
    EXPECT_EQ(grid->liveBlockCount(), 5u);  // the group was not destroyed

    grid->clearGrid();
    EXPECT_EQ(grid->liveBlockCount(), 0u);
    EXPECT_EQ(grid->GetActiveBlockCount(), 0);
    EXPECT_EQ(grid->getView()->numChildren(), 2u);  // the layout and the touch area
    EXPECT_EQ(grid->getState(), GridState::JoiningPath);

    grid->initGrid(boardRecord({"11"}));
    EXPECT_EQ(grid->getState(), GridState::Default);
}

TEST_F(GridTest, StopGridCancelsFallsAndStartAnimations) {
    eng::rng().setSeed(seedFor(GridBase::kFadeIn));
    grid->initGrid(boardRecord({"3", "1", "1", "22"}));
    eng::Runtime::get().advance(300);
    tap(1, 19);
    eng::Runtime::get().advance(200 + 20);  // falling
    ASSERT_EQ(fallSounds.size(), 1u);
    const double y = grid->blockAt(1, 19)->getView()->y;
    ASSERT_GT(y, 16 * 68.0);
    ASSERT_LT(y, 18 * 68.0);
    const double alpha = grid->blockAt(2, 20)->getView()->alpha;
    grid->stopGrid();
    eng::Runtime::get().advance(2000);
    EXPECT_DOUBLE_EQ(grid->blockAt(1, 19)->getView()->y, y);
    EXPECT_DOUBLE_EQ(grid->blockAt(2, 20)->getView()->alpha, alpha);
    EXPECT_EQ(countOf("finish_one_move") + countOf("no_more_move"), 1u);  // only initGrid's
}

TEST_F(GridTest, EndOfBoardBlinksThenPostsDone) {
    struct Case {
        const char* name;
        Picture board;
        int tapCol;  // 0: no tap; the board starts with no move
        int left;
        int style;
    };
    // On the checkerboard the bursts come while the fade-in still runs at the corners.
    const Case cases[] = {
        {"empty board", {}, 0, 0, GridBase::kDropIn},
        {"last pair taken", {"33"}, 1, 0, GridBase::kDropIn},
        {"checkerboard", {"1212121212", "2121212121"}, 0, 20, GridBase::kFadeIn},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zen::ActionManager().clearAll();
        eng::rng().setSeed(seedFor(c.style));
        posted.clear();
        grid->initGrid(boardRecord(c.board));
        if (c.tapCol) {
            eng::Runtime::get().advance(1000);
            tap(c.tapCol, 20);
            advanceUntilSettled();
        }
        ASSERT_EQ(countOf("no_more_move"), 1u);
        const Posted& end = posted.back();
        EXPECT_EQ(end.name, "no_more_move");
        EXPECT_EQ(end.count(), c.left);
        EXPECT_EQ(grid->getState(), c.left ? GridState::Default : GridState::Updating);

        // Five blinks of the view, then the bursts, then 1000 ms later the signal.
        const double t0 = end.time;
        int blinks = 0;
        bool wasOut = false;
        size_t burstsAt1000 = 0;
        const double done = firstTime([&] {
            const double a = grid->viewInfo().alpha;
            if (a == 0 && !wasOut) ++blinks;
            wasOut = a == 0;
            if (eng::Runtime::get().now() - t0 < 1000 + kFrame) burstsAt1000 = burstCount();
            return countOf("no_more_move_animation_done") == 1;
        });
        EXPECT_EQ(blinks, 5);
        EXPECT_GE(done - t0, 2000 - 1e-6);
        EXPECT_LT(done - t0, 2000 + 2 * kFrame);
        EXPECT_EQ(posted.back().count(), 0);
        EXPECT_DOUBLE_EQ(grid->viewInfo().alpha, 1);
        EXPECT_EQ(burstsAt1000, static_cast<size_t>(c.left));
        // The last blocks burst but stay in the matrix, invisible.
        EXPECT_EQ(grid->GetActiveBlockCount(), c.left);
        for (const auto& b : grid->blockViews()) {
            EXPECT_EQ(b.state, BlockState::Collected);
            EXPECT_DOUBLE_EQ(b.alpha, 0);
        }
    }
}

TEST_F(GridTest, TakingActionsAwayStopsTheEndSequence) {
    eng::rng().setSeed(seedFor(GridBase::kDropIn));
    grid->initGrid(boardRecord({}));
    eng::Runtime::get().advance(500);
    grid->stopGrid();  // does not stop it
    grid->clearGrid();
    eng::Runtime::get().advance(1000);
    zen::ActionManager().clearAll();
    eng::Runtime::get().advance(2000);
    EXPECT_EQ(countOf("no_more_move_animation_done"), 0u);
}

// ---- The same game with and without animations -------------------------------------

TEST_F(GridTest, AnimatedBoardFollowsTheRulesModelThroughAWholeGame) {
    for (uint64_t seed : {5u, 23u, 99u}) {
        SCOPED_TRACE(seed);
        zen::ActionManager().clearAll();
        posted.clear();
        fallSounds.clear();

        // The rules straight: the same game played without a board, every move at once.
        zen::model::GameModel oracle = gameFor(seed);
        const zen::GridModel& model = oracle.board();
        std::vector<std::string> expected;
        auto settled = [&](bool hasMove, int left) {
            expected.push_back(hasMove ? "finish_one_move 1" : "no_more_move " + std::to_string(left));
        };
        settled(model.hasMove(), model.blockCount());

        eng::rng().setSeed(seed);
        grid->initGrid();
        ASSERT_EQ(picture(), pictureOf(model));
        eng::Runtime::get().advance(1200);

        std::vector<std::string> actual;
        size_t seen = 0;
        auto collect = [&] {
            for (; seen < posted.size(); ++seen) {
                const Posted& p = posted[seen];
                std::string line = p.name + " " + std::to_string(p.count());
                if (p.name == "joinBlocks") {
                    const eng::TablePtr list = (*p.payload)["positionList"].asTable();
                    for (int64_t i = 1; i <= list->length(); ++i)
                        line += " " + std::to_string(static_cast<int>(list->at(i)["x"].asNumber())) + "," +
                                std::to_string(static_cast<int>(list->at(i)["y"].asNumber()));
                }
                actual.push_back(line);
            }
        };

        eng::Random pick(seed * 7 + 1);
        size_t fallsExpected = 0;
        int step = 0;
        for (; model.hasMove(); ++step) {
            // Mostly a removable group picked at random; every fourth tap a lone block.
            std::vector<zen::Cell> groups, lone;
            for (const auto& b : model.blocks()) {
                if (b.row < 11) continue;
                (model.findGroup(b.col, b.row).removable() ? groups : lone).push_back({b.col, b.row});
            }
            const bool miss = step % 4 == 3 && !lone.empty();
            const std::vector<zen::Cell>& from = miss ? lone : groups;
            const zen::Cell cell = from[pick.range(0, static_cast<int>(from.size()) - 1)];

            const zen::model::Outcome result = oracle.apply(cell);
            if (result.removed()) {
                std::string line = "joinBlocks " + std::to_string(result.group.size());
                for (const auto& b : result.group.blocks) {
                    const eng::Point p = centre(b.col, b.row);
                    line += " " + std::to_string(static_cast<int>(p.x)) + "," + std::to_string(static_cast<int>(p.y));
                }
                expected.push_back(line);
                settled(!result.stageEnd, model.blockCount());
                fallsExpected += result.falls.size();
            }

            tap(cell.col, cell.row);
            if (result.removed()) advanceUntilSettled();
            eng::Runtime::get().advance(miss ? 0 : 50);
            ASSERT_EQ(picture(), pictureOf(model)) << "step " << step;
        }
        collect();
        EXPECT_GT(step, 15);
        EXPECT_EQ(actual, expected);
        EXPECT_EQ(fallSounds.size(), fallsExpected);
        EXPECT_EQ(grid->GetActiveBlockCount(), model.blockCount());
        EXPECT_EQ(grid->getState(),
                  model.blockCount() ? GridState::Default : GridState::Updating);
        eng::Runtime::get().advance(2100);
        EXPECT_EQ(countOf("no_more_move_animation_done"), 1u);
        grid->stopGrid();
        grid->clearGrid();
    }
}

}  // namespace
