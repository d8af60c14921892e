/*
 * Runs the tool's unlock command as a child process and checks which rows of the ORVANTD lock
 * table survive. The CAPP database is either the demo data's SQLite file or a throwaway PostgreSQL
 * database. initTestCase creates that PostgreSQL database once when ORVANT_TEST_PG is set, and
 * cleanupTestCase drops it. init writes fresh demo data for each row, and cleanup closes every
 * connection that capp opened. Under the name "capp", capp also recreates ORVANTD and keeps the
 * connection as m_db, which lockRows and addRow use, so each test must call REQUIRE_CAPP first.
 */
#include "control/connect/configlock.h"
#include "control/connect/lockholder.h"
#include "host/demodata.h"
#include "platform/sqldatabase.h"
#include "support/configurator.h"
#include "support/testdatabase.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

// `orvant-config unlock` as an administrator runs it after a colleague's configurator ended
// abnormally, on the demo data directory with its CAPP database on SQLite or on a PostgreSQL
// database of the test's own. The command needs no application server.
class TestUnlock : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void removesOnlyTheHoldersRows_data() { TestDatabase::addEngineColumn(); }
    void removesOnlyTheHoldersRows();
    void refusals_data();
    void refusals();
    void aHolderThatStillRuns_data();
    void aHolderThatStillRuns();

private:
    // exitCode stays -1 when the tool timed out or crashed, and no expected code matches that.
    struct Run {
        int exitCode = -1;
        QString out;
        QString err;
    };
    // Opens the CAPP database of `engine` with an empty ORVANTD; false to skip or fail.
    QSqlDatabase capp(const QString &engine, const QString &connection = QStringLiteral("capp"));
    Run run(const QString &engine, const QStringList &arguments);
    QStringList lockRows();
    // PARAMVALUE receives `moment`; the default parameter name matches the rows that the tool's
    // lock uses in these tests.
    void addRow(const QString &user, const QString &moment, const QString &param = "Locked");

    QTemporaryDir m_dir;
    // Replaced in init, so each row's tool and SQLite file start from new demo data.
    std::unique_ptr<QTemporaryDir> m_data;
    // The "capp" connection of the current row; cleanup resets it before the connections are
    // closed.
    QSqlDatabase m_db;
    // Empty when ORVANT_TEST_PG is unset, which makes the PostgreSQL rows skip.
    std::optional<CappDatabaseParams> m_pg;  // the test's own PostgreSQL database
    // Passed to the tool with --pg; it comes from m_pg after the rename, so it names the created
    // database and not the admin one.
    QString m_pgConnInfo;
    // Every connection name that capp opened in this row, for cleanup to close.
    QStringList m_connections;
};

namespace {

// The holder whose locks the tests take and remove; other names in the tests differ from it only
// by case, spacing or a suffix.
const QString kHolder = QStringLiteral("Петров");

// Local time as day.month.year with time. E.g. 8130 s gives a moment 2 h 15 min 30 s back, which
// the tool reports as "2 h 15 min ago".
QString momentAgo(qint64 seconds) {
    return QDateTime::currentDateTime().addSecs(-seconds).toString(
        QStringLiteral("dd.MM.yyyy H:mm:ss"));
}

}  // namespace

void TestUnlock::initTestCase() {
    const QString connInfo = qEnvironmentVariable("ORVANT_TEST_PG");
    if (connInfo.isEmpty()) {
        return;  // the PostgreSQL rows skip themselves
    }
    // A database rather than a schema: the tool connects by connection parameters alone.
    QString error;
    auto params = CappDatabaseParams::fromConnInfo(connInfo, &error);
    QVERIFY2(params, qPrintable(error));
    // This connection stays open under "unlock-admin" so that cleanupTestCase can drop the
    // database through it.
    QSqlDatabase admin = SqlDatabase::open(*params, QStringLiteral("unlock-admin"), &error);
    QVERIFY2(admin.isValid(), qPrintable(error));
    // A random suffix of 10 hex characters keeps separate runs from colliding on the database
    // name.
    params->database = QStringLiteral("orvant_unlock_") +
                       QUuid::createUuid().toString(QUuid::Id128).left(10).toLower();
    QVERIFY2(
        SqlDatabase::exec(admin, QStringLiteral("create database ") + params->database, {}, &error),
        qPrintable(error));
    // m_pg is set only after creation succeeded, so cleanupTestCase drops only a database that
    // this run made.
    m_pg = params;
    m_pgConnInfo = params->connInfo();
}

void TestUnlock::cleanupTestCase() {
    if (m_pg) {
        SqlDatabase::exec(QSqlDatabase::database(QStringLiteral("unlock-admin")),
                          QStringLiteral("drop database if exists ") + m_pg->database);
    }
    // Opened only when ORVANT_TEST_PG was set, so this check avoids closing a connection that
    // never existed.
    if (QSqlDatabase::contains(QStringLiteral("unlock-admin"))) {
        SqlDatabase::close(QStringLiteral("unlock-admin"));
    }
}

void TestUnlock::init() {
    m_data = std::make_unique<QTemporaryDir>();
    QString error;
    QVERIFY2(DemoData::write(m_data->filePath(QStringLiteral("data")), {}, &error),
             qPrintable(error));
}

void TestUnlock::cleanup() {
    // m_db is released first, so no handle to "capp" is still held when that connection is
    // removed.
    m_db = QSqlDatabase();
    for (const QString &connection : std::as_const(m_connections)) {
        SqlDatabase::close(connection);
    }
    m_connections.clear();
}

QSqlDatabase TestUnlock::capp(const QString &engine, const QString &connection) {
    const bool postgres = engine == QLatin1String(TestDatabase::kPostgres);
    // The invalid result fails REQUIRE_CAPP's isOpen check, but the macro skips PostgreSQL rows
    // before it gets there.
    if (postgres && !m_pg) {
        return {};
    }
    QString error;
    QSqlDatabase db = SqlDatabase::open(
        postgres ? *m_pg
                 : CappDatabaseParams::sqlite(m_data->filePath(QStringLiteral("data/capp.sqlite"))),
        connection, &error);
    if (!db.isValid()) {
        qWarning("%s", qPrintable(error));
        return {};
    }
    // Recorded even for a second connection, so cleanup closes both "capp" and "holder".
    m_connections.append(connection);
    // Only the main connection resets the lock table; a second connection such as "holder" shares
    // the table without wiping its rows.
    if (connection == u"capp") {
        m_db = db;
        // What an earlier test of the same database left.
        if (SqlDatabase::tableExists(db, QStringLiteral("ORVANTD"))) {
            SqlDatabase::exec(db, QStringLiteral("drop table ORVANTD"));
        }
        Configurator creator(db, QStringLiteral("Администратор"));
        IsTablesLocked(creator.proc);  // creates ORVANTD as the control does
    }
    return db;
}

// Each row calls this first. It skips PostgreSQL rows when there is no database, then opens
// "capp", which also sets m_db and leaves ORVANTD fresh and empty.
#define REQUIRE_CAPP(engine)                                                             \
    do {                                                                                 \
        if ((engine) == QLatin1String(TestDatabase::kPostgres) && !m_pg)                 \
            QSKIP("ORVANT_TEST_PG is not set: no PostgreSQL here");                      \
        QVERIFY2(capp(engine).isOpen(), "the CAPP database of the test cannot be used"); \
    } while (false)

TestUnlock::Run TestUnlock::run(const QString &engine, const QStringList &arguments) {
    // --data-dir comes first and the row's arguments follow it. --pg is added last, and only for
    // PostgreSQL, so SQLite runs rely on the data directory alone.
    QStringList all = QStringList{QStringLiteral("unlock"), QStringLiteral("--data-dir"),
                                  m_data->filePath(QStringLiteral("data"))} +
                      arguments;
    if (engine == QLatin1String(TestDatabase::kPostgres)) {
        all += QStringList{QStringLiteral("--pg"), m_pgConnInfo};
    }
    QProcess process;
    process.start(QStringLiteral(ORVANT_CLI_PROGRAM), all);
    // A timeout or a crash yields a Run with exit code -1 and empty output, which every comparison
    // in the tests treats as a failure.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit) {
        process.kill();
        return {};
    }
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

// Rows come back as USERNAME|PARAMNAME|PARAMVALUE and sorted, so comparisons do not depend on
// table order; a failed select yields an empty list.
QStringList TestUnlock::lockRows() {
    QStringList rows;
    auto query = SqlDatabase::select(
        m_db, QStringLiteral("select USERNAME, PARAMNAME, PARAMVALUE from ORVANTD"));
    while (query && query->next()) {
        rows.append(query->value(0).toString() + u'|' + query->value(1).toString() + u'|' +
                    query->value(2).toString());
    }
    rows.sort();
    return rows;
}

void TestUnlock::addRow(const QString &user, const QString &moment, const QString &param) {
    // Values bind in column order, so `param` goes to PARAMNAME and `moment` goes to PARAMVALUE.
    QVERIFY(SqlDatabase::exec(
        m_db,
        QStringLiteral("insert into ORVANTD (USERNAME, PARAMNAME, PARAMVALUE) values (?, ?, ?)"),
        {user, param, moment}));
}

void TestUnlock::removesOnlyTheHoldersRows() {
    QFETCH(QString, engine);
    REQUIRE_CAPP(engine);
    // 2 h 15 min 30 s back; the seconds do not appear in the tool's message.
    const QString moment = momentAgo(2 * 3600 + 15 * 60 + 30);
    addRow(kHolder, moment);
    // A second row of the holder whose value is not a moment; it is removed too, and reported
    // without an age.
    addRow(kHolder, QStringLiteral("вчера"));
    // Another user, look-alike names and another parameter of the holder stay.
    for (const char *user : {"Иванов", "Петров ", "петров", "Петров А."}) {
        addRow(QString::fromUtf8(user), moment);
    }
    addRow(kHolder, moment, QStringLiteral("Other"));
    // Written in sorted order, as lockRows returns them.
    const QStringList kept = {"Иванов|Locked|" + moment, "Петров |Locked|" + moment,
                              "Петров А.|Locked|" + moment, "Петров|Other|" + moment,
                              "петров|Locked|" + moment};

    const Run removed = run(engine, {QStringLiteral("--holder"), kHolder});
    QVERIFY2(removed.exitCode == 0, qPrintable(removed.err));
    QCOMPARE(lockRows(), kept);
    QStringList lines = removed.out.split(u'\n', Qt::SkipEmptyParts);
    lines.sort();
    QStringList expected = {"removed the lock of \"Петров\" taken " + moment + " (2 h 15 min ago)",
                            "removed the lock of \"Петров\" taken вчера"};
    // On SQLite the tool adds a line saying that liveness cannot be checked.
    if (engine == QLatin1String(TestDatabase::kSqlite)) {
        expected += "whether its configurator still runs cannot be told on this database";
    }
    expected.sort();
    QCOMPARE(lines, expected);

    // A second run finds nothing to remove: it exits with code 5 and leaves the remaining rows
    // untouched.
    const Run again = run(engine, {QStringLiteral("--holder"), kHolder});
    QCOMPARE(again.exitCode, 5);
    QVERIFY2(again.err.contains(QStringLiteral("\"Петров\" holds no lock")), qPrintable(again.err));
    QCOMPARE(lockRows(), kept);
}

void TestUnlock::refusals_data() {
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");
    struct Case {
        const char *name;
        QStringList arguments;
        int exitCode;
        const char *message;
    };
    // Each case runs on both engines. User 3 lacks the right and an empty --user means nobody is
    // logged on; both exit with 2. An unknown holder exits with 5.
    const Case cases[] = {
        {"no_holder", {}, 2, "unlock needs --holder NAME"},
        {"without_the_right",
         {"--holder", "Петров", "--user", "3"},
         2,
         "the logged-on user \"Сидоров А.П.\" may not modify parameters"},
        {"nobody_logged_on", {"--holder", "Петров", "--user", ""}, 2, "may not modify parameters"},
        {"no_such_lock", {"--holder", "Сидоров"}, 5, "\"Сидоров\" holds no lock"},
    };
    for (const char *engine : {TestDatabase::kSqlite, TestDatabase::kPostgres}) {
        for (const Case &c : cases) {
            // Row names take the form no_holder@sqlite.
            QTest::addRow("%s@%s", c.name, engine) << QString::fromLatin1(engine) << c.arguments
                                                   << c.exitCode << QString::fromUtf8(c.message);
        }
    }
}

void TestUnlock::refusals() {
    QFETCH(QString, engine);
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    REQUIRE_CAPP(engine);
    // A lock row exists, so each refusal is shown to leave it in place.
    addRow(kHolder, momentAgo(60));
    const QStringList before = lockRows();
    const Run refused = run(engine, arguments);
    QCOMPARE(refused.exitCode, exitCode);
    QVERIFY2(refused.err.contains(message), qPrintable(refused.err));
    // Refusals print only to stderr.
    QCOMPARE(refused.out, QString());
    QCOMPARE(lockRows(), before);
}

void TestUnlock::aHolderThatStillRuns_data() {
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("holder");  // running, or crashed: its connection went away
    QTest::addColumn<bool>("force");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("says");
    const QString unknown = QStringLiteral("cannot be told on this database");
    const QString running = QStringLiteral("its configurator was still connected");
    // On SQLite liveness is unknown, so both cases unlock with a note. On PostgreSQL a running
    // holder makes the tool refuse with exit 6 unless --force is given, and a crashed holder is
    // unlocked plainly.
    QTest::newRow("running@sqlite") << "sqlite"
                                    << "running" << false << 0 << unknown;
    QTest::newRow("crashed@sqlite") << "sqlite"
                                    << "crashed" << false << 0 << unknown;
    QTest::newRow("running@postgresql")
        << "postgresql"
        << "running" << false << 6 << "the configurator of \"Петров\" is still connected";
    QTest::newRow("running_forced@postgresql") << "postgresql"
                                               << "running" << true << 0 << running;
    QTest::newRow("crashed@postgresql")
        << "postgresql"
        << "crashed" << false << 0 << "removed the lock of \"Петров\" taken";
}

void TestUnlock::aHolderThatStillRuns() {
    QFETCH(QString, engine);
    QFETCH(QString, holder);
    QFETCH(bool, force);
    QFETCH(int, exitCode);
    QFETCH(QString, says);
    REQUIRE_CAPP(engine);
    // The holder's configurator, on a connection of its own as on another workstation.
    QSqlDatabase holderDb = capp(engine, QStringLiteral("holder"));
    QVERIFY(holderDb.isOpen());
    auto configurator = std::make_unique<Configurator>(holderDb, kHolder);
    // Taking the lock writes the holder's row; LockMoment supplies the value expected in that row.
    QVERIFY(lockDecision(configurator->proc).editable);
    const QString lockRow = kHolder + "|Locked|" + configurator->proc.LockMoment;
    if (holder == u"crashed") {
        // Destroying the configurator without unlocking leaves the row in place, as a crash would.
        configurator.reset();  // without unlocking
        holderDb.close();
        // The server ends the session a moment after the connection went.
        TADOExistConnection db(m_db);
        // Polls for up to 10 s from the test's own connection, so the tool does not run before the
        // holder stops counting as running.
        QTRY_VERIFY_WITH_TIMEOUT(lockHolderState(db, kHolder) != HolderState::Running, 10000);
    }
    QStringList arguments = {QStringLiteral("--holder"), kHolder};
    if (force) {
        arguments += QStringLiteral("--force");
    }
    const Run result = run(engine, arguments);
    QVERIFY2(result.exitCode == exitCode, qPrintable(result.err));
    QVERIFY2((result.out + result.err).contains(says), qPrintable(result.out + result.err));
    // A successful run removes the lock row; a refusal leaves exactly the holder's row.
    QCOMPARE(lockRows(), exitCode == 0 ? QStringList() : QStringList{lockRow});
}

QTEST_GUILESS_MAIN(TestUnlock)
#include "tst_unlock.moc"
