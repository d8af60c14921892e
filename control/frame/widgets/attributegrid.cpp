/*
 * Provides a two-column table for editing mapping rows, where each cell is edited through a
 * drop-down of the grid's pick lists. fill() loads the rows, user edits raise edited(), and
 * commit() drops blank rows and returns the rest as lines. The flag m_filling stops the
 * itemChanged handler while the grid changes its own cells. The first column's width stays at half
 * the viewport until the user sizes it. fitCaptions() rewraps a header caption onto two lines
 * whenever its column gets too narrow.
 */
#include "attributegrid.h"

#include "control/frame/attributemappings.h"
#include "control/frame/captions.h"
#include "control/frame/widgets/propertypanel.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QStyle>
#include <QStyledItemDelegate>

namespace {

// Caps cell text in two places: the editable line edit and setModelData(). The second cap also
// cuts a longer pick-list item that is chosen.
constexpr int kMaxLength = 50;

// The caption on two lines, broken at the space that leaves the longer line shortest; as it is
// when it has no space.
QString twoLines(const QString &caption, const QFontMetrics &metrics) {
    // best is the position of the best space, or -1 while none has been tried.
    qsizetype best = -1;
    int bestWidth = 0;
    for (qsizetype at = caption.indexOf(u' '); at >= 0; at = caption.indexOf(u' ', at + 1)) {
        const int width = std::max(metrics.horizontalAdvance(caption.left(at)),
                                   metrics.horizontalAdvance(caption.mid(at + 1)));
        // Ties go to the later space. With equal-width letters, "ab cd ef" scores max(2,5)=5 at
        // the first space and max(5,2)=5 at the second, so it breaks as "ab cd" / "ef".
        if (best < 0 || width <= bestWidth) {
            best = at;
            bestWidth = width;
        }
    }
    if (best < 0) {
        return caption;
    }
    return caption.left(best) + u'\n' + caption.mid(best + 1);
}

// A cell's editor: a drop-down of the column's pick list, that takes only its items or
// nothing, or (`typed`) any text besides. `accept`, when given, may refuse a text.
class PickListDelegate : public QStyledItemDelegate {
public:
    using Accept = std::function<bool(int row, const QString &text)>;
    // The items are held by reference to the grid's own list, so a later setPickList() or
    // setAttributePickList() shows in the next editor opened.
    PickListDelegate(const QStringList &items, bool typed, Accept accept, QObject *parent)
        : QStyledItemDelegate(parent), m_items(items), m_typed(typed), m_accept(std::move(accept)) {}
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &,
                          const QModelIndex &) const override {
        auto *box = new QComboBox(parent);
        // A closed drop-down does not change its value when the wheel scrolls the table over it.
        ignoreWheelUnlessFocused(box);
        if (m_typed) {
            box->setEditable(true);
            // Typed text is taken as currentText() without being added to the list.
            box->setInsertPolicy(QComboBox::NoInsert);
            box->lineEdit()->setMaxLength(kMaxLength);
        }
        // Index 0 is always the empty item. That is why an empty cell value is found there and a
        // foreign value is inserted at index 1.
        box->addItem(QString());  // the text can be cleared
        box->addItems(m_items);
        return box;
    }
    // A value that is not in the pick list (cut, of another class, or written elsewhere) is
    // offered as it stands, so that visiting the cell without choosing keeps it.
    void setEditorData(QWidget *editor, const QModelIndex &index) const override {
        auto *box = static_cast<QComboBox *>(editor);
        const QString value = index.data().toString();
        int found = box->findText(value);
        if (found < 0) {
            box->insertItem(1, value);
            found = 1;
        }
        box->setCurrentIndex(found);
    }
    // Only a choice that differs from the cell is written (and cut to the column's length).
    void setModelData(QWidget *editor, QAbstractItemModel *model,
                      const QModelIndex &index) const override {
        const QString chosen = static_cast<QComboBox *>(editor)->currentText().left(kMaxLength);
        // The accept check runs only on a real change, so a refusal never fires for a cell that
        // was just visited.
        if (chosen != index.data().toString() && (!m_accept || m_accept(index.row(), chosen))) {
            model->setData(index, chosen);
        }
    }

private:
    const QStringList &m_items;
    bool m_typed;
    Accept m_accept;
};

}  // namespace

void AttributeGrid::setReadOnly(bool readOnly) {
    // AllEditTriggers matches what the constructor sets, so making the grid editable again
    // restores the original behaviour.
    setEditTriggers(readOnly ? QAbstractItemView::NoEditTriggers
                             : QAbstractItemView::AllEditTriggers);
}

AttributeGrid::AttributeGrid(Options options, QWidget *parent)
    : QTableWidget(0, 2, parent), m_options(std::move(options)) {
    setHorizontalHeaderLabels({m_options.attributeCaption, m_options.gelvorCaption});
    verticalHeader()->hide();
    setShowGrid(true);
    setTabKeyNavigation(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(m_options.multiSelect ? QAbstractItemView::ExtendedSelection
                                           : QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::AllEditTriggers);
    // Without a delegate, column 0 uses the default editor. cell() then marks its items read-only.
    if (m_options.attributeEditable) {
        setItemDelegateForColumn(
            0, new PickListDelegate(
                   m_attributePickList, true,
                   [this](int row, const QString &text) { return acceptAttribute(row, text); },
                   this));
    }
    // Column 1 allows free typing only when column 0 is editable. Otherwise it takes only the
    // pick-list items or nothing.
    setItemDelegateForColumn(
        1, new PickListDelegate(m_pickList, m_options.attributeEditable, nullptr, this));
    QHeaderView *header = horizontalHeader();
    header->setSectionsMovable(true);
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setStretchLastSection(true);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header->setTextElideMode(Qt::ElideRight);
    header->setMinimumSectionSize(40);
    for (int column = 0; column < 2; ++column) {  // a cut caption can still be read whole
        horizontalHeaderItem(column)->setToolTip(horizontalHeaderItem(column)->text());
    }
    // The columns share the width until the user sizes the first (the last one stretches).
    connect(header, &QHeaderView::sectionResized, this, [this](int column) {
        // A resize the grid makes itself in resizeEvent() has m_sizingColumns set. Only a user's
        // resize of column 0 stops the automatic half-and-half split.
        if (column == 0 && !m_sizingColumns) {
            m_columnsSized = true;
        }
        fitCaptions();
    });
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *item) {
        // fill(), addRow() and commit() change cells themselves, and those changes are not user
        // edits.
        if (m_filling) {
            return;
        }
        if (item->column() == 0) {
            // A new PDM name may change whether the cell counts as reserved, so its shading is
            // redone.
            paintRow(item->row());
        }
        Q_EMIT edited();
    });
}

bool AttributeGrid::acceptAttribute(int row, const QString &attribute) {
    // With no check set, every text is accepted.
    const QString problem = m_attributeCheck ? m_attributeCheck(row, attribute) : QString();
    if (problem.isEmpty()) {
        return true;
    }
    // Told later: a box opened while the editor commits would take its focus and commit it
    // once more.
    QMetaObject::invokeMethod(
        this, [this, problem] { Q_EMIT attributeRefused(problem); }, Qt::QueuedConnection);
    return false;
}

void AttributeGrid::resizeEvent(QResizeEvent *event) {
    QTableWidget::resizeEvent(event);
    if (!m_columnsSized) {
        m_sizingColumns = true;
        // With a 600-pixel viewport, column 0 gets 300 and the stretched last column takes the
        // rest.
        setColumnWidth(0, viewport()->width() / 2);
        m_sizingColumns = false;
    }
    fitCaptions();
}

void AttributeGrid::fitCaptions() {
    const QHeaderView *header = horizontalHeader();
    const QFontMetrics metrics = header->fontMetrics();
    // The header margin counts on both sides. With a margin of 4 and a caption 90 wide, the
    // caption needs 98; in a 95-pixel section it goes onto two lines.
    const int margins = 2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    for (const int column : {0, 1}) {
        QTableWidgetItem *item = horizontalHeaderItem(column);
        const QString &caption = column == 0 ? m_options.attributeCaption : m_options.gelvorCaption;
        const bool fits =
            metrics.horizontalAdvance(caption) + margins <= header->sectionSize(column);
        const QString text = fits ? caption : twoLines(caption, metrics);
        // Setting the same text again is skipped, so each resize does not redo the header's
        // layout.
        if (item->text() != text) {
            item->setText(text);
        }
    }
}

void AttributeGrid::setColours(const QColor &attributeColumn, const QColor &reserved) {
    m_attributeColumn = attributeColumn;
    m_reserved = reserved;
    for (int i = 0; i < rowCount(); ++i) {
        paintRow(i);
    }
}

void AttributeGrid::setPickList(QStringList names) {
    // The comparison is against the unsorted list as given, because m_pickList holds the sorted
    // copy.
    if (names == m_pickListSource) {
        return;  // the same list again, as when the next node is shown
    }
    m_pickListSource = names;
    sortCaptions(names);
    m_pickList = names;
}

QTableWidgetItem *AttributeGrid::cell(const QString &text, bool editable) const {
    auto *item = new QTableWidgetItem(text);
    // Only the editable flag changes; the item's other default flags are kept.
    item->setFlags(editable ? item->flags() | Qt::ItemIsEditable
                            : item->flags() & ~Qt::ItemIsEditable);
    return item;
}

void AttributeGrid::paintRow(int row) {
    QTableWidgetItem *item = this->item(row, 0);
    if (!item) {
        return;
    }
    const QString text = item->text();
    // In placeholder mode, any text starting with "%" is shaded. In the other mode, the
    // reserved-name test decides.
    const bool reserved = m_options.shading == Options::Shading::Placeholders
                              ? text.startsWith(u'%')
                              : AttributeMappings::isReservedName(text);
    // Changing a background raises itemChanged. Blocking it keeps this from counting as a user
    // edit and from calling paintRow() again.
    const QSignalBlocker blocker(this);
    if (reserved || m_attributeColumn.isValid()) {
        item->setBackground(reserved ? m_reserved : m_attributeColumn);
    } else {
        // An invalid column colour with a non-reserved name clears the role, so the cell falls
        // back to the view's own background.
        item->setData(Qt::BackgroundRole, QVariant());
    }
}

void AttributeGrid::fill(const QStringList &lines) {
    m_filling = true;
    clearContents();
    // Dropping every row first ensures that no cell from the previous record survives.
    setRowCount(0);
    const QList<AttributeMappings::Row> rows = AttributeMappings::rowsOf(lines);
    setRowCount(int(rows.size()));
    for (int i = 0; i < int(rows.size()); ++i) {
        setItem(i, 0, cell(rows[i].first, m_options.attributeEditable));
        setItem(i, 1, cell(rows[i].second, true));
        paintRow(i);
    }
    m_filling = false;
}

QString AttributeGrid::attribute(int row) const {
    const QTableWidgetItem *cell = item(row, 0);
    return cell ? cell->text() : QString();
}

QString AttributeGrid::gelvorAttribute(int row) const {
    const QTableWidgetItem *cell = item(row, 1);
    return cell ? cell->text() : QString();
}

QStringList AttributeGrid::commit() {
    m_filling = true;
    // Walking from the last row down keeps the indices of rows not yet checked valid while rows
    // are removed.
    for (int i = rowCount() - 1; i >= 0; --i) {
        if (isBlankName(attribute(i))) {
            removeRow(i);
        }
    }
    m_filling = false;
    QList<AttributeMappings::Row> rows;
    for (int i = 0; i < rowCount(); ++i) {
        rows.append({attribute(i), gelvorAttribute(i)});
    }
    return AttributeMappings::linesOf(rows);
}

void AttributeGrid::addRow(const QString &attribute, const QString &gelvorAttribute) {
    m_filling = true;
    const int row = rowCount();
    insertRow(row);
    setItem(row, 0, cell(attribute, m_options.attributeEditable));
    setItem(row, 1, cell(gelvorAttribute, true));
    paintRow(row);
    m_filling = false;
    // This comes after m_filling is cleared, so only the cell setup is hidden from the itemChanged
    // handler, not the selection.
    setCurrentCell(row, 0, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

bool AttributeGrid::deleteSelected() {
    bool deleted = false;
    for (int i = rowCount() - 1; i >= 0; --i) {
        // Rows are checked from the bottom. In single-selection mode the loop stops after the
        // first removal, which is the lowest selected row.
        if (selectionModel()->isRowSelected(i, QModelIndex())) {
            removeRow(i);
            deleted = true;
            if (!m_options.multiSelect) {
                break;
            }
        }
    }
    return deleted;
}

QStringList AttributeGrid::mappedAttributes() const {
    QStringList attributes;
    for (int i = 0; i < rowCount(); ++i) {
        // The list has one entry per row in table order, blanks included, because nothing has been
        // committed yet.
        attributes.append(attribute(i));
    }
    return attributes;
}
