#pragma once

#include <QColor>
#include <QStringList>
#include <QTreeWidget>

// An attribute-mapping grid: the PDM attribute (read-only, on the read-only colour, reserved
// names on their own colour) and the CAPP attribute, edited in place with a drop-down of the
// grid's pick list.
class TAttributeGrid : public QTreeWidget {
    Q_OBJECT
public:
    TAttributeGrid(const QString &attributeCaption, QWidget *parent = nullptr);

    void setColours(const QColor &attributeColumn, const QColor &reserved);
    // The CAPP attributes offered in column 2, kept sorted.
    void setPickList(QStringList names);
    const QStringList &pickList() const { return m_pickList; }

    // Shows the mapping lines of a record.
    void fill(const QStringList &lines);
    // Drops the rows without a PDM attribute and answers the lines of the rest.
    QStringList commit();
    // Adds a row and selects it.
    void addRow(const QString &attribute, const QString &gelvorAttribute);
    // Deletes the last selected row; false when none is selected.
    bool deleteSelected();
    QStringList mappedAttributes() const;

private:
    void paintRow(QTreeWidgetItem *item) const;

    QStringList m_pickList;
    QColor m_attributeColumn = QColor(240, 240, 240);
    QColor m_reserved = QColor(240, 255, 240);
};
