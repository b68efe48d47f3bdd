// The modal panel of the alerts and the service simulators: every text fits inside its
// card or its button at every device's visible area, shrunk rather than cut.
#include <gtest/gtest.h>

#include <string>

#include "engine/system/context.hpp"
#include "engine/display/modal_panel.hpp"
#include "engine/system/runtime.hpp"

namespace eng {
namespace {

bool inside(const Rect& in, const Rect& box) {
    constexpr double e = 1e-6;
    return in.x >= box.x - e && in.y >= box.y - e && in.x + in.w <= box.x + box.w + e &&
           in.y + in.h <= box.y + box.h + e;
}

TEST(ModalPanel, EveryTextFitsItsBoxAtEveryDeviceSize) {
    struct Device {
        const char* name;
        Rect visible;  // the content rectangle the panel is laid in
    };
    const Device devices[] = {{"640x960", {0, -53, 640, 1066}}, {"768x1024", {-40, 0, 720, 960}},
                              {"1080x1920", {0, -140, 640, 1280}}};
    for (const bool full : {false, true})
        for (const Device& d : devices) {
            SCOPED_TRACE(std::string(d.name) + (full ? " full screen" : " card"));
            Context run;  // each device starts on an empty stage
            auto layer = Group::create();
            stage().insert(layer);
            auto panel = showModalPanel(
                layer, d.visible,
                {.name = "p",
                 .title = "LEADERBOARDS: Best score, Highest stage (a title far wider than any card)",
                 .body = "A short line\nand a line of the body that runs on and on past the edge of the card",
                 .buttons = {"Close this panel now", "Another rather long label", "OK"},
                 .onButton = nullptr,
                 .fullScreen = full,
                 .style = {}});
            const auto& kids = panel->children();
            ASSERT_GE(kids.size(), 4u);
            const Rect card = kids[1]->contentBounds();
            int texts = 0;
            for (size_t i = 2; i < kids.size(); ++i) {
                if (kids[i]->kind() != DisplayObject::Kind::Text) continue;
                ++texts;
                const Rect t = kids[i]->contentBounds();
                EXPECT_TRUE(inside(t, card)) << static_cast<const Text&>(*kids[i]).text();
                // A button's label lies within the button drawn just before it.
                if (kids[i - 1]->kind() == DisplayObject::Kind::Rect && !kids[i - 1]->name.empty()) {
                    EXPECT_TRUE(inside(t, kids[i - 1]->contentBounds())) << static_cast<const Text&>(*kids[i]).text();
                }
            }
            EXPECT_EQ(texts, 5);
        }
}

}  // namespace
}  // namespace eng
