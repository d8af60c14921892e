#include "reliability/configsession.h"
#include "support/reliabilitysummary.h"
#include "support/scriptedscope.h"

#include <QScopeGuard>

// Every statement of a Save-all made to fail in turn: after each failure the failing page's
// tables hold what they held, the other pages are saved, the user was told once, the pages
// still hold the unsaved edits; a later Save-all without the fault writes everything.
class TestSaveFaults : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void everyStatementOfASaveAllCanFail_data();
    void everyStatementOfASaveAllCanFail();
    void cleanupTestCase();

private:
    int m_injected = 0;
    QStringList m_engines;
};

namespace {

const QString kFault = QStringLiteral("injected fault");

}  // namespace

void TestSaveFaults::everyStatementOfASaveAllCanFail_data() {
    QTest::addColumn<QString>("engine");
    QTest::addColumn<bool>("streamed");  // the first table's rows sent while the save goes on
    QTest::newRow("sqlite") << QString::fromLatin1(TestDatabase::kSqlite) << false;
    QTest::newRow("postgresql") << QString::fromLatin1(TestDatabase::kPostgres) << false;
    QTest::newRow("postgresql_streamed") << QString::fromLatin1(TestDatabase::kPostgres) << true;
}

namespace {

// The IDs that more than one row of ORVANTA3 has.
QStringList repeatedA3Ids(const TestDatabase &database) {
    QStringList ids;
    auto rows = SqlDatabase::select(
        database.db(),
        QStringLiteral("select ID from ORVANTA3 group by ID having count(*) > 1 order by ID"));
    while (rows && rows->next()) {
        ids.append(rows->value(0).toString());
    }
    return ids;
}

}  // namespace

void TestSaveFaults::everyStatementOfASaveAllCanFail() {
    QFETCH(QString, engine);
    QFETCH(bool, streamed);
    TestDatabase database(engine);
    ORVANT_REQUIRE_DB(database);
    SqlDatabase::BulkInserts::setStreamingThreshold(streamed ? 1 : 0);
    const auto threshold = qScopeGuard([] { SqlDatabase::BulkInserts::setStreamingThreshold(0); });
    const ConfigShape shape{2, 1, 1, 1, 3, 2, 2, 2, 3, 2, 2, 2, 2};
    QString error;
    QVERIFY2(generateConfig(database.db(), shape, &error), qPrintable(error));
    // Mappings of the kit and change lists share ORVANTA3 with the integration tree's; each
    // list rewrites only its own.
    for (const char *owner : {"1pack", "1chg"}) {
        ORVANT_EXEC(database.db(), QStringLiteral("insert into ORVANTA3 values (?,?,?,?)"), 900,
                    QLatin1String(owner), QStringLiteral("Атрибут"), QStringLiteral("ПОЛЕ"));
    }

    GeneratedSession session(database.db(), shape);
    session.load();
    QVERIFY(session.proc.LoadFailures.isEmpty());
    session.edit();
    if (QTest::currentTestFailed()) {
        return;
    }
    const QByteArray edited = session.json();

    // What each attempt left: the page whose statement failed, and every page's tables before
    // and after. A page that saved must hold what a save without faults writes, checked once
    // that is known.
    struct Attempt {
        QString where;
        int failingPage;
        QList<QStringList> before;
        QList<QStringList> after;
    };
    QList<Attempt> attempts;
    const auto pageDumps = [&] {
        QList<QStringList> dumps;
        for (const PageTables &page : pageTables()) {
            dumps.append(dumpPageTables(database, page.slot));
        }
        return dumps;
    };

    ScriptedMessageService messages;
    MessageServiceScope scope(messages);
    QStringList statementKinds;
    int failAt = 1;
    for (;; ++failAt) {
        bool injected = false;
        QString failedStatement;
        messages.clear();
        messages.answer(MessageButton::Ok);
        const QList<QStringList> before = pageDumps();
        int page = -1;  // the page being saved: `between` runs before each
        int failingPage = -1;
        TADOExistConnection::setStatementHook(
            [&](int number, const QString &sql) -> std::optional<QString> {
                if (number != failAt) {
                    return std::nullopt;
                }
                injected = true;
                failedStatement = sql;
                failingPage = page;
                return kFault;
            });
        const bool saved = bool(session.save([&] { ++page; }));
        TADOExistConnection::setStatementHook({});
        if (!injected) {
            // Past the last statement: this save ran without a fault.
            QVERIFY(saved);
            QCOMPARE(messages.pendingAnswers(), 1);
            messages.clear();
            break;
        }
        const QString where = QStringLiteral("statement %1: %2").arg(failAt).arg(failedStatement);
        QVERIFY2(!saved, qPrintable(where));
        QCOMPARE(messages.pendingAnswers(), 0);
        QCOMPARE(messages.records().size(), 1);
        QVERIFY2(messages.records().first().message.text.contains(kFault), qPrintable(where));
        if (failedStatement.startsWith(QStringLiteral("copy into "))) {
            // A table's bulk write names the table.
            QVERIFY2(messages.records().first().message.text.contains(
                         failedStatement.section(u' ', 2, 2)),
                     qPrintable(where));
        }
        QCOMPARE(session.proc.DBConnection->inTransaction(), false);
        attempts.append({where, failingPage, before, pageDumps()});
        // (A failure of the run's own begin or commit writes nothing: the two rows of ID 900
        // put there above stay as they are, checked below.)
        const bool wholeRun = failingPage < 0 || failingPage >= pageTables().size();
        QVERIFY2(wholeRun || repeatedA3Ids(database).isEmpty(),
                 qPrintable(where + QStringLiteral(": ID used twice: ") +
                            repeatedA3Ids(database).join(u',')));
        QCOMPARE(session.json(), edited);
        const QString kind = failedStatement.section(u' ', 0, 2);
        if (!statementKinds.contains(kind)) {
            statementKinds.append(kind);
        }
    }
    // Every kind of statement a save runs was among the failures; on PostgreSQL also each
    // table's bulk write.
    QStringList kinds = {"begin",
                         "delete from ORVANTA6",
                         "delete from ORVANTA3",
                         "insert into ORVANTA1",
                         "insert into ORVANTA2",
                         "insert into ORVANTA3",
                         "insert into ORVANTA4",
                         "insert into ORVANTA5",
                         "insert into ORVANTA6",
                         "delete from ORVANTF5",
                         "delete from ORVANTF1",
                         "insert into ORVANTF1",
                         "insert into ORVANTF2",
                         "insert into ORVANTF3",
                         "insert into ORVANTF4",
                         "insert into ORVANTF5",
                         "delete from ORVANTA11",
                         "delete from ORVANTA10",
                         "insert into ORVANTA10",
                         "insert into ORVANTA11",
                         "update ORVANTA3 set",
                         "delete from ORVANT_PACK",
                         "insert into ORVANT_PACK",
                         "delete from ORVANT_CHANGINGS",
                         "insert into ORVANT_CHANGINGS",
                         "commit"};
    if (database.isPostgres()) {
        for (const PageTables &page : pageTables()) {
            for (const QString &table : page.tables) {
                kinds.append(QStringLiteral("copy into ") + table.section(u' ', 0, 0));
            }
        }
    }
    for (const QString &kind : kinds) {
        QVERIFY2(statementKinds.contains(kind), qPrintable(kind));
    }
    // The failing page's tables as before the attempt; every other page as a full save writes
    // it, but for the numbers of its ORVANTA3 rows: after a page that failed and kept its rows,
    // the later lists number theirs after those. A failure of the run's own transaction (its
    // begin before the first page, its commit after the last) leaves every page as it was.
    const QList<QStringList> saved = pageDumps();
    for (const Attempt &attempt : std::as_const(attempts)) {
        const bool wholeRun = attempt.failingPage < 0 || attempt.failingPage >= saved.size();
        for (int page = 0; page < saved.size(); ++page) {
            QVERIFY2(wholeRun || page == attempt.failingPage
                         ? attempt.after[page] == attempt.before[page]
                         : withoutA3Ids(attempt.after[page]) == withoutA3Ids(saved[page]),
                     qPrintable(attempt.where + QStringLiteral(", page %1").arg(page)));
        }
    }

    // What the last save wrote is the edited configuration, the lists' own mappings with it.
    QCOMPARE(reloadedJson(session.proc), edited);
    const QStringList after = withoutA3Ids(dumpSettingsTables(database));
    for (const char *owner : {"1pack", "1chg"}) {
        QVERIFY(
            after.contains(QStringLiteral("ORVANTA3: |%1|Атрибут|ПОЛЕ").arg(QLatin1String(owner))));
    }
    m_injected += failAt - 1;
    m_engines.append(QString::fromLatin1(QTest::currentDataTag()).replace(u'_', u' '));
}

void TestSaveFaults::cleanupTestCase() {
    if (m_injected > 0) {
        reportReliability(
            QStringLiteral("save faults"),
            QStringLiteral("%1 failures injected, one at every statement of a Save-all (%2), "
                           "each rolled back to identical tables with its message and the "
                           "edits kept; the next Save-all wrote everything")
                .arg(m_injected)
                .arg(m_engines.join(QStringLiteral(", "))));
    }
}

QTEST_GUILESS_MAIN(TestSaveFaults)
#include "tst_savefaults.moc"
