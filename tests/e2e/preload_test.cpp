// Loading ahead: what a list names ends up in the caches, in the slices asked for, and a
// bad entry is reported without stopping the rest.
#include <gtest/gtest.h>

#include "engine/core/file_paths.hpp"
#include "engine/display/emitter.hpp"
#include "engine/render/preload.hpp"
#include "engine/sdl/headless_backend.hpp"

using namespace eng;

namespace {

struct PreloadTest : ::testing::Test {
    HeadlessBackend backend{64, 64};
    TextureCache textures{backend, ZEN_TEST_ASSETS};
    FontLibrary fonts{textures};
    void SetUp() override { setParticleAssetRoot(ZEN_TEST_ASSETS); }
};

}  // namespace

TEST_F(PreloadTest, LoadsPicturesFontPagesAndEffectPicturesInTheSlicesAskedFor) {
    Preloader p(textures, fonts,
                {{"img/close.png", "img/loading.png"}, {"as_28", "system"}, {"particles/explode1.json", "particles/explode2.json"}});
    ASSERT_EQ(p.total(), 6u);

    // Three slices share six items two by two, in list order.
    struct Slice {
        size_t slices, remaining;
        std::vector<std::string> loadedNow;
    };
    const Slice slices[] = {
        {3, 4, {"img/close.png", "img/loading.png"}},
        {2, 2, {"fonts/as_28_0.png", "fonts/system_0.png"}},
        {1, 0, {"particles/spark.png"}},
    };
    for (const Slice& s : slices) {
        p.loadShare(s.slices);
        EXPECT_EQ(p.remaining(), s.remaining) << s.slices;
        for (const std::string& path : s.loadedNow) EXPECT_TRUE(textures.loaded(path)) << path;
    }
    EXPECT_TRUE(p.failures().empty());
    // Both bursts share one picture; nothing else was loaded.
    EXPECT_EQ(textures.size(), 5u);
    EXPECT_EQ(backend.textureCount(), 5);
    // The effects' descriptions are in the cache the emitters read.
    std::string error;
    EXPECT_TRUE(particleDescFor("particles/explode2.json", error)) << error;

    p.load(3);  // nothing left: no effect
    EXPECT_EQ(p.remaining(), 0u);
    EXPECT_EQ(textures.size(), 5u);
}

TEST_F(PreloadTest, ABadEntryIsReportedAndTheOthersStillLoad) {
    Preloader p(textures, fonts,
                {{"img/no_such.png", "../outside.png", "img/close.png"},
                 {"no_such_font", "../as_28", "as_28"},
                 {"particles/no_such.json", "../particles/explode1.json", "particles/explode1.json"}});
    p.loadShare(1);
    EXPECT_EQ(p.failures(), (std::vector<std::string>{"picture img/no_such.png", "picture ../outside.png",
                                                      "font no_such_font", "font ../as_28",
                                                      "particle effect particles/no_such.json",
                                                      "particle effect ../particles/explode1.json"}));
    for (const char* path : {"img/close.png", "fonts/as_28_0.png", "particles/spark.png"})
        EXPECT_TRUE(textures.loaded(path)) << path;
    EXPECT_EQ(textures.size(), 3u);
}

TEST(BelowRoot, StripsOnlyAWholeLeadingFolder) {
    const struct {
        const char* root;
        const char* path;
        const char* want;
    } cases[] = {
        {"assets", "assets/particles/spark.png", "particles/spark.png"},
        {"/srv/assets", "/srv/assets/img/a.png", "img/a.png"},
        {"assets", "assets2/img/a.png", "assets2/img/a.png"},  // a longer name is another folder
        {"assets", "assets", "assets"},
        {"assets", "assets/", "assets/"},
        {"assets", "img/a.png", "img/a.png"},
        {"", "img/a.png", "img/a.png"},
    };
    for (const auto& c : cases) EXPECT_EQ(belowRoot(c.root, c.path), c.want) << c.root << " " << c.path;
}
