/*
 * Checks particle bursts, confetti and groups that hold time by putting them on the global stage
 * and moving the runtime's clock with advance(), in milliseconds. Objects change only as that
 * clock moves, so a test inserts them first, then advances, then reads their state. Tests keep
 * their own shared pointers, which lets them query an object after it has left the stage. The
 * stage, the tweens and the particle asset folder are shared by the whole process.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/display/emitter.hpp"
#include "engine/system/frame_services.hpp"
#include "engine/system/runtime.hpp"
#include "engine/tween/tween.hpp"

using namespace eng;

TEST(Emitter, BurstPlaysOnceAndRemovesItself) {
    auto e = Emitter::fromFile((std::filesystem::path(ZEN_TEST_ASSETS) / "particles" / "explode3.json").string(), 100, 200);
    ASSERT_NE(e, nullptr);
    stage().insert(e);
    Runtime::get().advance(100);
    ASSERT_NE(e->particleSystem(), nullptr);
    EXPECT_FALSE(e->particleSystem()->particles().empty());
    EXPECT_TRUE(e->inDisplay());
    // A particle born at the very end of the emission can still live the longest life, so the two
    // are added and turned from seconds into milliseconds: 0.5 s and 1 s, for example, would give
    // 1500.
    const double limit = (e->particleSystem()->desc().duration + e->particleSystem()->desc().longestLife()) * 1000;
    Runtime::get().advance(limit + 100);
    EXPECT_TRUE(e->finished());
    EXPECT_FALSE(e->inDisplay());
    EXPECT_EQ(stage().numChildren(), 0u);
}

TEST(Emitter, MissingDescriptionGivesNoEmitter) {
    EXPECT_EQ(Emitter::fromFile("particles/no_such_effect.json", 0, 0), nullptr);
}

TEST(Confetti, FallsWhileRunningAndEndsWhenStopped) {
    ConfettiParams p;
    p.width = 800;
    p.height = 1200;
    auto c = Confetti::create(p);
    stage().insert(c);
    c->start();
    Runtime::get().advance(500);
    EXPECT_FALSE(c->confettiSystem()->pieces().empty());
    c->stop();
    // Pieces already out when stop() is called need time to go before the system counts as
    // finished.
    Runtime::get().advance(4000);
    EXPECT_TRUE(c->confettiSystem()->finished());
}

TEST(Emitter, ADescriptionLinkedFromOutsideTheAssetFolderGivesNoEmitter) {
    namespace fs = std::filesystem;
    // The process id keeps parallel runs in separate folders, and the removal clears what an
    // earlier process with the same id left.
    const fs::path base = fs::temp_directory_path() / ("zen_emitter_" + std::to_string(getpid()));
    fs::remove_all(base);
    fs::create_directories(base / "assets" / "particles");
    fs::create_directories(base / "elsewhere");
    fs::copy_file(fs::path(ZEN_TEST_ASSETS) / "particles" / "explode3.json", base / "elsewhere" / "effect.json");
    // The same description as a plain file inside the folder is the control: when only the link is
    // refused, its content cannot be the reason.
    fs::copy_file(fs::path(ZEN_TEST_ASSETS) / "particles" / "explode3.json", base / "assets" / "particles" / "own.json");
    fs::create_symlink(base / "elsewhere" / "effect.json", base / "assets" / "particles" / "linked.json");
    setParticleAssetRoot((base / "assets").string());
    // Asked again, each gives the same answer: the first refusal leaves nothing behind that
    // would let the link through later.
    for (int round = 0; round < 2; ++round) {
        EXPECT_NE(Emitter::fromFile("particles/own.json", 0, 0), nullptr) << "round " << round;
        EXPECT_EQ(Emitter::fromFile("particles/linked.json", 0, 0), nullptr) << "round " << round;
    }
    // The asset folder setting outlives this test, so it must not keep naming the directory
    // deleted next.
    setParticleAssetRoot("");
    fs::remove_all(base);
}

// A group holding time holds its emitters, sprites and tweens where they stand; released,
// they go on from there as if the held time had never passed.
TEST(HeldTime, HoldsEmittersSpritesAndTweensUntilReleased) {
    Runtime& rt = Runtime::get();
    auto screen = Group::create();
    stage().insert(screen);
    auto burst = Emitter::fromFile((std::filesystem::path(ZEN_TEST_ASSETS) / "particles" / "explode3.json").string(), 100, 200);
    ASSERT_NE(burst, nullptr);
    screen->insert(burst);
    SheetDesc desc;
    for (int i = 0; i < 4; ++i) desc.frames.push_back({"f" + std::to_string(i), 0, 0, 10, 10});
    auto sprite = SpriteObject::create(std::make_shared<ImageSheet>("img/test.png", desc), {{"run", 1, 4, 400, 1}});
    screen->insert(sprite);
    sprite->play();
    auto box = RectShape::create(10, 10);
    screen->insert(box);
    TweenParams toZero;  // x to 0 over 1 s
    toZero.to[static_cast<int>(Prop::X)] = 0.0;
    toZero.time = 1000;
    box->x = 1000;
    tweens().to(box, toZero);
    // A twin outside the held group keeps the clock honest.
    auto free = RectShape::create(10, 10);
    free->x = 1000;
    stage().insert(free);
    tweens().to(free, toZero);

    rt.advance(200);
    const double boxAt = box->x;
    const int frameAt = sprite->frame();
    // Flattens positions and sizes into one list, so a single comparison also notices particles
    // added or removed.
    const auto particles = [&] {
        std::vector<double> out;
        for (const Particle& q : burst->particleSystem()->particles()) out.insert(out.end(), {q.x, q.y, q.size});
        return out;
    };
    const std::vector<double> burstAt = particles();
    ASSERT_FALSE(burstAt.empty());
    EXPECT_GT(boxAt, 0);
    EXPECT_LT(boxAt, 1000);
    // The flag is set on the group alone; the sprite reports itself held through its parent, while
    // the twin sits directly on the stage.
    screen->holdsTime = true;
    EXPECT_TRUE(sprite->held());
    EXPECT_FALSE(free->held());
    rt.advance(5000);
    // Exact equality is meant here: not even a tiny step may be applied during the hold.
    EXPECT_EQ(box->x, boxAt);
    EXPECT_EQ(sprite->frame(), frameAt);
    EXPECT_EQ(particles(), burstAt);
    EXPECT_TRUE(burst->inDisplay());
    EXPECT_EQ(free->x, 0) << "time went on outside the group";

    screen->holdsTime = false;
    rt.advance(100);
    EXPECT_LT(box->x, boxAt);
    // If the tween ran evenly, the box would stand at 800 and move to 700 here, well above the
    // bound of 500; catching up on the held 5 s would put it at 0.
    EXPECT_GT(box->x, boxAt - 300) << "no jump on release";
    EXPECT_TRUE(sprite->isPlaying());
    // The box's own time is now 200 + 100 + 1000 = 1300 ms, past the tween's 1000, so it rests
    // exactly on its target.
    rt.advance(1000);
    EXPECT_EQ(box->x, 0);
    EXPECT_FALSE(sprite->isPlaying()) << "the sequence ended once its own time had passed";
}
