// Frame table of the `sheet_game` atlas. The effect_* and go_1 frames are trimmed: each
// keeps where it lies in its untrimmed picture so the animation frames stay aligned.
#include "data/sheet_game.hpp"

#include "data/sheet_table.hpp"

namespace zen::sheet_game {

// The table is built on the first call, and later calls return the same object, so callers may
// keep the reference.
const eng::SheetDesc& getSheet() {
    using sheet_table::frame;
    using sheet_table::trimmed;
    // The order is by byte value, not by kind of picture: "go_1" precedes "good" because '_' sorts
    // before 'o'. A frame added out of order can make the binary search miss names, and a frame
    // added in order raises the number of those after it. Trimmed rows end with offset and full
    // size: effect_3 is 210 x 144 at (20, 6) inside 230 x 150, so it touches the right and bottom
    // edges (20 + 210 = 230, 6 + 144 = 150). go_1 is restored to 126 x 138, the size of go_2 and
    // go_3.
    static const eng::SheetDesc sheet{
        {
            frame("1", 1718, 461, 67, 69),
            frame("1_2", 1626, 832, 68, 68),
            frame("2", 1696, 822, 67, 68),
            frame("2_2", 1696, 892, 67, 68),
            frame("3", 1670, 141, 69, 69),
            frame("3_2", 1180, 576, 68, 68),
            frame("4", 1672, 751, 68, 69),
            frame("4_2", 1180, 646, 68, 68),
            frame("5", 1672, 680, 69, 69),
            frame("5_2", 1166, 716, 68, 68),
            frame("b_best", 1258, 601, 250, 77),
            frame("b_bongbutton", 1, 883, 323, 71),
            frame("b_target", 1510, 601, 250, 77),
            frame("cool", 1412, 219, 385, 118),
            trimmed("effect_1", 1072, 798, 184, 150, 23, 0, 230, 150),
            trimmed("effect_2", 1470, 680, 200, 150, 23, 0, 230, 150),
            trimmed("effect_3", 1258, 680, 210, 144, 20, 6, 230, 150),
            trimmed("effect_4", 1258, 826, 186, 138, 22, 10, 230, 150),
            frame("game_layout", 1, 1, 765, 779),
            trimmed("go_1", 1632, 461, 84, 138, 20, 0, 126, 138),
            frame("go_2", 1670, 1, 126, 138),
            frame("go_3", 1228, 436, 126, 138),
            frame("go_4", 1356, 461, 274, 138),
            frame("good", 768, 556, 410, 118),
            frame("great", 768, 436, 458, 118),
            frame("hud", 768, 219, 642, 95),
            frame("layout_target", 326, 883, 304, 76),
            frame("level", 1446, 832, 178, 95),
            frame("perfect", 768, 316, 604, 118),
            frame("sao1", 632, 883, 32, 30),
            frame("sao2", 1741, 141, 32, 30),
            frame("sao3", 1495, 929, 32, 30),
            frame("sao4", 1718, 550, 32, 30),
            frame("sao5", 632, 915, 32, 30),
            frame("score_board", 768, 1, 900, 216),
            frame("set_1", 768, 676, 396, 120),
            frame("set_2", 674, 798, 396, 120),
            frame("set_3", 1374, 339, 396, 120),
            frame("stageclear", 1, 782, 671, 99),
            frame("text_best", 1718, 532, 58, 16),
            frame("text_level", 1446, 929, 47, 32),
        },
        1798,
        965,
    };
    return sheet;
}

// "b_best" gives 11, after the ten block frames; a name that is not in the table gives nothing.
std::optional<int> getFrameIndex(std::string_view name) {
    return sheet_table::frameIndex(getSheet(), name);
}

}  // namespace zen::sheet_game
