/*
 * Builds the main menu and sends its button releases to navigation, rating, sharing, the
 * leaderboard or the daily game. Controls are placed in a chain, each against one placed before
 * it, so the order in buildControls matters. The controller's one task is to call fitRateButton
 * before a showing, which hides or shows the rate button and moves the high-score button to suit.
 * startTween then reads the placed positions and animates towards them.
 */
#include "scene/scene_menu.hpp"

#include <algorithm>

#include "GameGlobal.hpp"
#include "SceneTransition.hpp"
#include "engine/core/log.hpp"
#include "libs/apprater.hpp"
#include "libs/FBUtil.hpp"
#include "libs/GameCenter.hpp"
#include "libs/HighScore.hpp"
#include "libs/MoveData.hpp"
#include "libs/devinfo.hpp"
#include "libs/online/OnlineGames.hpp"
#include "libs/save/GameRecordStore.hpp"
#include "engine/system/platform.hpp"
#include "scene_impl/scene_game_impl.hpp"
#include "scene_impl/scene_menu_impl.hpp"

namespace zen {

namespace {

/// Today's daily board from the leaderboard server: a new game dealt from its seed (a game
/// in progress gives way to it).
void playDaily() {
    const std::shared_ptr<OnlineGames> online = hasGlobal() ? global().online : nullptr;
    if (!online) return;
    // The answer comes in a callback, and the saved game is cleared only there: when the board
    // can't be had, the player gets an alert and the game in progress is kept.
    online->fetchDaily([](std::optional<std::pair<std::string, uint64_t>> day) {
        if (!day) {
            eng::Platform::get().showAlert(kDailyTitle, kDailyOffline, {"OK"});
            return;
        }
        MoveData(SCENE_GAME_IMPL::kSavedGameKey, SCENE_GAME_IMPL::kSavedGameSize).clear();
        clearGameRecord();
        // Set before the navigation, so that the day and its seed are in place when the game
        // screen is asked for.
        global().daily_next = GameGlobal::DailyGame{day->first, day->second};
        global().goTo(NavEvent::Play);
    });
}

}  // namespace

scene_menu::scene_menu(eng::ScreenManager& screens) : SceneBase("SCENE_MENU", screens) {
    dispatch_table = {
        {"btn_play", [] { global().goTo(NavEvent::Play); }},
        {"btn_setting", [] { global().goTo(NavEvent::Setting); }},
        {"btn_rate",
         [] {
             if (global().apprater) global().apprater->openRateLink();
             else eng::log::warn("SCENE_MENU: no rating prompt to open the game's page");
         }},
        {"btn_fb",
         [this] {
             // The shared level is at least 1, so a player with a stored best of 0 shares level 1.
             if (!global().released) return fb_->post_to_wall();
             // From the menu: the best score and the highest level so far.
             fb_->share(HighScore("score").getBestScore(), std::max<int64_t>(1, HighScore("level").getBestScore()));
         }},
        {"btn_daily", [] { playDaily(); }},
        {"btn_highscore",
         [] {
             if (global().gamecenter) global().gamecenter->showLeaderboard();
             else eng::log::warn("SCENE_MENU: no leaderboard service");
         }},
    };
    // These are the four controls that startTween moves; one added there belongs here too.
    setEntranceControls({"btn_play", "btn_rate", "img_text_game", "btn_highscore"});
}

scene_menu::~scene_menu() = default;

// Done at each showing and not once in buildControls, because whether there is a page to rate on
// can change while the view is kept.
void SCENE_MENU_IMPL::will_show(const eng::SceneEvent&) {
    static_cast<scene_menu&>(parent).fitRateButton();
}

void scene_menu::fitRateButton() {
    const bool rated = hasGlobal() && global().apprater && !global().apprater->gamePage().empty();
    get("btn_rate")->isVisible = rated;
    // Without the rate button, the high-score button takes its corner.
    const Transform& rate = transformOf("btn_rate");
    const double w = transformOf("btn_highscore").width();
    // With a rate button this is the place buildControls gave, 20 px to its left. Without one it
    // is 50 px inside the right edge, the rate button's own margin: a right edge at 640 and a
    // width of 100 put the centre at 540.
    const double x = rated ? rate.left - 20 - w / 2 : transform.right - 50 - w / 2;
    // Changing the home, and not just the display's position, makes the entrance end at the new
    // place.
    setHome("btn_highscore", {x, homeOf("btn_highscore").y});
}

std::shared_ptr<SceneImpl> scene_menu::makeImpl() { return std::make_shared<SCENE_MENU_IMPL>(*this); }

void scene_menu::buildControls() {
    fb_ = std::make_shared<FBUtil>();
    const Transform& screen = transform;
    // A point and not the screen's record, because AfterEnd counts from the reference's end:
    // against the screen it would put the button below the bottom edge, against the point its top
    // lies 50 px below the centre.
    const Transform centre = Transform::point(screen.cx, screen.cy);
    addButton("btn_play", "img/button/btn_play.png", screen, {Align::Centre}, centre, {Align::AfterEnd, 50});
    const Transform& play = transformOf("btn_play");
    addButton("btn_setting", "img/button/btn_setting.png", play, {Align::Centre}, play, {Align::AfterEnd, 20});
    const Transform& setting = transformOf("btn_setting");
    addButton("btn_fb", "img/button/btn_fb.png", setting, {Align::Centre}, setting, {Align::AfterEnd, 20});
    // The daily board is the leaderboard server's: without one, there is no button.
    if (hasGlobal() && global().online) {
        const Transform& share = transformOf("btn_fb");
        addButton("btn_daily", "img/button/btn_daily.png", share, {Align::Centre}, share, {Align::AfterEnd, 20});
    }
    addButton("btn_rate", "img/button/btn_rate.png", screen, {Align::InsideEnd, 50}, screen,
              {Align::InsideStart, 0});
    addFrameImage("img_text_game", "sheet_common", "text_game", play, {Align::Centre}, play,
                  {Align::BeforeStart, 100});
    const Transform& rate = transformOf("btn_rate");
    addButton("btn_highscore", "img/button/btn_highscore.png", rate, {Align::BeforeStart, 20}, rate,
              {Align::InsideStart, 0});
}

void scene_menu::startTween() {
    // Homes are read at each call, since fitRateButton may have moved the high-score button since
    // the last one.
    const eng::Point rate = homeOf("btn_rate");
    const eng::Point title = homeOf("img_text_game");
    const eng::Point highscore = homeOf("btn_highscore");
    entranceFrom("btn_play", {.xScale = 0, .yScale = 0, .time = 500, .transition = "outBounce"});
    // The delay equals the other tweens' length, so this button starts to move as they end.
    entranceFrom("btn_rate", {.x = rate.x + 200, .time = 500, .delay = 500, .transition = "outBounce"});
    entranceFrom("img_text_game", {.y = title.y + metrics().W / 2, .time = 500, .transition = "outBounce"});
    entranceFrom("btn_highscore", {.y = highscore.y - 100, .time = 500, .transition = "outBounce"});
}

}  // namespace zen
