#include "control/connect/configlock.h"
#include "platform/interruption.h"
#include "reliability/configsession.h"
#include "support/configurator.h"
#include "support/lockrows.h"
#include "support/scriptedscope.h"

#include <QTest>

#include <csignal>

// A stop asked for by a signal in the middle of a Save-all: the statement that runs finishes,
// the next one fails, the whole run is rolled back, and the lock row can still be removed; no
// lock is taken afterwards.
class TestInterruption : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanup() { Interruption::resetForTests(); }
    void signalInTheMiddleOfASaveAll_data();
    void signalInTheMiddleOfASaveAll();
};

void TestInterruption::signalInTheMiddleOfASaveAll_data() {
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("when");  // the statement before which the signal comes
    for (const char *engine : {TestDatabase::kSqlite, TestDatabase::kPostgres}) {
        for (const char *when : {"insert into ORVANTA2", "insert into ORVANTF1", "commit"}) {
            QTest::addRow("%s@%s", when, engine)
                << QString::fromLatin1(engine) << QString::fromLatin1(when);
        }
    }
}

void TestInterruption::signalInTheMiddleOfASaveAll() {
    QFETCH(QString, engine);
    QFETCH(QString, when);
    TestDatabase database(engine);
    ORVANT_REQUIRE_DB(database);
    const ConfigShape shape{2, 1, 1, 1, 3, 2, 2, 2, 3, 2, 2, 2, 2};
    QString error;
    QVERIFY2(generateConfig(database.db(), shape, &error), qPrintable(error));
    GeneratedSession session(database.db(), shape);
    session.proc.UserName = QStringLiteral("Иванов");
    rememberSettingsState(session.proc);
    session.load();
    QVERIFY(lockDecision(session.proc).editable);
    session.edit();
    if (QTest::currentTestFailed()) {
        return;
    }
    const QStringList before = dumpSettingsTables(database);

    ScriptedScope script;
    script.service.answer(MessageButton::Ok);  // the page whose statement failed says so
    bool signalled = false;
    TADOExistConnection::setStatementHook([&](int, const QString &sql) -> std::optional<QString> {
        if (!signalled && sql.startsWith(when)) {
            Interruption::request(SIGTERM);
            signalled = true;
        }
        return std::nullopt;
    });
    const SettingsPages::SaveOutcome outcome = session.save([] {});
    TADOExistConnection::setStatementHook({});
    QVERIFY(signalled);
    QVERIFY(!outcome.saved);
    QCOMPARE(outcome.pagesWritten, 0);
    QVERIFY(!session.proc.DBConnection->inTransaction());
    QCOMPARE(dumpSettingsTables(database), before);
    // Outside a transaction the lock row is removed, as the programs do on their way out.
    QVERIFY(UnLockTables(session.proc));
    QCOMPARE(lockOwners(database.db()), QStringList());
    // No lock is taken any more.
    Configurator later(database.db(), QStringLiteral("Петров"));
    const LockDecision decision = lockDecision(later.proc);
    QVERIFY(!decision.editable);
    QVERIFY2(decision.writeError.contains(QStringLiteral("SIGTERM")),
             qPrintable(decision.writeError));
    QCOMPARE(lockOwners(database.db()), QStringList());
}

QTEST_GUILESS_MAIN(TestInterruption)
#include "tst_interruption.moc"
