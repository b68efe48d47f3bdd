/*
 * Plays particle emitters and confetti on the shared Runtime and stage, moving time by hand with
 * advance instead of waiting. The tests that play something reset the Runtime before and after,
 * because stage and clock are shared by the tests of one process. Loading is checked apart from
 * playing: fromFile gives null for a description that is absent or that a link takes out of the
 * asset folder.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "engine/display/emitter.hpp"
#include "engine/system/runtime.hpp"

using namespace eng;

TEST(Emitter, BurstPlaysOnceAndRemovesItself) {
    Runtime::get().reset();
    auto e = Emitter::fromFile(std::string(ZEN_TEST_ASSETS) + "/particles/explode3.json", 100, 200);
    ASSERT_NE(e, nullptr);
    stage().insert(e);
    Runtime::get().advance(100);
    ASSERT_NE(e->particleSystem(), nullptr);
    EXPECT_FALSE(e->particleSystem()->particles().empty());
    EXPECT_TRUE(e->inDisplay());
    // A particle born at the very end of the emission still lives its full life, so the two times
    // are added. The factor 1000 turns seconds into the milliseconds that advance takes.
    const double limit = (e->particleSystem()->desc().duration + e->particleSystem()->desc().longestLife()) * 1000;
    Runtime::get().advance(limit + 100);
    EXPECT_TRUE(e->finished());
    EXPECT_FALSE(e->inDisplay());
    EXPECT_EQ(stage().numChildren(), 0u);
    Runtime::get().reset();
}

TEST(Emitter, MissingDescriptionGivesNoEmitter) {
    EXPECT_EQ(Emitter::fromFile("particles/no_such_effect.json", 0, 0), nullptr);
}

TEST(Confetti, FallsWhileRunningAndEndsWhenStopped) {
    Runtime::get().reset();
    ConfettiParams p;
    p.width = 800;
    p.height = 1200;
    auto c = Confetti::create(p);
    stage().insert(c);
    c->start();
    Runtime::get().advance(500);
    EXPECT_FALSE(c->confettiSystem()->pieces().empty());
    c->stop();
    Runtime::get().advance(4000);
    EXPECT_TRUE(c->confettiSystem()->finished());
    Runtime::get().reset();
}

TEST(Emitter, ADescriptionLinkedFromOutsideTheAssetFolderGivesNoEmitter) {
    namespace fs = std::filesystem;
    // The process id keeps test runs going on at the same time out of each other's folder.
    const fs::path base = fs::temp_directory_path() / ("zen_emitter_" + std::to_string(getpid()));
    fs::remove_all(base);
    fs::create_directories(base / "assets" / "particles");
    fs::create_directories(base / "elsewhere");
    fs::copy_file(fs::path(ZEN_TEST_ASSETS) / "particles" / "explode3.json", base / "elsewhere" / "effect.json");
    fs::copy_file(fs::path(ZEN_TEST_ASSETS) / "particles" / "explode3.json", base / "assets" / "particles" / "own.json");
    fs::create_symlink(base / "elsewhere" / "effect.json", base / "assets" / "particles" / "linked.json");
    setParticleAssetRoot((base / "assets").string());
    // The same description as a plain file loads, so the refusal of the linked one comes from the
    // link and not from the content or the root.
    EXPECT_NE(Emitter::fromFile("particles/own.json", 0, 0), nullptr);
    EXPECT_EQ(Emitter::fromFile("particles/linked.json", 0, 0), nullptr);
    setParticleAssetRoot("");
    Runtime::get().reset();
    fs::remove_all(base);
}
