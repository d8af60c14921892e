/*
 * Checks three static helpers of AttributeMappings: splitting "name=attribute" lines into grid
 * rows and joining rows back into lines, filtering candidate names against names that are already
 * mapped, and deciding whether a name is reserved.
 */
#include "control/frame/attributemappings.h"

#include <QTest>

// Attribute mapping lines as grid rows, and which attributes may still be added.
class TestAttributeMappings : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void rowsAndLines();
    void candidates_data();
    void candidates();
    void reservedNames_data();
    void reservedNames();
};

void TestAttributeMappings::rowsAndLines() {
    using Row = AttributeMappings::Row;
    // Only the first "=" splits a line: "Формула=a=b" keeps "a=b" as the attribute, a line without
    // "=" gets an empty attribute, and "=X" gets an empty name.
    const QList<Row> rows =
        AttributeMappings::rowsOf({"Масса=MASSA", "Формула=a=b", "Без значения", "=X"});
    QCOMPARE(rows,
             (QList<Row>{{"Масса", "MASSA"}, {"Формула", "a=b"}, {"Без значения", ""}, {"", "X"}}));
    // A row without a PDM attribute is dropped; one without "=" comes back with it.
    QCOMPARE(AttributeMappings::linesOf(rows + QList<Row>{{"  ", "Y"}}),
             (QStringList{"Масса=MASSA", "Формула=a=b", "Без значения="}));
}

void TestAttributeMappings::candidates_data() {
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("mapped");
    QTest::addColumn<QStringList>("offered");
    // A mapped name hides every candidate that is a prefix of it, not the longer names: mapping AB
    // removes both A and AB, while mapping A leaves AB.
    QTest::newRow("a_row_of_AB_hides_A_too")
        << QStringList{"A", "AB", "C"} << QStringList{"AB"} << QStringList{"C"};
    QTest::newRow("a_row_of_A_leaves_AB")
        << QStringList{"A", "AB"} << QStringList{"A"} << QStringList{"AB"};
    // Matching is case-sensitive, and this holds for Cyrillic letters too.
    QTest::newRow("case_matters") << QStringList{"масса"} << QStringList{"Масса"}
                                  << QStringList{"масса"};
    QTest::newRow("all_mapped") << QStringList{"A"} << QStringList{"A"} << QStringList{};
    QTest::newRow("order_kept") << QStringList{"B", "A"} << QStringList{} << QStringList{"B", "A"};
}

void TestAttributeMappings::candidates() {
    QFETCH(QStringList, names);
    QFETCH(QStringList, mapped);
    QFETCH(QStringList, offered);
    QCOMPARE(AttributeMappings::candidates(names, mapped), offered);
}

void TestAttributeMappings::reservedNames_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("reserved");
    // Reserved names match with or without the enclosing percent signs and in any letter case; a
    // percent sign on only one side is not reserved.
    for (const char *name : {"%PRODUCT%", "%Type%", "%VERSION%", "%MinQuantity%", "%maxquantity%",
                             "PRODUCT", "product"}) {
        QTest::newRow(name) << QString::fromLatin1(name) << true;
    }
    for (const char *name : {"PRODUCT%", "%TYPE", "Масса", ""}) {
        // The not_ prefix keeps these row names distinct; the empty name yields the row named
        // not_.
        QTest::newRow(qPrintable(QStringLiteral("not_") + QLatin1String(name)))
            << QString::fromUtf8(name) << false;
    }
}

void TestAttributeMappings::reservedNames() {
    QFETCH(QString, name);
    QFETCH(bool, reserved);
    QCOMPARE(AttributeMappings::isReservedName(name), reserved);
}

QTEST_GUILESS_MAIN(TestAttributeMappings)
#include "tst_attributemappings.moc"
