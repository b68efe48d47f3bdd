// The generated block bursts: one readable description per block colour, each a short
// burst in its block's colour that ends by itself, with its texture beside it.
#include <gtest/gtest.h>

#include <filesystem>

#include "data/block_colors.hpp"
#include "engine/display/particles.hpp"

namespace {

// Checks the burst description of each block type, from 1 to kBlockTypeCount, first by its stored
// numbers and then by a simulated run. Both tests load the description afresh through the same
// path helper, so neither needs the other to run first.
const std::string kAssets = ZEN_TEST_ASSETS;

std::string burstPath(int type) { return kAssets + "/particles/explode" + std::to_string(type) + ".json"; }

}  // namespace

TEST(ParticleAssets, EachBlockTypeHasAShortBurstInItsColour) {
    for (int type = 1; type <= zen::data::kBlockTypeCount; ++type) {
        SCOPED_TRACE(burstPath(type));
        std::string error;
        auto desc = eng::tryLoadParticleDesc(burstPath(type), &error);
        // A failed load ends the whole test, later types included, because the lines below
        // dereference the description.
        ASSERT_TRUE(desc) << error;
        EXPECT_TRUE(std::filesystem::is_regular_file(desc->texturePath)) << desc->texturePath;
        EXPECT_FALSE(desc->endless());
        // A particle emitted last can still live its full life, so the two add up: 0.2 s of
        // emission and 0.4 s of life make 0.6 s.
        const double total = desc->duration + desc->longestLife();
        EXPECT_GE(total, 0.3);
        EXPECT_LE(total, 0.8);
        // Fades out in the block's own colour.
        const zen::data::BlockColor& c = zen::data::blockColor(type);
        // Tolerates one step of an 8-bit channel: 51 becomes 0.2, so about 0.196 to 0.204 passes.
        EXPECT_NEAR(desc->finishColor.r, c.r / 255.0, 1.0 / 255);
        EXPECT_NEAR(desc->finishColor.g, c.g / 255.0, 1.0 / 255);
        EXPECT_NEAR(desc->finishColor.b, c.b / 255.0, 1.0 / 255);
        EXPECT_DOUBLE_EQ(desc->finishColor.a, 0);
        EXPECT_DOUBLE_EQ(desc->startColor.a, 1);
    }
}

TEST(ParticleAssets, BurstsPlayOutAtSixtyFramesASecond) {
    for (int type = 1; type <= zen::data::kBlockTypeCount; ++type) {
        SCOPED_TRACE(burstPath(type));
        auto desc = eng::tryLoadParticleDesc(burstPath(type));
        ASSERT_TRUE(desc);
        auto shared = std::make_shared<const eng::ParticleDesc>(*desc);
        eng::ParticleSystem burst(shared, 34, 34, uint64_t(type));
        // One extra frame, since the end may fall between two 16.67 ms steps; the limit also stops
        // the loop if the burst never finishes.
        const double limitMs = (desc->duration + desc->longestLife()) * 1000 + 1000.0 / 60;
        double t = 0;
        size_t most = 0;
        while (!burst.finished() && t <= limitMs) {
            burst.step(1000.0 / 60);
            t += 1000.0 / 60;
            most = std::max(most, burst.particles().size());
        }
        EXPECT_TRUE(burst.finished()) << "still running after " << t << " ms";
        EXPECT_GE(most, 15u) << "a visible burst";
        EXPECT_GE(burst.emittedCount(), 15u);
    }
}
