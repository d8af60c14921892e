#include "platform/sqldatabase.h"
#include "support/testdatabase.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>

// The row readers that run on the engine's own library give what QtSql gives for the same
// query, on both engines: column names, texts, empty texts apart from NULLs, integers, row
// order; and the database's text when a query fails.
class TestSqlDatabase : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void readersGiveWhatQtSqlGives_data() { TestDatabase::addEngineColumn(); }
    void readersGiveWhatQtSqlGives();
    void failedReadSaysWhy_data() { TestDatabase::addEngineColumn(); }
    void failedReadSaysWhy();
    void throwingRowHandlerLeavesTheConnectionUsable_data() { TestDatabase::addEngineColumn(); }
    void throwingRowHandlerLeavesTheConnectionUsable();
};

namespace {

const QString kQuery = QStringLiteral("select ID, FID, ATTR_NAME, ATTR_FIELD from ORVANTA3");

// A cell as text with NULL told apart from the empty text.
QString marked(const QString &cell) {
    return cell.isNull() ? QStringLiteral("NULL") : u'[' + cell + u']';
}

}  // namespace

void TestSqlDatabase::readersGiveWhatQtSqlGives() {
    QFETCH(QString, engine);
    TestDatabase database(engine);
    ORVANT_REQUIRE_DB(database);
    QVERIFY(SqlDatabase::hasNativeAccess(database.db()));
    const QVariantList texts = {QStringLiteral("O'Brien \\N \\. \t\n\r"),
                                QStringLiteral("Сборка ё \U0001F529"),
                                QStringLiteral(""),
                                QVariant(),
                                QStringLiteral("  x  "),
                                QString(255, QChar(0x0416))};
    int id = 1;
    for (const QVariant &name : texts) {
        for (const QVariant &field : texts) {
            ORVANT_EXEC(database.db(),
                        QStringLiteral("insert into ORVANTA3 (ID, FID, ATTR_NAME, ATTR_FIELD) "
                                       "values (?, ?, ?, ?)"),
                        id % 3 == 0 ? QVariant() : QVariant(-id),
                        id % 2 == 0 ? QVariant(QStringLiteral("")) : QVariant(QString::number(id)),
                        name, field);
            ++id;
        }
    }

    QList<QStringList> expected;
    QSqlQuery query(database.db());
    query.setForwardOnly(true);
    QVERIFY(query.exec(kQuery));
    while (query.next()) {
        QStringList cells;
        for (int c = 0; c < 4; ++c) {
            const QVariant value = query.value(c);
            cells.append(marked(value.isNull() ? QString() : value.toString()));
        }
        expected.append(cells);
    }
    QCOMPARE(expected.size(), texts.size() * texts.size());

    QString error;
    const auto read = SqlDatabase::readTexts(database.db(), kQuery, &error);
    QVERIFY2(read, qPrintable(error));
    QStringList columns = read->columns;
    for (QString &column : columns) {
        column = column.toUpper();
    }
    QCOMPARE(columns, (QStringList{"ID", "FID", "ATTR_NAME", "ATTR_FIELD"}));
    QList<QStringList> texts2;
    for (const QStringList &row : read->rows) {
        QStringList cells;
        for (const QString &cell : row) {
            cells.append(marked(cell));
        }
        texts2.append(cells);
    }
    QCOMPARE(texts2, expected);

    QList<QStringList> utf8;
    QVERIFY2(
        SqlDatabase::forEachRowUtf8(
            database.db(), kQuery,
            [&](const QByteArrayView *cells) {
                QStringList row;
                for (int c = 0; c < 4; ++c) {
                    row.append(marked(cells[c].isNull() ? QString() : QString::fromUtf8(cells[c])));
                }
                utf8.append(row);
            },
            &error),
        qPrintable(error));
    QCOMPARE(utf8, expected);
}

void TestSqlDatabase::failedReadSaysWhy() {
    QFETCH(QString, engine);
    TestDatabase database(engine);
    ORVANT_REQUIRE_DB(database);
    QString error;
    QVERIFY(!SqlDatabase::readTexts(database.db(), QStringLiteral("select * from NO_SUCH_TABLE"),
                                    &error));
    QVERIFY2(error.contains(QStringLiteral("no_such_table"), Qt::CaseInsensitive),
             qPrintable(error));
    error.clear();
    int rows = 0;
    QVERIFY(!SqlDatabase::forEachRowUtf8(
        database.db(), QStringLiteral("select NOPE from ORVANTA3"),
        [&](const QByteArrayView *) { ++rows; }, &error));
    QVERIFY2(error.contains(QStringLiteral("nope"), Qt::CaseInsensitive), qPrintable(error));
    QCOMPARE(rows, 0);
    // The connection goes on after a failed read.
    QVERIFY(SqlDatabase::readTexts(database.db(), kQuery));
}

void TestSqlDatabase::throwingRowHandlerLeavesTheConnectionUsable() {
    QFETCH(QString, engine);
    TestDatabase database(engine);
    ORVANT_REQUIRE_DB(database);
    for (int id = 1; id <= 100; ++id) {
        ORVANT_EXEC(database.db(),
                    QStringLiteral("insert into ORVANTA3 (ID, FID, ATTR_NAME, ATTR_FIELD) "
                                   "values (?, ?, ?, ?)"),
                    id, QString::number(id), QStringLiteral("Имя"), QStringLiteral("Поле"));
    }
    struct Stop {};
    int rows = 0;
    try {
        SqlDatabase::forEachRowUtf8(database.db(), kQuery, [&](const QByteArrayView *) {
            if (++rows == 2) {
                throw Stop();
            }
        });
        QFAIL("the handler's exception was lost");
    } catch (const Stop &) {
    }
    QCOMPARE(rows, 2);
    QString error;
    const auto read = SqlDatabase::readTexts(database.db(), kQuery, &error);
    QVERIFY2(read, qPrintable(error));
    QCOMPARE(read->rows.size(), 100);
}

QTEST_GUILESS_MAIN(TestSqlDatabase)
#include "tst_sqldatabase.moc"
