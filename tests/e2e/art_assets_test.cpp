// The generated art in the build's asset folder: atlas images and their @2x variants,
// every frame painted inside its rectangle, blocks told apart by shape as well as colour,
// the standalone images, and the bitmap fonts in the BMFont text format.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "data/sheet_common.hpp"
#include "data/sheet_game.hpp"

namespace {

// Decodes the built images to RGBA and measures them: sizes, how much of a rectangle is painted,
// and how far block pictures differ in outline, colour and brightness. Rectangles come from the
// compiled sheet descriptions or the .fnt files, so an image and its description have to change
// together. load() reports failure as an image of width 0, and the tests that read pixels assert a
// size first, because pixel access has no bounds check. Most thresholds are shares of an area,
// which lets pictures be redrawn without touching the tests.
const std::string kAssets = ZEN_TEST_ASSETS;

struct Pixels {
    int w = 0, h = 0;
    // Four bytes per pixel in the order R, G, B, A, rows from the top with no padding between
    // them, so the size is w * h * 4.
    std::vector<std::uint8_t> rgba;

    // The caller must keep x and y inside the image. In a 680-wide image, at(2, 1) starts at byte
    // (680 + 2) * 4 = 2728. The cast comes first so that the product is computed in size_t rather
    // than int.
    const std::uint8_t* at(int x, int y) const { return &rgba[(static_cast<size_t>(y) * w + x) * 4]; }
    /// Sum of alpha (0..1 per pixel) over a box.
    double alphaSum(int x0, int y0, int bw, int bh) const {
        // The result is in pixels: a fully opaque 10 x 10 box gives 100 and a half-transparent one
        // about 50, so callers can compare it with the box's area.
        double sum = 0;
        for (int y = y0; y < y0 + bh; ++y)
            for (int x = x0; x < x0 + bw; ++x) sum += at(x, y)[3] / 255.0;
        return sum;
    }
};

/// Decoded RGBA pixels of an asset, or an empty image when it cannot be read.
Pixels load(const std::string& rel) {
    Pixels p;
    SDL_Surface* raw = IMG_Load((kAssets + "/" + rel).c_str());
    if (!raw) return p;
    // Whatever format the file decodes to, this one puts the bytes in memory as R, G, B, A on
    // every machine, which the fixed channel offsets in the tests need.
    SDL_Surface* s = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(raw);
    if (!s) return p;
    p.w = s->w;
    p.h = s->h;
    p.rgba.resize(static_cast<size_t>(p.w) * p.h * 4);
    // Copied row by row because a surface's pitch may be larger than w * 4; one block copy would
    // then carry the padding along and shift every later row.
    for (int y = 0; y < p.h; ++y)
        std::copy_n(static_cast<const std::uint8_t*>(s->pixels) + static_cast<size_t>(y) * s->pitch,
                    static_cast<size_t>(p.w) * 4, &p.rgba[static_cast<size_t>(y) * p.w * 4]);
    SDL_FreeSurface(s);
    return p;
}

std::string at2x(const std::string& path) {
    const size_t dot = path.rfind('.');
    return path.substr(0, dot) + "@2x" + path.substr(dot);
}

struct Atlas {
    std::string path;
    // A reference, so the sheet has to outlive the Atlas.
    const eng::SheetDesc& sheet;
};

std::vector<Atlas> atlases() {
    return {{std::string(zen::sheet_common::kImagePath), zen::sheet_common::getSheet()},
            {std::string(zen::sheet_game::kImagePath), zen::sheet_game::getSheet()}};
}

// ---- atlases ----

TEST(ArtAssets, AtlasImagesHaveTheContentSizeAndTwiceItAt2x) {
    for (const Atlas& a : atlases())
        for (int scale : {1, 2}) {
            const std::string path = scale == 1 ? a.path : at2x(a.path);
            const Pixels img = load(path);
            ASSERT_GT(img.w, 0) << "cannot read " << kAssets << "/" << path;
            EXPECT_EQ(img.w, a.sheet.sheetContentWidth * scale) << path;
            EXPECT_EQ(img.h, a.sheet.sheetContentHeight * scale) << path;
        }
}

// Each frame shows a picture inside its rectangle, and the @2x atlas holds the same
// picture at twice the size (its coverage is four times as large, give or take edges).
TEST(ArtAssets, EveryFrameIsPaintedInsideItsRectangleAtBothScales) {
    for (const Atlas& a : atlases()) {
        const Pixels base = load(a.path), dbl = load(at2x(a.path));
        ASSERT_GT(base.w, 0) << a.path;
        ASSERT_EQ(dbl.w, base.w * 2) << a.path;
        for (const eng::SheetFrame& f : a.sheet.frames) {
            const double area = static_cast<double>(f.width) * f.height;
            const double cover1 = base.alphaSum(f.x, f.y, f.width, f.height);
            // One 1x pixel becomes four at 2x, hence the division by 4. With cover1 = 500 and a 2x
            // sum of 2100, cover2 is 525 and the ratio 1.05, inside the tolerance of 0.12.
            const double cover2 = dbl.alphaSum(f.x * 2, f.y * 2, f.width * 2, f.height * 2) / 4;
            EXPECT_GT(cover1, 0.02 * area) << a.path << " " << f.name << " is nearly empty";
            // The lower bound of 1.0 keeps an empty frame from dividing by zero; the EXPECT above
            // does not stop the test, so such a frame does get here.
            EXPECT_NEAR(cover2 / std::max(cover1, 1.0), 1.0, 0.12) << a.path << " " << f.name;
        }
    }
}

// Frames of an animation share one untrimmed picture: the trimmed go_1 ("1") sits where
// its picture says, so its ink is centred near the middle of the 126-wide source.
TEST(ArtAssets, TrimmedCountDownDigitIsCentredInItsSourcePicture) {
    const Pixels img = load(std::string(zen::sheet_game::kImagePath));
    ASSERT_GT(img.w, 0);
    // getFrameIndex counts from 1 and the frames vector from 0, hence the - 1. The name has to
    // exist in the sheet, since the result is dereferenced unchecked.
    const eng::SheetFrame& f = zen::sheet_game::getSheet().frames[*zen::sheet_game::getFrameIndex("go_1") - 1];
    double sum = 0, weighted = 0;
    for (int y = f.y; y < f.y + f.height; ++y)
        for (int x = f.x; x < f.x + f.width; ++x) {
            const double a = img.at(x, y)[3] / 255.0;
            sum += a;
            // x - f.x is the column in the trimmed frame, sourceX moves it into the untrimmed
            // picture and 0.5 takes the pixel's centre. With f.x = 300 and sourceX = 40, column
            // 310 counts as 50.5.
            weighted += a * (x - f.x + f.sourceX + 0.5);
        }
    ASSERT_GT(sum, 0);
    // The alpha-weighted mean column; for a source 126 wide the middle is 63, so 57 to 69 passes.
    EXPECT_NEAR(weighted / sum, f.sourceWidth / 2.0, 6.0);
}

/// The emblem of a block: the bright, pale pixels in the middle of its frame.
std::vector<bool> emblemMask(const Pixels& img, const eng::SheetFrame& f, int box) {
    std::vector<bool> m(static_cast<size_t>(box) * box);
    // Centres the box on the frame, which must be at least as large as the box. A frame at x = 100
    // that is 68 wide, with a box of 40, starts at 100 + 34 - 20 = 114.
    const int x0 = f.x + f.width / 2 - box / 2, y0 = f.y + f.height / 2 - box / 2;
    for (int y = 0; y < box; ++y)
        for (int x = 0; x < box; ++x) {
            const std::uint8_t* p = img.at(x0 + x, y0 + y);
            const int lo = std::min({p[0], p[1], p[2]}), hi = std::max({p[0], p[1], p[2]});
            // Nearly opaque, bright in its darkest channel and close to grey: (250, 240, 225)
            // counts, while (255, 230, 210) fails because 210 is not above 215.
            m[static_cast<size_t>(y) * box + x] = p[3] > 200 && lo > 215 && hi - lo < 40;
        }
    return m;
}

// The five block types read without colour vision: their emblems differ in outline.
TEST(ArtAssets, BlockTypesDifferInShapeAndColour) {
    const Pixels img = load(std::string(zen::sheet_game::kImagePath));
    ASSERT_GT(img.w, 0);
    const auto& frames = zen::sheet_game::getSheet().frames;
    std::vector<std::vector<bool>> masks;
    std::vector<std::array<double, 3>> colours;
    for (int t = 1; t <= 5; ++t) {
        const eng::SheetFrame& f = frames[*zen::sheet_game::getFrameIndex(std::to_string(t)) - 1];
        masks.push_back(emblemMask(img, f, 40));
        std::array<double, 3> c{0, 0, 0};
        int n = 0;
        // Ten rows near the bottom edge, with 12 pixels left out on either side. n grows along
        // with x and so counts pixels, not channel values, which makes the division below a mean
        // per channel.
        for (int y = f.y + f.height - 18; y < f.y + f.height - 8; ++y)  // the body below the emblem
            for (int x = f.x + 12; x < f.x + f.width - 12; ++x, ++n)
                for (int k = 0; k < 3; ++k) c[k] += img.at(x, y)[k];
        for (double& v : c) v /= n;
        colours.push_back(c);
    }
    for (size_t i = 0; i < masks.size(); ++i) {
        const long area = std::count(masks[i].begin(), masks[i].end(), true);
        EXPECT_GT(area, 100) << "block " << i + 1 << " has no clear emblem";
        for (size_t j = i + 1; j < masks.size(); ++j) {
            // Overlap is measured as shared pixels over pixels set in either mask. Two emblems of
            // 500 pixels sharing 400 give 400 / 600, about 0.67, and pass. Two empty masks give 0
            // / 0, a NaN, which fails the comparison as well.
            long both = 0, either = 0;
            for (size_t k = 0; k < masks[i].size(); ++k) {
                both += masks[i][k] && masks[j][k];
                either += masks[i][k] || masks[j][k];
            }
            // Identical emblems overlap fully; the most alike pair (circle, diamond) near 0.7.
            EXPECT_LT(static_cast<double>(both) / either, 0.8)
                << "emblems of blocks " << i + 1 << " and " << j + 1 << " look alike";
            // Straight-line distance in RGB on the 0 to 255 scale: (200, 60, 60) and (60, 60, 200)
            // are about 198 apart.
            const double d = std::hypot(colours[i][0] - colours[j][0], colours[i][1] - colours[j][1],
                                        colours[i][2] - colours[j][2]);
            EXPECT_GT(d, 60) << "colours of blocks " << i + 1 << " and " << j + 1 << " are too close";
        }
    }
}

/// Mean Rec. 709 luma (0..1) of the opaque pixels of a frame of the 1x atlas.
double meanLuma(const Pixels& img, const eng::SheetFrame& f) {
    double sum = 0;
    long n = 0;
    for (int y = f.y; y < f.y + f.height; ++y)
        for (int x = f.x; x < f.x + f.width; ++x) {
            const std::uint8_t* p = img.at(x, y);
            // Soft edges and shadows would mix their own brightness into the mean, so pixels below
            // 250 alpha are left out.
            if (p[3] < 250) continue;
            sum += (0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2]) / 255.0;
            ++n;
        }
    // -1 cannot be a real mean, and the caller's check for a value above 0 turns it into a
    // failure.
    return n ? sum / n : -1;
}

// In a greyscale picture the five block faces still differ: every pair at least 8 % of
// full scale apart in mean luma.
TEST(ArtAssets, BlockFacesDifferInGreyscale) {
    const Pixels img = load(std::string(zen::sheet_game::kImagePath));
    ASSERT_GT(img.w, 0);
    const auto& frames = zen::sheet_game::getSheet().frames;
    std::array<double, 5> luma{};
    for (int t = 1; t <= 5; ++t) {
        luma[t - 1] = meanLuma(img, frames[*zen::sheet_game::getFrameIndex(std::to_string(t)) - 1]);
        ASSERT_GT(luma[t - 1], 0) << "block " << t << " has no opaque pixels";
    }
    for (int i = 0; i < 5; ++i)
        for (int j = i + 1; j < 5; ++j)
            EXPECT_GE(std::abs(luma[i] - luma[j]), 0.08)
                << "blocks " << i + 1 << " (" << luma[i] << ") and " << j + 1 << " (" << luma[j]
                << ") look alike in greyscale";
}

// ---- standalone images ----

TEST(ArtAssets, StandaloneImagesExistAtBothScales) {
    struct Case {
        const char* path;
        int w, h;
    };
    // Sizes are those of the 1x files; the @2x file must be exactly twice as wide and high.
    const Case cases[] = {
        {"img/button/btn_play.png", 320, 112},          {"img/button/btn_setting.png", 300, 88},
        {"img/button/btn_fb.png", 300, 88},             {"img/button/btn_rate.png", 100, 120},
        {"img/button/btn_highscore.png", 100, 120},     {"img/button/btn_pause.png", 100, 120},
        {"img/button/btn_resume.png", 320, 92},         {"img/button/btn_newgame.png", 320, 92},
        {"img/button/btn_menu.png", 320, 92},           {"img/button/btn_replay.png", 320, 104},
        {"img/button/btn_home_gameover.png", 100, 120}, {"img/button/btn_highscore_gameover.png", 106, 106},
        {"img/button/btn_fb_gameover.png", 106, 106},   {"img/button/music_on.png", 140, 140},
        {"img/button/music_off.png", 140, 140},         {"img/button/sound_on.png", 140, 140},
        {"img/button/sound_off.png", 140, 140},         {"img/loading.png", 97, 97},
        {"img/close.png", 80, 80},                      {"img/mask1.png", 680, 680},
        {"img/button/btn_ok.png", 320, 92},             {"img/button/btn_daily.png", 300, 88},
    };
    for (const Case& c : cases)
        for (int scale : {1, 2}) {
            const std::string path = scale == 1 ? c.path : at2x(c.path);
            const Pixels img = load(path);
            ASSERT_GT(img.w, 0) << "cannot read " << kAssets << "/" << path;
            EXPECT_EQ(img.w, c.w * scale) << path;
            EXPECT_EQ(img.h, c.h * scale) << path;
            // At least a tenth of the picture must be covered: for a 320 x 112 button that is 3584
            // full pixels.
            EXPECT_GT(img.alphaSum(0, 0, img.w, img.h), 0.1 * img.w * img.h) << path << " is nearly empty";
        }
}

// The switches' off looks are other pictures than their on looks.
TEST(ArtAssets, SwitchOffImagesDifferFromOnImages) {
    for (const char* name : {"music", "sound"}) {
        const Pixels on = load(std::string("img/button/") + name + "_on.png");
        const Pixels off = load(std::string("img/button/") + name + "_off.png");
        // Equal sizes are a precondition of the loop below, which uses one index for both images.
        ASSERT_TRUE(on.w > 0 && on.w == off.w && on.h == off.h) << name;
        long differing = 0;
        // The comparison binds last, so each pixel adds 0 or 1. Channel differences of 30, 20 and
        // 15 sum to 65 and count as differing. The bytes are promoted to int before subtracting,
        // so negative differences work.
        for (size_t i = 0; i < on.rgba.size(); i += 4)
            differing += std::abs(on.rgba[i] - off.rgba[i]) + std::abs(on.rgba[i + 1] - off.rgba[i + 1]) +
                             std::abs(on.rgba[i + 2] - off.rgba[i + 2]) > 60;
        // Size / 4 is the number of pixels and / 5 a fifth of them: for 140 x 140 more than 3920
        // must differ.
        EXPECT_GT(differing, static_cast<long>(on.rgba.size() / 4 / 5)) << name;
    }
}

// The board's mask shows the whole 10 x 10 cell area and nothing else.
TEST(ArtAssets, BoardMaskIsOpaqueWhiteOverTheVisibleCells) {
    const Pixels m = load("img/mask1.png");
    ASSERT_EQ(m.w, 680);
    ASSERT_EQ(m.h, 680);
    // ASSERT stops at the first wrong pixel instead of reporting up to 462400 of them. The number
    // printed, divided by 680, gives its row.
    for (size_t i = 0; i < m.rgba.size(); i += 4)
        ASSERT_TRUE(m.rgba[i] == 255 && m.rgba[i + 1] == 255 && m.rgba[i + 2] == 255 && m.rgba[i + 3] == 255)
            << "pixel " << i / 4;
}

// ---- bitmap fonts ----

/// One line of a .fnt file: its tag and key=value pairs (quotes removed).
struct FntLine {
    std::string tag;
    std::map<std::string, std::string> values;
    // Throws when the key is absent or its value does not start with a number, which ends the
    // running test as failed. For a list such as "2,3,4" it gives the first number.
    int num(const std::string& key) const { return std::stoi(values.at(key)); }
};

std::vector<FntLine> parseFnt(const std::string& text) {
    std::vector<FntLine> lines;
    std::istringstream in(text);
    std::string raw;
    while (std::getline(in, raw)) {
        FntLine line;
        size_t i = raw.find(' ');
        // A line without a space is all tag: i is npos, substr takes everything and the loop below
        // is skipped.
        line.tag = raw.substr(0, i);
        while (i != std::string::npos && i < raw.size()) {
            while (i < raw.size() && raw[i] == ' ') ++i;
            const size_t eq = raw.find('=', i);
            // Stops at trailing spaces or any rest of the line that holds no further pair.
            if (eq == std::string::npos) break;
            const std::string key = raw.substr(i, eq - i);
            size_t end;
            std::string value;
            // Quoted values may contain spaces, so they end at the closing quote: face="Demo Font"
            // size=40 gives Demo Font, and scanning goes on just behind the quote.
            if (raw[eq + 1] == '"') {
                end = raw.find('"', eq + 2);
                value = raw.substr(eq + 2, end - eq - 2);
                ++end;
            } else {
                // An unquoted value ends at the next space, or at the line's end, where npos also
                // ends the loop.
                end = raw.find(' ', eq);
                value = raw.substr(eq + 1, end == std::string::npos ? std::string::npos : end - eq - 1);
            }
            line.values[key] = value;
            i = end;
        }
        // A blank line is kept with an empty tag, which the font test then rejects as unknown.
        lines.push_back(line);
    }
    return lines;
}

TEST(ArtAssets, BitmapFontsAreCompleteBmFontTextFiles) {
    struct Case {
        const char* name;
        int size;
    };
    const Case cases[] = {{"demofont", 40}, {"as_60", 60},           {"as_50", 50},     {"as_40", 40},
                          {"as_28", 28},    {"flying_score_60", 60}, {"system", 64},    {"system_bold", 64}};
    // Serves as both the list of allowed tags and the keys each must carry; extra keys are
    // tolerated.
    const std::map<std::string, std::vector<std::string>> required = {
        {"info", {"face", "size", "bold", "italic", "charset", "unicode", "stretchH", "smooth", "aa",
                  "padding", "spacing"}},
        {"common", {"lineHeight", "base", "scaleW", "scaleH", "pages", "packed"}},
        {"page", {"id", "file"}},
        {"chars", {"count"}},
        {"char", {"id", "x", "y", "width", "height", "xoffset", "yoffset", "xadvance", "page", "chnl"}},
        {"kernings", {"count"}},
        {"kerning", {"first", "second", "amount"}},
    };
    for (const Case& c : cases) {
        const std::string fntPath = kAssets + "/fonts/" + c.name + ".fnt";
        std::ifstream f(fntPath);
        ASSERT_TRUE(f) << "cannot read " << fntPath;
        std::stringstream ss;
        ss << f.rdbuf();
        const std::vector<FntLine> lines = parseFnt(ss.str());
        // Also guards the indexing of the first two lines below.
        ASSERT_GE(lines.size(), 4u) << c.name;
        EXPECT_EQ(lines[0].tag, "info") << c.name;
        EXPECT_EQ(lines[1].tag, "common") << c.name;

        const FntLine* common = nullptr;
        std::string page;
        // Keyed by id, so a repeated id collapses into one entry and the declared count no longer
        // matches. The pointers refer into lines, which must stay unchanged while they are used.
        std::map<int, const FntLine*> chars;
        // Starting the declared counts at -1 makes a missing chars or kernings line fail. A font
        // without kerning pairs still needs a kernings line with count 0.
        int charsCount = -1, kerningLines = 0, kerningsCount = -1;
        for (const FntLine& l : lines) {
            ASSERT_TRUE(required.count(l.tag)) << c.name << ": unknown line '" << l.tag << "'";
            // Missing keys are reported by name here, before num() or at() would throw on them.
            for (const std::string& key : required.at(l.tag)) {
                EXPECT_TRUE(l.values.count(key)) << c.name << ": " << l.tag << " lacks " << key;
            }
            if (l.tag == "info") {
                EXPECT_EQ(l.num("size"), c.size) << c.name;
            }
            if (l.tag == "common") common = &l;
            if (l.tag == "page") page = l.values.at("file");
            if (l.tag == "chars") charsCount = l.num("count");
            if (l.tag == "char") chars[l.num("id")] = &l;
            if (l.tag == "kernings") kerningsCount = l.num("count");
            if (l.tag == "kerning") ++kerningLines;
        }
        ASSERT_NE(common, nullptr) << c.name;
        EXPECT_EQ(common->num("pages"), 1) << c.name;
        EXPECT_EQ(charsCount, static_cast<int>(chars.size())) << c.name;
        EXPECT_EQ(kerningsCount, kerningLines) << c.name;
        EXPECT_GE(common->num("lineHeight"), c.size) << c.name;
        EXPECT_LE(common->num("base"), common->num("lineHeight")) << c.name;

        const int sw = common->num("scaleW"), sh = common->num("scaleH");
        // The page's file name is taken relative to the fonts folder.
        const Pixels img = load("fonts/" + page);
        ASSERT_GT(img.w, 0) << c.name << ": page " << page << " missing";
        EXPECT_EQ(img.w, sw) << c.name;
        EXPECT_EQ(img.h, sh) << c.name;
        const Pixels img2 = load("fonts/" + at2x(page));
        EXPECT_EQ(img2.w, sw * 2) << c.name << " @2x page";
        EXPECT_EQ(img2.h, sh * 2) << c.name << " @2x page";

        // The 95 printable ASCII characters, from space to tilde.
        for (int id = 32; id <= 126; ++id) {
            ASSERT_TRUE(chars.count(id)) << c.name << " lacks character " << id;
            const FntLine& ch = *chars.at(id);
            const int x = ch.num("x"), y = ch.num("y"), w = ch.num("width"), h = ch.num("height");
            EXPECT_GT(ch.num("xadvance"), 0) << c.name << " " << id;
            EXPECT_TRUE(x >= 0 && y >= 0 && x + w <= sw && y + h <= sh) << c.name << " " << id << " off the page";
            // A space needs an advance and a rectangle on the page, but no ink.
            if (id == ' ') continue;
            EXPECT_GT(w * h, 0) << c.name << " " << id << " has no picture";
            // A glyph box of 20 x 30 needs more than 30 pixels' worth of ink.
            EXPECT_GT(img.alphaSum(x, y, w, h), 0.05 * w * h) << c.name << " " << id << " is blank";
        }
    }
}

}  // namespace
