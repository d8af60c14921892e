#include "reliability/configsession.h"
#include "support/reliabilitysummary.h"
#include "support/scriptedscope.h"

#include <QScopeGuard>

#include <QProcess>
#include <QTest>

// The PostgreSQL server stopped in the middle of a load and of a save, and started again: the
// failure is reported, nothing hangs, and the tables hold afterwards exactly what they held
// before. Runs on a cluster of its own (scripts/pg-test-cluster on another port), so that the
// other tests keep their server.
class TestDatabaseOutage : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void stoppedDuringLoad_data();
    void stoppedDuringLoad();
    void stoppedDuringSave_data();
    void stoppedDuringSave();

private:
    bool cluster(const char *command);
    // Loads the generated configuration with the user's edits into `session`.
    void prepare(GeneratedSession &session);

    QString m_connInfo;
    int m_outages = 0;
};

namespace {

const ConfigShape kShape{3, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2, 2};

}  // namespace

bool TestDatabaseOutage::cluster(const char *command) {
    QProcess script;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ORVANT_PG_PORT"), QStringLiteral("55433"));
    script.setProcessEnvironment(environment);
    script.start(QStringLiteral(ORVANT_PG_CLUSTER_SCRIPT), {QLatin1String(command)});
    if (!script.waitForFinished(120000) || script.exitCode() != 0) {
        qWarning("pg-test-cluster %s: %s", command, script.readAllStandardError().constData());
        return false;
    }
    const QStringList lines =
        QString::fromUtf8(script.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    if (!lines.isEmpty()) {
        m_connInfo = lines.last();
    }
    return true;
}

void TestDatabaseOutage::initTestCase() {
    if (qEnvironmentVariableIsEmpty("ORVANT_TEST_PG")) {
        QSKIP("ORVANT_TEST_PG is not set: no PostgreSQL here");
    }
    QVERIFY(cluster("start"));
    // The test databases of this program live on the cluster that it stops and starts.
    qputenv("ORVANT_TEST_PG", m_connInfo.toUtf8());
}

void TestDatabaseOutage::init() {
    QVERIFY(cluster("start"));  // also after a test that failed while the server was stopped
}

void TestDatabaseOutage::cleanupTestCase() {
    if (!m_connInfo.isEmpty()) {
        cluster("stop");
    }
    if (m_outages > 0) {
        reportReliability(QStringLiteral("database outage"),
                          QStringLiteral("PostgreSQL stopped %1 times during loads and saves: "
                                         "each reported, none hung, the tables as before after "
                                         "the restart, the next save complete")
                              .arg(m_outages));
    }
}

void TestDatabaseOutage::prepare(GeneratedSession &session) {
    session.load();
    QVERIFY(session.proc.LoadFailures.isEmpty());
    session.edit();
}

void TestDatabaseOutage::stoppedDuringLoad_data() {
    QTest::addColumn<QString>("table");  // the first read that meets a stopped server
    QTest::newRow("before_the_objects") << "ORVANTA2";
    QTest::newRow("before_the_mappings") << "ORVANTA3";
    QTest::newRow("before_the_filter_links") << "ORVANTF3";
    QTest::newRow("before_the_change_list") << "ORVANT_CHANGINGS";
}

void TestDatabaseOutage::stoppedDuringLoad() {
    QFETCH(QString, table);
    TestDatabase database(QString::fromLatin1(TestDatabase::kPostgres));
    ORVANT_REQUIRE_DB(database);
    QString error;
    QVERIFY2(generateConfig(database.db(), kShape, &error), qPrintable(error));
    const QStringList before = dumpSettingsTables(database);

    GeneratedSession session(database.db(), kShape);
    bool stopped = false;
    TADOExistConnection::setStatementHook([&](int, const QString &sql) {
        if (!stopped && sql.contains(table)) {
            stopped = cluster("stop");
        }
        return std::optional<QString>();
    });
    session.load();
    TADOExistConnection::setStatementHook({});
    QVERIFY(stopped);
    ++m_outages;
    // The load names what it could not read; the control and the tool then refuse to save.
    QVERIFY(!session.proc.LoadFailures.isEmpty());
    QVERIFY2(session.proc.LoadFailures.first().startsWith(table + QStringLiteral(": ")),
             qPrintable(session.proc.LoadFailures.first()));

    QVERIFY(cluster("start"));
    QVERIFY2(database.reconnect(), qPrintable(database.error()));
    QCOMPARE(dumpSettingsTables(database), before);
    session.proc.LoadFailures.clear();
    session.load();
    QVERIFY(session.proc.LoadFailures.isEmpty());
    QVERIFY(session.page.loadedCompletely());
}

void TestDatabaseOutage::stoppedDuringSave_data() {
    QTest::addColumn<QString>("statement");  // the first statement that meets a stopped server
    QTest::addColumn<int>("page");           // the page being saved then
    QTest::addColumn<bool>("streamed");      // the first table's rows sent as they come
    constexpr int integration = PageSlots::Integration.index;
    QTest::newRow("begin") << "begin" << integration << false;
    QTest::newRow("clearing") << "delete from ORVANTA4" << integration << false;
    QTest::newRow("inserting") << "insert into ORVANTA2" << integration << false;
    // The tables' bulk writes at the commit: some tables written, the rest not yet.
    QTest::newRow("writing_a_table") << "copy into ORVANTA2" << integration << false;
    // While the rows of ORVANTA1 are on their way.
    QTest::newRow("sending_a_table") << "insert into ORVANTA2" << integration << true;
    QTest::newRow("commit") << "commit" << integration << false;
    QTest::newRow("inserting_filters")
        << "insert into ORVANTF2" << PageSlots::Filters.index << false;
    QTest::newRow("clearing_kits") << "delete from ORVANT_PACK" << PageSlots::Kit.index << false;
    QTest::newRow("inserting_changes")
        << "insert into ORVANT_CHANGINGS" << PageSlots::Changes.index << false;
}

void TestDatabaseOutage::stoppedDuringSave() {
    QFETCH(QString, statement);
    QFETCH(int, page);
    QFETCH(bool, streamed);
    SqlDatabase::BulkInserts::setStreamingThreshold(streamed ? 1 : 0);
    const auto threshold = qScopeGuard([] { SqlDatabase::BulkInserts::setStreamingThreshold(0); });
    TestDatabase database(QString::fromLatin1(TestDatabase::kPostgres));
    ORVANT_REQUIRE_DB(database);
    QString error;
    QVERIFY2(generateConfig(database.db(), kShape, &error), qPrintable(error));
    GeneratedSession session(database.db(), kShape);
    prepare(session);
    const QByteArray edited = session.json();
    QList<QStringList> before;
    for (const PageTables &tables : pageTables()) {
        before.append(dumpPageTables(database, tables.slot));
    }

    ScriptedMessageService messages;
    MessageServiceScope scope(messages);
    bool stopped = false;
    TADOExistConnection::setStatementHook([&](int, const QString &sql) {
        if (!stopped && sql.startsWith(statement)) {
            stopped = cluster("stop");
        }
        return std::optional<QString>();
    });
    const bool saved = bool(session.save([] {}));
    TADOExistConnection::setStatementHook({});
    QVERIFY(stopped);
    ++m_outages;
    QVERIFY(!saved);
    // One box, or one per table that could not be emptied.
    QVERIFY(!messages.records().isEmpty());
    for (const auto &record : messages.records()) {
        QVERIFY(!record.message.text.trimmed().isEmpty());
    }
    QCOMPARE(session.proc.DBConnection->inTransaction(), false);
    QCOMPARE(session.json(), edited);

    QVERIFY(cluster("start"));
    QVERIFY2(database.reconnect(), qPrintable(database.error()));
    // The page being saved and those after it kept their rows; those before were saved.
    for (int i = 0; i < pageTables().size(); ++i) {
        if (pageTables()[i].slot.index >= page) {
            QCOMPARE(withoutA3Ids(dumpPageTables(database, pageTables()[i].slot)),
                     withoutA3Ids(before[i]));
        }
    }
    // Once the server is back the same edits are saved whole.
    QVERIFY(session.save([] {}));
    QCOMPARE(reloadedJson(session.proc), edited);
}

QTEST_GUILESS_MAIN(TestDatabaseOutage)
#include "tst_databaseoutage.moc"
