// The local high-score table, laid over the menu or the game-over screen: the ten best
// games (place, score, stage, date) on the shared panel in the game's fonts, the newest
// game's row lit when it is opened after that game, and a close button. Every row is
// measured and shrunk to fit the panel.
#pragma once

#include <memory>

#include "scene/SceneBase.hpp"

namespace zen {

class scene_highscore : public SceneBase {
public:
    static constexpr double kCloseSlideMs = 300;
    static constexpr int kRows = 10;
    static constexpr double kRowHeight = 38, kRowsTop = 150, kSideMargin = 70;
    static constexpr const char* kEmptyText = "No games yet: play one!";

    explicit scene_highscore(eng::ScreenManager& screens);

    /// Fills the rows from the stored table; `lit` (1-based, 0 none) is highlighted.
    void fill(int lit);

protected:
    std::shared_ptr<SceneImpl> makeImpl() override;
    void buildControls() override;
};

}  // namespace zen
