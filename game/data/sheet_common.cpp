// Frame table of the `sheet_common` atlas (none of its frames is trimmed).
#include "data/sheet_common.hpp"

#include "data/sheet_table.hpp"

namespace zen::sheet_common {

const eng::SheetDesc& getSheet() {
    using sheet_table::frame;
    // Built once, so the returned reference stays valid. Keep new frames in name order, because
    // the lookup is a binary search.
    static const eng::SheetDesc sheet{
        {
            frame("bkg_game", 1, 1, 900, 1425),
            frame("layout", 1, 1428, 652, 584),
            frame("text_game", 655, 1428, 664, 369),
            frame("title_gameover", 903, 1, 456, 108),
            frame("title_pause", 903, 111, 456, 108),
            frame("title_rateus", 903, 221, 456, 108),
            frame("title_setting", 903, 331, 456, 108),
        },
        1360,
        2013,
    };
    return sheet;
}

// "title_pause" gives 5; "title" gives nothing, as the search lands on "title_gameover" and the
// names differ.
std::optional<int> getFrameIndex(std::string_view name) {
    return sheet_table::frameIndex(getSheet(), name);
}

}  // namespace zen::sheet_common
