/*
 * Builds the floating score text and runs its life once: create puts it on the given layer or the
 * stage, then showScore chains move, fade and destruction.
 */
#include "zgame/component/TextBonus.hpp"

namespace zen {

void TextBonusLayout::setupView(const eng::TablePtr&) {
    bonus_score = std::make_shared<BitmapString>(BitmapStringOptions{.font_name = kFont, .text = "0"});
    bonus_score->setAnchor(0.5, 0.5);
    bonus_score->getView()->setPosition(0, 0);
    insert(bonus_score->getView());
    setControl("bonus_score", bonus_score->getView());
}

void TextBonusLayout::destroy() {
    if (bonus_score) bonus_score->timers.stopAllTimers();
    ComponentLayout::destroy();
}

TextBonusBase::TextBonusBase()
    : ComponentBase(nullptr, ComponentSpec{.name = "TextBonus",
                                           .withFSM = false,
                                           .makeLayout = [](const eng::TablePtr&) { return std::make_unique<TextBonusLayout>(); },
                                           .withData = false}) {}

std::shared_ptr<TextBonus> TextBonus::create(const std::optional<std::string>& text, const eng::GroupPtr& layer) {
    // The constructor is private, so make_shared cannot reach it; a shared_ptr must own the object
    // before showScore calls shared_from_this.
    std::shared_ptr<TextBonus> t(new TextBonus());
    if (layer)
        layer->insert(t->getView());
    else
        eng::stage().insert(t->getView());
    if (text) t->bonusScore().setText(*text);
    return t;
}

// The cast holds because makeLayout builds a TextBonusLayout.
BitmapString& TextBonus::bonusScore() const { return *static_cast<TextBonusLayout*>(getLayout())->bonus_score; }

void TextBonus::showScore(double target_x, double target_y) {
    if (destroyed()) return;
    // Otherwise the earlier chain could finish first and destroy the text during the new flight.
    if (auto old = action.lock()) old->cancel();
    // The move takes 1000 ms and the fade 0.3 x 1000 = 300, so destruction comes after about 1300
    // ms.
    auto flight = Move::to({.x = target_x, .y = target_y, .time = default_time, .transition = "outBack"});
    // The last step holds the text, so the flight alone keeps it alive; it lets go once
    // the text is destroyed.
    flight->chain(Fade::out({.time = 0.3 * default_time}))->chain(Callback::with([self = shared_from_this()]() mutable {
        self->destroy();
        self.reset();
    }));
    // Kept weak because the flight's callback owns the text; a strong pointer here would close a
    // cycle.
    action = flight;
    flight->start(getLayout()->getView());
}

}  // namespace zen
