/*
 * Tests the attribute grid widget with the settings of one shared options helper: placeholder rows
 * get their own shading, both columns edit through combo box editors, and rows deleted together
 * all go at once. Each test fills a fresh grid with "name=value" lines. It then edits or selects
 * through the view and reads the result back with attribute(), gelvorAttribute() and commit().
 */
#include "control/frame/widgets/attributegrid.h"
#include "support/gridcells.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

// The attribute grid as the kit and change lists use it: the PDM side picked or typed in place
// with the placeholders offered first, placeholders shaded, several rows deleted at once.
class TestAttributeGrid : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void placeholdersAreShaded();
    void bothColumnsArePickedOrTyped();
    void selectedRowsAreDeletedTogether();
};

namespace {

// Two column captions, two flags left set, and shading that marks only placeholder names.
AttributeGrid::Options listOptions() {
    return {QStringLiteral("Атрибут объекта/связи ОРВАНТ"), QStringLiteral("Атрибут класса ГЕЛЬВОР"),
            true, true, AttributeGrid::Options::Shading::Placeholders};
}

}  // namespace

void TestAttributeGrid::placeholdersAreShaded() {
    AttributeGrid grid(listOptions());
    grid.setColours(QColor(240, 240, 240), QColor(240, 255, 240));
    grid.fill({"%MaterialLocation%=LOC", "PRODUCT=P", "Масса=M"});
    // The first name is wrapped in percent signs, so it takes the second colour given to
    // setColours; the plain names take the first.
    QCOMPARE(grid.item(0, 0)->background().color(), QColor(240, 255, 240));
    QCOMPARE(grid.item(1, 0)->background().color(), QColor(240, 240, 240));  // not a placeholder
    QCOMPARE(grid.item(2, 0)->background().color(), QColor(240, 240, 240));
}

void TestAttributeGrid::bothColumnsArePickedOrTyped() {
    AttributeGrid grid(listOptions());
    grid.setAttributePickList({"%PRODUCT%", "%TYPE%", "Масса"});  // placeholders first, kept
    grid.setPickList({"ЯЧЕЙКА", "АДРЕС"});
    // The attribute pick list comes back in the order given, placeholders first.
    QCOMPARE(grid.attributePickList(), (QStringList{"%PRODUCT%", "%TYPE%", "Масса"}));
    // The other pick list comes back sorted, so "АДРЕС" now comes before "ЯЧЕЙКА".
    QCOMPARE(grid.pickList(), (QStringList{"АДРЕС", "ЯЧЕЙКА"}));
    grid.fill({"Масса=M"});
    QSignalSpy edited(&grid, &AttributeGrid::edited);

    QComboBox *attribute = openCellEditor(grid, 0, 0);
    QVERIFY(attribute);
    // The given list starts at index 1 of the editor, not 0.
    QCOMPARE(attribute->itemText(1), QStringLiteral("%PRODUCT%"));
    attribute->setCurrentIndex(attribute->findText(QStringLiteral("%TYPE%")));
    QTest::keyClick(attribute, Qt::Key_Return);
    // Lets the events posted by the editor's commit run before the model is read.
    QCoreApplication::sendPostedEvents();
    QCOMPARE(grid.attribute(0), QStringLiteral("%TYPE%"));
    QCOMPARE(edited.count(), 1);

    QComboBox *gelvor = openCellEditor(grid, 0, 1);
    QVERIFY(gelvor && gelvor->isEditable());
    gelvor->lineEdit()->setText(QStringLiteral("СВОЁ ИМЯ"));  // typed, not in the list
    QTest::keyClick(gelvor, Qt::Key_Return);
    QCoreApplication::sendPostedEvents();
    QCOMPARE(grid.gelvorAttribute(0), QStringLiteral("СВОЁ ИМЯ"));
    QCOMPARE(edited.count(), 2);
    // Each row is joined back as attribute, '=', value.
    QCOMPARE(grid.commit(), QStringList{"%TYPE%=СВОЁ ИМЯ"});
}

void TestAttributeGrid::selectedRowsAreDeletedTogether() {
    AttributeGrid grid(listOptions());
    grid.fill({"A=1", "B=2", "C=3"});
    grid.selectRow(0);
    grid.selectionModel()->select(grid.model()->index(2, 0),
                                  QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // Rows 0 and 2 are not adjacent, yet both go in one call, which reports true.
    QVERIFY(grid.deleteSelected());
    QCOMPARE(grid.commit(), QStringList{"B=2"});
    // With the selection gone there is nothing to delete, so the call returns false.
    QVERIFY(!grid.deleteSelected());
}

QTEST_MAIN(TestAttributeGrid)
#include "tst_attributegrid.moc"
