/*
 * Runs play on the game screen, from the start of a board to the way out. create builds the board,
 * counters and effects once; after that, the start and end steps each do their part and call next
 * to hand on. In between, the board's signals drive the score, the praise, the stage-clear effects
 * and the stack of saved moves. The rules and results come from the game model in global(), and
 * exitGame decides whether to start again or leave. The saved board and snapshot_record_ must
 * describe the same moment, so code that changes one has to change the other with it.
 */
#include "scene_impl/scene_game_impl.hpp"

#include <algorithm>
#include <cmath>

#include "GameGlobal.hpp"
#include "SceneTransition.hpp"
#include "engine/core/log.hpp"
#include "engine/core/value.hpp"
#include "engine/display/image_size.hpp"
#include "engine/system/platform.hpp"
#include "libs/BitmapString.hpp"
#include "libs/HighScoreTable.hpp"
#include "libs/ads/AdManager.hpp"
#include "libs/devinfo.hpp"
#include "libs/event/TypedSignal.hpp"
#include "libs/gui/PleaseWait.hpp"
#include "libs/save/GameRecordStore.hpp"
#include "scene/SceneBase.hpp"
#include "zgame/ReadyGoAnimatorController.hpp"
#include "zgame/ScoreAnimatorController.hpp"
#include "zgame/StageClearAnimatorController.hpp"
#include "zgame/component/BoardPreview.hpp"
#include "zgame/component/TextBonus.hpp"

namespace zen {

namespace {

using C = GridConfig;

constexpr const char* kAtlas = "sheet_game";
constexpr const char* kShowTimer = "did_show";
constexpr const char* kRelayout = "relayout";  // a start that rebuilds the game for a new size
constexpr const char* kHudTexts[] = {"txt_score", "txt_target", "txt_best", "txt_level"};
// The order matters: showPraise picks the image by its index, from the smallest praised group to
// the largest.
constexpr const char* kPraiseImages[] = {"img_good", "img_cool", "img_great", "img_perfect"};

}  // namespace

std::shared_ptr<SceneImpl> makeSceneGameImpl(SceneBase& parent) { return std::make_shared<SCENE_GAME_IMPL>(parent); }

SCENE_GAME_IMPL::SCENE_GAME_IMPL(SceneBase& view) : SceneImpl(view) {
    view.disableTween();
    // The gate for pausing. onClick and key close it when they ask for the pause overlay and
    // resumeFromOverlay opens it again, so a second press cannot ask for a second overlay.
    button_click_enable = true;
}

// The signal connections go with the controller (a member each). The chains
// built once call back into the controller, so they must not outlive it running.
SCENE_GAME_IMPL::~SCENE_GAME_IMPL() {
    for (const ActionPtr& a : {ligh_effect_score_action, ready_action, stage_clear_effect_action, action_stage_clear})
        if (a) a->cancel();
}

std::shared_ptr<BitmapString> SCENE_GAME_IMPL::text(const char* name) const { return parent.getText(name); }

void SCENE_GAME_IMPL::playSound(const char* name) {
    global().playSound(eng::Table::record({{"name", name}}));
}

// ---- Screen creation ----------------------------------------------------------------

void SCENE_GAME_IMPL::create(const eng::SceneEvent&) {
    is_enter_frame_enable = true;
    show_count = 0;
    const ScreenMetrics& m = metrics();

    // The board sits on the screen's centre unless it would reach above the stage plate.
    game_layout_bkg = global().newFrameImage(kAtlas, "game_layout");
    const double bkgHalf = game_layout_bkg->height() / 2;
    board_x = m.CX;
    board_y = m.CY;
    // For example, with the screen's centre at 480, a half height of 400 and the plate's bottom at
    // 100, the board's top would be at 80. The centre then moves to 100 + 10 + 400 = 510, which
    // leaves a gap of 10 below the plate.
    const double levelBottom = parent.transformOf("img_level").bottom;
    if (board_y - bkgHalf < levelBottom) board_y = levelBottom + 10 + bkgHalf;
    game_layout_bkg->setPosition(board_x, board_y);
    insert(game_layout_bkg);
    const double bkgTop = board_y - bkgHalf;

    const eng::DisplayPtr stageclear = parent.get("img_stageclear");
    stageclear->y = bkgTop + stageclear->height();

    // The board above its background, clipped to the visible 10 x 10 cells by the mask.
    grid = std::make_shared<Grid>(this);
    insert(grid->getView());
    // The clip takes its size from the mask image; when that size cannot be read, the visible
    // columns and rows give it instead.
    const eng::Point mask = eng::imageSize(kMaskImage).value_or(
        eng::Point{double(C::blockWidth * C::columns), double(C::blockHeight * C::rows)});
    // The clip's centre in the grid's own coordinates, which also count the cells outside the
    // visible part. With cells 40 high, 10 rows above the visible part and 10 visible rows, maskY
    // is 40 * (10 + 5) = 600.
    const double maskX = C::blockWidth * C::totalColumns / 2.0;
    const double maskY = C::blockHeight * (C::offset.top + C::rows / 2.0);
    grid->getView()->setClip(eng::Rect{maskX - mask.x / 2, maskY - mask.y / 2, mask.x, mask.y});
    preview = std::make_unique<BoardPreview>(*grid);

    score_system = std::make_unique<HighScore>("score");
    level_system = std::make_unique<HighScore>("level");

    // Gives the place, in content units, half a text's height above its own position. The flying
    // points and the stage-clear sprite head for these places.
    auto raised = [](const eng::DisplayPtr& v) {
        const eng::Point p = v->contentPosition();
        return eng::Point{p.x, p.y - v->height() / 2};
    };
    const eng::Point sp = raised(text("txt_score")->getView());
    score_x = sp.x;
    score_y = sp.y;
    const eng::Point lp = raised(text("txt_level")->getView());
    level_x = lp.x;
    level_y = lp.y;

    score_animation = std::make_unique<ScoreAnimatorController>();
    stage_clear_animation = std::make_unique<StageClearAnimatorController>();
    ready_go_animation = std::make_unique<ReadyGoAnimatorController>();
    const auto& scoreSprite = score_animation->getSprite();
    scoreSprite->setPosition(score_x, score_y);
    const auto& clearSprite = stage_clear_animation->getSprite();
    clearSprite->setPosition(m.CX, m.CY);
    const auto& readySprite = ready_go_animation->getSprite();
    readySprite->setPosition(m.CX, bkgTop + readySprite->height());
    // The effects stay invisible until their chains set alpha to 1.
    for (const auto& s : {scoreSprite, clearSprite, readySprite}) s->alpha = 0;
    // The effects belong to the game screen: drawn above the board, beneath any overlay,
    // and held with the screen while it is paused.
    effects_layer = eng::Group::create();
    effects_layer->name = "game_effects";
    for (const auto& s : {clearSprite, readySprite, scoreSprite}) effects_layer->insert(s);
    insert(effects_layer);
    grid->effectsLayer = effects_layer;

    buildChains();
    // Set last, because settled() must not allow a rebuild while parts of the screen are still
    // missing.
    built_ = true;
}

// These chains are made once and started again for each use. The sprite chains therefore begin by
// setting the alpha, and where they scale also the scale, that an earlier run may have left
// changed.
void SCENE_GAME_IMPL::buildChains() {
    ligh_effect_score_action = EmptyAction::create();
    ligh_effect_score_action->chain(ChangePropertiesAction::create({.alpha = 1}))
        ->chain(SpriteAction::create("onscore"))
        ->chain(ChangePropertiesAction::create({.alpha = 0}));

    // The four sequences play one after the other in this order, each growing to 1.5 and then
    // vanishing before the next begins at scale 1. The sound comes just before the third one.
    ready_action = EmptyAction::create();
    for (const char* seq : {"go3", "go2", "go1", "go4"}) {
        if (std::string(seq) == "go1")
            ready_action->chain(Callback::with([] { playSound("readygo"); }));
        ready_action->chain(ChangePropertiesAction::create({.xScale = 1, .yScale = 1}))
            ->chain(ChangePropertiesAction::create({.alpha = 1}))
            ->chain(SpriteAction::create(seq))
            ->chain(Scale::to(1.5, {.time = 400, .transition = "outBack"}))
            ->chain(ChangePropertiesAction::create({.alpha = 0}));
    }

    stage_clear_effect_action = EmptyAction::create();
    stage_clear_effect_action->chain(ChangePropertiesAction::create({.xScale = 1, .yScale = 1, .alpha = 1}))
        ->chain(Move::to({.x = level_x, .y = level_y, .time = 1000, .transition = "outBack"}));

    // One fade out and five pairs of in and out make 11 fades of 100 ms, so the plate blinks for
    // about 1.1 s and ends hidden. Only then does the stage-clear sprite appear.
    action_stage_clear = Fade::out({.time = 100});
    for (int i = 0; i < 5; ++i) action_stage_clear->chain(FadeIn({.time = 100}))->chain(Fade::out({.time = 100}));
    action_stage_clear->chain(Callback::with([this] { startStageClearEffect(); }));
}

// ---- Showing the screen -------------------------------------------------------------

void SCENE_GAME_IMPL::will_show(const eng::SceneEvent&) {
    // The controls stay hidden until AnimateHUDOnStartGame shows them.
    parent.setControlAlpha(0);
    if (hasPleaseWait()) pleaseWait().hide();
}

void SCENE_GAME_IMPL::did_show(const eng::SceneEvent& event) {
    // Built again for a new size: the saved game comes back at once, as it stood.
    if (event.rebuilt) {
        startGame(eng::Table::record({{"call_from", kRelayout}}));
        return;
    }
    startTimer(eng::Key(kShowTimer), kShowDelayMs,
               [this](const auto&) { startGame(eng::Table::record({{"call_from", "did_show"}})); });
}

// ---- Start chain --------------------------------------------------------------------

namespace {
// The call_from value travels with the params through the start steps. Each step that would
// animate or count a start asks here first; null params mean an ordinary start.
bool relayout(const GameV2::Params& params) { return params && params->get("call_from").asString() == kRelayout; }
}  // namespace

// An ordinary start calls next only after kEntryMs, so the later steps wait for the controls to
// come in. A rebuild shows everything at full strength and goes on at once. Both paths must call
// next, or the start stops here.
void SCENE_GAME_IMPL::AnimateHUDOnStartGame(const Next& next, const Params& params) {
    parent.setControlAlpha(1);
    if (relayout(params)) {
        for (const char* name : kHudTexts) text(name)->setAlpha(1);
        parent.get("img_b_bongbutton")->alpha = 1;
        next();
        return;
    }
    parent.startTween();
    waitInStartChain(kEntryMs, [this, next] {
        for (const char* name : kHudTexts)
            ScaleFadeIn::create({.time = 500, .transition = "outBack"})->start(text(name)->getView());
        parent.get("img_b_bongbutton")->alpha = 1;
        ligh_effect_score_action->start(score_animation->getSprite());
        next();
    });
}

// The count-down is started but not waited for: next follows at once, so the later steps go on
// beneath it. show_count paces the interstitial in showAds, which is why a rebuild must not raise
// it.
void SCENE_GAME_IMPL::resetVars(const Next& next, const Params& params) {
    if (!relayout(params)) ++show_count;  // the same start, built again for a new size
    if (preview) preview->reset();
    if (!relayout(params)) ready_action->start(ready_go_animation->getSprite());
    resetMoveDataAndScore(params);
    next();
}

// A restored score goes straight into the score counter.
static_assert(SavedMove::kMaxScore == HighScore::kMaxValue);

// Finds what the board starts from, trying in turn a saved move, the model's pending next stage, a
// next stage known only from the params, and a new game. A saved move wins over the action in the
// params, so exitGame must clear the saved game before it asks for a new game or the next stage.
void SCENE_GAME_IMPL::resetMoveDataAndScore(const Params& params) {
    move_data = std::make_unique<MoveData>(kSavedGameKey, kSavedGameSize);
    const std::optional<SavedMoveRead> last = move_data->getLastItem();
    savedData.reset();

    // A saved move: go on from it. A damaged part is logged and replaced by what a new game
    // would have, so bad data never reaches the board or the counters.
    if (last) {
        for (const std::string& problem : last->problems) eng::log::warn("SCENE_GAME_IMPL: " + problem);
    }
    // This is a reference, so each assignment to game below replaces the shared game in global().
    std::shared_ptr<model::GameModel>& game = global().game;
    const eng::Value action = params ? params->get("action") : eng::Value();
    if (last && last->isRecord) {
        // The score and stage can be sound while the board is not. savedData is then empty, which
        // buildGame and the stack reset below both take into account.
        saved_score = last->score;
        saved_level = last->level;
        savedData = last->board;
        game = resumeGame(*last);
    } else if (action.asString() == "next_level" && game && game->nextStagePending()) {
        // The stage number and carried score are read after this call, so that they belong to the
        // stage about to be played.
        game->startNextStage();
        saved_level = game->stage();
        saved_score = game->carried();
    } else if (action.asString() == "next_level") {
        // A next stage asked for without its game: dealt from a new seed, not replayable.
        saved_level = std::clamp<int64_t>(params->get("current_level").asInt(0), 0, kMaxStage - 1) + 1;
        // Both values are clamped. Level 3 leads to stage 4, and kMaxStage leads to kMaxStage
        // again, since the clamp leaves room for the + 1. Missing values count as 0, which gives
        // stage 1 with no points.
        saved_score = std::clamp<int64_t>(params->get("current_score").asInt(0), 0, HighScore::kMaxValue);
        game = std::make_shared<model::GameModel>(
            model::GameModel::resumed(global().nextGameSeed(), std::nullopt, saved_score, saved_level));
    } else {
        saved_score = 0;
        saved_level = 1;
        game = std::make_shared<model::GameModel>(global().nextGameSeed());
    }
    // A new board replaces a damaged saved game: its first saved move starts a fresh stack,
    // so the damaged record is not stored again.
    if (last && !savedData) move_data->move_stack = Stack(kSavedGameSize);
    // A copy of the record as it stands for the starting board. saveGame stores this copy and not
    // the live record, which is already one move ahead while a tapped move is being animated.
    snapshot_record_ = game->record();
    target_score = game->target();
    score_system->setScore(saved_score);
    level_system->setScore(saved_level);
    stage_clear = false;
    stage_goes_on = false;
}

// Rebuilds the game by replaying its stored moves, and trusts the result only if it arrives at the
// saved position. Otherwise the saved position itself goes on, without a record. Either way the
// caller gets a game, never null.
std::shared_ptr<model::GameModel> SCENE_GAME_IMPL::resumeGame(const SavedMoveRead& last) {
    std::string problem;
    if (const std::optional<model::GameRecord> record = loadGameRecord(problem); record && last.board) {
        std::optional<size_t> failed;
        if (std::optional<model::GameModel> replayed = model::GameModel::replayed(*record, problem, failed)) {
            // The replay can stop with a next stage pending. The saved board, score and stage are
            // those of the stage in play, so the replay has to move on to it before they are
            // compared.
            replayed->startNextStage();
            // All three must agree. If the replay ends on 115 points and the save says 120, the
            // record belongs to some other course of play and is dropped, while the saved 120
            // points stay.
            if (replayed->board().toSavedRecord() == *last.board && replayed->score() == last.score &&
                replayed->stage() == last.level) {
                // A game of a daily board stays that day's game, whenever it goes on.
                const std::string day = loadGameDaily(*record);
                if (day.empty()) global().daily_game.reset();
                else global().daily_game = GameGlobal::DailyGame{day, record->seed};
                return std::make_shared<model::GameModel>(std::move(*replayed));
            }
            problem = "its moves do not lead to the saved board";
        }
    }
    eng::log::warn("SCENE_GAME_IMPL: the saved game goes on without a record of its moves (" +
                   (problem.empty() ? std::string("saved before games were recorded") : problem) +
                   "); it cannot be replayed");
    // Board, score and stage carry on under a new seed.
    return std::make_shared<model::GameModel>(
        model::GameModel::resumed(global().nextGameSeed(), last.board, last.score, last.level));
}

// Writes the stack of moves and the matching record together. Without move_data there is nothing
// to save, as after exitGame has cleared a finished game.
void SCENE_GAME_IMPL::saveGame() {
    if (!move_data) return;
    // The game settles a tapped move at once: while its pop is still being animated, the
    // saved game takes it as finished (a move that ended the stage is not: its end plays
    // out again from the board before it).
    const std::shared_ptr<model::GameModel>& game = global().game;
    // Suppose the snapshot holds 7 moves and the eighth is still popping. The record then differs
    // from the snapshot, so the eighth is pushed now and marked in savedAhead_. When its animation
    // ends, onFinishOneMove sees the mark and does not push it again.
    if (game && boardBusy() && !game->over() && !game->nextStagePending() &&
        game->record() != snapshot_record_) {
        // The score comes from the model, which already includes the move; score_system gets the
        // points only when the JoinBlocks signal arrives.
        move_data->addStackItem(MoveData::makeItem(grid->getGridDataForSave(), game->score(), saved_level));
        snapshot_record_ = game->record();
        savedAhead_ = snapshot_record_;
    }
    move_data->save();
    unsaved_ = false;
    // The date is stored only if the daily game has this record's seed, so a daily game still set
    // in global() does not claim another game. A game without a record clears the stored one,
    // which would not match the board just saved.
    if (global().game && global().game->recorded())
        storeGameRecord(snapshot_record_, global().daily_game && global().daily_game->seed == snapshot_record_.seed
                                              ? global().daily_game->date
                                              : std::string());
    else clearGameRecord();
}

void SCENE_GAME_IMPL::resetGUI(const Next& next, const Params&) {
    text("txt_score")->setText(std::to_string(saved_score));
    text("txt_level")->setText(std::to_string(saved_level));
    text("txt_best")->setTextf(best_format, score_system->getBestScore());
    text("txt_target")->setTextf(target_format, target_score);
    next();
}

void SCENE_GAME_IMPL::buildGame(const Next& next, const Params& params) {
    grid->initGrid(global().game, !savedData, !relayout(params));
    grid->centerGrid(board_x, board_y);
    next();
}

// Stores a new board at once, unlike a finished move, which waits for the next save. move_data may
// be null here, because exitGame drops it.
void SCENE_GAME_IMPL::pushNewBoardSnapshot(const SavedMove& snapshot) {
    if (!move_data) move_data = std::make_unique<MoveData>(kSavedGameKey, kSavedGameSize);
    move_data->addStackItem(snapshot);
    // Must come before saveGame, which would otherwise store the new board with the old record.
    if (global().game) snapshot_record_ = global().game->record();
    saveGame();
}

void SCENE_GAME_IMPL::addListeners(const Next& next, const Params&) {
    addBaseListeners();
    // A repeated call makes no second set of connections, so a group is not scored twice.
    // signalsOn_ also tells key() that a board is in play.
    if (!signalsOn_) {
        if (const std::shared_ptr<EventBus> b = hasGlobal() ? global().eventbus : nullptr) {
            // The connections go with the controller: none outlives it.
            signals_.push_back(connectSignal<JoinBlocks>(b, [this](const JoinBlocks& s) { onJoinBlocks(s); }));
            signals_.push_back(connectSignal<FinishOneMove>(b, [this](const FinishOneMove& s) { onFinishOneMove(s); }));
            signals_.push_back(connectSignal<NoMoreMove>(b, [this](const NoMoreMove& s) { onNoMoreMove(s); }));
            signals_.push_back(connectSignal<NoMoreMoveAnimationDone>(
                b, [this](const NoMoreMoveAnimationDone& s) { onNoMoreMoveAnimationDone(s); }));
            signalsOn_ = true;
        } else {
            eng::log::error("SCENE_GAME_IMPL: no event bus; the board's signals go unheard");
        }
    }
    grid->addEventListeners();
    if (!pointerListener_)
        pointerListener_ = eng::Runtime::get().onPointer([this](const eng::PointerEvent& ev) { onPointer(ev); });
    next();
}

// An id of 0 means no listener, which lets addListeners register a new one for the next board.
void SCENE_GAME_IMPL::stopPointer() {
    if (pointerListener_) eng::Runtime::get().remove(pointerListener_);
    pointerListener_ = 0;
}

void SCENE_GAME_IMPL::onPointer(const eng::PointerEvent& ev) {
    if (!preview || !grid || !grid->getView()) return;
    // Only a pointer that a tap there would bring to the board previews: over a pause
    // panel, an alert or a button the board is not what it points at.
    const std::vector<eng::DisplayObject*> hits = eng::stage().hitTest(ev.x, ev.y);
    // Only the topmost hit counts. The walk goes up through its parents: from a block it reaches
    // the grid's view, while from a panel or button lying above the board it does not.
    bool onBoard = false;
    if (!hits.empty())
        for (const eng::DisplayObject* o = hits.front(); o; o = o->parent())
            if (o == grid->getView().get()) onBoard = true;
    // Off the board, the preview gets a point far outside every cell, so nothing stays marked
    // under the old position.
    if (onBoard)
        preview->pointerAt(ev.x, ev.y);
    else
        preview->pointerAt(-1e9, -1e9);
    preview->update();
}

void SCENE_GAME_IMPL::updateGame(double) {
    if (preview) preview->update();
}

// ---- A group taken ------------------------------------------------------------------

void SCENE_GAME_IMPL::flyText(const std::string& label, double x, double y, double toX, double toY, double scale) {
    auto bonus = TextBonus::create(label, effects_layer);
    bonus->getLayout()->setXY(x, y);
    const auto& v = bonus->getLayout()->getView();
    v->xScale = v->yScale = scale;
    bonus->showScore(toX, toY);
}

void SCENE_GAME_IMPL::onJoinBlocks(const JoinBlocks& joined) {
    const int64_t n = joined.count;
    playSound("kill");
    const std::string each = "+" + std::to_string(pointsPerBlock(n));
    for (const eng::Point& p : joined.positions) flyText(each, p.x, p.y, p.x, p.y - 50, 0.5);
    // Each block shows its own points rising 50 units, and the total flies from the first block to
    // the score. A group without positions sends its total from the board's centre.
    const eng::Point first = joined.positions.empty() ? eng::Point{board_x, board_y} : joined.positions.front();
    // The model's outcome gives the points and whether they reach the target, so the counter
    // agrees with the game. Without a current move the points are worked out from the group's size
    // and the target counts as not reached.
    const model::Outcome* move = grid->currentMove();
    ManageScore(move ? move->points : groupPoints(n), first.x, first.y, move && move->reachesTarget);
    if (n >= kPraiseFrom) {
        playSound("multiplierFound");
        showPraise(n);
    }
}

void SCENE_GAME_IMPL::showPraise(int64_t blocks) {
    // With kPraiseFrom at 4, a group of 4 gives index 0, 6 gives 2, and 7 or more give 3, the last
    // of the four images. The caller must have checked the lower limit, or the index would be
    // negative.
    const int64_t index = std::min<int64_t>(blocks, 7) - kPraiseFrom;
    auto praise = EmptyAction::create();
    praise->chain(ChangePropertiesAction::create({.xScale = 1, .yScale = 1, .alpha = 1}))
        ->chain(Scale::to(1.2, {.transition = "outBack"}))
        ->chain(Fade::out());
    praise->start(parent.get(kPraiseImages[index]));
}

// Adds points to the counter and shows them flying there. With no points nothing happens at all,
// so the target is not looked at either.
void SCENE_GAME_IMPL::ManageScore(int64_t points, double x, double y, bool reachesTarget) {
    if (points <= 0) return;
    score_system->addScore(points);
    // Only the shown number counts up over time; score_system has the new total at once, so code
    // that needs the score must read it there.
    text("txt_score")->setUpdatableValue(static_cast<double>(score_system->getScore()), kCountMs, kCountStepMs);
    // stage_clear stays set until the next start, so the plate blinks once for a stage even when
    // later groups add more points.
    if (!stage_clear && reachesTarget) {
        stage_clear = true;
        action_stage_clear->start(parent.get("img_stageclear"));
    }
    flyText("+" + std::to_string(points), x, y, score_x, score_y, 1);
    ligh_effect_score_action->start(score_animation->getSprite());
}

// ---- Stage clear --------------------------------------------------------------------

void SCENE_GAME_IMPL::startStageClearEffect() {
    playSound("complete");
    const auto& sprite = stage_clear_animation->getSprite();
    stage_clear_animation->play("normal");
    stage_clear_effect_action->start(sprite);
}

// ---- Moves and the end of a board ---------------------------------------------------

void SCENE_GAME_IMPL::onFinishOneMove(const FinishOneMove&) {
    if (!move_data) return;
    // Saved already, while it was being animated.
    if (savedAhead_ && global().game && *savedAhead_ == global().game->record()) {
        savedAhead_.reset();
        return;
    }
    // A mark that does not match this move is out of date and must not hide a later one.
    savedAhead_.reset();
    // The move is on the stack but not in the store yet. will_rebuild reads this flag, and
    // saveGame clears it.
    unsaved_ = true;
    move_data->addStackItem(
        MoveData::makeItem(grid->getGridDataForSave(), score_system->getScore(), saved_level));
    if (global().game) snapshot_record_ = global().game->record();
}

void SCENE_GAME_IMPL::onNoMoreMove(const NoMoreMove& end) {
    const int64_t n = end.blocksLeft;
    playSound("final");
    const std::optional<model::StageEnd> stageEnd = global().game ? global().game->lastStageEnd() : std::nullopt;
    const int64_t bonus = stageEnd ? stageEnd->bonus : 0;
    // Kept for onNoMoreMoveAnimationDone, which comes later and chooses between the next stage and
    // the end of the game.
    stage_goes_on = stageEnd && stageEnd->targetMet;
    auto message = text("txt_no_more_move");
    message->setAlpha(1);
    message->setTextf(format_no_more_move, n, bonus);
    const eng::Point centre = getView()->localToContent(board_x, board_y);
    // The bonus can be what reaches the target, so it takes the same path as a group and can start
    // the stage-clear blink.
    ManageScore(bonus, centre.x, centre.y, stageEnd && stageEnd->bonusReachesTarget);
}

void SCENE_GAME_IMPL::onNoMoreMoveAnimationDone(const NoMoreMoveAnimationDone&) {
    text("txt_no_more_move")->setAlpha(0);
    // The empty table matters: exitGame reads a missing action as the end of the game.
    gameOver(stage_goes_on ? eng::Table::record({{"action", "STAGE_CLEAR"}}) : eng::Table::make());
}

// ---- End chain ----------------------------------------------------------------------

void SCENE_GAME_IMPL::onGameOver(const Next& next, const Params&) {
    score_system->saveScore();
    level_system->saveScore();
    next();
}

void SCENE_GAME_IMPL::cleanGame(const Next& next, const Params&) {
    grid->stopGrid();
    grid->clearGrid();
    // This clears the shared list of actions, not just the chains this controller holds.
    ActionManager().clearAll();
    next();
}

void SCENE_GAME_IMPL::removeListeners(const Next& next, const Params&) {
    removeBaseListeners();
    signals_.clear();
    signalsOn_ = false;
    grid->removeEventListeners();
    stopPointer();
    next();
}

void SCENE_GAME_IMPL::AnimateHUDOnGameOver(const Next& next, const Params&) {
    const ScreenMetrics& m = metrics();
    parent.setControlAlpha(0);
    for (const char* name : kHudTexts) text(name)->setAlpha(0);
    parent.get("img_b_bongbutton")->alpha = 0;
    const auto& clearSprite = stage_clear_animation->getSprite();
    clearSprite->alpha = 0;
    clearSprite->pause();
    // The last stage-clear effect left the sprite at the stage number, and its chain resets only
    // scale and alpha, so the next flight would start from there.
    clearSprite->setPosition(m.CX, m.CY);
    // The chains were cancelled where they stood: nothing they showed may stay on screen
    // (the count-down and the sparkle lie above the board).
    score_animation->getSprite()->alpha = 0;
    ready_go_animation->getSprite()->alpha = 0;
    for (const char* name : kPraiseImages) parent.get(name)->alpha = 0;
    parent.get("img_stageclear")->alpha = 0;
    text("txt_no_more_move")->setAlpha(0);
    next();
}

// Picks the way on from the action and the exit type; params must not be null. An unknown action
// differs from a missing one: it is logged and leads nowhere, while a missing one at game over
// ends the game.
void SCENE_GAME_IMPL::exitGame(const Next& next, const Params& params) {
    const std::string action = params->get("action").asString();
    const bool over = params->get("exit_type").asString() == kGameOver;
    const bool noAction = params->get("action").isNil();
    // Once cleared, the finished game's moves must not be stored again by a later save.
    auto clearSavedGame = [this] {
        // Even without move_data the stored game may exist, so a temporary object on the same key
        // clears it.
        if (move_data) move_data->clear();
        else MoveData(kSavedGameKey, kSavedGameSize).clear();
        move_data.reset();
        clearGameRecord();
    };

    if (action == "btn_newgame") {
        clearSavedGame();
        startGame(eng::Table::make());
    } else if (action == "btn_menu") {
        // The saved game is kept here, so the next start takes it up again.
        saveGame();
        global().goTo(NavEvent::Start);
    } else if (action == "STAGE_CLEAR" && over) {
        clearSavedGame();
        showAds();
        // The level and score are a fallback: when the model has its next stage pending,
        // resetMoveDataAndScore takes both from the model.
        startGame(eng::Table::record({{"action", "next_level"},
                                      {"current_level", saved_level},
                                      {"current_score", score_system->getScore()}}));
    } else if (noAction && over) {
        clearSavedGame();
        // Set before goTo, so the place in the table is known by the time the next screen comes
        // up.
        global().last_table_place = HighScoreTable().add(
            {score_system->getScore(), saved_level, eng::Platform::get().wallClock()});
        global().goTo(NavEvent::GameOver);
    } else {
        eng::log::warn("SCENE_GAME_IMPL: no way on for action '" + action + "', exit type '" +
                       params->get("exit_type").asString() + "'");
    }
    next();
}

// ---- Interstitial -------------------------------------------------------------------

void SCENE_GAME_IMPL::showAds() {
    if (!global().ads) {
        eng::log::warn("SCENE_GAME_IMPL: no ad manager for the stage-clear interstitial");
        return;
    }
    global().ads->loadFullscreen();
    // With kAdsEveryStarts at 3, the ad shows after the stages begun by starts 3, 6 and 9. Loading
    // is asked for every time, also when nothing is shown.
    if (show_count % kAdsEveryStarts == 0) global().ads->showFullscreen();
}

// ---- Pause --------------------------------------------------------------------------

bool SCENE_GAME_IMPL::onClick(const ButtonEvent& event) {
    button_clicked = event.id;
    eng::log::info("SCENE_GAME_IMPL: Button " + event.id + " was pressed and released");
    if (event.id == "btn_pause" && button_click_enable) {
        button_click_enable = false;
        // Time stops at the press, not when the overlay arrives, so no animation runs on in
        // between.
        holdTime(true);
        global().goTo(NavEvent::Pause);
    }
    return false;
}

bool SCENE_GAME_IMPL::key(const std::string& keyName) {
    if (keyName == "escape" || keyName == "p") {
        if (button_click_enable) {
            button_clicked = "btn_pause";
            button_click_enable = false;
            holdTime(true);
            global().goTo(NavEvent::Pause);
        }
        return true;
    }
    // While the pause overlay comes in, no key reaches the board beneath it.
    if (!button_click_enable) return true;
    if (!preview) return false;
    struct Step {
        const char* name;
        int dCol, dRow;
    };
    static constexpr Step kSteps[] = {{"left", -1, 0}, {"right", 1, 0}, {"up", 0, -1}, {"down", 0, 1}};
    // The arrows always belong to the board here; they move the cursor once a board is
    // in play.
    for (const Step& s : kSteps)
        if (keyName == s.name) {
            // Enter and space reach the board only while no control has the focus, so moving the
            // cursor takes the focus away from the buttons.
            parent.clearFocus();
            if (!signalsOn_) return true;
            preview->moveCursor(s.dCol, s.dRow);
            preview->update();
            return true;
        }
    if (!signalsOn_) return false;
    if ((keyName == "enter" || keyName == "space") && parent.focusedControl().empty()) {
        const std::optional<Cell> at = preview->cursor();
        if (!at) return true;
        // Exactly a tap at the cell's centre, through the same hit-testing.
        if (const auto p = cellPoint(at->col, at->row)) {
            // Began and Ended go out at the same point, so the press has no movement and counts as
            // a tap.
            eng::TouchEvent ev;
            ev.x = ev.xStart = p->x;
            ev.y = ev.yStart = p->y;
            ev.phase = eng::TouchEvent::Phase::Began;
            eng::Runtime::get().dispatchTouch(ev);
            ev.phase = eng::TouchEvent::Phase::Ended;
            eng::Runtime::get().dispatchTouch(ev);
        }
        return true;
    }
    return false;
}

void SCENE_GAME_IMPL::holdTime(bool on) {
    // One pause asks for the hold twice, first from the button or key and then from overlaid. Only
    // a real change gets through, so the timers are paused once and resumed once.
    if (on == timeHeld_) return;
    timeHeld_ = on;
    if (const auto& view = parent.view()) view->holdsTime = on;
    // Timers are not part of the display: the screen's own, the board's, the score's
    // count-up and those of the running action chains are paused with it.
    std::vector<TimerSet*> sets{&timers, &parent.timers};
    if (grid) sets.push_back(&grid->timers);
    if (parent.has("txt_score")) sets.push_back(&text("txt_score")->timers);
    for (const ActionPtr& a : ActionManager().action_list)
        if (a) sets.push_back(&a->timers);
    for (TimerSet* s : sets) {
        if (on)
            s->pauseAllTimers();
        else
            s->resumeAllTimers();
    }
}

// Also holds the game when the pause overlay comes without the button or key. Other overlays do
// not stop time.
void SCENE_GAME_IMPL::overlaid(const std::string& overlay) {
    if (overlay != "SCENE_PAUSE") return;
    button_click_enable = false;
    holdTime(true);
}

// Without a grid, or before the grid has a state, the board does not count as busy.
bool SCENE_GAME_IMPL::boardBusy() const {
    const std::optional<GridState>& state = grid ? grid->getState() : std::nullopt;
    return state && *state != GridState::Default;
}

// A rebuild goes back to the saved game, so it has to wait until no start is under way and no move
// is still playing out.
bool SCENE_GAME_IMPL::settled() const { return built_ && !startPending() && !boardBusy(); }

void SCENE_GAME_IMPL::will_rebuild() {
    // A window dragged to new shapes rebuilds frame after frame: the store is written only
    // when a move is not in it yet.
    if (unsaved_) saveGame();
}

void SCENE_GAME_IMPL::resumeFromOverlay(const OverlayReport& report) {
    // Time must run again before gameOver, so that the end steps do not begin on a held screen. A
    // report of any other button just lets play go on.
    holdTime(false);
    if (report.button_clicked == "btn_newgame" || report.button_clicked == "btn_menu")
        gameOver(eng::Table::record({{"action", report.button_clicked}}));
    button_click_enable = true;
}

// ---- Application events -------------------------------------------------------------

void SCENE_GAME_IMPL::onApplicationEvent(const std::string& type) {
    if (type == "applicationSuspend" || type == "applicationExit") saveGame();
}

// ---- Destruction --------------------------------------------------------------------

void SCENE_GAME_IMPL::destroy(const eng::SceneEvent&) { destroy(); }

// Undoes addListeners without handing on to a next step, since the screen can go in the middle of
// a game. The grid is null if create never ran.
void SCENE_GAME_IMPL::destroy() {
    built_ = false;
    stopPointer();
    removeBaseListeners();
    signals_.clear();
    signalsOn_ = false;
    if (grid) {
        grid->stopGrid();
        grid->removeEventListeners();
    }
    GameV2::destroy();
}

// ---- Board cells ---------------------------------------------------------------------

std::optional<eng::Point> SCENE_GAME_IMPL::cellPoint(int col, int row) const {
    // Hidden cells have no point, so a tap from the keyboard cannot land outside the visible
    // board.
    if (!grid || !GridModel::isVisible(col, row)) return std::nullopt;
    const CellOrigin corner = GridModel::positionForCell(col, row);
    // With a corner at (80, 120) and cells of 40 by 40, the centre is (100, 140) in the grid,
    // which is then turned into content units. Dividing by 2.0 keeps the half unit of an odd cell
    // size.
    return grid->getView()->localToContent(corner.x + C::blockWidth / 2.0, corner.y + C::blockHeight / 2.0);
}

}  // namespace zen
