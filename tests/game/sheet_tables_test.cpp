// The atlas frame tables: sizes, numbering by byte order of the names, the numbered
// families the sprite animations rely on, and lookups of unknown names.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "data/sheet_common.hpp"
#include "data/sheet_game.hpp"

namespace {

// One row per atlas, with the accessors held as plain function pointers so that the same loops can
// check either table. index answers with a number that starts at 1, while the frames vector starts
// at 0, so the tests convert between the two.
struct Atlas {
    const char* name;
    const eng::SheetDesc& (*sheet)();
    std::optional<int> (*index)(std::string_view);
    size_t frames;
    int width, height;
};

// The order of the rows matters: RecordsKeepTheirOwnSizesAndTrims picks atlases by position, 0 for
// sheet_common and 1 for sheet_game.
const Atlas kAtlases[] = {
    {"sheet_common", zen::sheet_common::getSheet, zen::sheet_common::getFrameIndex, 7, 1360, 2013},
    {"sheet_game", zen::sheet_game::getSheet, zen::sheet_game::getFrameIndex, 41, 1798, 965},
};

TEST(SheetTables, FrameCountsAndContentSizes) {
    for (const Atlas& a : kAtlases) {
        const eng::SheetDesc& s = a.sheet();
        EXPECT_EQ(s.frames.size(), a.frames) << a.name;
        EXPECT_EQ(s.sheetContentWidth, a.width) << a.name;
        EXPECT_EQ(s.sheetContentHeight, a.height) << a.name;
    }
}

TEST(SheetTables, FramesAreNumberedInByteOrderOfTheirNames) {
    for (const Atlas& a : kAtlases) {
        const auto& frames = a.sheet().frames;
        for (size_t i = 0; i < frames.size(); ++i) {
            if (i > 0) {
                // Strictly less, so a repeated name fails as well as a misplaced one. The first
                // frame has no neighbour before it, and i - 1 would wrap around there.
                EXPECT_LT(frames[i - 1].name, frames[i].name) << a.name << " at " << i;
            }
            // A round trip through the lookup: the name at position 0 must answer 1, the name at
            // position 1 must answer 2, and so on.
            EXPECT_EQ(a.index(frames[i].name), static_cast<int>(i) + 1) << a.name << " " << frames[i].name;
        }
    }
}

TEST(SheetTables, NumberedFamiliesAreConsecutive) {
    // The names run from prefix + first for count frames, and their numbers must rise in step from
    // expectedFirst.
    struct Case {
        std::optional<int> (*index)(std::string_view);
        std::string prefix;
        int first, count, expectedFirst;
    };
    // These numbers depend on the whole table. A new frame whose name sorts before "effect_1"
    // moves every expectedFirst here up by one.
    const Case cases[] = {
        {zen::sheet_game::getFrameIndex, "effect_", 1, 4, 15},
        {zen::sheet_game::getFrameIndex, "set_", 1, 3, 36},
        {zen::sheet_game::getFrameIndex, "go_", 1, 4, 20},
        {zen::sheet_game::getFrameIndex, "sao", 1, 5, 30},
    };
    // For "effect_" and k = 2 this looks up "effect_3" and expects 15 + 2 = 17.
    for (const Case& c : cases)
        for (int k = 0; k < c.count; ++k)
            EXPECT_EQ(c.index(c.prefix + std::to_string(c.first + k)), c.expectedFirst + k) << c.prefix << k;
    // Block frames "1".."5" with their "_2" variants in between.
    for (int t = 1; t <= 5; ++t) {
        // "1" sorts before "1_2", and "1_2" before "2", so each block takes two numbers: "3" is 2
        // * 3 - 1 = 5 and "3_2" is 6.
        EXPECT_EQ(zen::sheet_game::getFrameIndex(std::to_string(t)), 2 * t - 1);
        EXPECT_EQ(zen::sheet_game::getFrameIndex(std::to_string(t) + "_2"), 2 * t);
    }
}

TEST(SheetTables, RecordsKeepTheirOwnSizesAndTrims) {
    // The source fields are compared only when trimmed is true; the zeros in the other rows are
    // never checked.
    struct Case {
        const Atlas& atlas;
        const char* name;
        int width, height;
        bool trimmed;
        int sourceX, sourceY, sourceWidth, sourceHeight;
    };
    const Case cases[] = {
        {kAtlases[1], "1", 67, 69, false, 0, 0, 0, 0},
        {kAtlases[1], "3", 69, 69, false, 0, 0, 0, 0},
        {kAtlases[1], "go_1", 84, 138, true, 20, 0, 126, 138},
        {kAtlases[1], "go_2", 126, 138, false, 0, 0, 0, 0},
        {kAtlases[1], "effect_3", 210, 144, true, 20, 6, 230, 150},
        {kAtlases[1], "effect_4", 186, 138, true, 22, 10, 230, 150},
        {kAtlases[1], "game_layout", 765, 779, false, 0, 0, 0, 0},
        {kAtlases[0], "bkg_game", 900, 1425, false, 0, 0, 0, 0},
        {kAtlases[0], "layout", 652, 584, false, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const auto n = c.atlas.index(c.name);
        // Fatal, because the next line dereferences n; a missing name ends the test before the
        // remaining cases run.
        ASSERT_TRUE(n.has_value()) << c.name;
        // The lookup's number starts at 1, so one is taken off to get the vector position.
        const eng::SheetFrame& f = c.atlas.sheet().frames[static_cast<size_t>(*n - 1)];
        EXPECT_EQ(f.name, c.name);
        EXPECT_EQ(f.width, c.width) << c.name;
        EXPECT_EQ(f.height, c.height) << c.name;
        EXPECT_EQ(f.trimmed, c.trimmed) << c.name;
        if (c.trimmed) {
            EXPECT_EQ(f.sourceX, c.sourceX) << c.name;
            EXPECT_EQ(f.sourceY, c.sourceY) << c.name;
            EXPECT_EQ(f.sourceWidth, c.sourceWidth) << c.name;
            EXPECT_EQ(f.sourceHeight, c.sourceHeight) << c.name;
        }
    }
}

// The generator paints each frame into its own rectangle, so frames must stay inside the
// atlas, inside their untrimmed picture, and clear of each other.
TEST(SheetTables, FramesLieInsideTheAtlasAndDoNotOverlap) {
    for (const Atlas& a : kAtlases) {
        const eng::SheetDesc& s = a.sheet();
        for (size_t i = 0; i < s.frames.size(); ++i) {
            const eng::SheetFrame& f = s.frames[i];
            EXPECT_GE(f.x, 0) << f.name;
            EXPECT_GE(f.y, 0) << f.name;
            EXPECT_GT(f.width, 0) << f.name;
            EXPECT_GT(f.height, 0) << f.name;
            // Equality is allowed: a frame may end exactly at the right or bottom edge.
            EXPECT_LE(f.x + f.width, s.sheetContentWidth) << a.name << " " << f.name;
            EXPECT_LE(f.y + f.height, s.sheetContentHeight) << a.name << " " << f.name;
            if (f.trimmed) {
                // The trimmed part must fit in the full picture at its offset. For "go_1" that is
                // 20 + 84 = 104 within 126, and for "effect_4" it is 22 + 186 = 208 within 230.
                EXPECT_LE(f.sourceX + f.width, f.sourceWidth) << f.name;
                EXPECT_LE(f.sourceY + f.height, f.sourceHeight) << f.name;
            }
            // Starting at i + 1 visits each pair once and never compares a frame with itself; 41
            // frames make 820 pairs.
            for (size_t j = i + 1; j < s.frames.size(); ++j) {
                const eng::SheetFrame& g = s.frames[j];
                // Two rectangles are clear of each other as soon as they are separated along one
                // axis. Edges that touch count as apart.
                const bool apart = f.x + f.width <= g.x || g.x + g.width <= f.x ||
                                   f.y + f.height <= g.y || g.y + g.height <= f.y;
                EXPECT_TRUE(apart) << a.name << ": " << f.name << " overlaps " << g.name;
            }
        }
    }
}

TEST(SheetTables, UnknownNamesGiveNothing) {
    // Mostly near misses: numbers just outside a family, a bare prefix, a trailing space, and
    // "layout" and "bkg_game", which belong to the other atlas.
    const char* unknownInGame[] = {"", "0", "6", "1_3", "effect_5", "effect_", "set_0", "GOOD",
                                   "good ", "layout", "bkg_game", "text_bestx", "zzz"};
    for (const char* n : unknownInGame) EXPECT_FALSE(zen::sheet_game::getFrameIndex(n)) << '"' << n << '"';
    // "1" is a frame of sheet_game, so finding it here would mean that the tables are mixed up.
    // "~" sorts after all letters and digits.
    const char* unknownInCommon[] = {"", "1", "title", "title_", "layout_target", "bkg_game2", "~"};
    for (const char* n : unknownInCommon) EXPECT_FALSE(zen::sheet_common::getFrameIndex(n)) << '"' << n << '"';
}

}  // namespace
