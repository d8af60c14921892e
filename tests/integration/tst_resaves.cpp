#include "reliability/configsession.h"

#include <QScopeGuard>
#include <QTest>

// A Save-all of the same settings on PostgreSQL, whose rows go in bulk, writes what it writes
// on SQLite, row for row; saving again, also after loading what was saved, writes the very
// same tables.
class TestResaves : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void sameRowsOnBothEnginesAndAgain_data();
    void sameRowsOnBothEnginesAndAgain();
};

namespace {

const ConfigShape kShape{4, 2, 3, 2, 4, 2, 2, 3, 4, 3, 3, 3, 4};

// Texts that COPY's format and the statements treat specially, as mapping lines.
const QStringList kHostileLines = {QStringLiteral("Имя 'в' \"кавычках\"=ПОЛЕ; 1"),
                                   QStringLiteral("Обратная \\ черта=\\N"),
                                   QStringLiteral("Табуляция\tвнутри=a\tb"),
                                   QStringLiteral("Перевод\nстроки=x\r\ny"),
                                   QStringLiteral("Пустое значение="),
                                   QStringLiteral("\\.=\\\\")};

// Saves the edited settings twice, then loads what was saved and saves that; the tables after
// the first save, and checks that the others wrote the same.
QStringList saveTwice(const TestDatabase &database) {
    QString error;
    if (!generateConfig(database.db(), kShape, &error)) {
        qWarning("%s", qPrintable(error));
        return {};
    }
    GeneratedSession session(database.db(), kShape);
    session.load();
    session.edit();
    ConfigNode *process = session.page.tree().root().child(1);
    process->data()->ObjectAttributes.append(kHostileLines);
    process->data()->LinkAttributes.append(kHostileLines);
    const QByteArray edited = session.json();
    if (!session.save([] {})) {
        return {};
    }
    const QStringList first = dumpSettingsTables(database);
    const bool savedAgain = bool(session.save([] {}));
    const QStringList second = dumpSettingsTables(database);
    if (!savedAgain || second != first || reloadedJson(session.proc) != edited) {
        qWarning("the second save differs");
        return {};
    }
    // What a configurator started anew loads it saves unchanged, in the order it was written.
    GeneratedSession reloaded(database.db(), kShape);
    reloaded.load();
    if (reloaded.json() != edited || !reloaded.save([] {}) ||
        dumpSettingsTables(database) != first) {
        qWarning("a save of the reloaded settings differs");
        return {};
    }
    return first;
}

}  // namespace

void TestResaves::sameRowsOnBothEnginesAndAgain_data() {
    QTest::addColumn<bool>("streamed");  // the first table's rows sent as they come
    QTest::newRow("gathered") << false;
    QTest::newRow("streamed") << true;
}

void TestResaves::sameRowsOnBothEnginesAndAgain() {
    QFETCH(bool, streamed);
    SqlDatabase::BulkInserts::setStreamingThreshold(streamed ? 1 : 0);
    const auto threshold = qScopeGuard([] { SqlDatabase::BulkInserts::setStreamingThreshold(0); });
    TestDatabase postgres(QString::fromLatin1(TestDatabase::kPostgres));
    ORVANT_REQUIRE_DB(postgres);
    TestDatabase sqlite(QString::fromLatin1(TestDatabase::kSqlite));
    ORVANT_REQUIRE_DB(sqlite);
    const QStringList written = saveTwice(postgres);
    QVERIFY(!written.isEmpty());
    QCOMPARE(written, saveTwice(sqlite));
    // The hostile lines are among the rows as typed (process 2 owns them).
    for (const QString &line : kHostileLines) {
        for (const char *table : {"ORVANTA3: ", "ORVANTA5: "}) {
            const QString tail =
                QStringLiteral("|2|") + line.section(u'=', 0, 0) + u'|' + line.section(u'=', 1);
            QVERIFY2(std::any_of(written.begin(), written.end(),
                                 [&](const QString &row) {
                                     return row.startsWith(QLatin1String(table)) &&
                                            row.endsWith(tail);
                                 }),
                     qPrintable(table + line));
        }
    }
}

QTEST_GUILESS_MAIN(TestResaves)
#include "tst_resaves.moc"
