/*
 * Checks the BMFont parser, the text layout that uses its result and the library that loads fonts
 * by name. The tests share one font kept as eleven text lines, so a case can replace, blank or
 * drop a line by index and parse the joined text. Layout results are compared with numbers worked
 * out from that font's metrics. The last test writes the same lines and a page image to a scratch
 * folder and loads them through a texture cache on a headless backend.
 */
#include <gtest/gtest.h>

#include "engine/render/bmfont.hpp"
#include "engine/sdl/headless_backend.hpp"
#include "engine/render/screenshot.hpp"
#include "render_fixtures.hpp"

using namespace eng;

namespace {

// A small font: space, 'A', 'B', '?', and U+00E9, with kerning A->B of -2.
const std::vector<std::string> kFontLines = {
    R"(info face="Test Font" size=10 bold=0 padding=0,0,0,0 spacing=1,1)",
    "common lineHeight=12 base=9 scaleW=32 scaleH=32 pages=1 packed=0",
    R"(page id=0 file="test_0.png")",
    "chars count=5",
    "char id=32 x=0 y=0 width=0 height=0 xoffset=0 yoffset=0 xadvance=4 page=0 chnl=15",
    "char id=65 x=0 y=0 width=6 height=8 xoffset=1 yoffset=2 xadvance=7 page=0 chnl=15",
    "char id=66 x=8 y=0 width=5 height=8 xoffset=0 yoffset=2 xadvance=6 page=0 chnl=15",
    "char id=63 x=16 y=0 width=4 height=8 xoffset=0 yoffset=2 xadvance=5 page=0 chnl=15",
    "char id=233 x=24 y=0 width=5 height=10 xoffset=0 yoffset=0 xadvance=6 page=0 chnl=15",
    "kernings count=1",
    "kerning first=65 second=66 amount=-2",
};

// The last line gets the ending too. A blanked line still takes up a line of its own, so the
// numbers of the lines after it stay put.
std::string joinLines(const std::vector<std::string>& lines, const char* eol = "\n") {
    std::string s;
    for (const auto& l : lines) s += l + eol;
    return s;
}

// Parsed at the first call and then shared by the layout tests; it is const so that one test
// cannot change it for the next.
const BitmapFont& testFont() {
    static const BitmapFont font = parseBmFont(joinLines(kFontLines), "test.fnt");
    return font;
}

// Lists what is drawn, in quad order. A space has no quad and so is absent, and a replaced
// character shows up as '?'.
std::vector<std::uint32_t> codepoints(const TextLayout& l) {
    std::vector<std::uint32_t> out;
    for (const auto& q : l.quads) out.push_back(q.codepoint);
    return out;
}

}  // namespace

TEST(BmFont, ParsesMetricsGlyphsPagesAndKerning) {
    // With "\r\n" a carriage return left on the line would sit right behind the last value, as in
    // amount=-2.
    for (const char* eol : {"\n", "\r\n"}) {
        const BitmapFont f = parseBmFont(joinLines(kFontLines, eol), "test.fnt");
        EXPECT_EQ(f.face, "Test Font");
        EXPECT_EQ(f.size, 10);
        EXPECT_EQ(f.lineHeight, 12);
        EXPECT_EQ(f.base, 9);
        EXPECT_EQ(f.scaleW, 32);
        ASSERT_EQ(f.pages.size(), 1u);
        EXPECT_EQ(f.pages[0], "test_0.png");
        EXPECT_EQ(f.glyphs.size(), 5u);
        const Glyph* a = f.glyph('A');
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->width, 6);
        EXPECT_EQ(a->xoffset, 1);
        EXPECT_EQ(a->yoffset, 2);
        EXPECT_EQ(a->xadvance, 7);
        EXPECT_EQ(f.kerningAmount('A', 'B'), -2);
        // Kerning belongs to an ordered pair, and a pair without an entry gives 0, not an error.
        EXPECT_EQ(f.kerningAmount('B', 'A'), 0);
        // The lookup itself does not fall back to '?'; that happens in the layout.
        EXPECT_EQ(f.glyph('Z'), nullptr);
    }
}

TEST(BmFont, MalformedFilesNameTheLine) {
    struct Case {
        size_t line;  // 0-based line replaced
        const char* replacement;
        const char* where;
        const char* what;
    };
    // In the "outside the page" case the glyph starts at x=30 and is 4 wide, so it ends at 34,
    // beyond scaleW=32.
    const Case cases[] = {
        {1, "common lineHeight=abc base=9 pages=1", "bad.fnt:2:", "not a whole number"},
        {5, "char id=65 x=0 y=0 width=6 height=8 xoffset=1 yoffset=2 page=0", "bad.fnt:6:", "xadvance"},
        {0, R"(info face="Test size=10)", "bad.fnt:1:", "unterminated"},
        {6, "char id=66 x=8 y=0 width=5 height=8 xoffset=0 yoffset=2 xadvance=6 page=1", "bad.fnt:7:", "page 1"},
        {2, R"(page id=3 file="x.png")", "bad.fnt:3:", "out of range"},
        {2, R"(page id=0 file="../../secret.png")", "bad.fnt:3:", "next to the font"},
        {3, "glyphs count=5", "bad.fnt:4:", "unknown line"},
        {7, "char id=63 x=30 y=0 width=4 height=8 xoffset=0 yoffset=2 xadvance=5", "bad.fnt:8:", "outside the page"},
        {10, "kerning first=65 second=66 amount", "bad.fnt:11:", "key=value"},
        {1, "", "bad.fnt:3:", "before the common line"},
        {2, "", "bad.fnt:2:", "page 0 has no page line"},
        {4, "char id=32 x=0 y=0 width=-1 height=0 xoffset=0 yoffset=0 xadvance=4", "bad.fnt:5:", "negative"},
    };
    for (const Case& c : cases) {
        auto lines = kFontLines;
        lines[c.line] = c.replacement;
        try {
            parseBmFont(joinLines(lines), "bad.fnt");
            // Reached when the parser accepts the bad line; the failure does not stop the loop, so
            // the other cases still run.
            ADD_FAILURE() << "no error for: " << c.replacement;
        } catch (const AssetError& e) {
            const std::string msg = e.what();
            EXPECT_NE(msg.find(c.where), std::string::npos) << msg;
            EXPECT_NE(msg.find(c.what), std::string::npos) << msg;
        }
    }
    // Empty text is an error as well, not a font without glyphs.
    EXPECT_THROW(parseBmFont("", "empty.fnt"), AssetError);
}

TEST(BmFont, LayoutAdvancesWithKerningAndScalesWithSize) {
    struct Case {
        const char* text;
        double size;
        double width;
        std::vector<std::uint32_t> drawn;
    };
    // Widths are sums of xadvance: "A B" is 7 + 4 + 6 = 17, and "AZ" is 7 + 5 = 12 because '?'
    // brings its own advance.
    const Case cases[] = {
        {"AB", 10, 11, {'A', 'B'}},   // 7 - 2 + 6
        {"AB", 20, 22, {'A', 'B'}},
        {"AB", 0, 11, {'A', 'B'}},    // the font's own size
        {"BA", 10, 13, {'B', 'A'}},   // no kerning that way round
        {"A B", 10, 17, {'A', 'B'}},  // a space advances, draws nothing, breaks the kerning pair
        {"AZ", 10, 12, {'A', '?'}},   // unknown glyph drawn as '?'
        {"\xc3\xa9", 10, 6, {233}},   // UTF-8 two-byte character
        {"A\xff", 10, 12, {'A', '?'}},  // malformed byte
        {"", 10, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const TextLayout l = layoutText(testFont(), c.text, c.size);
        EXPECT_DOUBLE_EQ(l.width, c.width);
        // One line is 12 high at size 10, so 24 at size 20. Empty text still has the height of one
        // line.
        EXPECT_DOUBLE_EQ(l.height, c.size > 0 ? 12 * c.size / 10 : 12);
        EXPECT_EQ(codepoints(l), c.drawn);
    }
    const TextLayout big = layoutText(testFont(), "AB", 20);
    ASSERT_EQ(big.quads.size(), 2u);
    // At size 20 the offsets and extents of 'A' double: xoffset 1 to 2, yoffset 2 to 4, 6 by 8 to
    // 12 by 16.
    EXPECT_DOUBLE_EQ(big.quads[0].x, 2);
    EXPECT_DOUBLE_EQ(big.quads[0].y, 4);
    EXPECT_DOUBLE_EQ(big.quads[0].w, 12);
    EXPECT_DOUBLE_EQ(big.quads[0].h, 16);
    EXPECT_DOUBLE_EQ(big.quads[1].x, 10);  // (7 - 2) * 2
    // The source rectangle stays in page pixels whatever the text size.
    EXPECT_FLOAT_EQ(big.quads[1].src.x, 8);
    EXPECT_FLOAT_EQ(big.quads[1].src.w, 5);
}

TEST(BmFont, LinesAreStackedAndAligned) {
    struct Case {
        TextAlign align;
        double firstLineX;  // the 'A' of "A" over "BB"
    };
    // "A" is 7 wide and "BB" 12, which leaves 5 spare: half of it goes before a centred 'A', all
    // of it before a right-aligned one, on top of its xoffset of 1.
    const Case cases[] = {{TextAlign::Left, 1}, {TextAlign::Center, 1 + 2.5}, {TextAlign::Right, 1 + 5}};
    for (const Case& c : cases) {
        const TextLayout l = layoutText(testFont(), "A\nBB", 10, c.align);
        EXPECT_EQ(l.lines, 2);
        EXPECT_DOUBLE_EQ(l.width, 12);
        EXPECT_DOUBLE_EQ(l.height, 24);
        ASSERT_EQ(l.quads.size(), 3u);
        EXPECT_DOUBLE_EQ(l.quads[0].x, c.firstLineX);
        EXPECT_DOUBLE_EQ(l.quads[1].x, 0);
        EXPECT_DOUBLE_EQ(l.quads[1].y, 14);  // second line: 12 + yoffset 2
    }
}

TEST(BmFont, UnknownGlyphIsSkippedWhenTheFontHasNoQuestionMark) {
    auto lines = kFontLines;
    // The chars line still says 5 with four glyphs left, and the parser has to accept that.
    lines.erase(lines.begin() + 7);  // the '?' line
    const BitmapFont f = parseBmFont(joinLines(lines), "noq.fnt");
    const TextLayout l = layoutText(f, "AZB", 10);
    EXPECT_EQ(codepoints(l), (std::vector<std::uint32_t>{'A', 'B'}));
    EXPECT_DOUBLE_EQ(l.width, 11);  // Z takes no room and A-B still kern
}

TEST(FontLibrary, LoadsFontsByNameWithTheirPages) {
    rendertest::ScratchDir dir;
    dir.write("fonts/test.fnt", joinLines(kFontLines));
    const std::vector<std::uint8_t> page(32 * 32 * 4, 255);
    writePng(page.data(), 32, 32, dir.file("fonts/test_0.png"));
    auto nopage = kFontLines;
    // This font parses, but its page image does not exist, which separates reading the metrics
    // from loading the pages.
    nopage[2] = R"(page id=0 file="gone.png")";
    dir.write("fonts/nopage.fnt", joinLines(nopage));

    // Each object is built on the one before it, so this order destroys the library first and the
    // backend last.
    HeadlessBackend backend(16, 16);
    TextureCache textures(backend, dir.str());
    FontLibrary fonts(textures);
    const FontLibrary::Loaded& f = fonts.get("test");
    EXPECT_EQ(f.font.lineHeight, 12);
    ASSERT_EQ(f.pages.size(), 1u);
    EXPECT_EQ(f.pages[0]->path, "fonts/test_0.png");
    EXPECT_EQ(f.pages[0]->pixelWidth, 32);
    // A second request gives the same object, so references handed out earlier stay usable.
    EXPECT_EQ(&fonts.get("test"), &f);

    // Metrics alone need no page image.
    EXPECT_EQ(fonts.metrics("nopage").size, 10);
    // The three names fail at different points: no font file, a page image that is missing, and a
    // name refused because it holds a path.
    const std::pair<const char*, const char*> bad[] = {
        {"nope", "fonts/nope.fnt"}, {"nopage", "fonts/gone.png"}, {"../test", "bad font name"}};
    for (const auto& [name, mention] : bad) {
        try {
            fonts.get(name);
            ADD_FAILURE() << "no error for " << name;
        } catch (const AssetError& e) {
            EXPECT_NE(std::string(e.what()).find(mention), std::string::npos) << e.what();
        }
    }
}
