/*
 * Builds a scroll area of strips, each holding a caption and a control, from a table of row
 * descriptors. Each strip gets one RowWidgets entry in m_rows, kept in row order. The program
 * fills rows through setValue, showValues and setItems with signals blocked, so a fill never
 * counts as a user change. Each user action (typing, picking an item, the add and delete buttons)
 * goes through userChanged, which marks the row changed and emits edited(row). value() turns each
 * control kind back into a string. A list that lacks a value gets an appended entry that holds the
 * raw value under kUnknownValueRole. That entry is removed before the next value is selected.
 */
#include "propertypanel.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/semicolonlist.h"

namespace {

constexpr int kRowHeight = 30;
constexpr int kNameListHeight = 96;
constexpr int kCaptionPadding = 12;
// Background that setShadedRows gives to shaded strips.
const QColor kShadedRow(220, 217, 209);
// Text colour of an entry that shows a value the list does not offer.
const QColor kUnknownText(150, 60, 60);
// Item data of an entry that shows a value the list does not offer: the value itself.
constexpr int kUnknownValueRole = Qt::UserRole + 1;

// Event filter shared by every guarded control: a wheel event over a control without focus is
// taken away from it.
class WheelGuard : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject *watched, QEvent *event) override {
        auto *control = static_cast<QWidget *>(watched);
        // Any other event, and any wheel over a focused control, reaches the control as usual.
        if (event->type() != QEvent::Wheel || control->hasFocus()) {
            return false;
        }
        // What holds the control (a panel, a grid) scrolls instead.
        if (QWidget *parent = control->parentWidget()) {
            QCoreApplication::sendEvent(parent, event);
        }
        // The event is consumed even when the control has no parent, so the control's value never
        // changes.
        return true;
    }
};

// Walks backwards so that removing an item does not shift the indices still to be visited.
void removeUnknownEntries(QComboBox *list) {
    for (int i = list->count() - 1; i >= 0; --i) {
        if (list->itemData(i, kUnknownValueRole).isValid()) {
            list->removeItem(i);
        }
    }
}

}  // namespace

void ignoreWheelUnlessFocused(QWidget *control) {
    control->setFocusPolicy(Qt::StrongFocus);  // the wheel alone does not give it the focus
    // One function-local static filter serves every control. It is created on the first call and
    // lives until the program exits.
    static WheelGuard guard;
    control->installEventFilter(&guard);
}

void PropertyPanel::setReadOnly(bool readOnly) {
    // Only the content widget is disabled, which greys every control in it; the scroll area itself
    // stays enabled and can still scroll.
    widget()->setEnabled(!readOnly);
}

// Each lambda captures its row's index, which matches the row's place in m_rows because entries
// are pushed in the same order as the descriptors.
PropertyPanel::PropertyPanel(const char *name, std::span<const Row> rows, QWidget *parent)
    : QScrollArea(parent) {
    setObjectName(QLatin1String(name));
    setWidgetResizable(true);
    auto *content = new QWidget(this);
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (size_t i = 0; i < rows.size(); ++i) {
        const Row &row = rows[i];
        auto *strip = new QWidget(content);
        // A name list needs room for several names, so its strip is taller than the others.
        strip->setFixedHeight(row.control == Control::NameList ? kNameListHeight : kRowHeight);
        auto *stripLayout = new QHBoxLayout(strip);
        stripLayout->setContentsMargins(0, 2, 4, 2);
        auto *caption = new QLabel(u' ' + QString::fromUtf8(row.caption) + u':', strip);
        stripLayout->addWidget(caption, 0, Qt::AlignTop);
        // Keeps the top-aligned caption level with a control of the standard row height.
        caption->setMinimumHeight(kRowHeight - 4);
        QWidget *control = nullptr;
        QComboBox *choices = nullptr;
        const int index = int(i);
        if (row.control == Control::NameList) {
            // nameList returns the QListWidget; the drop-down beside it is found again by its
            // object name so that list() can return it.
            control = nameList(row, index, strip);
            choices = strip->findChild<QComboBox *>(QLatin1String(row.choiceName));
        } else if (row.control == Control::Edit) {
            auto *edit = new QLineEdit(strip);
            edit->setMaxLength(row.maxLength);
            // textEdited is emitted only for typing, not for setText, so a value shown by the
            // program is not counted.
            connect(edit, &QLineEdit::textEdited, this, [this, index] { userChanged(index); });
            control = edit;
        } else {
            auto *list = new QComboBox(strip);
            ignoreWheelUnlessFocused(list);
            if (row.control == Control::NoYes) {
                // These come first, so item 0 means no and item 1 means yes; any items from the
                // descriptor follow them.
                list->addItems({QStringLiteral("Нет"), QStringLiteral("Да")});
            }
            for (const char *item : row.items) {
                list->addItem(QString::fromUtf8(item));
            }
            if (row.control == Control::EditableList) {
                list->setEditable(true);
                // Typed text never becomes a new item; the typed text itself is the value.
                list->setInsertPolicy(QComboBox::NoInsert);
                // A maximum length of 0 leaves the line edit's default limit.
                if (row.maxLength > 0) {
                    list->lineEdit()->setMaxLength(row.maxLength);
                }
                connect(list->lineEdit(), &QLineEdit::textEdited, this,
                        [this, index] { userChanged(index); });
            }
            // activated fires only on the user's pick, never on setCurrentIndex.
            connect(list, &QComboBox::activated, this, [this, index] { userChanged(index); });
            control = list;
        }
        control->setObjectName(QLatin1String(row.name));
        if (row.control != Control::NameList) {
            stripLayout->addWidget(control, 1);
        } else {
            // For a name list the whole box goes into the strip: the list, the drop-down and the
            // buttons.
            stripLayout->addWidget(control->parentWidget(), 1);
        }
        layout->addWidget(strip);
        // Only a name list has a separate drop-down; for every other kind, choices stays null.
        m_rows.push_back({row.control, row.maxLength, caption, strip, control, {}, choices});
    }
    // The stretch keeps the strips packed at the top when the panel is taller than its rows.
    layout->addStretch();
    setWidget(content);
    // Captions are sized only after every row exists, so all of them line up at the widest
    // caption.
    setCaptionWidth(captionWidthHint());
    // Shades the second, fourth and later even-numbered rows by default.
    setShadedRows(1);
}

QComboBox *PropertyPanel::list(int row) const {
    const RowWidgets &widgets = m_rows[size_t(row)];
    // A name list's drop-down, otherwise the control itself; the cast yields null for an edit.
    return widgets.choices ? widgets.choices : qobject_cast<QComboBox *>(widgets.control);
}

QListWidget *PropertyPanel::names(int row) const {
    // Null for every kind but a name list.
    return qobject_cast<QListWidget *>(control(row));
}

// Returns the QListWidget, whose parent widget is the box that the constructor puts into the
// strip.
QWidget *PropertyPanel::nameList(const Row &row, int index, QWidget *parent) {
    auto *box = new QWidget(parent);
    auto *layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *names = new QListWidget(box);
    // Extended selection lets deleteNames remove several names at once.
    names->setSelectionMode(QAbstractItemView::ExtendedSelection);
    layout->addWidget(names, 1);
    auto *side = new QVBoxLayout;
    auto *choices = new QComboBox(box);
    choices->setObjectName(QLatin1String(row.choiceName));
    ignoreWheelUnlessFocused(choices);
    side->addWidget(choices);
    auto *buttons = new QHBoxLayout;
    // Each button shows its text both as its label and as its tooltip.
    const auto button = [&](const char *name, const QString &text) {
        auto *tool = new QToolButton(box);
        tool->setObjectName(QLatin1String(name));
        tool->setText(text);
        tool->setToolTip(text);
        buttons->addWidget(tool);
        return tool;
    };
    QToolButton *add = button(row.addName, QStringLiteral("Добавить"));
    QToolButton *remove = button(row.deleteName, QStringLiteral("Удалить"));
    buttons->addStretch();
    side->addLayout(buttons);
    side->addStretch();
    layout->addLayout(side, 1);
    connect(add, &QToolButton::clicked, this, [this, index] { addName(index); });
    connect(remove, &QToolButton::clicked, this, [this, index] { deleteNames(index); });
    return names;
}

// Adds the drop-down's chosen text to the names. MatchFixedString compares without regard to
// letter case, so choosing "деталь" when "Деталь" is listed adds nothing and counts no change.
void PropertyPanel::addName(int row) {
    const QComboBox *choices = list(row);
    QListWidget *list = names(row);
    const QString name = choices->currentText();
    if (choices->currentIndex() < 0 || !list->findItems(name, Qt::MatchFixedString).isEmpty()) {
        return;  // nothing chosen, or listed already (letter case aside)
    }
    list->addItem(name);
    userChanged(row);
}

void PropertyPanel::deleteNames(int row) {
    QListWidget *list = names(row);
    const QList<QListWidgetItem *> selected = list->selectedItems();
    for (QListWidgetItem *item : selected) {
        // takeItem detaches the item from the list, and the delete then frees it.
        delete list->takeItem(list->row(item));
    }
    // Counts the row as changed even when no name was selected.
    userChanged(row);
}

void PropertyPanel::setRowVisible(int row, bool visible) {
    // Hides the whole strip, caption included; the row keeps its index and value.
    m_rows[size_t(row)].strip->setVisible(visible);
}

void PropertyPanel::setShadedRows(int first) {
    for (size_t i = 0; i < m_rows.size(); ++i) {
        QWidget *strip = m_rows[i].strip;
        // With first = 1, rows 1, 3 and 5 are shaded; with first = 0, rows 0, 2 and 4.
        const bool shaded = int(i % 2) == first % 2;
        strip->setAutoFillBackground(shaded);
        QPalette palette;  // the inherited one
        if (shaded) {
            // A shaded strip keeps its own palette but with the Window colour changed; an unshaded
            // one gets a default palette and fills no background.
            palette = strip->palette();
            palette.setColor(QPalette::Window, kShadedRow);
        }
        strip->setPalette(palette);
    }
}

void PropertyPanel::setItems(int row, const QStringList &items) {
    // The row must be a list or a name list; an edit has no combo box.
    QComboBox *box = list(row);
    RowWidgets &widgets = m_rows[size_t(row)];
    if (items == widgets.items) {
        return;  // the choices of the record shown before: only an unknown entry may differ
    }
    widgets.items = items;
    // Blocked so that clearing and refilling the box emits nothing.
    const QSignalBlocker blocker(box);
    // An editable list keeps its typed text across the refill. A plain list is left with nothing
    // selected until setValue selects an item again.
    const QString text = box->isEditable() ? box->currentText() : QString();
    box->clear();
    box->addItems(items);
    // Clearing also drops any unknown entry, so the value must be shown again after new items.
    box->setCurrentIndex(-1);
    if (box->isEditable()) {
        box->setEditText(text);
    }
}

// The widest caption's text plus padding; for example, a widest caption of 180 pixels gives 192.
int PropertyPanel::captionWidthHint() const {
    int width = 0;
    for (const RowWidgets &row : m_rows) {
        width = std::max(width, row.caption->fontMetrics().horizontalAdvance(row.caption->text()));
    }
    return width + kCaptionPadding;
}

void PropertyPanel::setCaptionWidth(int width) {
    for (const RowWidgets &row : m_rows) {
        row.caption->setFixedWidth(width);
    }
}

// Old unknown entries go first, then the first item equal to the value without regard to letter
// case is selected. For example, with items "Сталь" and "Медь", the value "сталь" selects item 0.
// In a plain list the value "Латунь" appends "Латунь (нет в списке)" as item 2 and selects it, and
// value() then returns "Латунь".
void PropertyPanel::selectValue(QComboBox *box, const QString &value) {
    removeUnknownEntries(box);
    int found = -1;
    for (int i = 0; i < box->count(); ++i) {
        if (box->itemText(i).compare(value, Qt::CaseInsensitive) == 0) {
            found = i;
            break;
        }
    }
    if (found < 0 && !value.isEmpty()) {
        // An editable list shows the text as if it were typed, with no item selected, so that
        // currentText gives it back.
        if (box->isEditable()) {
            box->setCurrentIndex(-1);
            box->setEditText(value);
            return;
        }
        box->addItem(value + QString::fromUtf8(kUnknownMark));
        found = box->count() - 1;
        box->setItemData(found, value, kUnknownValueRole);
        box->setItemData(found, kUnknownText, Qt::ForegroundRole);
        box->setItemData(found, QStringLiteral("Значение отсутствует в списке и сохраняется как есть"),
                         Qt::ToolTipRole);
    }
    // An empty value that matches no item leaves found at -1, so nothing is selected.
    box->setCurrentIndex(found);
    if (box->isEditable() && found < 0) {
        // Clears the edit text so that an empty value reads back as empty.
        box->setEditText(QString());
    }
}

void PropertyPanel::setValue(int row, const QString &value) {
    RowWidgets &widgets = m_rows[size_t(row)];
    // For a name list this blocks the QListWidget, not its drop-down.
    const QSignalBlocker blocker(widgets.control);
    switch (widgets.kind) {
        case Control::Edit: {
            auto *edit = static_cast<QLineEdit *>(widgets.control);
            // A longer stored text is shown whole; typing stays within the limit.
            edit->setMaxLength(std::max(widgets.maxLength, int(value.size())));
            edit->setText(value);
            break;
        }
        case Control::NoYes:
        case Control::Choice: {
            bool number = false;
            // A non-number or a position outside the items selects nothing. For example, "1"
            // selects "Да", while "" or "7" selects no item.
            const int position = value.toInt(&number);
            QComboBox *box = list(row);
            box->setCurrentIndex(number && position >= 0 && position < box->count() ? position
                                                                                    : -1);
            break;
        }
        case Control::NameList: {
            QListWidget *list = names(row);
            list->clear();
            // An empty value gives an empty list without being handed to SemicolonList::read.
            list->addItems(value.isEmpty() ? QStringList() : SemicolonList::read(value));
            break;
        }
        case Control::List:
        case Control::EditableList:
            selectValue(list(row), value);
            break;
    }
}

void PropertyPanel::setChangedValue(int row, const QString &value) {
    setValue(row, value);
    // Marks the row changed but emits no edited signal; the caller is already handling the user's
    // change.
    m_rows[size_t(row)].changed = true;
}

void PropertyPanel::showValues(const QStringList &values) {
    for (int row = 0; row < rowCount(); ++row) {
        // values.value gives an empty string for a row past the end of the list, so a short list
        // clears the remaining rows.
        setValue(row, values.value(row));
        // The flag is reset after setValue, so a change marked earlier by setChangedValue does not
        // carry over to the new record.
        m_rows[size_t(row)].changed = false;
    }
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
}

QString PropertyPanel::value(int row) const {
    const RowWidgets &widgets = m_rows[size_t(row)];
    switch (widgets.kind) {
        case Control::Edit:
            return static_cast<QLineEdit *>(widgets.control)->text();
        case Control::NoYes:
        case Control::Choice:
            // The index as a decimal number, "-1" when nothing is selected.
            return QString::number(list(row)->currentIndex());
        case Control::NameList: {
            QStringList items;
            const QListWidget *list = names(row);
            for (int i = 0; i < list->count(); ++i) {
                items.append(list->item(i)->text());
            }
            return SemicolonList::write(items);
        }
        case Control::List:
        case Control::EditableList: {
            const QComboBox *box = list(row);
            const QVariant unknown = box->currentData(kUnknownValueRole);
            // An unknown entry returns the stored value without the mark appended to its text.
            return unknown.isValid() ? unknown.toString() : box->currentText();
        }
    }
    // Reached only when the kind is outside the enum's values.
    return QString();
}

// The single path taken by every user edit: the row's changed flag is set, then edited is emitted.
void PropertyPanel::userChanged(int row) {
    m_rows[size_t(row)].changed = true;
    Q_EMIT edited(row);
}
