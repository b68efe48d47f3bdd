// The screen shell over a small test view and a recording controller: the placement rule,
// the creation order, the click dispatcher, the show and hide phases with the entrance, the
// dim rectangle and the overlay's report, the back key, and the music and advertisement
// schedule each screen's configuration sets.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/value.hpp"
#include "screen_fixtures.hpp"
#include "libs/BitmapString.hpp"

using zen::Align;
using zen::AxisRule;
using zen::Transform;

namespace {

using zen::testing::Log;

/// Records every operation the view calls, with the event's phase where there is one.
class RecordingImpl : public zen::GroupSceneImpl {
public:
    RecordingImpl(zen::SceneBase& owner, std::shared_ptr<Log> log) : GroupSceneImpl(owner), log_(std::move(log)) {
        // Logged on construction, so the order of controller and controls can be read from the
        // log.
        log_->push_back("impl:new");
    }
    void create(const eng::SceneEvent&) override {
        // The count is taken at the moment of the call: 6 means that all of TestView's controls
        // were already registered, and a smaller number that create ran too early.
        log_->push_back("impl:create:" + std::to_string(parent.controls().size()));
    }
    void will_show(const eng::SceneEvent&) override { log_->push_back("impl:will_show"); }
    void did_show(const eng::SceneEvent&) override { log_->push_back("impl:did_show"); }
    void will_hide(const eng::SceneEvent&) override { log_->push_back("impl:will_hide"); }
    void did_hide(const eng::SceneEvent&) override { log_->push_back("impl:did_hide"); }
    // The base class handles the click first, then the id is logged whether or not it is claimed.
    // Only btn_impl is reported as handled, which lets btn_nobody stand for a click that neither
    // the table nor the controller takes.
    bool onClick(const zen::ButtonEvent& ev) override {
        GroupSceneImpl::onClick(ev);
        log_->push_back("impl:click:" + ev.id);
        return ev.id == "btn_impl";
    }
    void resumeFromOverlay(const zen::OverlayReport& r) override {
        log_->push_back("impl:resume:" + r.from + ":" + r.button_clicked);
    }
    // Claims nothing but "menu", and that only while a test has set the flag, so an unclaimed key
    // and a claimed one can be compared on the same screen.
    bool key(const std::string& k) override { return k == "menu" && takesMenuKey; }

    bool takesMenuKey = false;

private:
    std::shared_ptr<Log> log_;
};

/// A view with a button in its dispatch table, one for the controller, one nobody handles,
/// an image and a text; the image and the table's button enter from 100 px above.
class TestView : public zen::SceneBase {
public:
    TestView(const std::string& name, eng::ScreenManager& screens, std::shared_ptr<Log> log)
        : SceneBase(name, screens), log_(std::move(log)) {
        dispatch_table["btn_table"] = [this] { log_->push_back("action:btn_table"); };
        // The overlay takes 1000 ms to leave, which gives the tests a stretch in which it is
        // closing but has not yet reported.
        dispatch_table["btn_close"] = [this] { this->screens().hideOverlay(1000); };
        setEntranceControls({"btn_table", "img_title"});
    }
    void startTween() override {
        log_->push_back("view:startTween");
        // Start positions are worked out from homeOf, not from where the control stands now. An
        // entrance that was cut short therefore doesn't shift the start or the end of the next
        // one.
        for (const char* name : {"btn_table", "img_title"})
            entranceFrom(name, {.y = homeOf(name).y - 100, .time = 500});
    }
    // The cast holds because makeImpl below builds nothing but a RecordingImpl.
    RecordingImpl& recorder() { return static_cast<RecordingImpl&>(*impl()); }

protected:
    std::shared_ptr<zen::SceneImpl> makeImpl() override { return std::make_shared<RecordingImpl>(*this, log_); }
    // The order of the calls is the drawing order the creation test expects. btn_table has to come
    // first, because its finished placement is the reference for btn_impl, the title and the text.
    void buildControls() override {
        log_->push_back("view:build");
        const Transform& s = transform;
        addButton("btn_table", "img/button/btn_play.png", s, {Align::Centre}, s, {Align::Centre});
        const Transform& t = transformOf("btn_table");
        addButton("btn_impl", "img/button/btn_menu.png", t, {Align::Centre}, t, {Align::AfterEnd, 20});
        addButton("btn_nobody", "img/button/btn_rate.png", s, {Align::InsideStart, 10}, s, {Align::InsideStart, 0});
        addButton("btn_close", "img/button/btn_resume.png", s, {Align::InsideEnd, 0}, s, {Align::InsideEnd, 0});
        addFrameImage("img_title", "sheet_common", "title_pause", t, {Align::Centre}, t, {Align::BeforeStart, 40});
        // The last two arguments anchor the text at its right edge and half its height. With a
        // margin of 0 inside the end, a longer text grows to the left and its right edge stays on
        // the button's.
        addText("txt_value", std::make_shared<zen::BitmapString>(zen::BitmapStringOptions{.font_name = "as_40"}),
                t, {Align::InsideEnd, 0}, t, {Align::BeforeStart, 200}, 1, 0.5);
    }

private:
    std::shared_ptr<Log> log_;
};

// Registers the same view under seven names. What differs between two screens in these tests, such
// as music and advertisements, can then come only from the configuration that goes with the name.
class ScreenShellTest : public zen::testing::ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        // The factories run later, when a screen is first needed, so name is captured as a copy of
        // the pointer. It leads to a string literal, which lives as long as the program.
        for (const char* name :
             {"SCENE_MENU", "SCENE_GAME", "SCENE_GAMEOVER", "SCENE_PAUSE", "SCENE_SETTING", "SCENE_TEST", "OTHER"})
            screens->registerScene(name, [this, name] { return std::make_shared<TestView>(name, *screens, log); });
    }
    // The cast relies on SetUp having registered TestView for each name used here; view throws
    // when the screen has not been made yet.
    TestView& test(const std::string& name) { return static_cast<TestView&>(view(name)); }
};

// ---------------------------------------------------------------------------------------
// Placement

TEST(ScreenPlacement, EachRulePlacesTheCentreFromTheReference) {
    // Reference span 100..300 (centre 200), item size 40, margin 10.
    struct Case {
        Align align;
        double m, expected;
    } cases[] = {
        {Align::Centre, 0, 200},       {Align::Centre, 15, 215},      {Align::InsideStart, 10, 130},
        {Align::InsideEnd, 10, 270},   {Align::AfterEnd, 10, 330},    {Align::BeforeStart, 10, 70},
        {Align::AfterEnd, -15, 305},   {Align::BeforeStart, -17, 97},
    };
    // Half the size is added because the result is a centre. InsideStart gives 100 + 10 + 20 = 130
    // and AfterEnd 300 + 10 + 20 = 330, while the end and start counterparts subtract. A negative
    // margin overlaps the reference: AfterEnd with -15 gives 300 - 15 + 20 = 305.
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(zen::placeOnAxis({c.align, c.m}, 200, 100, 300, 40), c.expected)
            << static_cast<int>(c.align) << " m=" << c.m;
}

TEST(ScreenPlacement, TheRecordHoldsTheCentreAndTheEdgesOfThePlacedItem) {
    // The values are centre x and y, then top, bottom, left and right. The top is negative because
    // the visible area reaches above the content area.
    const Transform screen{400, 600, -110, 1310, 0, 800};
    // Inside the right edge by 50 and inside the top edge by 0, like the pause button.
    const Transform t = zen::place(screen, {Align::InsideEnd, 50}, screen, {Align::InsideStart, 0}, 100, 120);
    // The right edge lies at 800 - 50 = 750, so a width of 100 puts the centre at 700. The top
    // edge stays at -110, and half of 120 below it is -50.
    EXPECT_DOUBLE_EQ(t.cx, 700);
    EXPECT_DOUBLE_EQ(t.cy, -50);
    EXPECT_DOUBLE_EQ(t.left, 650);
    EXPECT_DOUBLE_EQ(t.right, 750);
    EXPECT_DOUBLE_EQ(t.top, -110);
    EXPECT_DOUBLE_EQ(t.bottom, 10);
    // Against a line: the top edge 50 below the centre.
    const Transform below =
        zen::place(screen, {Align::Centre}, Transform::point(400, 600), {Align::AfterEnd, 50}, 320, 112);
    // A point has no extent, so both of its edges are at 600 and the item's top is 600 + 50. The
    // centre would be 706.
    EXPECT_DOUBLE_EQ(below.top, 650);
    EXPECT_DOUBLE_EQ(below.cx, 400);
}

// ---------------------------------------------------------------------------------------
// Creation

TEST_F(ScreenShellTest, CreationBuildsControllerControlsAndDimInDrawingOrder) {
    screens->gotoScene("SCENE_TEST");
    TestView& v = test("SCENE_TEST");
    // gotoScene has already logged the show phases behind these entries, so only the first three
    // are compared.
    const std::vector<std::string> created(log->begin(), log->begin() + 3);
    // The controller exists before the controls; its create runs after all six are built.
    EXPECT_EQ(created, (std::vector<std::string>{"impl:new", "view:build", "impl:create:6"}));

    const auto& kids = v.getView()->children();
    // Eight children: the controller's group, the six controls and the dim rectangle.
    ASSERT_EQ(kids.size(), 8u);
    // The first child is drawn first, so what the controller draws lies beneath the controls,
    // while the dim rectangle as the last child covers them all.
    EXPECT_EQ(kids.front(), v.impl()->getView());
    const std::vector<std::string> order = {"btn_table", "btn_impl", "btn_nobody", "btn_close", "img_title", "txt_value"};
    for (size_t i = 0; i < order.size(); ++i) EXPECT_EQ(kids[i + 1]->name, order[i]);
    EXPECT_EQ(kids.back(), v.rectAlpha());
    EXPECT_FALSE(v.rectAlpha()->isVisible);
    EXPECT_DOUBLE_EQ(v.rectAlpha()->width(), zen::metrics().W);
    EXPECT_DOUBLE_EQ(v.rectAlpha()->height(), zen::metrics().H);
    EXPECT_DOUBLE_EQ(v.rectAlpha()->alpha, 0.7);

    const auto& m = zen::metrics();
    // A screen's own record is the whole visible area, not the content area, so controls anchored
    // to its edges reach the edges of a tall phone.
    EXPECT_DOUBLE_EQ(v.transform.top, m.MINY);
    EXPECT_DOUBLE_EQ(v.transform.bottom, m.MAXY);
    EXPECT_DOUBLE_EQ(v.transform.left, m.MINX);
    EXPECT_DOUBLE_EQ(v.transform.right, m.MAXX);
    EXPECT_EQ(v.button_sound, std::optional<std::string>("button_touch"));
}

TEST_F(ScreenShellTest, ControlsSitWhereTheirRecordsSay) {
    screens->gotoScene("SCENE_TEST");
    TestView& v = test("SCENE_TEST");
    const Transform& table = v.transformOf("btn_table");
    const Transform& impl = v.transformOf("btn_impl");
    EXPECT_DOUBLE_EQ(table.width(), 320);  // the button file's size
    EXPECT_DOUBLE_EQ(impl.top, table.bottom + 20);
    EXPECT_DOUBLE_EQ(v.get("btn_impl")->y, impl.cy);
    // The right-anchored text keeps its right edge on the button's right edge.
    const auto text = v.getText("txt_value");
    EXPECT_DOUBLE_EQ(text->getView()->x, table.right);
    EXPECT_DOUBLE_EQ(text->getView()->anchorX, 1);
    // The bounds are sums of position and size, so they are compared with a tolerance where the
    // plain coordinates above are compared directly.
    EXPECT_NEAR(v.get("txt_value")->contentBounds().x + v.get("txt_value")->contentBounds().w, table.right, 1e-9);
    // The title's bottom edge is 40 above the button.
    EXPECT_NEAR(v.get("img_title")->contentBounds().y + v.get("img_title")->contentBounds().h, table.top - 40, 1e-9);
}

// A control of the wrong kind is treated like one that doesn't exist: both end in out_of_range,
// never in a null pointer that would fail later and further away.
TEST_F(ScreenShellTest, LookupOfAMissingOrMistypedControlNamesTheScreenAndTheControl) {
    screens->gotoScene("SCENE_TEST");
    TestView& v = test("SCENE_TEST");
    // The exception is caught by hand because its message is checked as well as its type.
    try {
        v.get("btn_missing");
        FAIL() << "no error";
    } catch (const std::out_of_range& e) {
        EXPECT_NE(std::string(e.what()).find("SCENE_TEST"), std::string::npos);
        EXPECT_NE(std::string(e.what()).find("btn_missing"), std::string::npos);
    }
    EXPECT_THROW(v.getText("btn_table"), std::out_of_range);
    EXPECT_THROW(v.getButton("img_title"), std::out_of_range);
    EXPECT_THROW(v.transformOf("nothing"), std::out_of_range);
    EXPECT_NO_THROW(v.getButton("btn_table"));
}

// ---------------------------------------------------------------------------------------
// Click dispatcher

TEST_F(ScreenShellTest, TheClickSoundComesBeforeAnyActionAndOnEveryRelease) {
    screens->gotoScene("SCENE_TEST");
    TestView& v = test("SCENE_TEST");
    // The entrance starts after 10 ms and lasts 500, so by now the buttons have reached their
    // places and are visible.
    advance(600);
    struct Case {
        const char* button;
        std::vector<std::string> expected;
    } cases[] = {
        {"btn_table", {"sound:s_button_touch", "action:btn_table"}},
        {"btn_impl", {"sound:s_button_touch", "impl:click:btn_impl"}},
        {"btn_nobody", {"sound:s_button_touch", "impl:click:btn_nobody"}},
    };
    for (const auto& c : cases) {
        takeLog();
        tap(v.get(c.button));
        EXPECT_EQ(*log, c.expected) << c.button;
        EXPECT_EQ(v.button_clicked, c.button);
        advance(200);  // past the sound's repeat guard
    }
    // The controller keeps its own note of the last click, separate from the view's.
    EXPECT_EQ(v.recorder().button_clicked, "btn_nobody");
}

// ---------------------------------------------------------------------------------------
// Show and hide

TEST_F(ScreenShellTest, ShowCountRisesOncePerAppearance) {
    // Three round trips give each screen three appearances. The views are reused, since a count
    // kept in a newly made view would start again.
    for (int i = 0; i < 3; ++i) {
        screens->gotoScene("SCENE_TEST");
        screens->gotoScene("OTHER");
    }
    EXPECT_EQ(test("SCENE_TEST").show_count, 3);
    EXPECT_EQ(test("OTHER").show_count, 3);
}

TEST_F(ScreenShellTest, PhasesReachTheControllerInOrder) {
    screens->gotoScene("SCENE_TEST");
    // No time is advanced before this check, so a plain scene change runs all of its phases within
    // gotoScene.
    EXPECT_EQ(entries("impl:"),
              (std::vector<std::string>{"impl:new", "impl:create:6", "impl:will_show", "impl:did_show"}));
    takeLog();
    screens->gotoScene("OTHER");
    const auto& l = *log;
    auto at = [&](const std::string& e) { return std::find(l.begin(), l.end(), e) - l.begin(); };
    // The leaving screen's will_hide comes first and its did_hide after the new screen is up.
    EXPECT_LT(at("impl:will_hide"), at("impl:did_hide"));
    // Both screens log under the same names, so a count of one shows that the arriving screen did
    // not go through a hide phase of its own.
    EXPECT_EQ(std::count(l.begin(), l.end(), "impl:will_hide"), 1);
}

TEST_F(ScreenShellTest, EntranceControlsStayTransparentUntilTheEntranceRunsTenMsLater) {
    screens->gotoScene("SCENE_TEST");
    TestView& v = test("SCENE_TEST");
    // Zero opacity keeps these controls from showing at their final places before the entrance
    // moves them to its start.
    EXPECT_DOUBLE_EQ(v.get("btn_table")->alpha, 0);
    EXPECT_DOUBLE_EQ(v.get("img_title")->alpha, 0);
    EXPECT_DOUBLE_EQ(v.get("btn_impl")->alpha, 1);  // not an entrance control
    EXPECT_TRUE(entries("view:startTween").empty());
    advance(10);  // one frame
    EXPECT_EQ(entries("view:startTween").size(), 1u);
    EXPECT_DOUBLE_EQ(v.get("btn_table")->alpha, 1);
    EXPECT_GT(v.transitions.size(), 0u);
    advance(600);
    EXPECT_DOUBLE_EQ(v.get("btn_table")->y, v.homeOf("btn_table").y);
}

// Covers the two halves of an interruption: the running transitions are dropped where they stand,
// and the next entrance still finishes at the stored home and not at the place where the last one
// stopped.
TEST_F(ScreenShellTest, LeavingDuringTheEntranceCancelsItAndTheNextEntranceEndsInPlace) {
    screens->gotoScene("SCENE_TEST");
    TestView& v = test("SCENE_TEST");
    advance(200);  // halfway through the entrance
    const double home = v.homeOf("img_title").y;
    EXPECT_NE(v.get("img_title")->y, home);
    screens->gotoScene("OTHER");
    EXPECT_EQ(v.transitions.size(), 0u);
    const double stopped = v.get("img_title")->y;
    advance(600);
    EXPECT_DOUBLE_EQ(v.get("img_title")->y, stopped);  // nothing moves any more

    screens->gotoScene("SCENE_TEST");
    advance(700);
    EXPECT_DOUBLE_EQ(v.get("img_title")->y, home);
}

// The entrance is put off by 10 ms, so leaving at once has to cancel that delayed start as well.
// Otherwise a hidden screen would begin to animate.
TEST_F(ScreenShellTest, LeavingBeforeTheEntranceStartsLeavesItUnstarted) {
    screens->gotoScene("SCENE_TEST");
    screens->gotoScene("OTHER");
    advance(100);
    TestView& v = test("SCENE_TEST");
    EXPECT_EQ(std::count(log->begin(), log->end(), "view:startTween"), 1);  // OTHER's only
    EXPECT_DOUBLE_EQ(v.get("btn_table")->alpha, 0);
}

TEST_F(ScreenShellTest, ADisabledEntranceNeitherFadesNorAnimates) {
    screens->gotoScene("SCENE_TEST");
    advance(600);
    TestView& v = test("SCENE_TEST");
    // Switched off after a first full entrance, so the second appearance differs from the first in
    // this setting alone.
    v.disableTween();
    screens->gotoScene("OTHER");
    takeLog();
    screens->gotoScene("SCENE_TEST");
    advance(100);
    EXPECT_TRUE(entries("view:startTween").empty());
    // With no entrance to bring the controls back, they must not have been made transparent
    // either.
    EXPECT_DOUBLE_EQ(v.get("btn_table")->alpha, 1);
}

// ---------------------------------------------------------------------------------------
// Overlay: dim rectangle and report

TEST_F(ScreenShellTest, TheScreenBeneathAnOverlayIsDimmedAndHearsWhichButtonClosedIt) {
    screens->gotoScene("SCENE_TEST");
    TestView& beneath = test("SCENE_TEST");
    advance(600);
    screens->showOverlay("OTHER");
    TestView& overlay = test("OTHER");
    EXPECT_TRUE(beneath.rectAlpha()->isVisible);  // dimmed from before the overlay is up
    EXPECT_FALSE(overlay.rectAlpha()->isVisible);
    advance(600);
    takeLog();
    tap(overlay.get("btn_close"));
    EXPECT_FALSE(beneath.rectAlpha()->isVisible);  // the dim goes as the overlay starts to go
    // The report waits for the end of the slide, although the button was pressed and the dim has
    // gone.
    EXPECT_TRUE(entries("impl:resume").empty());
    // Carries the clock past the 1000 ms that btn_close asks for.
    advance(1100);
    // OTHER's controller hears will_hide and did_hide, the screen beneath only the report.
    EXPECT_EQ(entries("impl:resume"), (std::vector<std::string>{"impl:resume:OTHER:btn_close"}));
    // Having an overlay on top is not an appearance, so the screen's count, and whatever is
    // scheduled by it, stays as it was.
    EXPECT_EQ(beneath.show_count, 1);
}

// A time of 0 completes the opening and the closing within the calls, so the report can be read
// without advancing the clock.
TEST_F(ScreenShellTest, AnOverlayClosedWithoutAButtonReportsNone) {
    screens->gotoScene("SCENE_TEST");
    screens->showOverlay("OTHER", {}, 0);
    screens->hideOverlay(0);
    EXPECT_EQ(entries("impl:resume"), (std::vector<std::string>{"impl:resume:OTHER:none"}));
}

// ---------------------------------------------------------------------------------------
// Keys

TEST_F(ScreenShellTest, TheBackKeyIsSwallowedAndOtherKeysAreNot) {
    EXPECT_FALSE(pressKey("back"));  // no screen yet
    screens->gotoScene("SCENE_TEST");
    EXPECT_TRUE(pressKey("back"));
    EXPECT_FALSE(pressKey("back", "up"));  // only a key going down
    EXPECT_FALSE(pressKey("a"));
    EXPECT_FALSE(pressKey("menu"));
    test("SCENE_TEST").recorder().takesMenuKey = true;
    EXPECT_TRUE(pressKey("menu"));  // the controller's own key
    // The key is consumed without any navigation: the same screen is still current.
    EXPECT_EQ(screens->currentName(), "SCENE_TEST");

    screens->showOverlay("OTHER", {}, 0);
    EXPECT_TRUE(pressKey("back"));
    EXPECT_EQ(screens->overlayName(), "OTHER");  // the overlay stays up
    EXPECT_TRUE(screens->dispatchKey("back"));  // also when offered by the screen manager
}

TEST_F(ScreenShellTest, AHiddenScreenStopsListeningToKeys) {
    screens->gotoScene("SCENE_TEST");
    // The flag stays set on the hidden controller, so the key would be claimed if that screen were
    // still listening. OTHER has its own controller, whose flag is off.
    test("SCENE_TEST").recorder().takesMenuKey = true;
    screens->gotoScene("OTHER");
    EXPECT_FALSE(pressKey("menu"));
}

// ---------------------------------------------------------------------------------------
// Music and advertisements by configuration

TEST_F(ScreenShellTest, AdvertisementsFollowEachScreensConfiguration) {
    // Requests of the first four appearances of each screen, one row per appearance.
    using Rows = std::vector<std::vector<std::string>>;
    const std::vector<std::string> none;
    const std::vector<std::string> load = {"ad:load"};
    const std::vector<std::string> loadShow = {"ad:load", "ad:show"};
    struct Case {
        const char* screen;
        Rows shown;
        std::vector<std::string> onHide;
    } cases[] = {
        {"SCENE_MENU", {load, loadShow, load, loadShow}, none},
        {"SCENE_GAME",
         {{"ad:load", "ad:banner"}, {"ad:load", "ad:show", "ad:banner"}, {"ad:load", "ad:banner"},
          {"ad:load", "ad:show", "ad:banner"}},
         {"ad:hide_banner"}},
        {"SCENE_GAMEOVER", {loadShow, loadShow, loadShow, loadShow}, none},
        {"SCENE_PAUSE", {none, none, none, none}, none},
        {"SCENE_SETTING", {none, none, none, none}, none},
    };
    for (const auto& c : cases) {
        for (size_t i = 0; i < c.shown.size(); ++i) {
            takeLog();
            screens->gotoScene(c.screen);
            // Requests are logged even though the recording network answers that it showed
            // nothing, so these rows list what was asked for.
            EXPECT_EQ(entries("ad:"), c.shown[i]) << c.screen << " appearance " << i + 1;
            takeLog();
            // Going to OTHER ends the appearance, which makes the next gotoScene count as a new
            // one. OTHER asks for no advertisements itself, so what is logged here belongs to the
            // screen being left.
            screens->gotoScene("OTHER");
            EXPECT_EQ(entries("ad:"), c.onHide) << c.screen << " leaving";
        }
    }
}

TEST_F(ScreenShellTest, AnOverlayOnTheGameScreenLeavesItsBannerAlone) {
    screens->gotoScene("SCENE_GAME");
    takeLog();
    screens->showOverlay("SCENE_PAUSE", {}, 0);
    screens->hideOverlay(0);
    EXPECT_TRUE(entries("ad:").empty());
    // The count decides whether an appearance shows an advertisement, so opening the pause must
    // not use one up.
    EXPECT_EQ(test("SCENE_GAME").show_count, 1);
    screens->gotoScene("OTHER");
    EXPECT_EQ(entries("ad:"), (std::vector<std::string>{"ad:hide_banner"}));
}

TEST_F(ScreenShellTest, TheMenuMusicStartsAtEachAppearanceAndOutlivesTheMenu) {
    screens->gotoScene("SCENE_MENU");
    EXPECT_EQ(entries("music:"), (std::vector<std::string>{"music:play:m_background"}));
    takeLog();
    screens->gotoScene("OTHER");
    EXPECT_TRUE(entries("music:").empty());  // nonstop: not stopped on leaving
    advance(200);
    screens->gotoScene("SCENE_MENU");
    // Asked again; whether it restarts is the audio manager's business.
    ASSERT_EQ(entries("music:").size(), 1u);
    // Only the piece of music is checked, not the action in front of it, which may differ the
    // second time.
    EXPECT_NE(entries("music:")[0].find("m_background"), std::string::npos);
    for (const char* screen : {"SCENE_GAME", "SCENE_GAMEOVER", "SCENE_SETTING"}) {
        takeLog();
        screens->gotoScene(screen);
        screens->gotoScene("OTHER");
        EXPECT_TRUE(entries("music:").empty()) << screen;
    }
}

}  // namespace
