/*
 * Shows a record's attribute mappings as a two-column grid and turns the edited rows back into
 * mapping lines, both through AttributeMappings. Column 0, the PDM attribute, gets a delegate that
 * opens no editor, while column 1 gets a drop-down of the pick list. Rows are marked editable so
 * that this drop-down can open. Each row's first cell is coloured by whether its attribute name is
 * reserved, and setColours repaints the rows already shown.
 */
#include "attributegrid.h"

#include "control/integration/attributemappings.h"

#include <QComboBox>
#include <QHeaderView>
#include <QStyledItemDelegate>

namespace {

// Values written from the drop-down are cut to this many characters; a value left unchanged is not
// cut.
constexpr int kMaxLength = 50;

// Column 2's editor: a drop-down that takes only the pick list's items, or nothing.
class PickListDelegate : public QStyledItemDelegate {
public:
    explicit PickListDelegate(const TAttributeGrid &grid) : QStyledItemDelegate(), m_grid(grid) {}
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &,
                          const QModelIndex &) const override {
        auto *box = new QComboBox(parent);
        // Item 0 is the empty text, so the editor always offers clearing the cell.
        box->addItem(QString());  // the text can be cleared
        box->addItems(m_grid.pickList());
        return box;
    }
    // A value that is not in the pick list (cut, of another class, or written elsewhere) is
    // offered as it stands, so that visiting the cell without choosing keeps it.
    void setEditorData(QWidget *editor, const QModelIndex &index) const override {
        auto *box = static_cast<QComboBox *>(editor);
        const QString value = index.data().toString();
        int found = box->findText(value);
        // An empty cell matches item 0. Example: a cell holding a name missing from the list gets
        // that name inserted at index 1, just after the empty item, and selected.
        if (found < 0) {
            box->insertItem(1, value);
            found = 1;
        }
        box->setCurrentIndex(found);
    }
    // Only a choice that differs from the cell is written (and cut to the column's length).
    void setModelData(QWidget *editor, QAbstractItemModel *model,
                      const QModelIndex &index) const override {
        const QString chosen = static_cast<QComboBox *>(editor)->currentText();
        // Comparing first keeps an untouched value longer than kMaxLength from being cut by a mere
        // visit.
        if (chosen != index.data().toString()) {
            model->setData(index, chosen.left(kMaxLength));
        }
    }

private:
    const TAttributeGrid &m_grid;
};

// Column 1 is never edited in place.
class ReadOnlyDelegate : public QStyledItemDelegate {
public:
    QWidget *createEditor(QWidget *, const QStyleOptionViewItem &,
                          const QModelIndex &) const override {
        return nullptr;
    }
};

}  // namespace

TAttributeGrid::TAttributeGrid(const QString &attributeCaption, QWidget *parent)
    : QTreeWidget(parent) {
    setColumnCount(2);
    setHeaderLabels({attributeCaption, QStringLiteral("Атрибут класса (ГЕЛЬВОР)")});
    setRootIsDecorated(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Any trigger opens an editor, but only column 1 gets one, because column 0's delegate returns
    // none.
    setEditTriggers(QAbstractItemView::AllEditTriggers);
    setItemDelegateForColumn(0, new ReadOnlyDelegate);
    setItemDelegateForColumn(1, new PickListDelegate(*this));
    header()->setStretchLastSection(true);
    header()->setSectionResizeMode(QHeaderView::Stretch);
    setContextMenuPolicy(Qt::CustomContextMenu);
}

void TAttributeGrid::setColours(const QColor &attributeColumn, const QColor &reserved) {
    m_attributeColumn = attributeColumn;
    m_reserved = reserved;
    for (int i = 0; i < topLevelItemCount(); ++i) {
        paintRow(topLevelItem(i));
    }
}

void TAttributeGrid::setPickList(QStringList names) {
    names.sort();
    m_pickList = names;
}

void TAttributeGrid::paintRow(QTreeWidgetItem *item) const {
    item->setBackground(
        0, AttributeMappings::isReservedName(item->text(0)) ? m_reserved : m_attributeColumn);
}

void TAttributeGrid::fill(const QStringList &lines) {
    clear();
    for (const auto &[attribute, gelvor] : AttributeMappings::rowsOf(lines)) {
        auto *item = new QTreeWidgetItem(this, {attribute, gelvor});
        // Editable lets column 1's drop-down open; drag is removed so rows cannot be dragged.
        item->setFlags((item->flags() | Qt::ItemIsEditable) & ~Qt::ItemIsDragEnabled);
        paintRow(item);
    }
}

QStringList TAttributeGrid::commit() {
    // Walking from the bottom keeps the indexes of rows not yet visited valid while rows are taken
    // out. Rows whose attribute is blank or only spaces are removed from the grid itself, not only
    // from the answer.
    for (int i = topLevelItemCount() - 1; i >= 0; --i) {
        if (topLevelItem(i)->text(0).trimmed().isEmpty()) {
            delete takeTopLevelItem(i);
        }
    }
    QList<AttributeMappings::Row> rows;
    for (int i = 0; i < topLevelItemCount(); ++i) {
        rows.append({topLevelItem(i)->text(0), topLevelItem(i)->text(1)});
    }
    return AttributeMappings::linesOf(rows);
}

void TAttributeGrid::addRow(const QString &attribute, const QString &gelvorAttribute) {
    auto *item = new QTreeWidgetItem(this, {attribute, gelvorAttribute});
    item->setFlags((item->flags() | Qt::ItemIsEditable) & ~Qt::ItemIsDragEnabled);
    paintRow(item);
    setCurrentItem(item);
}

bool TAttributeGrid::deleteSelected() {
    // With single selection at most one row is selected; the walk deletes the first one it meets
    // from the bottom and stops.
    for (int i = topLevelItemCount() - 1; i >= 0; --i) {
        if (topLevelItem(i)->isSelected()) {
            delete takeTopLevelItem(i);
            return true;
        }
    }
    return false;
}

QStringList TAttributeGrid::mappedAttributes() const {
    QStringList attributes;
    for (int i = 0; i < topLevelItemCount(); ++i) {
        // Texts are taken as they stand, blank and untrimmed ones included.
        attributes.append(topLevelItem(i)->text(0));
    }
    return attributes;
}
