/*
 * Checks the path from image files to textures and from drawn pixels back to PNG files, on a
 * headless backend that needs no window. Pictures are generated into a scratch folder, loaded
 * through a texture cache, and judged by size, alpha, drawn colour and the backend's texture
 * count. Containment of paths in the asset folder is tested through the cache and directly through
 * liesWithin. The screenshot tests go the other way: pixels, whole or in bands of rows, are
 * encoded by writePng and compared after reloading. Since writePng also makes the cache's input
 * pictures, a fault in it can show up in both halves.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/core/file_paths.hpp"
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
            // Rows are stored one after another with 4 bytes per pixel: at width 8, pixel (1, 1)
            // starts at (8 + 1) * 4 = 36.
            const int at = (y * w + x) * 4;
            std::uint8_t* p = &px[static_cast<size_t>(at)];
            p[0] = c;
            p[1] = 10;
            p[2] = 20;
            // At width 8, columns 0 to 3 are opaque and 4 to 7 transparent; the alpha checks below
            // rely on this split.
            p[3] = x < w / 2 ? 255 : 0;
        }
    writePng(px.data(), w, h, path);
}

// The order of the members matters: the cache is built from the folder and the backend, and being
// declared last it is destroyed first, while the backend holding its textures still exists.
struct TextureCacheTest : ::testing::Test {
    rendertest::ScratchDir dir;
    HeadlessBackend backend{64, 64};
    TextureCache cache{backend, dir.str()};
    void SetUp() override { cache.setKeepAlpha(true); }
};

}  // namespace

TEST_F(TextureCacheTest, KeepsNoAlphaCopyUnlessAsked) {
    writeHalfImage(dir.file("img/a.png"), 8, 6, 200);
    // A second cache, because the fixture's own has alpha copies switched on.
    TextureCache plain(backend, dir.str());
    const TexturePtr a = plain.get("img/a.png");
    EXPECT_TRUE(a->alpha.empty());
    // This pixel is opaque in the file; without a copy the answer is 0 everywhere.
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
    // Points outside the picture count as transparent instead of being clamped to the edge. With
    // width 8, x = 8 is the first column beyond it.
    EXPECT_EQ(a->alphaAt(-1, 1), 0);
    EXPECT_EQ(a->alphaAt(8, 1), 0);
    // The same pointer and a texture count of 1 show that the second request neither decoded nor
    // uploaded again.
    EXPECT_EQ(cache.get("img/a.png"), a);
    EXPECT_EQ(backend.textureCount(), 1);

    // The texture holds the file's colours.
    backend.clear({0, 0, 0, 1});
    // Only the opaque left half is drawn, with a white tint, so the pixel read back is the file's
    // own colour with no background mixed in.
    backend.drawQuad(a->id, {0, 0, 4, 6}, Vec2{32, 32}, Vec2{20, 20}, 0, {1, 1, 1, 1});
    EXPECT_TRUE(near(pixelAt(backend.readPixels(), 32, 32), {200, 10, 20, 255}));

    cache.clear();
    // The handle a is still held here, so clearing frees the backend's textures whoever keeps a
    // pointer; the id in such a handle is no longer usable.
    EXPECT_EQ(backend.textureCount(), 0);
    EXPECT_FALSE(cache.loaded("img/a.png"));
}

// The double file is taken when it is preferred and present, or when it is the only one; otherwise
// the base file is. Callers use the base name in all cases and learn the choice from path and
// resolution().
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
        // A new cache for each case, so that no earlier load or preference carries over.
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
        // alphaAt takes content coordinates and scales them to pixels. In the 16 pixel wide file
        // 3.9 becomes 7.8, the last opaque column, and 4.1 becomes 8.2, the first transparent one.
        // In the 8 pixel file they fall in columns 3 and 4.
        EXPECT_EQ(t->alphaAt(3.9, 5.9), 255);
        EXPECT_EQ(t->alphaAt(4.1, 0), 0);
    }
}

TEST_F(TextureCacheTest, MissingOrUndecodableFilesAreErrorsNamingThePath) {
    dir.write("img/broken.png", "this is not a png");
    for (const char* path : {"img/missing.png", "img/broken.png"}) {
        try {
            cache.get(path);
            // Without this line a get() that did not throw would let the test pass unnoticed.
            ADD_FAILURE() << "no error for " << path;
        } catch (const AssetError& e) {
            EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
        }
    }
    EXPECT_THROW(cache.get(""), AssetError);
    // A failed load leaves neither a cache entry nor a texture behind.
    EXPECT_EQ(cache.size(), 0u);
    EXPECT_EQ(backend.textureCount(), 0);
}

TEST_F(TextureCacheTest, APictureClaimingAHugeSizeIsRefusedBeforeDecoding) {
    // A PNG signature and a header chunk only: the size is all the decoder would see first.
    auto header = [](std::uint32_t w, std::uint32_t h) {
        std::string png = "\x89PNG\r\n\x1a\n";
        // The explicit length is needed because the literal starts with zero bytes, where a plain
        // C string would end. It holds the chunk length 13, big-endian, and the chunk type.
        png += std::string("\0\0\0\x0dIHDR", 8);
        for (std::uint32_t v : {w, h})
            for (int shift = 24; shift >= 0; shift -= 8) png += static_cast<char>((v >> shift) & 0xff);
        // 8 bits per channel and colour type 6 (RGBA), then zero for compression, filter and
        // interlace.
        png += std::string("\x08\x06\0\0\0", 5);
        // Zeros stand where the checksum and picture data would be, so a decoder that went on
        // would fail for another reason than the size the test looks for.
        return png + std::string(64, '\0');
    };
    // The first case would need 100000 * 100000 * 4 bytes, about 40 GB. The other two are one
    // pixel thin and show that each side is limited by itself, not just the area.
    const struct {
        const char* name;
        std::uint32_t w, h;
    } cases[] = {{"img/huge.png", 100000, 100000}, {"img/wide.png", 8193, 1}, {"img/tall.png", 1, 0x7fffffff}};
    for (const auto& c : cases) {
        dir.write(c.name, header(c.w, c.h));
        try {
            cache.get(c.name);
            ADD_FAILURE() << "no error for " << c.name;
        } catch (const AssetError& e) {
            EXPECT_NE(std::string(e.what()).find("at most 8192"), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.name), std::string::npos) << e.what();
        }
    }
    // The largest side accepted still loads.
    writeHalfImage(dir.file("img/edge.png"), 8192, 1, 10);
    EXPECT_EQ(cache.get("img/edge.png")->pixelWidth, 8192);
}

TEST_F(TextureCacheTest, ALinkLeadingOutOfTheAssetFolderIsRefused) {
    rendertest::ScratchDir outside;
    writeHalfImage(outside.file("secret.png"), 4, 4, 50);
    writeHalfImage(dir.file("img/real.png"), 4, 4, 60);
    namespace fs = std::filesystem;
    fs::create_symlink(outside.file("secret.png"), dir.file("img/out.png"));
    // A relative target is resolved from the link's own folder, so this points to img/real.png.
    fs::create_symlink("real.png", dir.file("img/in.png"));
    fs::create_symlink(outside.str(), dir.file("linked_dir"));
    // The folder has to exist for "img/sub/../real.png" to be resolved on disk.
    fs::create_directories(dir.file("img/sub"));
    const struct {
        const char* path;
        bool accepted;
    } cases[] = {
        {"img/in.png", true},            // a link that stays inside
        {"img/sub/../real.png", true},
        {"img/out.png", false},          // a link to a file outside
        {"linked_dir/secret.png", false},  // a linked folder outside
        {"img/../../secret.png", false},
    };
    for (const auto& c : cases) {
        if (c.accepted) {
            EXPECT_EQ(cache.get(c.path)->pixelWidth, 4) << c.path;
            continue;
        }
        try {
            cache.get(c.path);
            ADD_FAILURE() << "accepted " << c.path;
        } catch (const AssetError& e) {
            // The wording matters: for "img/../../secret.png" the test creates no such file, yet
            // the refusal must be about the location and not about a missing file.
            EXPECT_NE(std::string(e.what()).find("outside the asset folder"), std::string::npos) << e.what();
        }
    }
}

TEST(LiesWithin, JudgesTheRealPathPartByPart) {
    rendertest::ScratchDir dir;
    namespace fs = std::filesystem;
    fs::create_directories(dir.file("assets/img"));
    // The name begins with "assets", so comparing paths as plain text would wrongly count it as
    // inside; whole path parts have to match.
    fs::create_directories(dir.file("assets2"));
    fs::create_symlink(dir.file("assets2"), dir.file("assets/out"));
    // The target is never created, which makes this a dangling link. It must still be judged by
    // where it points.
    fs::create_symlink(dir.file("assets2/a.png"), dir.file("assets/img/out.png"));
    // Order counts here: the last two entries repeat earlier questions and must get the same
    // answers once the folders have been looked up.
    const struct {
        std::string root, path;
        bool within;
    } cases[] = {
        {dir.file("assets"), dir.file("assets/img/a.png"), true},  // missing files are judged by their folder
        {dir.file("assets") + "/", dir.file("assets/img"), true},
        {dir.file("assets"), dir.file("assets"), true},
        {dir.file("assets"), dir.file("assets2/a.png"), false},
        {dir.file("assets"), dir.file("assets/../assets2/a.png"), false},
        {dir.file("assets"), dir.str(), false},
        {dir.file("assets"), dir.file("assets/./img/a.png"), true},
        // Links are followed before "..": the lexical "assets/a.png" lies in the outside's parent.
        {dir.file("assets"), dir.file("assets/out/../a.png"), false},
        {dir.file("assets"), dir.file("assets/out/a.png"), false},
        {dir.file("assets"), dir.file("assets/img/out.png"), false},  // a dangling link leading out
        // Asked again once their folders are known.
        {dir.file("assets"), dir.file("assets/img/a.png"), true},
        {dir.file("assets"), dir.file("assets/out/a.png"), false},
    };
    for (const auto& c : cases) EXPECT_EQ(eng::liesWithin(c.root, c.path), c.within) << c.root << " / " << c.path;
}

TEST(Screenshot, WritesAPngThatReloadsWithTheSamePixels) {
    rendertest::ScratchDir dir;
    HeadlessBackend backend(40, 30);
    backend.clear({0.2f, 0.4f, 0.6f, 1});
    backend.fillRect(5, 5, 10, 10, {1, 0, 0, 1});
    // A rotated, half-transparent quad adds blended values, so the comparison covers more than
    // flat areas.
    backend.drawQuad(0, {}, Vec2{30, 15}, Vec2{12, 4}, 45, {0, 1, 0, 0.5f});
    const PixelBuffer shot = backend.readPixels();
    const std::string path = dir.file("shot.png");
    writePng(shot, path);
    const PixelBuffer back = loadImagePixels(path);
    EXPECT_EQ(back.width, 40);
    EXPECT_EQ(back.height, 30);
    // PNG is lossless, so the bytes must match exactly, with no tolerance.
    EXPECT_EQ(back.rgba, shot.rgba);
}

TEST(Screenshot, ReadBackInBandsGivesTheWholePictureOnceTopToBottom) {
    HeadlessBackend backend(40, 150);  // taller than one band
    backend.clear({0.2f, 0.4f, 0.6f, 1});
    // The two bars lie at different heights and differ in width, so bands that were swapped,
    // repeated or flipped would change the result.
    backend.fillRect(0, 60, 40, 10, {1, 0, 0, 1});
    backend.fillRect(3, 140, 5, 10, {0, 1, 0, 1});
    const PixelBuffer whole = backend.readPixels();
    ASSERT_EQ(whole.rgba.size(), 40u * 150 * 4);
    std::vector<std::uint8_t> banded;
    std::vector<int> bands;
    backend.readRows([&](const std::uint8_t* rgba, int rows) {
        bands.push_back(rows);
        // The rows are copied inside the callback, rows * 40 * 4 bytes each time, so nothing
        // depends on the pointer afterwards.
        banded.insert(banded.end(), rgba, rgba + static_cast<size_t>(rows) * 40 * 4);
    });
    // With a single band the comparison below would say nothing about joining them.
    EXPECT_GT(bands.size(), 1u);
    EXPECT_EQ(banded, whole.rgba);
}

TEST(Screenshot, APictureEncodedAsItsRowsComeIsTheSameFile) {
    rendertest::ScratchDir dir;
    const int w = 7, h = 23;
    std::vector<std::uint8_t> px(static_cast<size_t>(w) * h * 4);
    // The pattern repeats every 251 bytes while a row has 28, so each of the 23 rows differs and a
    // misplaced one is noticed.
    for (size_t i = 0; i < px.size(); ++i) px[i] = static_cast<std::uint8_t>(i * 37 % 251);
    const std::vector<std::uint8_t> reference = encodePng(px.data(), w, h);
    // One row at a time, an uneven split and the whole picture at once. Bands of 5 give 5, 5, 5, 5
    // and 3 rows; std::min keeps the last one inside the buffer.
    for (const int band : {1, 5, h}) {
        const RowSource rows = [&](const RowSink& sink) {
            for (int y = 0; y < h; y += band) sink(px.data() + static_cast<size_t>(y) * w * 4, std::min(band, h - y));
        };
        const std::string path = dir.file("band" + std::to_string(band) + ".png");
        writePng(w, h, rows, path);
        std::ifstream f(path, std::ios::binary);
        const std::vector<std::uint8_t> file{std::istreambuf_iterator<char>(f), {}};
        // Stricter than comparing pixels: the encoded bytes themselves may not depend on how the
        // rows were divided.
        EXPECT_EQ(file, reference) << "bands of " << band;
        const PixelBuffer back = loadImagePixels(path);
        EXPECT_EQ(back.rgba, px) << "bands of " << band;
    }
}

TEST(Screenshot, ASourceWithTheWrongNumberOfRowsIsAnErrorAndLeavesNoFile) {
    rendertest::ScratchDir dir;
    const std::vector<std::uint8_t> row(4 * 4, 200);
    // None and two are too few, four is one too many; both directions must be errors.
    for (const int given : {0, 2, 4}) {  // the picture is 3 rows high
        const std::string path = dir.file("rows" + std::to_string(given) + ".png");
        const RowSource rows = [&](const RowSink& sink) {
            for (int y = 0; y < given; ++y) sink(row.data(), 1);
        };
        EXPECT_THROW(writePng(4, 3, rows, path), RenderError) << given << " rows";
        // Rows may already have been encoded when the count proves wrong, so no partial picture
        // may remain under the final name.
        EXPECT_FALSE(std::filesystem::exists(path)) << given << " rows";
    }
}

TEST(Screenshot, FailureToWriteIsAnErrorNamingThePath) {
    rendertest::ScratchDir dir;
    const std::vector<std::uint8_t> px(64 * 64 * 4, 255);
    // The first path lies in a folder that does not exist, and the second is itself a folder.
    std::vector<std::string> paths = {dir.str() + "/no/such/folder/shot.png", dir.str()};
    // A device that takes no bytes: the write looks fine until the buffered bytes go out.
    if (std::filesystem::exists("/dev/full")) paths.push_back("/dev/full");
    for (const std::string& path : paths) {
        try {
            writePng(px.data(), 64, 64, path);
            ADD_FAILURE() << "no error for " << path;
        } catch (const RenderError& e) {
            EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
        }
    }
    // A width of zero is refused even though the target folder can be written to.
    EXPECT_THROW(writePng(px.data(), 0, 4, dir.file("empty.png")), RenderError);
}
