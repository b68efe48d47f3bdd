// The alert panel's keys: the focus ring walks its buttons round in both directions and
// is drawn round the focused one; Enter or Space presses the focused button (the first
// when none has the ring), Escape the last; every key is the alert's while it is open.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/display/focus_ring.hpp"
#include "engine/system/alert_view.hpp"
#include "engine/system/platform.hpp"
#include "engine/system/runtime.hpp"

namespace eng {
namespace {

// Sends named keys to a live AlertView and checks three results: which button has the focus, where
// the ring is drawn and which answer comes back. Each test gets a new view whose layer sits in the
// stage; alerts are opened through Platform and keys go in through Runtime, so the view is reached
// by way of the engine's own dispatch. Buttons answer with their position counted from 1, which
// leaves 0 in the fixture's shared answer field to mean that nothing was pressed.
class AlertViewKeys : public ::testing::Test {
protected:
    void SetUp() override {
        view = std::make_unique<AlertView>([] { return Rect{0, 0, 640, 960}; });
        stage().insert(view->layer());
    }
    void TearDown() override {
        view.reset();
    }
    // The result tells whether the key was taken, which is how the tests tell an open alert from
    // none.
    bool press(const std::string& name) { return Runtime::get().dispatchKey({name, "down"}); }
    /// Opens a three-button alert whose answer lands in `answered`.
    void open() {
        Platform::get().showAlert("Rate", "Rate this game?", {"No", "Later", "Yes"},
                                  [this](int i) { answered = i; });
    }
    /// The drawn ring, if it is shown in the panel.
    const DisplayObject* ring() const {
        // A hidden ring counts as no ring. The pointer is borrowed from the panel, so it is looked
        // up again after each key.
        for (const auto& panel : view->layer()->children())
            if (panel->kind() == DisplayObject::Kind::Group)
                for (const auto& c : static_cast<const Group&>(*panel).children())
                    if (c->name == "focus_ring" && c->isVisible) return c.get();
        return nullptr;
    }

    std::unique_ptr<AlertView> view;
    int answered = 0;
};

TEST_F(AlertViewKeys, TheRingWalksTheButtonsRoundAndIsDrawnRoundTheFocusedOne) {
    open();
    EXPECT_EQ(view->focusedButton(), "") << "no ring when the alert opens";
    EXPECT_EQ(ring(), nullptr);
    // The rows run on one alert, each starting where the last one ended: "down" from button 3
    // wraps to 1, then "shift+tab" from 1 wraps to 3. The final "x" moves nothing yet must still
    // be taken.
    const struct {
        const char* key;
        const char* focus;
    } steps[] = {{"tab", "alert_button_1"},       {"tab", "alert_button_2"},  {"right", "alert_button_3"},
                 {"down", "alert_button_1"},      {"shift+tab", "alert_button_3"}, {"left", "alert_button_2"},
                 {"up", "alert_button_1"},        {"up", "alert_button_3"},   {"x", "alert_button_3"}};
    for (const auto& s : steps) {
        SCOPED_TRACE(s.key);
        EXPECT_TRUE(press(s.key)) << "an open alert takes every key";
        EXPECT_EQ(view->focusedButton(), s.focus);
        const DisplayObject* r = ring();
        ASSERT_NE(r, nullptr);
        const std::string want = s.focus;
        const DisplayObject* button = nullptr;
        for (const auto& panel : view->layer()->children())
            if (panel->kind() == DisplayObject::Kind::Group)
                for (const auto& c : static_cast<const Group&>(*panel).children())
                    if (c->name == want) button = c.get();
        ASSERT_NE(button, nullptr);
        const Rect rb = r->contentBounds(), bb = button->contentBounds();
        EXPECT_LT(rb.x, bb.x);
        EXPECT_LT(rb.y, bb.y);
        EXPECT_GT(rb.x + rb.w, bb.x + bb.w);
        EXPECT_GT(rb.y + rb.h, bb.y + bb.h);
        // The four checks above would also pass for a ring round the whole row; this upper limit
        // on the width rules that out.
        EXPECT_LT(rb.w, bb.w + 4 * FocusRing::kWidth) << "round this button, not the row";
    }
    EXPECT_EQ(answered, 0) << "moving the ring answers nothing";
}

TEST_F(AlertViewKeys, EnterSpaceAndEscapePressTheRightButton) {
    const struct {
        std::vector<std::string> keys;
        // Escape answers 3 even when the ring is on button 1, while Enter after two tabs answers
        // 2.
        int answer;
    } cases[] = {{{"enter"}, 1}, {{"space"}, 1}, {{"escape"}, 3}, {{"tab", "tab", "enter"}, 2},
                 {{"shift+tab", "space"}, 3}, {{"tab", "escape"}, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys.back() + " after " + std::to_string(c.keys.size() - 1) + " moves");
        // Without this reset a case that answered nothing could pass on the answer of the one
        // before: the first two both expect 1.
        answered = 0;
        open();
        for (const auto& k : c.keys) press(k);
        EXPECT_EQ(answered, c.answer);
        EXPECT_TRUE(Platform::get().openAlerts().empty());
        EXPECT_EQ(view->focusedButton(), "");
    }
}

TEST_F(AlertViewKeys, TheNextAlertStartsWithoutTheRingAndNoAlertTakesNoKey) {
    EXPECT_FALSE(press("tab")) << "without an alert the keys are the screens'";
    open();
    // This alert has no callback, so answering it leaves `answered` alone.
    Platform::get().showAlert("Opp!", "Something broke", {"OK"});
    press("tab");
    EXPECT_EQ(view->focusedButton(), "alert_button_1");
    press("enter");
    ASSERT_EQ(Platform::get().openAlerts().size(), 1u) << "the first alert is still open";
    EXPECT_EQ(view->focusedButton(), "") << "the alert beneath starts without the ring";
    EXPECT_EQ(ring(), nullptr);
    press("tab");
    press("tab");
    EXPECT_EQ(view->focusedButton(), "alert_button_2");
    press("space");
    EXPECT_EQ(answered, 2);
    // Both alerts are answered by now, so the key is no longer taken.
    EXPECT_FALSE(press("enter"));
}

}  // namespace
}  // namespace eng
