#pragma once

#include <QScrollArea>
#include <QStringList>

#include <span>
#include <vector>

class QComboBox;
class QLabel;
class QListWidget;

// A panel of labelled rows that shows the values of one record and gives back those the user
// changed, built from a table of row descriptors. The page copies a record's fields into it
// (showValues) and, when the record is left, writes back only the rows the user changed: a
// value the panel cannot offer (a link the PDM database lacks, a class gone from the model, a
// value written by another tool) is shown, marked as unknown, and kept unless the user picks
// another.
//
// Rows are 30 pixels high, every second one shaded (the second, fourth... unless the page
// says otherwise); the caption column is wide enough for the
// longest caption. Lists react to the mouse wheel only once they have the focus.
class PropertyPanel : public QScrollArea {
    Q_OBJECT
public:
    enum class Control {
        List,          // a drop-down list that takes only its items
        NoYes,         // "Нет"/"Да": the item index is the flag
        Choice,        // a drop-down list of fixed items: the value is the item's position
        Edit,          // a one-line edit with a maximum length
        EditableList,  // a drop-down list whose text may also be typed
        // Names listed one under the other, added from a drop-down list of choices (unless the
        // list has them, letter case aside) and deleted; the value is the list as a semicolon
        // list.
        NameList,
    };
    struct Row {
        // Without the leading space and the colon the panel shows around it (a page takes its
        // fields' captions from its data side, where they are given so).
        const char *caption;
        const char *name;  // the control's object name
        Control control;
        int maxLength = 0;                     // edits and editable lists
        std::span<const char *const> items{};  // a choice's items
        // A name list's drop-down and its two buttons.
        const char *choiceName = nullptr;
        const char *addName = nullptr;
        const char *deleteName = nullptr;
    };

    // The text of an unknown value's entry after the value itself.
    static constexpr auto kUnknownMark = " (нет в списке)";

    PropertyPanel(const char *name, std::span<const Row> rows, QWidget *parent = nullptr);

    int rowCount() const { return int(m_rows.size()); }
    QWidget *control(int row) const { return m_rows[size_t(row)].control; }
    // The strip that holds a row's caption and control.
    QWidget *strip(int row) const { return m_rows[size_t(row)].strip; }
    // The row's list; null for an edit.
    QComboBox *list(int row) const;
    // A name list's names.
    QListWidget *names(int row) const;
    void setRowVisible(int row, bool visible);
    // Shades every second row starting with `first` (0: the first row, 1: the second), and
    // no other.
    void setShadedRows(int first);

    // The choices of a list, or of a name list's drop-down (a fill by the program: nothing
    // counts as changed).
    void setItems(int row, const QStringList &items);

    // The width of the longest caption, and the width the captions get (pages line up the
    // panels they stack).
    int captionWidthHint() const;
    void setCaptionWidth(int width);
    // A read-only panel shows its values, greyed, and can still be scrolled.
    void setReadOnly(bool readOnly);

    // Shows one record's values, row by row: texts for lists and edits, the position for a
    // "Нет"/"Да" list or a choice, a semicolon list for a name list. A list selects the item
    // equal to its value without regard to letter case, or an entry marked as unknown; a
    // position outside a choice (or none) selects nothing. Nothing counts as changed
    // afterwards, and the panel is scrolled to its first row.
    void showValues(const QStringList &values);
    // What a row holds now: the text of the chosen item (an unknown entry: its value as
    // stored; nothing chosen: empty), of an edit, the position ("-1" when nothing is chosen),
    // or a name list's names as a semicolon list.
    QString value(int row) const;
    // Whether the user changed the row since it was shown.
    bool isChanged(int row) const { return m_rows[size_t(row)].changed; }
    // Sets a row as the program does (no change is counted).
    void setValue(int row, const QString &value);
    // Sets a row as a consequence of the user's change of another row: it counts as changed.
    void setChangedValue(int row, const QString &value);

Q_SIGNALS:
    // The user changed the row's control.
    void edited(int row);

private:
    struct RowWidgets {
        Control kind;
        int maxLength;
        QLabel *caption;
        QWidget *strip;
        QWidget *control;
        QStringList items;            // a list's choices as last set
        QComboBox *choices = nullptr;  // a name list's drop-down
        bool changed = false;
    };
    void userChanged(int row);
    void selectValue(QComboBox *list, const QString &value);
    QWidget *nameList(const Row &row, int index, QWidget *parent);
    void addName(int row);
    void deleteNames(int row);

    std::vector<RowWidgets> m_rows;
};

// Makes a list, spin box or other wheel-driven control ignore the mouse wheel until it has
// the focus, so that scrolling over a panel never changes a value by accident.
void ignoreWheelUnlessFocused(QWidget *control);
