/*
 * Runs the game-over screen: it blanks the texts before the screen appears, then reads the score
 * and stage records, shows them with a count-up and drops confetti if either is a new best.
 * Leaderboard submissions wait on timers, which hiding or destroying the screen stops. The numbers
 * shown are also kept in members, because sharing reads them later and a rebuild for a new screen
 * size carries them over. After such a rebuild the screen is refilled from that copy, without
 * sound, count-up, record reading or new submissions.
 */
#include "scene_impl/scene_gameover_impl.hpp"

#include "GameGlobal.hpp"
#include "data/block_colors.hpp"
#include "engine/core/log.hpp"
#include "engine/core/value.hpp"
#include "engine/system/context.hpp"
#include "libs/BitmapString.hpp"
#include "libs/FBUtil.hpp"
#include "libs/GameCenter.hpp"
#include "libs/HighScore.hpp"
#include "libs/devinfo.hpp"
#include "scene/SceneBase.hpp"

namespace zen {

namespace {
constexpr double kCountTimeMs = 500, kCountStepMs = 50;

eng::ConfettiParams confettiParams() {
    const ScreenMetrics& m = metrics();
    eng::ConfettiParams p;
    p.left = m.MINX;
    p.top = m.MINY;
    p.width = m.W;
    p.height = m.H;
    // The palette takes channels from 0 to 1, so a stored 51 becomes 0.2; alpha stays at 1.
    for (const auto& c : data::kBlockColors) p.palette.push_back({c.r / 255.0, c.g / 255.0, c.b / 255.0, 1.0});
    return p;
}

/// What the game-over screen showed, kept across a rebuild for a new screen size.
struct ShownGameOver {
    bool kept = false;
    int64_t score = 0, level = 0, best = 0, bestLevel = 0;
    bool newBest = false;
};
// The copy lives in the engine's context, not in the controller, so the controller built next can
// find it.
ShownGameOver& keptShowing() { return eng::Context::current().slot<ShownGameOver>(); }
}  // namespace

SCENE_GAMEOVER_IMPL::SCENE_GAMEOVER_IMPL(SceneBase& owner) : SceneImpl(owner), fb_(std::make_shared<FBUtil>()) {}

SCENE_GAMEOVER_IMPL::~SCENE_GAMEOVER_IMPL() {
    *alive_ = false;
    destroyConfetti();
}

void SCENE_GAMEOVER_IMPL::will_show(const eng::SceneEvent&) {
    // readRecord only ever raises this flag, so it has to be lowered before each appearance.
    is_new_best = false;
    // The numbers of the last appearance never show.
    parent.getText("txt_score")->setText("0");
    parent.getText("txt_best")->setText("0");
    parent.getText("txt_level")->setText("1");
    const int place = hasGlobal() ? global().last_table_place : 0;
    auto table = parent.getText("txt_table");
    // Place 1 gives the new-best text, 3 gives "No. 3 of your ten best", and 0 leaves the line
    // empty.
    table->setText(place == 1 ? kNewBest : place > 1 ? "No. " + std::to_string(place) + " of your ten best" : "");
    table->setTintColor(0.85, 0.45, 0.05);
    const double room = parent.transformOf("img_gameover").width();
    const auto& view = table->getView();
    // Back to full size first, so that a shrink from an earlier appearance does not stay on a
    // shorter text. A text 400 wide in a room of 300 is then scaled to 0.75.
    view->xScale = view->yScale = 1;
    if (view->width() > room) view->xScale = view->yScale = room / view->width();
}

SCENE_GAMEOVER_IMPL::Reading SCENE_GAMEOVER_IMPL::readRecord(const char* id, const char* timer, double delayMs,
                                                             const char* board) {
    HighScore record(id);
    const HighScore::ScoreInfo info = record.getScoreInfo();
    if (info.is_new_best) {
        is_new_best = true;
        // The score submits this game's value, the stage submits the best stage; on a new
        // best the two are equal.
        const int64_t submitted = info.best;
        // The callback captures no controller pointer, only this weak reference, and gives up once
        // the controller is gone. The board name is captured as a bare pointer, so it must outlive
        // the timer, as a constant does.
        std::weak_ptr<bool> alive = alive_;
        timers.startTimer(eng::Key(timer), delayMs, [alive, submitted, board](const eng::TimerEvent&) {
            if (alive.expired()) return;
            if (global().gamecenter) global().gamecenter->setHighScoreByCategory(submitted, board);
            else eng::log::warn(std::string("SCENE_GAMEOVER_IMPL: no leaderboard service for ") + board);
        });
    }
    return {info.score, info.best};
}

// False while a submission is waiting: the refill after a rebuild starts no timers, so a
// submission lost with the old controller would not be sent again.
bool SCENE_GAMEOVER_IMPL::settled() const {
    return !timers.hasTimer(eng::Key(kScoreSubmitTimer)) && !timers.hasTimer(eng::Key(kLevelSubmitTimer));
}

void SCENE_GAMEOVER_IMPL::will_rebuild() {
    keptShowing() = {true, shown_score_, shown_level_, shown_best_, shown_best_level_, is_new_best};
}

void SCENE_GAMEOVER_IMPL::did_show(const eng::SceneEvent& event) {
    if (ShownGameOver& kept = keptShowing(); event.rebuilt && kept.kept) {
        // The copy serves one rebuild; a later normal appearance reads the records afresh.
        kept.kept = false;
        is_new_best = kept.newBest;
        shown_score_ = kept.score;
        shown_level_ = kept.level;
        shown_best_ = kept.best;
        shown_best_level_ = kept.bestLevel;
        parent.getText("txt_score")->setText(BitmapString::numberText(static_cast<double>(shown_score_)));
        parent.getText("txt_level")->setText(BitmapString::numberText(static_cast<double>(shown_best_level_)));
        parent.getText("txt_best")->setText(BitmapString::numberText(static_cast<double>(shown_best_)));
        destroyConfetti();
        if (is_new_best) startConfetti();
        return;
    }
    global().playSound(eng::Table::record({{"name", "over"}}));
    const Reading score = readRecord("score", kScoreSubmitTimer, kScoreSubmitDelayMs, kScoreBoard);
    const Reading level = readRecord("level", kLevelSubmitTimer, kLevelSubmitDelayMs, kLevelBoard);

    // A game of the daily board goes to the server whatever its score: the first of the
    // day is the one that counts.
    if (!is_new_best && hasGlobal() && global().daily_game && global().online) {
        std::weak_ptr<bool> alive = alive_;
        const int64_t value = score.value;
        timers.startTimer(eng::Key(kScoreSubmitTimer), kScoreSubmitDelayMs, [alive, value](const eng::TimerEvent&) {
            if (!alive.expired() && global().gamecenter) global().gamecenter->setHighScoreByCategory(value, kScoreBoard);
        });
    }
    shown_score_ = score.value;
    shown_level_ = level.value;
    shown_best_ = score.best;
    shown_best_level_ = level.best;
    parent.getText("txt_score")->setUpdatableValue(static_cast<double>(score.value), kCountTimeMs, kCountStepMs);
    // The text shows the best stage, while shown_level_ keeps this game's stage for sharing.
    parent.getText("txt_level")->setUpdatableValue(static_cast<double>(level.best), kCountTimeMs, kCountStepMs);
    parent.getText("txt_best")->setText(BitmapString::numberText(static_cast<double>(score.best)));

    // Removes pieces left from an earlier showing, so effects do not pile up.
    destroyConfetti();
    if (is_new_best) startConfetti();
}

void SCENE_GAMEOVER_IMPL::startConfetti() {
    auto effect = eng::Confetti::create(confettiParams());
    // Over the panel, so the pieces fall in front of it; they take no touches.
    parent.insert(effect);
    effect->start();
    confetti.push_back(effect);
}

void SCENE_GAMEOVER_IMPL::destroyConfetti() {
    for (const auto& c : confetti) c->removeSelf();
    confetti.clear();
}

void SCENE_GAMEOVER_IMPL::will_hide(const eng::SceneEvent&) {
    timers.stopTimer(eng::Key(kScoreSubmitTimer));
    timers.stopTimer(eng::Key(kLevelSubmitTimer));
    destroyConfetti();
}

bool SCENE_GAMEOVER_IMPL::onClick(const ButtonEvent& event) {
    if (event.id != "btn_fb_gameover") return false;
    // A game of a daily board shares its day, so that players of that day can compare.
    const bool daily = hasGlobal() && global().daily_game;
    // Outside a daily board the date is passed as an empty string.
    fb_->share(shown_score_, shown_level_, daily ? global().daily_game->date : std::string());
    return true;
}

void SCENE_GAMEOVER_IMPL::destroy(const eng::SceneEvent&) {
    timers.stopAllTimers();
    destroyConfetti();
    view_->removeSelf();
}

}  // namespace zen
