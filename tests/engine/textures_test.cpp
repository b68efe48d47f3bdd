#include <gtest/gtest.h>

#include "engine/sdl/headless_backend.hpp"
#include "engine/render/screenshot.hpp"
#include "engine/render/textures.hpp"
#include "engine/sdl/sdl_images.hpp"
#include "render_fixtures.hpp"

using namespace eng;
using namespace rendertest;

namespace {

// An image whose left half is opaque `c` and right half fully transparent.
void writeHalfImage(const std::string& path, int w, int h, std::uint8_t c) {
    std::vector<std::uint8_t> px(static_cast<size_t>(w * h * 4));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = &px[static_cast<size_t>((y * w + x) * 4)];
            p[0] = c;
            p[1] = 10;
            p[2] = 20;
            p[3] = x < w / 2 ? 255 : 0;
        }
    writePng(px.data(), w, h, path);
}

struct TextureCacheTest : ::testing::Test {
    rendertest::ScratchDir dir;
    HeadlessBackend backend{64, 64};
    TextureCache cache{backend, dir.str()};
    void SetUp() override { cache.setKeepAlpha(true); }
};

}  // namespace

TEST_F(TextureCacheTest, KeepsNoAlphaCopyUnlessAsked) {
    writeHalfImage(dir.file("img/a.png"), 8, 6, 200);
    TextureCache plain(backend, dir.str());
    const TexturePtr a = plain.get("img/a.png");
    EXPECT_TRUE(a->alpha.empty());
    EXPECT_EQ(a->alphaAt(1, 1), 0);
    EXPECT_EQ(a->pixelWidth, 8);
}

TEST_F(TextureCacheTest, LoadsOnceWithPixelAndContentSizeAndAlpha) {
    writeHalfImage(dir.file("img/a.png"), 8, 6, 200);
    const TexturePtr a = cache.get("img/a.png");
    EXPECT_EQ(a->pixelWidth, 8);
    EXPECT_EQ(a->pixelHeight, 6);
    EXPECT_DOUBLE_EQ(a->contentWidth, 8);
    EXPECT_DOUBLE_EQ(a->contentHeight, 6);
    EXPECT_FALSE(a->doubleRes);
    EXPECT_EQ(a->path, "img/a.png");
    EXPECT_EQ(a->alphaAt(1, 1), 255);
    EXPECT_EQ(a->alphaAt(6, 1), 0);
    EXPECT_EQ(a->alphaAt(-1, 1), 0);
    EXPECT_EQ(a->alphaAt(8, 1), 0);
    EXPECT_EQ(cache.get("img/a.png"), a);
    EXPECT_EQ(backend.textureCount(), 1);

    // The texture holds the file's colours.
    backend.clear({0, 0, 0, 1});
    backend.drawQuad(a->id, {0, 0, 4, 6}, Vec2{32, 32}, Vec2{20, 20}, 0, {1, 1, 1, 1});
    EXPECT_TRUE(near(pixelAt(backend.readPixels(), 32, 32), {200, 10, 20, 255}));

    cache.clear();
    EXPECT_EQ(backend.textureCount(), 0);
    EXPECT_FALSE(cache.loaded("img/a.png"));
}

TEST_F(TextureCacheTest, ChoosesTheDoubleResolutionFileWhenPreferredAndPresent) {
    writeHalfImage(dir.file("img/b.png"), 8, 6, 100);
    writeHalfImage(dir.file("img/b@2x.png"), 16, 12, 150);
    writeHalfImage(dir.file("img/only_base.png"), 8, 6, 100);
    writeHalfImage(dir.file("img/only_double@2x.png"), 16, 12, 150);  // as a web build packs it
    struct Case {
        const char* path;
        bool prefer;
        const char* loaded;
        int pixelW;
    };
    const Case cases[] = {
        {"img/b.png", false, "img/b.png", 8},
        {"img/b.png", true, "img/b@2x.png", 16},
        {"img/only_base.png", true, "img/only_base.png", 8},
        {"img/only_double.png", false, "img/only_double@2x.png", 16},
        {"img/only_double.png", true, "img/only_double@2x.png", 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.path << " prefer=" << c.prefer);
        TextureCache fresh(backend, dir.str());
        fresh.setPreferDoubleRes(c.prefer);
        fresh.setKeepAlpha(true);
        const TexturePtr t = fresh.get(c.path);
        EXPECT_EQ(t->path, c.loaded);
        EXPECT_EQ(t->pixelWidth, c.pixelW);
        // Content size is the base resolution size either way.
        EXPECT_DOUBLE_EQ(t->contentWidth, 8);
        EXPECT_DOUBLE_EQ(t->contentHeight, 6);
        EXPECT_DOUBLE_EQ(t->resolution(), c.pixelW / 8.0);
        EXPECT_EQ(t->alphaAt(3.9, 5.9), 255);
        EXPECT_EQ(t->alphaAt(4.1, 0), 0);
    }
}

TEST_F(TextureCacheTest, MissingOrUndecodableFilesAreErrorsNamingThePath) {
    dir.write("img/broken.png", "this is not a png");
    for (const char* path : {"img/missing.png", "img/broken.png"}) {
        try {
            cache.get(path);
            ADD_FAILURE() << "no error for " << path;
        } catch (const AssetError& e) {
            EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
        }
    }
    EXPECT_THROW(cache.get(""), AssetError);
    EXPECT_EQ(cache.size(), 0u);
    EXPECT_EQ(backend.textureCount(), 0);
}

TEST(Screenshot, WritesAPngThatReloadsWithTheSamePixels) {
    rendertest::ScratchDir dir;
    HeadlessBackend backend(40, 30);
    backend.clear({0.2f, 0.4f, 0.6f, 1});
    backend.fillRect(5, 5, 10, 10, {1, 0, 0, 1});
    backend.drawQuad(0, {}, Vec2{30, 15}, Vec2{12, 4}, 45, {0, 1, 0, 0.5f});
    const PixelBuffer shot = backend.readPixels();
    const std::string path = dir.file("shot.png");
    writePng(shot, path);
    const PixelBuffer back = loadImagePixels(path);
    EXPECT_EQ(back.width, 40);
    EXPECT_EQ(back.height, 30);
    EXPECT_EQ(back.rgba, shot.rgba);
}

TEST(Screenshot, FailureToWriteIsAnErrorNamingThePath) {
    rendertest::ScratchDir dir;
    const std::vector<std::uint8_t> px(4 * 4 * 4, 255);
    const std::string path = dir.str() + "/no/such/folder/shot.png";
    try {
        writePng(px.data(), 4, 4, path);
        ADD_FAILURE() << "no error";
    } catch (const RenderError& e) {
        EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
    }
    EXPECT_THROW(writePng(px.data(), 0, 4, dir.file("empty.png")), RenderError);
}
