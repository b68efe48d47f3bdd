// The panels of playing online, laid over the screen beneath like the high-score table:
// the name panel, which asks a new player for the display name the boards show, and the
// leaderboards panel, which shows the server's boards (best score and highest stage; all
// time, today and today's daily board): the top ten and the player's own row, with a
// loading state and "offline" when the server does not answer.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "scene/SceneBase.hpp"

namespace zen {

/// The run's pending name question: where the name panel sends its answer.
struct NamePrompt {
    std::function<void(std::optional<std::string>)> answer;
    /// Sends the answer once (later calls do nothing).
    void give(std::optional<std::string> name);
};
NamePrompt& namePrompt();

class scene_name : public SceneBase {
public:
    static constexpr double kCloseSlideMs = 300;
    static constexpr const char* kTitle = "Your name";
    static constexpr const char* kHint = "shown on the leaderboards";
    /// The name's text box: the panel's width less its side margins, this high, centred on
    /// the panel (where a phone's text field goes).
    static constexpr double kNameBoxHeight = 72;

    explicit scene_name(eng::ScreenManager& screens);

protected:
    std::shared_ptr<SceneImpl> makeImpl() override;
    void buildControls() override;
};

class scene_boards : public SceneBase {
public:
    static constexpr double kCloseSlideMs = 300;
    static constexpr int kRows = 10;
    static constexpr double kRowHeight = 29, kRowsTop = 165, kSideMargin = 60, kRowFontSize = 24;
    static constexpr const char* kLoading = "Loading...";
    static constexpr const char* kOffline = "offline";
    static constexpr const char* kEmpty = "No games on this board yet";

    explicit scene_boards(eng::ScreenManager& screens);

protected:
    std::shared_ptr<SceneImpl> makeImpl() override;
    void buildControls() override;
};

}  // namespace zen
