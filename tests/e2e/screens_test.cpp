// The five screens as registered for the game, driven through the navigator: the layout of
// each screen (nothing overlaps, everything visible), the menu's buttons and entrance, the
// settings switches, the pause overlay's report, and the game-over screen's row spacing,
// count-ups, celebration and record submissions. The game screen is replaced by a plain
// stand-in where the tests only need a screen to go to or to lay the pause over.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "GameSetting.hpp"
#include "SceneTransition.hpp"
#include "engine/core/value.hpp"
#include "engine/display/display.hpp"
#include "engine/services/games_bridge.hpp"
#include "engine/system/platform.hpp"
#include "libs/BitmapString.hpp"
#include "libs/GameCenter.hpp"
#include "libs/HighScore.hpp"
#include "libs/HighScoreTable.hpp"
#include "libs/apprater.hpp"
#include "libs/event/EventBus.hpp"
#include "libs/gui/ButtonOnOff.hpp"
#include "libs/gui/PleaseWait.hpp"
#include "scene/scene_highscore.hpp"
#include "scene/screens.hpp"
#include "scene_impl/scene_gameover_impl.hpp"
#include "screen_fixtures.hpp"

namespace {

using zen::NavEvent;
using zen::testing::Log;

/// A games service that signs the player in at once and records what it is asked.
class RecordingGames : public eng::GamesBridge {
public:
    explicit RecordingGames(std::shared_ptr<Log> log) : log_(std::move(log)) {}
    // The listener is called before init returns, so the player is signed in without the tests
    // having to advance the clock.
    void init(const std::string&, eng::GamesListener l) override { l({"init", true, false}); }
    void login(bool, eng::GamesListener l) override { l({"login", true, false}); }
    void submit(const std::string& category, int64_t value) override {
        // The entry has the same form as the one submitted builds, so the two can be compared as
        // whole strings.
        log_->push_back("games:submit:" + category + ":" + std::to_string(value));
    }
    void show(const std::string& scope) override { log_->push_back("games:show:" + scope); }

private:
    std::shared_ptr<Log> log_;
};

/// Stands in for the game screen: a view with no controls that records the overlay's report.
class StandInGame : public zen::SceneBase {
public:
    // The name is fixed because the navigator and the pause overlay look for the game screen under
    // it.
    StandInGame(eng::ScreenManager& screens, std::shared_ptr<Log> log) : SceneBase("SCENE_GAME", screens), log_(std::move(log)) {}

protected:
    class Impl : public zen::GroupSceneImpl {
    public:
        Impl(zen::SceneBase& p, std::shared_ptr<Log> log) : GroupSceneImpl(p), log_(std::move(log)) {}
        void resumeFromOverlay(const zen::OverlayReport& r) override {
            // Begins with "game:", which lets entries pick the reports out from sounds, music and
            // advertisements.
            log_->push_back("game:resume:" + r.from + ":" + r.button_clicked);
        }

    private:
        std::shared_ptr<Log> log_;
    };
    std::shared_ptr<zen::SceneImpl> makeImpl() override { return std::make_shared<Impl>(*this, log_); }
    void buildControls() override {}

private:
    std::shared_ptr<Log> log_;
};

// Sets up the real screens with a signed-in games service and a navigator, so that a test begins
// with the menu on display. Only the game screen is exchanged for the plain view above, which has
// no game flow behind it.
class ScreensTest : public zen::testing::ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        // Put in place before the navigator shows the first screen, so no screen starts without
        // the service.
        g->gamecenter = std::make_shared<zen::GameCenter>(std::make_shared<RecordingGames>(log), true);
        zen::registerScreens(*screens);
        // Comes after registerScreens so that this registration replaces the real game screen; the
        // other way round, the real one would win.
        screens->registerScene("SCENE_GAME", [this] { return std::make_shared<StandInGame>(*screens, log); });
        // Has to be last, because its construction already opens a screen and needs the
        // registrations.
        g->sceneManager = std::make_shared<zen::SceneTransition>(*screens);  // shows the menu
    }

    void go(NavEvent event) { g->goTo(event); }
    std::string text(const std::string& screen, const std::string& name) {
        return view(screen).getText(name)->getView()->text();
    }
    // The board's identifier is read from the game's settings, so the expectations follow the
    // configuration and don't repeat it.
    std::string submitted(const char* board, int64_t value) const {
        return "games:submit:" + zen::GameSetting().getLeaderBoardId(board).asString() + ":" + std::to_string(value);
    }
    /// The records a finished game leaves behind: its score and its stage.
    static void finishGame(int64_t score, int64_t stage) {
        // setScore gives the game's result and saveScore enters it as a record. Tests that want a
        // game which sets no record call setScore alone.
        zen::HighScore s("score"), l("level");
        s.setScore(score);
        l.setScore(stage);
        s.saveScore();
        l.saveScore();
    }
};

bool overlap(const eng::Rect& a, const eng::Rect& b) {
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

// ---------------------------------------------------------------------------------------
// Layout

TEST_F(ScreensTest, NoScreenHasOverlappingControlsOrControlsOffTheVisibleArea) {
    struct Case {
        NavEvent event;
        const char* screen;
        std::vector<std::string> separate;  // no two of these overlap
    } cases[] = {
        {NavEvent::Start, "SCENE_MENU", {"btn_play", "btn_setting", "btn_fb", "btn_rate", "img_text_game", "btn_highscore"}},
        {NavEvent::Setting, "SCENE_SETTING", {"img_setting", "btn_menu", "btn_sound", "btn_music"}},
        {NavEvent::GameOver,
         "SCENE_GAMEOVER",
         {"img_gameover", "lbl_score", "lbl_best", "lbl_level", "txt_score", "txt_best", "txt_level", "btn_home_gameover",
          "btn_replay", "btn_highscore_gameover", "btn_fb_gameover"}},
        {NavEvent::Pause, "SCENE_PAUSE", {"img_pause", "btn_menu", "btn_newgame", "btn_resume"}},
    };
    finishGame(123456, 12);  // wide numbers
    const auto& m = zen::metrics();
    // Starts at MINX and MINY, which can be negative, so a control above the content area still
    // counts as visible.
    const eng::Rect visible{m.MINX, m.MINY, m.W, m.H};
    for (const auto& c : cases) {
        go(c.event);
        advance(1200);  // entrances and counts done
        zen::SceneBase& v = view(c.screen);
        for (size_t i = 0; i < c.separate.size(); ++i) {
            const eng::Rect a = v.get(c.separate[i])->contentBounds();
            // Touching the border is allowed. Hidden controls are held to this check too; only the
            // overlap check below leaves them out.
            EXPECT_TRUE(a.x >= visible.x && a.y >= visible.y && a.x + a.w <= visible.x + visible.w &&
                        a.y + a.h <= visible.y + visible.h)
                << c.screen << " " << c.separate[i];
            // A hidden control (the menu's rate button without a game page) shows nothing
            // to overlap.
            for (size_t j = i + 1; j < c.separate.size(); ++j)
                EXPECT_FALSE(v.get(c.separate[i])->isVisible && v.get(c.separate[j])->isVisible &&
                             overlap(a, v.get(c.separate[j])->contentBounds()))
                    << c.screen << " " << c.separate[i] << " / " << c.separate[j];
        }
    }
}

// A stricter rule than being visible: what belongs to a panel has to lie within the panel picture,
// which is placed and measured like any other control.
TEST_F(ScreensTest, PanelScreensKeepTheirContentOnThePanel) {
    struct Case {
        NavEvent event;
        const char* screen;
        std::vector<std::string> onPanel;
    } cases[] = {
        {NavEvent::Setting, "SCENE_SETTING", {"img_setting", "btn_menu", "btn_sound", "btn_music"}},
        {NavEvent::GameOver, "SCENE_GAMEOVER",
         {"img_gameover", "lbl_level", "txt_level", "btn_highscore_gameover", "btn_fb_gameover"}},
        {NavEvent::Pause, "SCENE_PAUSE", {"img_pause", "btn_menu", "btn_newgame", "btn_resume"}},
    };
    for (const auto& c : cases) {
        go(c.event);
        advance(1200);
        zen::SceneBase& v = view(c.screen);
        const eng::Rect panel = v.get("img_layout")->contentBounds();
        for (const auto& name : c.onPanel) {
            const eng::Rect r = v.get(name)->contentBounds();
            EXPECT_TRUE(r.x >= panel.x && r.y >= panel.y && r.x + r.w <= panel.x + panel.w &&
                        r.y + r.h <= panel.y + panel.h)
                << c.screen << " " << name;
        }
    }
}

// ---------------------------------------------------------------------------------------
// Main menu

TEST_F(ScreensTest, TheNavigatorOpensOnTheMenuWhoseButtonsLeadOn) {
    // No navigation has been asked for; the navigator opened the menu when SetUp built it.
    EXPECT_EQ(screens->currentName(), "SCENE_MENU");
    zen::SceneBase& menu = view("SCENE_MENU");
    // Waits for the entrance to end, since tap aims at where a control is at that moment.
    advance(1100);
    tap(menu.get("btn_setting"));
    EXPECT_EQ(screens->currentName(), "SCENE_SETTING");
    tap(view("SCENE_SETTING").get("btn_menu"));
    EXPECT_EQ(screens->currentName(), "SCENE_MENU");
    // Coming back from the settings is a second appearance of the same view, not a new view.
    EXPECT_EQ(menu.show_count, 2);
    advance(1100);
    takeLog();
    tap(menu.get("btn_highscore"));
    // With a signed-in games service and no further set-up, the trophy leads to the service's own
    // score list.
    EXPECT_EQ(entries("games:"), (std::vector<std::string>{"games:show:AllTime"}));
}

TEST_F(ScreensTest, TheRateButtonOpensTheGamesPageAndEndsThePrompts) {
    auto config = zen::makeAppraterConfig();
    config->set("gamePage", "https://zenbloc.example/");
    // Replaces the rating helper after the menu has already appeared once without a page, which is
    // why the menu has to be left and shown again below.
    g->apprater = std::make_shared<zen::AppRater>(g->setting, config);
    std::vector<std::string> opened;
    eng::Platform::get().onUrlOpened = [&](const std::string& url) { opened.push_back(url); };
    go(NavEvent::Setting);
    go(NavEvent::Start);  // the menu shows again, knowing the page
    advance(1100);
    ASSERT_TRUE(view("SCENE_MENU").get("btn_rate")->isVisible);
    const zen::Transform& rate = view("SCENE_MENU").transformOf("btn_rate");
    EXPECT_DOUBLE_EQ(view("SCENE_MENU").transformOf("btn_highscore").right, rate.left - 20) << "the trophy beside the star";
    // Makes sure that prompts were still on before the tap, so the change seen afterwards is the
    // tap's doing.
    ASSERT_TRUE(g->apprater->record()->get("toRate").asBool());
    tap(view("SCENE_MENU").get("btn_rate"));
    EXPECT_EQ(opened, std::vector<std::string>{"https://zenbloc.example/"});
    EXPECT_FALSE(g->apprater->record()->get("toRate").asBool(true));
    // Opening the page leaves the player on the menu.
    EXPECT_EQ(screens->currentName(), "SCENE_MENU");
}

// Where no page is configured (the built-in configuration), the menu has no rate button
// and the high-score button takes its corner.
TEST_F(ScreensTest, WithoutAGamePageTheMenuHasNoRateButton) {
    g->apprater = std::make_shared<zen::AppRater>(g->setting);
    go(NavEvent::Setting);
    go(NavEvent::Start);
    advance(1100);
    zen::SceneBase& menu = view("SCENE_MENU");
    EXPECT_FALSE(menu.get("btn_rate")->isVisible);
    EXPECT_TRUE(menu.get("btn_play")->isVisible);
    const zen::Transform& trophy = menu.transformOf("btn_highscore");
    // The margin of 50 is measured from the edge of the visible area, where the star would
    // otherwise stand between.
    EXPECT_DOUBLE_EQ(trophy.right, menu.transform.right - 50);
    // The entrance has to end at the moved place as well, or the picture and its record would
    // disagree.
    EXPECT_DOUBLE_EQ(menu.get("btn_highscore")->x, trophy.cx) << "the trophy is where its entrance ended";
}

// Follows the entrance through three moments: before the first frame, just after its 10 ms delay,
// and after its end.
TEST_F(ScreensTest, TheMenuEntranceGrowsThePlayButtonAndBringsTheRestToTheirPlaces) {
    zen::SceneBase& menu = view("SCENE_MENU");
    EXPECT_DOUBLE_EQ(menu.get("btn_play")->alpha, 0);
    EXPECT_DOUBLE_EQ(menu.get("btn_setting")->alpha, 1);  // shown at once
    advance(17);
    EXPECT_DOUBLE_EQ(menu.get("btn_play")->alpha, 1);
    // The button grows from almost nothing, so one frame in it is visible but still tiny.
    EXPECT_LT(menu.get("btn_play")->xScale, 0.2);
    // The star stands 200 to the right of its place until its own turn comes, while the trophy is
    // already on its way down from above.
    EXPECT_DOUBLE_EQ(menu.get("btn_rate")->x, menu.homeOf("btn_rate").x + 200);  // still waiting
    EXPECT_LT(menu.get("btn_highscore")->y, menu.homeOf("btn_highscore").y - 50);
    advance(1100);
    for (const char* name : {"btn_play", "btn_rate", "img_text_game", "btn_highscore"}) {
        EXPECT_DOUBLE_EQ(menu.get(name)->x, menu.homeOf(name).x) << name;
        EXPECT_DOUBLE_EQ(menu.get(name)->y, menu.homeOf(name).y) << name;
        // The scale is checked for all of them, though only the play button is seen growing above,
        // so none may be left at another size.
        EXPECT_DOUBLE_EQ(menu.get(name)->xScale, 1) << name;
    }
}

TEST_F(ScreensTest, PlayDuringTheMenuEntranceGoesToTheGameAndStopsTheEntrance) {
    zen::SceneBase& menu = view("SCENE_MENU");
    advance(100);
    // Confirms that the entrance is really running; otherwise the zero below would prove nothing.
    ASSERT_GT(menu.transitions.size(), 0u);
    tap(menu.get("btn_play"));
    EXPECT_EQ(screens->currentName(), "SCENE_GAME");
    EXPECT_EQ(menu.transitions.size(), 0u);
}

TEST_F(ScreensTest, TheBackKeyChangesNothingOnAnyScreen) {
    // Play stands before Pause so that the pause overlay has the game screen beneath it, as in a
    // real game.
    for (NavEvent event : {NavEvent::Start, NavEvent::Setting, NavEvent::GameOver, NavEvent::Play, NavEvent::Pause}) {
        go(event);
        const auto before = screens->shownScreens();
        EXPECT_TRUE(pressKey("back")) << toText(event);
        // Leaves time for a change that was only scheduled by the key to come to light.
        advance(100);
        // Compares the whole list of shown screens, so an overlay closing would be noticed as well
        // as a scene change.
        EXPECT_EQ(screens->shownScreens(), before) << toText(event);
    }
}

// ---------------------------------------------------------------------------------------
// Settings

TEST_F(ScreensTest, FirstSettingsShowBothSwitchesOnAndStoresThem) {
    go(NavEvent::Setting);
    zen::SceneBase& s = view("SCENE_SETTING");
    for (const char* name : {"btn_sound", "btn_music"})
        EXPECT_EQ(s.getWidget<zen::ButtonOnOff>(name)->isOn, "1") << name;
    // The settings folder is new for each test, so these values can only have been written while
    // the screen was being set up and shown.
    EXPECT_EQ(g->setting->get("setting_key_sound"), eng::Value("1"));
    EXPECT_EQ(g->setting->get("setting_key_music"), eng::Value("1"));
}

TEST_F(ScreensTest, TurningMusicOffIsKeptAcrossVisitsAndPlaysNoClickSound) {
    go(NavEvent::Setting);
    zen::SceneBase& s = view("SCENE_SETTING");
    auto music = s.getWidget<zen::ButtonOnOff>("btn_music");
    takeLog();
    // The switch consists of two pictures, and btn_on is the one showing while the setting is on.
    // Tapping it therefore turns the music off.
    tap(music->btn_on);
    EXPECT_EQ(music->isOn, "0");
    EXPECT_EQ(g->setting->get("setting_key_music"), eng::Value("0"));
    // The choice reaches the audio manager at once, not only the stored settings.
    EXPECT_FALSE(g->audio_manager->getEnableMusic());
    EXPECT_TRUE(entries("sound:").empty());
    go(NavEvent::Start);
    go(NavEvent::Setting);
    // Read again after a full visit elsewhere, so the screen must not fall back to its first-time
    // default when it reappears.
    EXPECT_EQ(view("SCENE_SETTING").getWidget<zen::ButtonOnOff>("btn_music")->isOn, "0");
    EXPECT_TRUE(music->btn_off->isVisible);
}

TEST_F(ScreensTest, TheSwitchesSitEitherSideOfThePanelsCentreLine) {
    go(NavEvent::Setting);
    zen::SceneBase& s = view("SCENE_SETTING");
    const zen::Transform& panel = s.transformOf("img_layout");
    // The sound switch begins 50 right of the centre line and the music switch ends 50 left of it,
    // which leaves a gap of 100 between them.
    EXPECT_DOUBLE_EQ(s.get("btn_sound")->contentBounds().x, panel.cx + 50);
    const eng::Rect music = s.get("btn_music")->contentBounds();
    EXPECT_DOUBLE_EQ(music.x + music.w, panel.cx - 50);
    EXPECT_DOUBLE_EQ(music.y + music.h / 2, panel.cy);
}

// ---------------------------------------------------------------------------------------
// Pause

// Fullscreen or a rotation widens the visible area: the pause's dim and the wait
// indicator's dim cover all of it, the sides too, as they do at start.
TEST_F(ScreensTest, AfterAResizeTheDimsCoverTheWholeVisibleArea) {
    go(NavEvent::Play);
    go(NavEvent::Pause);
    advance(600);
    // Created before the resize, so its rectangle has the old size and must be adjusted, not
    // merely built correctly.
    zen::createPleaseWait(eng::stagePtr());
    // A copy, since the next statement overwrites the metrics that zen::metrics() refers to.
    const zen::ScreenMetrics before = zen::metrics();
    zen::metrics() = zen::computeMetrics(static_cast<int>(before.contentWidth), static_cast<int>(before.contentHeight),
                                         2560, 1080, "Desktop");
    const zen::ScreenMetrics& m = zen::metrics();
    ASSERT_GT(m.W, before.contentWidth) << "a wide window shows more than the content's width";
    // Sent after the new metrics are stored: a listener that measures the visible area during the
    // event would otherwise read the old one. The next test's SetUp computes the phone's metrics
    // again.
    eng::Runtime::get().dispatchResize();
    for (const eng::DisplayPtr& dim : {eng::DisplayPtr(view("SCENE_GAME").rectAlpha()), eng::DisplayPtr(zen::pleaseWait().dim)}) {
        SCOPED_TRACE(dim->name);
        const eng::Rect r = dim->contentBounds();
        EXPECT_DOUBLE_EQ(r.x, m.MINX);
        EXPECT_DOUBLE_EQ(r.y, m.MINY);
        EXPECT_DOUBLE_EQ(r.w, m.W);
        EXPECT_DOUBLE_EQ(r.h, m.H);
    }
}

// One game screen serves all three rounds, so each pass also shows that the overlay can be opened
// again after it has closed.
TEST_F(ScreensTest, EachPauseButtonSlidesTheOverlayOutAndReportsItself) {
    go(NavEvent::Play);
    for (const char* button : {"btn_resume", "btn_newgame", "btn_menu"}) {
        go(NavEvent::Pause);
        advance(600);
        zen::SceneBase& pause = view("SCENE_PAUSE");
        EXPECT_TRUE(view("SCENE_GAME").rectAlpha()->isVisible);
        takeLog();
        tap(pause.get(button));
        ASSERT_EQ(entries("sound:").size(), 1u) << button;
        // The game is undimmed as soon as the overlay begins to leave, well before it hears the
        // report.
        EXPECT_FALSE(view("SCENE_GAME").rectAlpha()->isVisible);
        advance(900);
        EXPECT_TRUE(entries("game:").empty()) << "still sliding";
        // 900 ms after the tap the overlay is still moving and at 1100 ms it is gone. The report
        // comes between the two, so the game doesn't resume under a panel that is still visible.
        advance(200);
        EXPECT_EQ(entries("game:"), (std::vector<std::string>{std::string("game:resume:SCENE_PAUSE:") + button}));
        EXPECT_EQ(screens->overlayName(), "");
        EXPECT_EQ(screens->currentName(), "SCENE_GAME");
    }
    // Three pauses have come and gone within a single appearance of the game screen.
    EXPECT_EQ(view("SCENE_GAME").show_count, 1);
}

// ---------------------------------------------------------------------------------------
// Game over

// The high-score table opened over a celebrating game-over screen holds the confetti,
// as the pause holds the game; closed, the confetti falls on.
TEST_F(ScreensTest, TheHighScoreTableOverTheGameOverScreenHoldsItsConfetti) {
    finishGame(987, 3);
    go(NavEvent::GameOver);
    // The cast holds for the real game-over screen, which registerScreens sets up with this
    // controller. It gives the test access to the confetti and the timers.
    auto& ctl = static_cast<zen::SCENE_GAMEOVER_IMPL&>(*view("SCENE_GAMEOVER").impl());
    ASSERT_EQ(ctl.confetti.size(), 1u);
    // A reference into the living system, so each later call of heights reads the current
    // positions.
    const eng::ConfettiSystem& pieces = ctl.confetti[0]->system();
    advance(500);
    auto heights = [&] {
        std::vector<double> ys;
        for (const eng::ConfettiPiece& p : pieces.pieces()) ys.push_back(p.y);
        return ys;
    };
    go(NavEvent::Highscore);
    advance(600);
    ASSERT_EQ(screens->overlayName(), "SCENE_HIGHSCORE");
    // Taken once the table is open and its slide is over, so the pieces must already be at rest.
    const std::vector<double> held = heights();
    ASSERT_FALSE(held.empty());
    advance(500);
    // Exact equality is meant: a held system takes no step at all, so not even the last digit of a
    // position may change.
    EXPECT_EQ(heights(), held) << "the confetti fell behind the table";
    tap(view("SCENE_HIGHSCORE").get("btn_close"));
    advance(1200);
    ASSERT_EQ(screens->overlayName(), "");
    EXPECT_NE(heights(), held) << "the confetti stayed held after the table closed";
}

// Rows of the widest values are shrunk to their columns: no two cells of a row overlap and
// every cell stays on the panel; the lit row alone has the lit colour.
TEST_F(ScreensTest, TheHighScoreRowsFitTheirColumnsAndOnlyTheLitRowIsLit) {
    // Glyphs of a bitmap font's own size (size 0) measured 20 wide, as wide as the game's.
    eng::setTextMeasurer([](const std::string&, double size, const std::string& text) {
        // A text of twelve characters in the font's own size measures 12 * 20 = 240, wide enough
        // to need shrinking. An explicit size above 0 uses 0.6 of that size per character instead.
        const double glyph = size > 0 ? size * 0.6 : 20;
        return eng::Point{glyph * static_cast<double>(text.size()), size > 0 ? size : 28};
    });
    {
        // The table is gone before the screen opens, so the screen has to find the rows in what
        // was stored and not in this object.
        zen::HighScoreTable table;
        for (int i = 0; i < 10; ++i)
            table.add({.score = 999999999999 - i, .level = 99999, .date = zen::ScoreTableEntry::kMaxDate});
    }
    go(NavEvent::Highscore);
    advance(600);
    ASSERT_EQ(screens->overlayName(), "SCENE_HIGHSCORE");
    auto& v = static_cast<zen::scene_highscore&>(view("SCENE_HIGHSCORE"));
    // Fills the rows again with row 4 as the lit one, whatever the screen chose for itself when it
    // opened.
    v.fill(4);
    const eng::Rect panel = v.get("img_layout")->contentBounds();
    const char* columns[] = {"rank", "score", "level", "date"};
    // Row 1 is not the lit row, so its colour serves as the ordinary one for the comparisons
    // below.
    const eng::Color ink = v.getText("txt_row1_rank")->getView()->fill;
    for (int r = 1; r <= zen::scene_highscore::kRows; ++r) {
        std::vector<eng::Rect> cells;
        for (const char* c : columns) {
            const std::string name = "txt_row" + std::to_string(r) + "_" + c;
            // An empty or zero-width cell would pass every position check, so both are ruled out
            // first.
            ASSERT_FALSE(v.getText(name)->getView()->text().empty()) << name;
            ASSERT_GT(v.get(name)->contentBounds().w, 0) << name;
            cells.push_back(v.get(name)->contentBounds());
            const eng::Rect& b = cells.back();
            EXPECT_TRUE(b.x >= panel.x && b.x + b.w <= panel.x + panel.w) << name;
            // The two sides must agree: the ordinary colour on each row but the fourth, and
            // another colour there.
            EXPECT_EQ(v.getText(name)->getView()->fill == ink, r != 4) << name;
        }
        // The columns are listed from left to right, so comparing neighbours is enough. Cells may
        // touch.
        for (size_t i = 0; i + 1 < cells.size(); ++i)
            EXPECT_LE(cells[i].x + cells[i].w, cells[i + 1].x) << "row " << r << ": " << columns[i] << " / " << columns[i + 1];
    }
}

TEST_F(ScreensTest, TheGameOverRowIsCentredOnThePanel) {
    go(NavEvent::GameOver);
    zen::SceneBase& v = view("SCENE_GAMEOVER");
    const zen::Transform& panel = v.transformOf("img_layout");
    const zen::Transform& hs = v.transformOf("btn_highscore_gameover");
    const zen::Transform& fb = v.transformOf("btn_fb_gameover");
    EXPECT_DOUBLE_EQ(panel.width(), 652);
    // The row fills the panel exactly: 176 + 88 + 176 = 440 of the 652 are margins and gap, which
    // leaves 212 for the two buttons. Equal margins on both sides are what centres it.
    EXPECT_DOUBLE_EQ(hs.left, panel.left + 176);
    EXPECT_DOUBLE_EQ(fb.left, hs.right + 88);
    EXPECT_DOUBLE_EQ(fb.right, panel.right - 176);
    EXPECT_DOUBLE_EQ(hs.bottom, panel.bottom - 50);
    EXPECT_DOUBLE_EQ(fb.cy, hs.cy);
}

// The first finished game beats an empty record in both score and stage, so the celebration and
// both submissions are due. The checks then follow the clock from the moment the screen appears.
TEST_F(ScreensTest, ANewBestCountsUpCelebratesAndSubmitsBothRecords) {
    finishGame(987, 3);
    go(NavEvent::GameOver);
    auto& ctl = static_cast<zen::SCENE_GAMEOVER_IMPL&>(*view("SCENE_GAMEOVER").impl());
    // The count goes up by a tenth of the score, rounded down: 987 / 10 gives 98. The last step
    // has to land on 987 itself, which ten steps of 98 would miss by 7.
    EXPECT_EQ(text("SCENE_GAMEOVER", "txt_score"), "98");  // first step at once
    EXPECT_EQ(text("SCENE_GAMEOVER", "txt_best"), "987");  // the best at once
    EXPECT_EQ(text("SCENE_GAMEOVER", "txt_level"), "2");   // by ones from 1
    EXPECT_TRUE(ctl.is_new_best);
    ASSERT_EQ(ctl.confetti.size(), 1u);
    // The confetti hangs on the screen's own view, so it comes and goes with that screen.
    EXPECT_EQ(ctl.confetti[0]->parent(), view("SCENE_GAMEOVER").getView().get());
    // Submissions wait for timers, so that leaving at once can still cancel them.
    EXPECT_TRUE(entries("games:").empty());
    EXPECT_EQ(entries("sound:"), (std::vector<std::string>{"sound:s_over"}));

    advance(10);  // one frame: past 10 ms
    EXPECT_EQ(entries("games:"), (std::vector<std::string>{submitted("Sunwhirl", 987)}));
    advance(10);  // the next: past 20 ms
    // The two records are sent 10 ms apart, score first and stage second, and entries keeps the
    // first one in the list.
    EXPECT_EQ(entries("games:"), (std::vector<std::string>{submitted("Sunwhirl", 987), submitted("level", 3)}));
    advance(450);
    EXPECT_EQ(text("SCENE_GAMEOVER", "txt_score"), "987");
    EXPECT_EQ(text("SCENE_GAMEOVER", "txt_level"), "3");
    EXPECT_TRUE(ctl.confetti[0]->system().running());  // until the screen goes

    go(NavEvent::Start);
    // Leaving empties the list. The controller itself stays alive with its view, so ctl may still
    // be read here.
    EXPECT_TRUE(ctl.confetti.empty());
}

TEST_F(ScreensTest, AGameBelowTheRecordsSubmitsNothingAndCelebratesNothing) {
    finishGame(987, 3);
    go(NavEvent::GameOver);
    // The first visit takes note of the records, so the second has nothing new to announce.
    go(NavEvent::Start);
    // Set without being saved: 500 becomes the latest score while the record stays at 987. The
    // objects are temporary, so the screen reads these values back from the store.
    zen::HighScore("score").setScore(500);  // a later, weaker game
    zen::HighScore("level").setScore(2);
    takeLog();
    go(NavEvent::GameOver);
    auto& ctl = static_cast<zen::SCENE_GAMEOVER_IMPL&>(*view("SCENE_GAMEOVER").impl());
    EXPECT_FALSE(ctl.is_new_best);
    EXPECT_TRUE(ctl.confetti.empty());
    // The first step is a tenth of this game's 500, not of the best score.
    EXPECT_EQ(text("SCENE_GAMEOVER", "txt_score"), "50");
    EXPECT_EQ(text("SCENE_GAMEOVER", "txt_best"), "987");
    advance(600);
    EXPECT_EQ(text("SCENE_GAMEOVER", "txt_score"), "500");
    EXPECT_EQ(text("SCENE_GAMEOVER", "txt_level"), "3");  // the highest stage, not this game's
    EXPECT_TRUE(entries("games:").empty());
}

// The two records are judged separately. A score of 400 is below 987, but stage 4 is above 3, and
// one of them is enough for the celebration.
TEST_F(ScreensTest, ANewHighestStageAloneCelebratesAndSubmitsOnlyTheStage) {
    finishGame(987, 3);
    go(NavEvent::GameOver);
    go(NavEvent::Start);
    finishGame(400, 4);
    takeLog();
    go(NavEvent::GameOver);
    auto& ctl = static_cast<zen::SCENE_GAMEOVER_IMPL&>(*view("SCENE_GAMEOVER").impl());
    EXPECT_TRUE(ctl.is_new_best);
    EXPECT_EQ(ctl.confetti.size(), 1u);
    // Well past the delays of both submissions, so a score that was wrongly sent would be in the
    // log by now.
    advance(100);
    EXPECT_EQ(entries("games:"), (std::vector<std::string>{submitted("level", 4)}));
}

// Everything the screen has started or scheduled ends with it, even when no frame has passed
// between its appearance and its departure.
TEST_F(ScreensTest, LeavingWithinTenMsCancelsTheSubmissionsAndTheConfetti) {
    finishGame(987, 3);
    go(NavEvent::GameOver);
    auto& ctl = static_cast<zen::SCENE_GAMEOVER_IMPL&>(*view("SCENE_GAMEOVER").impl());
    go(NavEvent::Play);  // before the first frame
    advance(200);
    EXPECT_TRUE(entries("games:").empty());
    EXPECT_TRUE(ctl.confetti.empty());
    // Counts the timers directly, which also catches one whose effect the log would not show.
    EXPECT_EQ(ctl.timers.timerCount(), 0u);
    // The record was announced: the next game-over of the same game does not celebrate.
    go(NavEvent::GameOver);
    EXPECT_FALSE(ctl.is_new_best);
}

// The stage counts up from 1, so at stage 1 the start is already the end and the text must not
// pass it.
TEST_F(ScreensTest, AFirstGameAtStageOneShowsTheStageWithoutCounting) {
    finishGame(10, 1);
    go(NavEvent::GameOver);
    // 10 / 10 gives steps of 1, so the first step already shows a figure above zero.
    EXPECT_EQ(text("SCENE_GAMEOVER", "txt_score"), "1");  // ten steps of one
    EXPECT_EQ(text("SCENE_GAMEOVER", "txt_level"), "1");
    advance(600);
    EXPECT_EQ(text("SCENE_GAMEOVER", "txt_score"), "10");
    EXPECT_EQ(text("SCENE_GAMEOVER", "txt_level"), "1");
}

// No game has been finished here, so the buttons are shown to work without a score or a record.
TEST_F(ScreensTest, TheGameOverButtonsLeadOn) {
    go(NavEvent::GameOver);
    advance(100);
    takeLog();
    tap(view("SCENE_GAMEOVER").get("btn_highscore_gameover"));
    EXPECT_EQ(entries("games:"), (std::vector<std::string>{"games:show:AllTime"}));
    advance(200);
    tap(view("SCENE_GAMEOVER").get("btn_replay"));
    EXPECT_EQ(screens->currentName(), "SCENE_GAME");
    // Reopens the screen through the navigator, because the replay button has just left it.
    go(NavEvent::GameOver);
    advance(200);
    tap(view("SCENE_GAMEOVER").get("btn_home_gameover"));
    EXPECT_EQ(screens->currentName(), "SCENE_MENU");
}

// ---------------------------------------------------------------------------------------
// Game screen view (with the game flow as its controller)

class GameScreenViewTest : public zen::testing::ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        // The event bus has to exist before gotoScene below, which creates the game screen
        // together with its controller.
        g->eventbus = std::make_shared<zen::EventBus>();
        // The real game screen stays registered in this fixture, so the view is tested with the
        // controller it has in the game.
        zen::registerScreens(*screens);
        screens->gotoScene("SCENE_GAME");
    }
};

TEST_F(GameScreenViewTest, TheHudSitsAroundTheScoreBoardWithItsOverlaps) {
    zen::SceneBase& v = view("SCENE_GAME");
    const zen::Transform& screen = v.transform;
    const zen::Transform& board = v.transformOf("img_score_bkg");
    const zen::Transform& level = v.transformOf("img_level");
    const zen::Transform& best = v.transformOf("img_b_best");
    const zen::Transform& target = v.transformOf("img_b_target");
    const zen::Transform& pause = v.transformOf("btn_pause");
    EXPECT_DOUBLE_EQ(board.top, screen.top);
    EXPECT_DOUBLE_EQ(board.cx, screen.cx);
    // The pictures are meant to overlap: the level plate reaches 15 into the board above it, and
    // the plates on either side reach 17 into the level plate.
    EXPECT_DOUBLE_EQ(level.top, board.bottom - 15);
    EXPECT_DOUBLE_EQ(best.right, level.left + 17);
    EXPECT_DOUBLE_EQ(target.left, level.right - 17);
    EXPECT_DOUBLE_EQ(best.cy, level.cy + 3);
    EXPECT_DOUBLE_EQ(target.cy, level.cy + 3);
    EXPECT_DOUBLE_EQ(v.get("img_b_best")->xScale, -1);  // mirrored
    EXPECT_DOUBLE_EQ(pause.right, screen.right - 50);
    // The pause button sits at the very top of the visible area, level with the score board.
    EXPECT_DOUBLE_EQ(pause.top, screen.top);

    struct Text {
        const char* name;
        const zen::Transform* on;
        double dy;
    } texts[] = {{"txt_score", &board, 0}, {"txt_level", &level, 15}, {"txt_best", &best, 5}, {"txt_target", &target, 5}};
    for (const auto& t : texts) {
        // Positions are compared in content coordinates, so the result holds even if a control is
        // placed inside a group.
        const eng::Point at = v.get(t.name)->contentPosition();
        EXPECT_DOUBLE_EQ(at.x, t.on->cx) << t.name;
        // dy is how far a text sits below the middle of its plate: 15 on the level plate, 5 on the
        // two side plates and nothing on the board.
        EXPECT_DOUBLE_EQ(at.y, t.on->cy + t.dy) << t.name;
    }
    // These messages share one place, the centre of the visible area, so they are left out of any
    // check for overlaps.
    for (const char* name : {"img_good", "img_cool", "img_great", "img_perfect", "txt_no_more_move"}) {
        EXPECT_DOUBLE_EQ(v.get(name)->contentPosition().x, zen::metrics().CX) << name;
        EXPECT_DOUBLE_EQ(v.get(name)->contentPosition().y, zen::metrics().CY) << name;
    }
    // The texts are not in the list, so they are not among the controls the entrance hides at
    // first.
    EXPECT_EQ(v.entranceControls(),
              (std::vector<std::string>{"img_score_bkg", "img_level", "img_b_best", "img_b_target", "btn_pause"}));
    // The board's group lies beneath every control.
    EXPECT_EQ(v.getView()->child(0), v.impl()->getView());
}

}  // namespace
