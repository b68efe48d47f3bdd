/*
 * Lays out and fills the cells of a table on a panel. eachCell hands each cell's name and anchor
 * point to the caller, which creates the text; fill later looks the texts up by those names, so
 * the cells must exist before it runs. Both measure across the panel's width less its two side
 * margins.
 */
#include "scene/panel_rows.hpp"

#include "libs/BitmapString.hpp"

namespace zen {

void fitWidth(const std::shared_ptr<BitmapString>& text, double most) {
    const auto& view = text->getView();
    // The scale goes back to 1 first, so that a cell shrunk for a long text regains its full size
    // for a short one. A width of 300 against a limit of 200 gives 2/3.
    view->xScale = view->yScale = 1;
    if (view->width() > most) view->xScale = view->yScale = most / view->width();
}

void tint(const std::shared_ptr<BitmapString>& text, bool lit) {
    if (lit)
        text->setTintColor(0.85, 0.45, 0.05);
    else
        text->setTintColor(0.30, 0.20, 0.10);
}

std::string PanelRows::cell(int row, const RowColumn& column) {
    return "txt_row" + std::to_string(row) + "_" + column.name;
}

void PanelRows::eachCell(const Transform& panel,
                         const std::function<void(const std::string& name, const Transform& at,
                                                  double anchor)>& add) const {
    const double left = panel.left + sideMargin, width = panel.width() - 2 * sideMargin;
    for (int r = 1; r <= rows; ++r) {
        const double y = panel.top + top + (r - 1) * rowHeight;
        for (const RowColumn& c : columns)
            add(cell(r, c), Transform::point(left + c.at * width, y), c.anchor);
    }
}

void PanelRows::fill(const SceneBase& scene, const Transform& panel, int row,
                     std::span<const std::string> values, bool lit) const {
    const double width = panel.width() - 2 * sideMargin;
    for (size_t c = 0; c < columns.size(); ++c) {
        auto t = scene.getText(cell(row, columns[c]));
        t->setText(c < values.size() ? values[c] : "");
        fitWidth(t, width * columns[c].most);
        tint(t, lit);
    }
}

}  // namespace zen
