#pragma once

#include <QColor>
#include <QStringList>
#include <QTableWidget>

#include <functional>

// An attribute-mapping grid: one row per mapping line "PDM attribute=CAPP attribute", the PDM
// side in column 1 and the CAPP side in column 2, both picked in place from a drop-down. The
// grid has grid lines, columns that can be resized and moved, and Tab moving between cells. A
// column caption too long for its column is shown on two lines (the header grows to hold
// them), and the whole caption is the column's tooltip.
// Every change a user makes in a cell is reported (edited()); the lines go back into the
// record when the page commits it.
class AttributeGrid : public QTableWidget {
    Q_OBJECT
public:
    struct Options {
        QString attributeCaption;      // column 1
        QString gelvorCaption;         // column 2
        bool attributeEditable = false;  // column 1 picked in place too (else read-only)
        bool multiSelect = false;
        // Which PDM attribute cells are drawn on the reserved colour: the reserved names of
        // objects and links, or every text beginning with "%" (placeholders).
        enum class Shading { ReservedNames, Placeholders } shading = Shading::ReservedNames;
    };

    explicit AttributeGrid(Options options, QWidget *parent = nullptr);

    // Background of column 1, and of its reserved names or placeholders. An invalid colour for
    // column 1 leaves its other cells on the grid's own background.
    void setColours(const QColor &attributeColumn, const QColor &reserved);
    // The items offered in column 2: sorted as names are sorted everywhere.
    void setPickList(QStringList names);
    const QStringList &pickList() const { return m_pickList; }
    // The items offered in column 1 (when it is editable), in the order given.
    void setAttributePickList(const QStringList &names) { m_attributePickList = names; }
    const QStringList &attributePickList() const { return m_attributePickList; }

    // Asked before a text the user picked or typed goes into a PDM attribute cell: a non-empty
    // answer says why the cell cannot hold it; the cell then keeps what it held and
    // attributeRefused() brings the reason once the editor has closed.
    using AttributeCheck = std::function<QString(int row, const QString &attribute)>;
    void setAttributeCheck(AttributeCheck check) { m_attributeCheck = std::move(check); }

    // A read-only grid shows its cells and can be scrolled and selected, but edits nothing.
    void setReadOnly(bool readOnly);
    // Shows the mapping lines of a record.
    void fill(const QStringList &lines);
    // Drops the rows whose PDM attribute is blank and answers the lines of the rest.
    QStringList commit();
    // Adds a row and selects it.
    void addRow(const QString &attribute, const QString &gelvorAttribute);
    // Deletes the selected rows (the last of them only, in a single-selection grid); false when
    // none is selected.
    bool deleteSelected();
    QStringList mappedAttributes() const;
    QString attribute(int row) const;
    QString gelvorAttribute(int row) const;

Q_SIGNALS:
    // The user changed a cell.
    void edited();
    // A text the user gave a PDM attribute cell was refused (see setAttributeCheck()).
    void attributeRefused(const QString &problem);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void paintRow(int row);
    // Shows each column's caption on one line when the column is wide enough, else on two.
    void fitCaptions();
    bool acceptAttribute(int row, const QString &attribute);
    QTableWidgetItem *cell(const QString &text, bool editable) const;

    Options m_options;
    QStringList m_pickListSource;  // as given, unsorted
    QStringList m_pickList;
    QStringList m_attributePickList;
    AttributeCheck m_attributeCheck;
    QColor m_attributeColumn = QColor(240, 240, 240);
    QColor m_reserved = QColor(240, 255, 240);
    bool m_filling = false;
    bool m_columnsSized = false;   // the user sized the columns
    bool m_sizingColumns = false;  // the grid sizes them itself
};
