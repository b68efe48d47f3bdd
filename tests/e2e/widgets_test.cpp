// The on/off switch, the please-wait overlay and the row spacing, with touches dispatched
// through the stage on the virtual frame clock, image sizes from the generated PNG files,
// and a global object holding a fresh settings store and an audio manager.
#include <gtest/gtest.h>

#include <memory>
#include <numeric>
#include <stdexcept>
#include <string>
#include <vector>

#include "AudioManager.hpp"
#include "GameGlobal.hpp"
#include "Setting.hpp"
#include "engine/audio/audio.hpp"
#include "engine/audio_fixtures.hpp"
#include "engine/core/value.hpp"
#include "engine/display/image_size.hpp"
#include "engine/system/runtime.hpp"
#include "libs/devinfo.hpp"
#include "libs/gui/ButtonOnOff.hpp"
#include "libs/gui/GetMenuSpaceSize.hpp"
#include "libs/gui/PleaseWait.hpp"

using eng::Table;
using eng::TablePtr;
using eng::TouchEvent;
using eng::Value;

namespace {

// Only the phase and the position are set; every other field keeps its default. The event goes to
// the stage and not to a widget, so what lies on top at that point decides who gets it.
void touch(TouchEvent::Phase phase, eng::Point at) {
    TouchEvent ev;
    ev.phase = phase;
    ev.x = at.x;
    ev.y = at.y;
    eng::stage().dispatchTouch(ev);
}
// No frame runs between the two phases, so timers and animations stand still during a tap.
void tap(eng::Point at) {
    touch(TouchEvent::Phase::Began, at);
    touch(TouchEvent::Phase::Ended, at);
}

// Members are destroyed in reverse order, so the folder in dir outlives the fixture's own
// reference to g, whose settings store was opened on it.
class WidgetsTest : public ::testing::Test {
protected:
    audio_fixtures::TempDir dir;
    std::shared_ptr<zen::GameGlobal> g;

    // Runs before each test, so everything a widget reads while it is built (image sizes, metrics,
    // the global object) is in place and carries nothing over from the test before.
    void SetUp() override {
        eng::setAudio(eng::createSilentAudio());
        eng::setImageSizeProvider(eng::pngSizeProvider(ZEN_TEST_ASSETS));
        // A tall phone: the visible area reaches above and below the content area.
        zen::metrics() = zen::computeMetrics(800, 1200, 640, 1136, "");
        g = std::make_shared<zen::GameGlobal>();
        g->setting = std::make_shared<zen::Setting>(dir.path);
        zen::setGlobal(g);
    }

    // Built on first use and kept in g, so a test can write settings before the manager exists.
    // makeSwitch passes no manager along, yet the switches change its flags; tests that check
    // those flags therefore call this before making a switch.
    zen::AudioManager& audioManager() {
        if (!g->audio_manager)
            g->audio_manager =
                std::make_shared<zen::AudioManager>(g->setting, zen::AudioManagerConfig{.assetRoot = ZEN_TEST_ASSETS});
        return *g->audio_manager;
    }
    // Asks for the persisted value and not get(), which can also return a value that never reached
    // the file. Nil means nothing is stored under the key.
    Value stored(const std::string& key) const { return g->setting->store().persisted(key); }

    // The caller must hold the returned switch for as long as it is tapped or read. Every switch
    // sits at (300, 400), so two of them overlap, and the test that taps makes just one.
    std::unique_ptr<zen::ButtonOnOff> makeSwitch(const char* key, const char* file) {
        auto s = std::make_unique<zen::ButtonOnOff>(Table::record({{"defaultFile", file}, {"setting_key", key}}));
        s->setXY(300, 400);
        eng::stage().insert(s->getView());
        return s;
    }
};

}  // namespace

TEST_F(WidgetsTest, OnTheFirstRunBothSwitchesStoreOneShowOnAndEnableAudio) {
    auto& audio = audioManager();
    audio.setEnableMusic(0);  // so that the switch visibly turns it back on
    audio.setEnableSound(0);
    auto sound = makeSwitch("sound", "img/button/sound_on.png");
    auto music = makeSwitch("music", "img/button/music_on.png");
    for (const auto* s : {sound.get(), music.get()}) {
        SCOPED_TRACE(s->storeKey());
        EXPECT_EQ(s->isOn, "1");
        EXPECT_TRUE(s->btn_on->isVisible);
        EXPECT_FALSE(s->btn_off->isVisible);
        // The switch stores its state as the text "1" or "0", while the audio manager's own
        // music_enable key holds a number.
        EXPECT_EQ(stored(s->storeKey()), Value("1"));
    }
    EXPECT_EQ(sound->btn_off->image()->path(), "img/button/sound_off.png");
    EXPECT_EQ(sound->btn_on->image()->width(), 140);
    EXPECT_TRUE(audio.getEnableMusic());
    EXPECT_TRUE(audio.getEnableSound());
}

TEST_F(WidgetsTest, AStoredZeroShowsTheSwitchOffAndKeepsItsAudioDisabled) {
    // Written before the manager and the switch are built, so both start with the stored zero
    // already there.
    g->setting->set("setting_key_music", "0");
    auto& audio = audioManager();
    auto music = makeSwitch("music", "img/button/music_on.png");
    auto sound = makeSwitch("sound", "img/button/sound_on.png");
    EXPECT_EQ(music->isOn, "0");
    EXPECT_FALSE(music->btn_on->isVisible);
    EXPECT_TRUE(music->btn_off->isVisible);
    EXPECT_FALSE(audio.getEnableMusic());
    EXPECT_EQ(stored("music_enable"), Value(0));
    EXPECT_TRUE(audio.getEnableSound());
}

TEST_F(WidgetsTest, ReleasesToggleTheSwitchAndTheStoreFollows) {
    auto& audio = audioManager();
    auto music = makeSwitch("music", "img/button/music_on.png");
    struct Step {
        const char* isOn;
        bool enabled;
    };
    // Nothing is stored yet, so the switch starts at "1" and the first tap gives "0". Four taps
    // make two full rounds and end on "1", which the sliding touch below relies on.
    for (const Step s : {Step{"0", false}, Step{"1", true}, Step{"0", false}, Step{"1", true}}) {
        SCOPED_TRACE(s.isOn);
        tap({300, 400});
        EXPECT_EQ(music->isOn, s.isOn);
        EXPECT_EQ(music->btn_on->isVisible, s.enabled);
        EXPECT_EQ(music->btn_off->isVisible, !s.enabled);
        EXPECT_EQ(stored("setting_key_music"), Value(s.isOn));
        EXPECT_EQ(audio.getEnableMusic(), s.enabled);
    }
    // A touch that slides off the switch before it ends toggles nothing.
    touch(TouchEvent::Phase::Began, {300, 400});
    // 300 to the right and 500 down from the switch's position, so the release falls outside it.
    touch(TouchEvent::Phase::Moved, {600, 900});
    touch(TouchEvent::Phase::Ended, {600, 900});
    EXPECT_EQ(music->isOn, "1");
}

TEST_F(WidgetsTest, SwitchStatesAndImagesFromOddInput) {
    // Called for its side effect: the last check of this test reads g->audio_manager directly.
    audioManager();
    // A switch without a defaultFile is refused at construction.
    EXPECT_THROW(zen::ButtonOnOff(Table::record({{"setting_key", "music"}})), std::invalid_argument);

    // Only the "_on" marker changes, at the end of the name or in the middle; the "on" inside
    // "button" stays. A path without the marker comes back as it is.
    const std::vector<std::pair<std::string, std::string>> offFiles = {
        {"img/button/sound_on.png", "img/button/sound_off.png"},
        {"img/button/x_on_default.png", "img/button/x_off_default.png"},
        {"img/plain.png", "img/plain.png"}};
    for (const auto& [on, off] : offFiles) EXPECT_EQ(zen::ButtonOnOff::offFileFor(on), off) << on;

    // Unbound: starts on, toggles, stores nothing.
    zen::ButtonOnOff loose(Table::record({{"defaultFile", "img/button/sound_on.png"}}));
    EXPECT_EQ(loose.isOn, "1");
    loose.toggle();
    EXPECT_EQ(loose.isOn, "0");
    // The image is the sound one, but without a setting_key no key is derived from it.
    EXPECT_TRUE(stored("setting_key_sound").isNil());

    // A stored value of the wrong kind reads as on; a state other than "1" is off.
    g->setting->set("setting_key_sound", "yes");
    auto sound = makeSwitch("sound", "img/button/sound_on.png");
    EXPECT_EQ(sound->isOn, "1");
    sound->setState(Table::record({{"isOn", "2"}}));
    EXPECT_EQ(sound->isOn, "0");
    EXPECT_EQ(stored("setting_key_sound"), Value("0"));
    EXPECT_FALSE(g->audio_manager->getEnableSound());
}

TEST_F(WidgetsTest, PleaseWaitClosesItselfOnceAfterItsDelayFromTheFirstShow) {
    auto layer = eng::Group::create();
    eng::stage().insert(layer);
    auto& wait = *zen::createPleaseWait(layer);
    EXPECT_EQ(&zen::pleaseWait(), &wait);
    // The last child of a group is drawn over the others, so the overlay covers what the layer
    // already held.
    EXPECT_EQ(layer->child(layer->numChildren() - 1), wait.getView());
    EXPECT_FALSE(wait.getView()->isVisible);
    EXPECT_DOUBLE_EQ(wait.delay, 3500);

    auto& rt = eng::Runtime::get();
    wait.show();
    EXPECT_TRUE(wait.is_show);
    EXPECT_TRUE(wait.getView()->isVisible);
    rt.advance(2000);
    wait.show();  // neither restarts nor extends the running delay
    // 2000 + 1450 = 3450 ms since the first show, just short of 3500; the next 60 make 3510 and
    // close it. Had the second show restarted the delay, it would stay open until 5500.
    rt.advance(1450);
    EXPECT_TRUE(wait.is_show);
    rt.advance(60);
    EXPECT_FALSE(wait.is_show);
    EXPECT_FALSE(wait.getView()->isVisible);
    EXPECT_FALSE(wait.timers.hasTimer(zen::PleaseWait::kCloseTimer));

    // hide while hidden is harmless; show then hide leaves no timer behind.
    wait.hide();
    wait.show();
    wait.hide();
    EXPECT_EQ(wait.timers.timerCount(), 0u);
    rt.advance(4000);
    EXPECT_FALSE(wait.is_show);

    // A time limit for one showing leaves the delay of the next one as it was.
    wait.show(30000);
    // 29900 ms is still within the limit of 30000; 150 more pass it. The following show has no
    // argument, so it closes after the usual 3500 again.
    rt.advance(29900);
    EXPECT_TRUE(wait.is_show);
    rt.advance(150);
    EXPECT_FALSE(wait.is_show);
    EXPECT_DOUBLE_EQ(wait.delay, 3500);
    wait.show();
    rt.advance(3550);
    EXPECT_FALSE(wait.is_show);

    // A shorter delay from the options.
    zen::PleaseWait quick(Table::record({{"delay", 1000}}));
    quick.show();
    rt.advance(1010);
    EXPECT_FALSE(quick.is_show);
    EXPECT_THROW(zen::PleaseWait(Table::record({{"delay", -5}})), std::invalid_argument);
    EXPECT_THROW(zen::PleaseWait(Table::record({{"delay", "soon"}})), std::invalid_argument);
}

TEST_F(WidgetsTest, PleaseWaitTakesEveryTouchAndOnlyItsCloseButtonResponds) {
    // No overlay has been created in this test yet, and asking for one throws instead of returning
    // an empty object.
    EXPECT_THROW(zen::pleaseWait(), std::logic_error);

    // Counts the releases that reach the button under the overlay.
    int beneath = 0;
    auto button = eng::PushButton::create({.id = "btn_play", .image = "img/button/btn_play.png", .size = std::nullopt,
                                           .onRelease = [&](const TouchEvent&) { ++beneath; }});
    button->setPosition(400, 600);
    eng::stage().insert(button);
    // Inserted after the button, so the overlay's layer lies above it.
    auto top = eng::Group::create();
    eng::stage().insert(top);
    auto& wait = *zen::createPleaseWait(top);

    const auto& m = zen::metrics();
    // The close button: 80 x 80, right edge 50 inside MAXX, top edge 50 below MINY.
    EXPECT_DOUBLE_EQ(wait.btn_back->x, m.MAXX - 50 - 40);
    EXPECT_DOUBLE_EQ(wait.btn_back->y, m.MINY + 50 + 40);
    EXPECT_EQ(wait.btn_back->id, "btn_back");
    EXPECT_DOUBLE_EQ(wait.dim->width(), m.W);
    EXPECT_DOUBLE_EQ(wait.dim->height(), m.H);
    EXPECT_EQ(wait.label->text(), "Please wait...");

    tap({400, 600});
    EXPECT_EQ(beneath, 1);  // hidden, the overlay takes nothing

    wait.show();
    // Over the button, near the bottom left corner of the visible area, and at its centre. The
    // count stays at 1, and none of these taps closes the overlay.
    for (const eng::Point p : {eng::Point{400, 600}, eng::Point{m.MINX + 5, m.MAXY - 5}, eng::Point{m.CX, m.CY}}) tap(p);
    EXPECT_EQ(beneath, 1);
    EXPECT_TRUE(wait.is_show);

    tap({wait.btn_back->x, wait.btn_back->y});
    EXPECT_FALSE(wait.is_show);
    // Closing by hand also cancels the pending timer, which could otherwise cut a later showing
    // short.
    EXPECT_EQ(wait.timers.timerCount(), 0u);
    tap({400, 600});
    EXPECT_EQ(beneath, 2);
}

// The free space is the total less the sizes. Each gap between items weighs 1, the start a and the
// end b, so gap = free / (items - 1 + a + b), start = a * gap and end = b * gap.
TEST(GetMenuSpaceSize, SpacesARowSoItFillsTheTotalExactly) {
    struct Case {
        double total;
        std::vector<double> sizes;
        double a, b;
        zen::MenuSpace want;
    };
    // Wanted values are in the order gap, start, end. First row: 652 - 212 = 440 free, divided by
    // 1 + 2 + 2 gives a gap of 88 and margins of 176. Last row: 80 free over 1 + 0.5 + 2 = 3.5.
    const std::vector<Case> cases = {
        {652, {106, 106}, 2, 2, {88, 176, 176}},  // the game-over screen's bottom row
        {500, {100, 100}, 0, 0, {300, 0, 0}},     // no weights: first at the start, last at the end
        {300, {100}, 1, 1, {100, 100, 100}},      // one item needs a weight
        {100, {10, 10, 10}, 1, 1, {17.5, 17.5, 17.5}},
        {100, {10, 10}, 0.5, 2, {80.0 / 3.5, 40.0 / 3.5, 160.0 / 3.5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.total);
        const zen::MenuSpace got = zen::GetMenuSpaceSize(c.total, c.sizes, c.a, c.b);
        EXPECT_DOUBLE_EQ(got.gap, c.want.gap);
        EXPECT_DOUBLE_EQ(got.start, c.want.start);
        EXPECT_DOUBLE_EQ(got.end, c.want.end);
        const double filled = got.start + std::accumulate(c.sizes.begin(), c.sizes.end(), 0.0) +
                              got.gap * double(c.sizes.size() - 1) + got.end;
        // Thirds of a kind such as 80 / 3.5 have no exact binary form, so the sum is compared with
        // a small tolerance.
        EXPECT_NEAR(filled, c.total, 1e-9);
    }
    // One item has no gap, and with both weights zero nothing can take the 200 left over: the
    // divisor would be 0.
    EXPECT_THROW(zen::GetMenuSpaceSize(300, {100}, 0, 0), std::invalid_argument);
    // An empty row is refused too; here the divisor would be -1 + 0.5 + 0.5 = 0.
    EXPECT_THROW(zen::GetMenuSpaceSize(300, {}, 0.5, 0.5), std::invalid_argument);
}
