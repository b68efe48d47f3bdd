// The game-over screen's controller. At each appearance it reads the score and stage
// records, counts the score and the highest stage up while the best shows at once, and
// when the game set a new best score or stage it celebrates with confetti and submits the
// record to the leaderboards shortly after the screen is up. Hiding the screen drops the
// submissions not yet sent and the confetti.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/display/emitter.hpp"
#include "libs/extend/TimerLib.hpp"
#include "scene_impl/SceneImpl.hpp"

namespace zen {

class FBUtil;

class SCENE_GAMEOVER_IMPL : public SceneImpl {
public:
    static constexpr double kScoreSubmitDelayMs = 10;
    static constexpr double kLevelSubmitDelayMs = 20;
    static constexpr const char* kScoreSubmitTimer = "submit_score";
    static constexpr const char* kLevelSubmitTimer = "submit_level";
    static constexpr const char* kScoreBoard = "Sunwhirl";
    static constexpr const char* kLevelBoard = "level";

    explicit SCENE_GAMEOVER_IMPL(SceneBase& parent);
    ~SCENE_GAMEOVER_IMPL() override;

    /// The delayed score and level submissions.
    TimerSet timers;

    const eng::GroupPtr& getView() const override { return view_; }
    void will_show(const eng::SceneEvent& event) override;
    void did_show(const eng::SceneEvent& event) override;
    void will_hide(const eng::SceneEvent& event) override;
    /// Not while a submission waits on its timer (a rebuild would drop it).
    bool settled() const override;
    /// Keeps what this appearance read and celebrated for the new build, which shows it
    /// again as it stood: the records are read (and a new best submitted) once per game.
    void will_rebuild() override;
    /// btn_fb_gameover posts the game's share message; other ids are not handled.
    bool onClick(const ButtonEvent& event) override;
    void destroy(const eng::SceneEvent& event) override;

    bool is_new_best = false;
    /// The running confetti effects (at most one).
    std::vector<std::shared_ptr<eng::Confetti>> confetti;

private:
    void destroyConfetti();
    void startConfetti();
    /// Reads one record; on a new best, sets is_new_best and schedules its submission.
    struct Reading {
        int64_t value = 0, best = 0;
    };
    Reading readRecord(const char* id, const char* timer, double delayMs, const char* board);

    eng::GroupPtr view_ = eng::Group::create();
    static constexpr const char* kNewBest = "New best!";
    std::shared_ptr<FBUtil> fb_;
    int64_t shown_score_ = 0, shown_level_ = 1;  ///< this game's, for the share
    int64_t shown_best_ = 0, shown_best_level_ = 1;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace zen
