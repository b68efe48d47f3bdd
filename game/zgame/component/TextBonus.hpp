// The floating score text: a plus sign and a number of points, shown where the points were
// made, that flies to a target, fades away and then removes itself.
//
//     auto bonus = TextBonus::create("+35");
//     bonus->getLayout()->setXY(x, y);
//     bonus->getLayout()->getView()->scale(0.5, 0.5);
//     bonus->showScore(x, y - 50);  // nothing more to keep: the flight owns the text
//
// The component's own view sits at the origin of the stage (or of the layer given to
// create, which the game screen keeps at the content origin), so the layout's view is
// placed in screen coordinates. While it flies, the text is kept alive by its flight, which the
// action registry holds; a flight stopped by ActionManager().clearAll() releases it, and
// the text leaves the display with it unless someone else still holds it.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "libs/BitmapString.hpp"
#include "libs/animation/Action.hpp"
#include "zgame/component/ComponentBase.hpp"

namespace zen {

/// The layout (id "textbonuslayout"): the bitmap text `bonus_score` in "flying_score_60",
/// first text "0", centred on the layout's position.
class TextBonusLayout : public ComponentLayout {
public:
    static constexpr const char* kId = "textbonuslayout";
    static constexpr const char* kFont = "flying_score_60";
    TextBonusLayout() : ComponentLayout(kId) { init(); }
    void setupView(const eng::TablePtr& params) override;
    /// Stops the text's count, then removes the layout's view.
    void destroy() override;

    std::shared_ptr<BitmapString> bonus_score;
};

/// The component base: a layout companion only (no state machine, no data record).
class TextBonusBase : public ComponentBase {
protected:
    TextBonusBase();
};

class TextBonus : public TextBonusBase, public std::enable_shared_from_this<TextBonus> {
public:
    /// Flight time in ms; the fade takes 0.3 of it.
    static constexpr double default_time = 1000;

    /// A new text on the stage; without `text` it shows "0".
    static std::shared_ptr<TextBonus> create(const std::optional<std::string>& text = std::nullopt,
                                             const eng::GroupPtr& layer = nullptr);

    /// The bitmap text (getControl("bonus_score") gives its display object).
    BitmapString& bonusScore() const;

    /// Moves the layout's view to the target in default_time along outBack, fades it out in
    /// 0.3 x default_time, then destroys the text. Called again, the flight starts over.
    void showScore(double target_x, double target_y);

    /// The running flight, if any.
    std::weak_ptr<Action> action;

private:
    TextBonus() = default;
};

}  // namespace zen
