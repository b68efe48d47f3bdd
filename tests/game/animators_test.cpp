// Floating score texts and the three sprite animators of the game screen, on the virtual
// clock with the sheet_game frame table installed.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "GameGlobal.hpp"
#include "data/sheet_game.hpp"
#include "engine/system/frame_services.hpp"
#include "engine/system/runtime.hpp"
#include "libs/animation/Action.hpp"
#include "zgame/ReadyGoAnimatorController.hpp"
#include "zgame/ScoreAnimatorController.hpp"
#include "zgame/StageClearAnimatorController.hpp"
#include "zgame/component/TextBonus.hpp"

using namespace zen;

namespace {

// Follows the flying score text and the sprite animators frame by frame on the virtual clock and
// checks what is on display at given times. SetUp installs a global holding the sheet_game atlas
// first, because the animators look their frames up by name while they are constructed and throw
// when the atlas or a name is missing. Expected frames come from frameOf, so the tests follow the
// table instead of fixed numbers. For animation over time, watch runs the frames and lists the
// changes; the score text is followed through weak pointers, which show when it has been released.
class AnimatorsTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto g = std::make_shared<GameGlobal>();
        g->addImageSheet("sheet_game",
                         std::make_shared<eng::ImageSheet>(std::string(sheet_game::kImagePath), sheet_game::getSheet()),
                         FrameTable{&sheet_game::getSheet, &sheet_game::getFrameIndex});
        setGlobal(g);
    }
    // Dereferences the lookup result unchecked, so the name must exist in the table.
    static int frameOf(const char* name) { return *sheet_game::getFrameIndex(name); }

    // The sheet frames a sprite shows, one entry per change, with the time of the change.
    struct Shown {
        double at;
        int frame;
    };
    static std::vector<Shown> watch(const eng::SpriteObject& sp, double ms) {
        // Starts with the frame already showing, at time 0. The list is thus never empty, and a
        // list of one entry means nothing changed.
        std::vector<Shown> seen{{0, sp.sheetFrame()}};
        const double start = eng::now();
        // Looks once after each frame, so a change is timed up to a frame late, and the run ends
        // on the first frame at or past the limit.
        while (eng::now() < start + ms) {
            eng::Runtime::get().runFrame();
            if (sp.sheetFrame() != seen.back().frame) seen.push_back({eng::now() - start, sp.sheetFrame()});
        }
        return seen;
    }
};

}  // namespace

// --- TextBonus

TEST_F(AnimatorsTest, TextBonusShowsItsTextCentredOnTheLayout) {
    auto plain = TextBonus::create();
    EXPECT_EQ(plain->bonusScore().getView()->text(), "0");
    EXPECT_EQ(plain->bonusScore().font_name, "flying_score_60");
    auto bonus = TextBonus::create("+35");
    auto text = bonus->getControl("bonus_score");
    ASSERT_EQ(text, bonus->bonusScore().getView());
    EXPECT_EQ(bonus->bonusScore().getView()->text(), "+35");
    EXPECT_DOUBLE_EQ(text->anchorX, 0.5);
    EXPECT_DOUBLE_EQ(text->anchorY, 0.5);
    EXPECT_EQ(text->parent(), bonus->getLayout()->getView().get());
    // create has already put the view on the stage; the caller does not insert it.
    EXPECT_EQ(bonus->getView()->parent(), &eng::stage());
    EXPECT_EQ(bonus->getLayout()->id, "textbonuslayout");
    EXPECT_EQ(bonus->component_name_list, (std::set<std::string>{"Layout"}));
}

TEST_F(AnimatorsTest, TextBonusFliesFadesAndRemovesItselfAfter1300ms) {
    struct Case {
        const char* name;
        double fromX, fromY, toX, toY;
    };
    // With start and target equal there is no distance to cover, yet the flight must still take
    // its full time before the fade.
    const Case cases[] = {{"target equals start", 100, 100, 100, 100}, {"to the score", 340, 900, 450, 120}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Weak, so that the test does not itself keep the bonus alive; once the block ends, the
        // running animation has to.
        std::weak_ptr<TextBonus> weak;
        eng::GroupPtr layoutView;
        {
            auto bonus = TextBonus::create("+10");
            bonus->getLayout()->setXY(c.fromX, c.fromY);
            bonus->showScore(c.toX, c.toY);
            weak = bonus;
            // Held separately, so position and alpha can still be read after the bonus has gone.
            layoutView = bonus->getLayout()->getView();
        }  // the caller keeps nothing
        // The flight takes the first 1000 ms at full alpha; the fade fills the remaining 300.
        eng::Runtime::get().advance(1000);
        EXPECT_NEAR(layoutView->x, c.toX, 1e-9);
        EXPECT_NEAR(layoutView->y, c.toY, 1e-9);
        EXPECT_DOUBLE_EQ(layoutView->alpha, 1);
        eng::Runtime::get().advance(150);
        // 150 of the 300 ms fade have passed, hence one half. One frame changes alpha by about
        // 16.7 / 300 = 0.056, which the tolerance just covers.
        EXPECT_NEAR(layoutView->alpha, 0.5, 0.06);
        eng::Runtime::get().advance(130);  // 1283 ms: still there
        ASSERT_FALSE(weak.expired());
        EXPECT_FALSE(weak.lock()->destroyed());
        eng::Runtime::get().advance(40);
        // The bonus may be freed already or destroyed but still held by the action registry; both
        // count. Testing expired first avoids calling through an empty pointer.
        EXPECT_TRUE(weak.expired() || weak.lock()->destroyed());
        EXPECT_TRUE(layoutView->removed());
        ActionManager().clearAll();
        EXPECT_TRUE(weak.expired());  // nothing left behind once the registry lets go
    }
}

TEST_F(AnimatorsTest, TextBonusStoppedByClearAllLeavesTheDisplay) {
    std::weak_ptr<TextBonus> weak;
    {
        auto bonus = TextBonus::create("+20");
        bonus->showScore(0, -50);
        weak = bonus;
    }
    eng::Runtime::get().advance(500);
    ASSERT_EQ(eng::stage().numChildren(), 1u);
    // Stopped in mid-flight, the text never reaches its own removal step, so letting go of it must
    // also take its view off the stage.
    ActionManager().clearAll();
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(eng::stage().numChildren(), 0u);
}

TEST_F(AnimatorsTest, TextBonusShownAgainStartsItsFlightOver) {
    auto bonus = TextBonus::create("+5");
    bonus->showScore(100, 0);
    eng::Runtime::get().advance(500);
    // The 1300 ms count again from here. A removal left over from the first flight would strike
    // 800 ms later, inside the next advance.
    bonus->showScore(200, 0);
    eng::Runtime::get().advance(1000);
    EXPECT_NEAR(bonus->getLayout()->getView()->x, 200, 1e-9);
    EXPECT_FALSE(bonus->destroyed());
    eng::Runtime::get().advance(320);
    EXPECT_TRUE(bonus->destroyed());
}

// --- sprite animators

TEST_F(AnimatorsTest, SequencesTakeTheirFramesFromTheFrameTable) {
    ReadyGoAnimatorController ready;
    ScoreAnimatorController score;
    StageClearAnimatorController clear;
    for (auto* sp : {ready.getSprite().get(), score.getSprite().get(), clear.getSprite().get()})
        EXPECT_EQ(sp->parent(), &eng::stage());
    EXPECT_EQ(ready.getSprite()->sheetFrame(), frameOf("go_1"));  // the first sequence shows first
    EXPECT_EQ(score.getSprite()->sheetFrame(), frameOf("set_1"));
    EXPECT_EQ(clear.getSprite()->sheetFrame(), frameOf("effect_1"));
    for (const char* seq : {"go1", "go2", "go3", "go4"}) {
        ready.play(seq);
        EXPECT_EQ(ready.current_sequence, seq);
        // The third character of the sequence name is its digit, so "go3" is checked against
        // "go_3". No frame has run since play, which therefore shows the first frame at once.
        EXPECT_EQ(ready.getSprite()->sheetFrame(), frameOf((std::string("go_") + seq[2]).c_str()));
    }
    EXPECT_THROW(ready.play("go5"), std::invalid_argument);
    // The refused name leaves the previous sequence current.
    EXPECT_EQ(ready.current_sequence, "go4");
}

TEST_F(AnimatorsTest, FrameNumbersFollowTheInstalledTableNotFixedNumbers) {
    // A table of its own in which the effect frames come first.
    static const eng::SheetDesc sheet = [] {
        eng::SheetDesc d;
        for (const char* n : {"effect_1", "effect_2", "effect_3", "effect_4", "x"}) {
            eng::SheetFrame f;
            f.name = n;
            f.width = f.height = 8;
            d.frames.push_back(f);
        }
        return d;
    }();
    auto g = std::make_shared<GameGlobal>();
    g->addImageSheet("sheet_game", std::make_shared<eng::ImageSheet>("img/other.png", sheet),
                     FrameTable{[]() -> const eng::SheetDesc& { return sheet; },
                                [](std::string_view n) -> std::optional<int> {
                                    // Frame numbers count from 1, so index 0 becomes frame 1, and
                                    // an unknown name gives no number at all.
                                    for (size_t i = 0; i < sheet.frames.size(); ++i)
                                        if (sheet.frames[i].name == n) return static_cast<int>(i) + 1;
                                    return std::nullopt;
                                }});
    setGlobal(g);
    StageClearAnimatorController clear;
    EXPECT_EQ(clear.getSprite()->sheetFrame(), 1);
    EXPECT_THROW(ScoreAnimatorController(), AtlasError);  // this table has no set_1
    // A global with no sheets, to tell a missing atlas from a missing frame name.
    setGlobal(std::make_shared<GameGlobal>());
    EXPECT_THROW(ReadyGoAnimatorController(), AtlasError);  // no atlas loaded
}

TEST_F(AnimatorsTest, StageClearEffectCyclesEvery500msUntilPaused) {
    StageClearAnimatorController clear;
    clear.play("normal");
    const auto seen = watch(*clear.getSprite(), 2000);
    const int first = frameOf("effect_1");
    // Four frames in 500 ms are 125 ms each, so 2000 ms hold 16 entries, the starting one
    // included.
    ASSERT_GE(seen.size(), 16u);  // four passes of four frames
    for (size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].frame, first + static_cast<int>(i % 4)) << "change " << i;
        if (i > 0) {
            // One frame passes before the sequence starts running, so change 4 is expected at 16.7
            // + 4 * 125, about 517 ms. The 17 allows for changes being seen only on whole frames.
            EXPECT_NEAR(seen[i].at, eng::Runtime::kFrameMs + 125.0 * static_cast<double>(i), 17);
        }
    }
    EXPECT_TRUE(clear.getSprite()->isPlaying());
    clear.getSprite()->pause();
    const int paused = clear.getSprite()->sheetFrame();
    // Just the starting entry: no change in a whole second.
    EXPECT_EQ(watch(*clear.getSprite(), 1000).size(), 1u);
    EXPECT_EQ(clear.getSprite()->sheetFrame(), paused);
}

TEST_F(AnimatorsTest, ScoreSparkleShowsItsFramesTwiceAndEndsAfterAbout1000ms) {
    ScoreAnimatorController score;
    // The game plays it through a sprite action, which waits for the end of the sequence.
    std::vector<double> endedAt;
    // Shows the sprite, plays the sequence, hides the sprite again and then notes the time. The
    // note can come only after the sequence has reported its end.
    auto sparkle = ChangePropertiesAction::create({.alpha = 1});
    sparkle->chain(SpriteAction::create("onscore"))
        ->chain(ChangePropertiesAction::create({.alpha = 0}))
        ->chain(Callback::with([&endedAt] { endedAt.push_back(eng::now()); }));
    score.getSprite()->alpha = 0;
    sparkle->start(score.getSprite());
    // The first action applies inside start, before any frame has run.
    EXPECT_DOUBLE_EQ(score.getSprite()->alpha, 1);
    const auto seen = watch(*score.getSprite(), 1500);
    const int s1 = frameOf("set_1");
    std::vector<int> frames;
    frames.reserve(seen.size());
    for (const auto& s : seen) frames.push_back(s.frame);
    // Three frames played twice, and no seventh entry: the sprite stays on its last frame instead
    // of wrapping round to the first.
    EXPECT_EQ(frames, (std::vector<int>{s1, s1 + 1, s1 + 2, s1, s1 + 1, s1 + 2}));
    ASSERT_EQ(endedAt.size(), 1u);
    EXPECT_NEAR(endedAt[0], 1000, 2 * 17 + 1);  // a frame to start, the 1 ms completion timer
    EXPECT_DOUBLE_EQ(score.getSprite()->alpha, 0);
    EXPECT_FALSE(score.getSprite()->isPlaying());
}

TEST_F(AnimatorsTest, ReadyGoSequencesEachEndAfter100ms) {
    ReadyGoAnimatorController ready;
    std::vector<std::string> order;
    std::vector<double> at;
    auto head = EmptyAction::create();
    // Each pass chains onto the same head and the sequences still run one after another, in the
    // order of the list. seq is captured by value because the callbacks run after the loop has
    // finished.
    for (const char* seq : {"go3", "go2", "go1", "go4"})
        head->chain(SpriteAction::create(seq))->chain(Callback::with([&, seq] {
            order.push_back(seq);
            at.push_back(eng::now());
        }));
    head->start(ready.getSprite());
    eng::Runtime::get().advance(1000);
    EXPECT_EQ(order, (std::vector<std::string>{"go3", "go2", "go1", "go4"}));
    ASSERT_EQ(at.size(), 4u);
    // Gaps between neighbours are checked, so the start of the whole chain does not matter. Each
    // may be 99 to 135 ms: the 100 ms sequence plus the frames spent on starting it and noticing
    // its end.
    for (size_t i = 1; i < at.size(); ++i) EXPECT_NEAR(at[i] - at[i - 1], 100 + 17, 18);
}
