// The game screen's controller and the heart of the game's flow. It owns the board, the
// score and stage counters and the saved game; it starts a game or a stage (a new board,
// the next stage with the points carried over, or the saved game restored), turns the
// board's signals into points, pop-ups and praise, blinks the stage-clear banner when the
// target is first reached, adds the end-of-board bonus, and then starts the next stage or
// ends the game. It also answers the pause screen and stores the saved game when the
// application is suspended or closes.
//
// One start: the display enters, 1200 ms later the texts come in, the count-down starts,
// the saved game is read, the board is dealt or rebuilt and the listeners go on. One end
// (within the event that ends the game): counters saved, board stopped and cleared, every
// action chain cancelled, listeners off, display hidden, then the decision: a new game,
// the main menu, the next stage or the game-over screen.
#pragma once

#include <cinttypes>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "libs/GameV2.hpp"
#include "libs/HighScore.hpp"
#include "libs/MoveData.hpp"
#include "model/GameModel.hpp"
#include "model/Rules.hpp"
#include "libs/animation/Action.hpp"
#include "libs/event/EventBus.hpp"
#include "libs/event/TypedSignal.hpp"
#include "scene_impl/SceneImpl.hpp"
#include "zgame/BoardSignals.hpp"
#include "zgame/Grid.hpp"

namespace zen {

class BitmapString;
class BoardPreview;
class ReadyGoAnimatorController;
class ScoreAnimatorController;
class StageClearAnimatorController;

class SCENE_GAME_IMPL : public SceneImpl,
                        public GameV2,
                        public GridOwner,
                        public std::enable_shared_from_this<SCENE_GAME_IMPL> {
public:
    // Every number shown is formatted from its full 64-bit value.
    static constexpr const char* target_format = "Target: %05" PRId64;
    static constexpr const char* best_format = "Best: %05" PRId64;
    static constexpr const char* format_no_more_move = "%" PRId64 " item remain\n bonus %04" PRId64;

    static constexpr int kPraiseFrom = 4;               ///< blocks in a group for a praise word
    static constexpr int kAdsEveryStarts = 3;           ///< interstitial after a clear, every 3rd start
    static constexpr double kEntryMs = 1200;            ///< from a start to the board
    static constexpr double kShowDelayMs = 10;          ///< from did_show to the start
    static constexpr double kCountMs = 500, kCountStepMs = 50;
    static constexpr const char* kMaskImage = "img/mask1.png";
    static constexpr const char* kSavedGameKey = "MoveData";
    static constexpr int kSavedGameSize = 2;
    /// The highest stage a game can reach; a stored stage beyond it is damaged.
    static constexpr int64_t kMaxStage = SavedMove::kMaxLevel;
    static_assert(kMaxStage == model::kMaxStage);

    /// Keeps the view, turns its own entrance off (this controller runs it) and opens the
    /// pause button's guard. Made through makeSceneGameImpl.
    explicit SCENE_GAME_IMPL(SceneBase& view);
    ~SCENE_GAME_IMPL() override;

    // The game model's formulas (model/Rules.hpp), under the names the screen uses.
    static int64_t calTargetFromLevel(int64_t level) { return model::stageTarget(level); }
    static int64_t calBonusScore(int64_t blocksLeft) { return model::boardBonus(blocksLeft); }
    static int64_t pointsPerBlock(int64_t n) { return model::pointsPerBlock(n); }
    static int64_t groupPoints(int64_t n) { return model::groupPoints(n); }

    // ---- The view's calls --------------------------------------------------------------
    const eng::GroupPtr& getView() const override { return Sprite::getView(); }
    void create(const eng::SceneEvent& event) override;
    void will_show(const eng::SceneEvent& event) override;
    void did_show(const eng::SceneEvent& event) override;
    bool onClick(const ButtonEvent& event) override;
    /// Arrows move the board's cursor, Enter or Space taps its cell, Escape or P pauses.
    bool key(const std::string& keyName) override;
    /// The pause overlay holds the game (as the pause button does, for a pause laid again
    /// after a rebuild).
    void overlaid(const std::string& overlay) override;
    void resumeFromOverlay(const OverlayReport& report) override;
    /// Not while a start or the end of a board is under way or a move is being animated:
    /// the saved game holds finished moves only.
    bool settled() const override;
    /// Stores the saved game (when a move is not in the store yet), from which the new
    /// build goes on.
    void will_rebuild() override;
    int64_t keptCount() const override { return show_count; }
    void restoreCount(int64_t count) override { show_count = count; }
    void destroy(const eng::SceneEvent& event) override;
    void destroy() override;

    // ---- Board owner -------------------------------------------------------------------
    int64_t savedScore() const override { return saved_score; }
    int64_t savedLevel() const override { return saved_level; }
    void pushNewBoardSnapshot(const SavedMove& snapshot) override;

    // ---- The board's signals, heard while the game runs ---------------------------------
    void onJoinBlocks(const JoinBlocks& joined);
    void onFinishOneMove(const FinishOneMove& move);
    void onNoMoreMove(const NoMoreMove& end);
    void onNoMoreMoveAnimationDone(const NoMoreMoveAnimationDone& done);

    /// Adds the points, counts the score up, starts the banner when the game model says
    /// they reached the target, flies the points from (x, y) (content coordinates) to the
    /// score and starts the sparkle. Nothing at all for 0 points or less.
    void ManageScore(int64_t points, double x, double y, bool reachesTarget);

    /// Centre of a visible cell in content coordinates where the board is drawn now.
    std::optional<eng::Point> cellPoint(int col, int row) const;
    /// True from the view's creation until the controller is destroyed.
    bool built() const { return built_; }

    // ---- Fields ------------------------------------------------------------------------
    bool button_click_enable = true;
    int64_t show_count = 0;
    std::shared_ptr<eng::Image> game_layout_bkg;
    double board_x = 0, board_y = 0;
    std::shared_ptr<Grid> grid;
    std::unique_ptr<BoardPreview> preview;
    /// Above the board, below the pause overlay's dim layer: the count-down, the sparkle,
    /// the stage-clear effect, the flying points and the bursts.
    eng::GroupPtr effects_layer;
    std::unique_ptr<HighScore> score_system;
    std::unique_ptr<HighScore> level_system;
    double score_x = 0, score_y = 0;
    double level_x = 0, level_y = 0;
    std::unique_ptr<ScoreAnimatorController> score_animation;
    std::unique_ptr<StageClearAnimatorController> stage_clear_animation;
    std::unique_ptr<ReadyGoAnimatorController> ready_go_animation;
    ActionPtr ligh_effect_score_action, ready_action, stage_clear_effect_action, action_stage_clear;
    /// The saved game of the current game; none once it has been cleared at an end.
    std::unique_ptr<MoveData> move_data;
    /// The board to restore at this start, or none for a new board.
    std::optional<BoardRecord> savedData;
    int64_t saved_score = 0;
    int64_t saved_level = 1;
    int64_t target_score = model::kFirstTarget;
    bool stage_clear = false;
    /// The board that ended had met its target: the next stage follows.
    bool stage_goes_on = false;
    std::string button_clicked;

protected:
    void AnimateHUDOnStartGame(const Next& next, const Params& params) override;
    void resetVars(const Next& next, const Params& params) override;
    void resetGUI(const Next& next, const Params& params) override;
    void buildGame(const Next& next, const Params& params) override;
    void addListeners(const Next& next, const Params& params) override;
    void onGameOver(const Next& next, const Params& params) override;
    void cleanGame(const Next& next, const Params& params) override;
    void removeListeners(const Next& next, const Params& params) override;
    void AnimateHUDOnGameOver(const Next& next, const Params& params) override;
    void exitGame(const Next& next, const Params& params) override;
    void onApplicationEvent(const std::string& type) override;
    void updateGame(double frameMs) override;
    /// The preview follows the board, the pointer and the keys, which change only in frames
    /// that run anyway (a tween's, a timer's or an input event's): it needs none of its own.
    bool frameWorkPending() const override { return false; }

private:
    /// Reads the saved game for a start: the newest saved move, or a new board at stage 1
    /// (or the next stage with the points carried over).
    void resetMoveDataAndScore(const Params& params);
    /// The game a saved move goes on with: its stored record replayed when it leads to that
    /// very move, else a game on the saved board that cannot be replayed.
    std::shared_ptr<model::GameModel> resumeGame(const SavedMoveRead& last);
    /// Stores the saved game and, beside it, the record of its newest saved move.
    void saveGame();
    /// The board is animating a move (or the end of a board).
    bool boardBusy() const;
    /// The record as of the newest saved move.
    model::GameRecord snapshot_record_;
    /// The record of a move saved while it was being animated, until it finishes.
    std::optional<model::GameRecord> savedAhead_;
    /// A finished move is on the saved-game stack but not in the store yet.
    bool unsaved_ = false;
    void buildChains();
    void startStageClearEffect();
    void showPraise(int64_t blocks);
    void showAds();
    void flyText(const std::string& text, double x, double y, double toX, double toY, double scale);
    static void playSound(const char* name);
    std::shared_ptr<BitmapString> text(const char* name) const;

    /// Hears the mouse pointer while the game runs; previews the group under it.
    void onPointer(const eng::PointerEvent& ev);
    void stopPointer();
    /// Holds (or releases) the time of everything on the game screen: while the pause
    /// overlay is up nothing beneath it moves, and on Resume it goes on where it stood.
    void holdTime(bool on);
    bool timeHeld_ = false;

    eng::Runtime::Id pointerListener_ = 0;
    std::vector<SignalConnection> signals_;
    bool signalsOn_ = false;
    bool built_ = false;
};

/// Builds the controller for the game screen's view.
std::shared_ptr<SceneImpl> makeSceneGameImpl(SceneBase& parent);

}  // namespace zen
