#pragma once

// For widget tests only.
#include <QComboBox>
#include <QTableWidget>

// Opens the in-place editor of a grid cell as a user's click does; the drop-down it shows, or
// null when the cell opens none.
inline QComboBox *openCellEditor(QTableWidget &grid, int row, int column) {
    grid.setCurrentCell(row, column);
    grid.editItem(grid.item(row, column));
    for (QComboBox *box : grid.viewport()->findChildren<QComboBox *>()) {
        if (!box->isHidden()) {
            return box;
        }
    }
    return nullptr;
}
