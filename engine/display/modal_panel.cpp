/*
 * Puts together a modal panel from back to front: a dimming sheet, a card, the texts and a row of
 * buttons. The sheet handles each touch that reaches it, so nothing beneath the panel gets one.
 * Sizes and places derive from the given view rectangle and the number of body lines. The buttons
 * share one callback, and the first release takes the panel down before calling it with the
 * button's 1-based number.
 */
#include "engine/display/modal_panel.hpp"

#include <algorithm>
#include <memory>

namespace eng {

namespace {

double lineCount(const std::string& text) {
    // Counts line breaks, so "a\nb" is 2 and a trailing break adds a line.
    return text.empty() ? 0 : 1 + static_cast<double>(std::count(text.begin(), text.end(), '\n'));
}

/// Shrinks a text, keeping its proportions, until it is no wider than `maxW` and no
/// taller than `maxH`: a text is never cut by its box.
void fit(Text& t, double maxW, double maxH) {
    const double w = t.width(), h = t.height();
    double s = 1;
    if (w > maxW && w > 0) s = std::min(s, maxW / w);
    if (h > maxH && h > 0) s = std::min(s, maxH / h);
    // A panel too narrow for its margins gives a negative limit; the floor of 0 keeps the text
    // from being mirrored.
    t.xScale = t.yScale = std::max(0.0, s);
}

}  // namespace

GroupPtr showModalPanel(const GroupPtr& layer, const Rect& v, ModalPanelForm form) {
    auto group = Group::create();
    group->name = form.name;
    const double cx = v.x + v.w / 2, cy = v.y + v.h / 2;

    auto dim = RectShape::create(v.w, v.h);
    dim->setPosition(cx, cy);
    dim->fill = form.style.dim;
    dim->isHitTestable = true;
    dim->setTouchListener([](const TouchEvent&) { return true; });
    group->insert(dim);

    const double lines = lineCount(form.body);
    const double pw = form.fullScreen ? v.w - 40 : std::min(v.w * 0.85, 680.0);
    // Two body lines make a card 280 high.
    const double ph = form.fullScreen ? v.h - 40 : 200 + lines * 40;
    auto card = RectShape::create(pw, ph, 18);
    card->setPosition(cx, cy);
    card->fill = form.style.card;
    card->strokeWidth = 4;
    card->stroke = form.style.edge;
    group->insert(card);

    const double top = cy - ph / 2;
    auto title = Text::create(form.title, "system_bold", form.fullScreen ? 56 : 40);
    title->setPosition(cx, form.fullScreen ? cy - 60 : top + 44);
    title->fill = form.style.title;
    fit(*title, pw - 40, form.fullScreen ? 120 : 64);
    group->insert(title);
    if (!form.body.empty()) {
        auto body = Text::create(form.body, "system", 30);
        // Text is centred on its position, so half the block's height is added: two lines starting
        // at top + 84 centre on top + 124.
        body->setPosition(cx, form.fullScreen ? cy + 20 + lines * 20 : top + 84 + lines * 20);
        body->fill = form.style.body;
        fit(*body, pw - 40, form.fullScreen ? ph / 2 - 120 : lines * 40 + 20);
        group->insert(body);
    }

    // Shared by the buttons: the first release answers, later ones do nothing.
    auto answer = std::make_shared<std::function<void(int)>>(std::move(form.onButton));
    // The group owns the buttons and they own their listeners, so a shared pointer here would form
    // a cycle and keep the panel alive.
    std::weak_ptr<Group> weakGroup = group;
    // At least 1, so a panel without buttons does not divide by zero.
    const size_t n = std::max<size_t>(1, form.buttons.size());
    const double bw = std::min(240.0, (pw - 40) / static_cast<double>(n) - 16);
    for (size_t i = 0; i < form.buttons.size(); ++i) {
        // Each button is centred in an equal slot: a 680 wide card with two buttons puts them at
        // cx - 160 and cx + 160.
        const double bx = cx - pw / 2 + 20 + (pw - 40) * (static_cast<double>(i) + 0.5) / static_cast<double>(n);
        const double by = top + ph - 50;
        auto btn = RectShape::create(bw, 64, 16);
        btn->name = form.name + "_button_" + std::to_string(i + 1);
        btn->setPosition(bx, by);
        btn->fill = form.style.button;
        const int index = static_cast<int>(i) + 1;
        btn->setTouchListener([index, answer, weakGroup](const TouchEvent& e) {
            // Other phases are handled too, so they go no further. With no callback given, a
            // release leaves the panel up.
            if (e.phase != TouchEvent::Phase::Ended || !*answer) return true;
            auto fn = std::move(*answer);
            *answer = nullptr;
            if (auto g = weakGroup.lock()) g->removeSelf();
            fn(index);
            return true;
        });
        group->insert(btn);
        auto label = Text::create(form.buttons[i], "system_bold", 30);
        label->setPosition(bx, by);
        fit(*label, bw - 16, 56);
        group->insert(label);
    }
    layer->insert(group);
    return group;
}

// Finds a button by the name built from the panel's current name, so renaming the panel afterwards
// breaks the lookup.
DisplayObject* modalPanelButton(const GroupPtr& panel, int index) {
    if (!panel) return nullptr;
    const std::string want = panel->name + "_button_" + std::to_string(index);
    for (const auto& c : panel->children())
        if (c->name == want) return c.get();
    return nullptr;
}

}  // namespace eng
