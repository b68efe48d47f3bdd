// The rows of a table on the shared panel (the local high-score table, the leaderboards):
// one text a column in each row, named txt_row<n>_<column>, anchored at a share of the
// panel's width inside its side margins, and filled with each text shrunk to fit its
// column, in the panels' ink or lit.
#pragma once

#include <functional>
#include <memory>
#include <span>
#include <string>

#include "scene/SceneBase.hpp"

namespace zen {

class BitmapString;

/// Shrinks a text to `most` wide (never grows it).
void fitWidth(const std::shared_ptr<BitmapString>& text, double most);
/// The panels' brown ink, or their orange when `lit`.
void tint(const std::shared_ptr<BitmapString>& text, bool lit);

struct RowColumn {
    const char* name;  ///< the cells' names end in it
    double at;         ///< where the cells are anchored, as a share of the rows' width
    double anchor;  ///< the texts' own anchor: 0 their left edge, 0.5 their centre, 1 their right
    double most;    ///< the widest a cell's text may be, as a share of the rows' width
};

struct PanelRows {
    std::span<const RowColumn> columns;
    int rows;
    double top;  ///< the first row's centre, below the panel's top
    double rowHeight;
    double sideMargin;

    /// The name of row `row`'s (1-based) cell in `column`.
    static std::string cell(int row, const RowColumn& column);
    /// Calls `add` for every cell, row by row, with its name, its anchor point on `panel`
    /// and its text's anchor.
    void eachCell(const Transform& panel,
                  const std::function<void(const std::string& name, const Transform& at,
                                           double anchor)>& add) const;
    /// Sets row `row`'s texts to `values`, one a column (none: the row is emptied), each
    /// shrunk to fit its column of `panel`, and lit or in ink.
    void fill(const SceneBase& scene, const Transform& panel, int row,
              std::span<const std::string> values, bool lit) const;
};

}  // namespace zen
