#include "host/demodata.h"
#include "platform/sqldatabase.h"
#include "schema/cappschema.h"
#include "support/appserverprocess.h"
#include "support/reliabilitysummary.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

// Administrators' scripts saving the settings at the same moment: several processes of
// different users run `orvant-config resave` against one PostgreSQL database, round after
// round. Triggers log every lock, unlock and write with the server process that made it; no
// write may happen outside its writer's lock, no two locks may overlap, and once a round is
// over the lock table holds no row.
class TestLockRace : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void resavesOfDifferentUsersNeverWriteTogether();

private:
    QString m_connInfo;  // the race's own database
    QString m_database;
    QSqlDatabase m_admin;
    QSqlDatabase m_db;
    AppServerProcess m_server;
    QTemporaryDir m_dir;
};

namespace {

constexpr int kUsers = 4;
constexpr int kRounds = 10;

QString dataDir(const QTemporaryDir &dir) {
    return dir.filePath(QStringLiteral("data"));
}

// Administrators "Администратор 1" to "Администратор <count>", with the SQL login of the demo
// technologist; the one the reference data names as logged on stays the default.
bool addAdministrators(const QString &referenceFile, int count) {
    QFile file(referenceFile);
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    QJsonObject reference = QJsonDocument::fromJson(file.readAll()).object();
    file.close();
    QJsonArray users = reference.value(QStringLiteral("users")).toArray();
    QJsonObject catalogues = reference.value(QStringLiteral("catalogues")).toObject();
    QJsonArray logins = catalogues.value(QStringLiteral("USER.LIST")).toArray();
    const QJsonObject user = users.at(1).toObject();    // an administrator of the demo
    const QJsonObject login = logins.at(1).toObject();  // and the SQL login that goes with him
    for (int i = 1; i <= count; ++i) {
        const QString key = QString::number(100 + i);
        QJsonObject added = user;
        added.insert(QStringLiteral("key"), key);
        added.insert(QStringLiteral("name"), QStringLiteral("Администратор %1").arg(i));
        users.append(added);
        QJsonObject addedLogin = login;
        addedLogin.insert(QStringLiteral("key"), key);
        logins.append(addedLogin);
    }
    reference.insert(QStringLiteral("users"), users);
    catalogues.insert(QStringLiteral("USER.LIST"), logins);
    reference.insert(QStringLiteral("catalogues"), catalogues);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(QJsonDocument(reference).toJson()) > 0;
}

// Copies every row of the demo's SQLite tables into the same tables of `target`.
bool copyTables(const QSqlDatabase &source, const QSqlDatabase &target, QString *error) {
    for (const QString &table : SqlDatabase::tableNames(source)) {
        const auto rows = SqlDatabase::readTexts(source, QStringLiteral("select * from ") + table,
                                                 error);
        if (!rows) {
            return false;
        }
        const QString sql = QStringLiteral("insert into %1 (%2) values (%3)")
                                .arg(table, rows->columns.join(u','),
                                     QStringList(rows->columns.size(), QStringLiteral("?"))
                                         .join(u','));
        for (const QStringList &row : rows->rows) {
            QVariantList values;
            for (const QString &cell : row) {
                values.append(cell.isNull() ? QVariant() : QVariant(cell));
            }
            if (!SqlDatabase::exec(target, sql, values, error)) {
                return false;
            }
        }
    }
    return true;
}

// Every lock, unlock and write, with the time and the server process of the session.
const char *const kLogStatements[] = {
    "create table RACE_LOG (AT timestamptz default clock_timestamp(), PID integer default "
    "pg_backend_pid(), EVENT text, WHO text)",
    "create table ORVANTD (USERNAME VARCHAR(100), PARAMNAME VARCHAR(100), PARAMVALUE "
    "VARCHAR(100))",
    "create function log_lock() returns trigger language plpgsql as $$ begin "
    "if TG_OP = 'INSERT' then insert into RACE_LOG (EVENT, WHO) values ('lock', NEW.USERNAME); "
    "else insert into RACE_LOG (EVENT, WHO) values ('unlock', OLD.USERNAME); end if; "
    "return null; end $$",
    "create trigger log_lock after insert or delete on ORVANTD for each row execute function "
    "log_lock()",
    "create function log_write() returns trigger language plpgsql as $$ begin "
    "insert into RACE_LOG (EVENT, WHO) values ('write', TG_TABLE_NAME); return null; end $$",
    "create trigger log_write after insert or delete on ORVANTA1 for each statement execute "
    "function log_write()",
};

}  // namespace

void TestLockRace::initTestCase() {
    const QString connInfo = qEnvironmentVariable("ORVANT_TEST_PG");
    if (connInfo.isEmpty()) {
        QSKIP("ORVANT_TEST_PG is not set: no PostgreSQL here");
    }
    QString error;
    auto params = CappDatabaseParams::fromConnInfo(connInfo, &error);
    QVERIFY2(params, qPrintable(error));
    m_admin = SqlDatabase::open(*params, QStringLiteral("race-admin"), &error);
    QVERIFY2(m_admin.isValid(), qPrintable(error));
    m_database = QStringLiteral("orvant_race_") +
                 QUuid::createUuid().toString(QUuid::Id128).left(10).toLower();
    QVERIFY(SqlDatabase::exec(m_admin, QStringLiteral("create database ") + m_database, {},
                              &error));
    params->database = m_database;
    m_connInfo = QStringLiteral("host=%1 port=%2 dbname=%3 user=%4")
                     .arg(params->host)
                     .arg(params->port)
                     .arg(params->database, params->user);
    m_db = SqlDatabase::open(*params, QStringLiteral("race"), &error);
    QVERIFY2(m_db.isValid(), qPrintable(error));
    QVERIFY2(CappSchema::create(m_db, &error), qPrintable(error));
    for (const char *statement : kLogStatements) {
        QVERIFY2(SqlDatabase::exec(m_db, QLatin1String(statement), {}, &error),
                 qPrintable(error));
    }

    QVERIFY(m_server.importFile(demoPdmDescriptionFile()).isEmpty());
    QVERIFY2(m_server.start(), qPrintable(m_server.error()));
    QVERIFY2(DemoData::write(dataDir(m_dir), {m_server.connectionString(), {}}, &error),
             qPrintable(error));
    QVERIFY(addAdministrators(QDir(dataDir(m_dir)).filePath(QStringLiteral("reference.json")),
                              kUsers));
    {
        const QSqlDatabase demo = SqlDatabase::open(
            CappDatabaseParams::sqlite(QDir(dataDir(m_dir)).filePath(QStringLiteral("capp.sqlite"))),
            QStringLiteral("race-demo"), &error);
        QVERIFY2(demo.isValid(), qPrintable(error));
        const bool copied = copyTables(demo, m_db, &error);
        QVERIFY2(copied, qPrintable(error));
    }
    SqlDatabase::close(QStringLiteral("race-demo"));
}

void TestLockRace::cleanupTestCase() {
    if (m_db.isValid()) {
        m_db = {};
        SqlDatabase::close(QStringLiteral("race"));
    }
    if (m_admin.isValid() && !m_database.isEmpty()) {
        SqlDatabase::exec(m_admin, QStringLiteral("drop database if exists ") + m_database);
    }
    m_admin = {};
    SqlDatabase::close(QStringLiteral("race-admin"));
}

void TestLockRace::resavesOfDifferentUsersNeverWriteTogether() {
    const QStringList settingsTables = {"ORVANTA1", "ORVANTA2", "ORVANTA3",
                                        "ORVANTA4", "ORVANTA5", "ORVANTA6"};
    const auto settings = [&] {
        QStringList rows;
        for (const QString &table : settingsTables) {
            auto dump = SqlDatabase::readTexts(
                m_db, QStringLiteral("select * from %1 order by 1, 2, 3").arg(table));
            for (const QStringList &row : dump ? dump->rows : QList<QStringList>{}) {
                rows.append(table + QStringLiteral(": ") + row.join(u'|'));
            }
        }
        return rows;
    };
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ORVANT_REGISTRY_DIR"),
                       m_dir.filePath(QStringLiteral("registry")));

    // A first save brings the stored settings to the form every later save writes again.
    {
        QProcess first;
        first.setProcessEnvironment(environment);
        first.start(QStringLiteral(ORVANT_CLI_PROGRAM),
                    {QStringLiteral("resave"), QStringLiteral("--data-dir"), dataDir(m_dir),
                     QStringLiteral("--pg"), m_connInfo, QStringLiteral("--user"),
                     QStringLiteral("101")});
        QVERIFY(first.waitForFinished(120000));
        QVERIFY2(first.exitCode() == 0, first.readAllStandardError().constData());
    }
    const QStringList saved = settings();
    QVERIFY(!saved.isEmpty());
    QVERIFY(SqlDatabase::exec(m_db, QStringLiteral("delete from RACE_LOG")));

    int writers = 0;
    int refused = 0;
    for (int round = 1; round <= kRounds; ++round) {
        std::vector<std::unique_ptr<QProcess>> runs;
        for (int user = 1; user <= kUsers; ++user) {
            auto run = std::make_unique<QProcess>();
            run->setProcessEnvironment(environment);
            run->start(QStringLiteral(ORVANT_CLI_PROGRAM),
                       {QStringLiteral("resave"), QStringLiteral("--data-dir"), dataDir(m_dir),
                        QStringLiteral("--pg"), m_connInfo, QStringLiteral("--user"),
                        QString::number(100 + user)});
            runs.push_back(std::move(run));
        }
        int roundWriters = 0;
        for (auto &run : runs) {
            QVERIFY(run->waitForFinished(120000));
            const QByteArray err = run->readAllStandardError();
            QVERIFY2(run->exitStatus() == QProcess::NormalExit, err.constData());
            // Saved, or refused because another administrator holds the lock.
            QVERIFY2(run->exitCode() == 0 || run->exitCode() == 3,
                     qPrintable(QStringLiteral("round %1, exit %2: %3")
                                    .arg(round)
                                    .arg(run->exitCode())
                                    .arg(QString::fromUtf8(err))));
            if (run->exitCode() == 3) {
                QVERIFY2(err.contains("Заблокировано на изменение пользователем"), err.constData());
                ++refused;
            } else {
                ++roundWriters;
            }
        }
        QVERIFY(roundWriters >= 1);
        writers += roundWriters;
        const auto locks = SqlDatabase::readTexts(m_db, QStringLiteral("select * from ORVANTD"));
        QVERIFY(locks);
        QVERIFY2(locks->rows.isEmpty(), qPrintable(locks->rows.value(0).join(u'|')));
        QCOMPARE(settings(), saved);
    }

    // Replay the log: at any moment one session at most holds the lock, and every write is
    // made by the session holding it.
    const auto log = SqlDatabase::readTexts(
        m_db, QStringLiteral("select PID, EVENT, WHO from RACE_LOG order by AT"));
    QVERIFY(log);
    QString holder;  // PID of the session holding the lock
    int writes = 0;
    for (const QStringList &event : log->rows) {
        const QString &pid = event[0];
        if (event[1] == u"lock") {
            QVERIFY2(holder.isEmpty(), qPrintable(QStringLiteral("%1 locked while %2 held the lock")
                                                      .arg(event[2], holder)));
            holder = pid;
        } else if (event[1] == u"unlock") {
            QCOMPARE(pid, holder);
            holder.clear();
        } else {
            QVERIFY2(pid == holder, qPrintable(QStringLiteral("a write by %1 while %2 held "
                                                              "the lock")
                                                   .arg(pid, holder)));
            ++writes;
        }
    }
    QVERIFY(holder.isEmpty());
    QVERIFY(writes >= writers);
    reportReliability(
        QStringLiteral("lock races"),
        QStringLiteral("%1 rounds of %2 administrators resaving at once on PostgreSQL: %3 "
                       "saves, %4 refused by the lock, never two writers, no lock row left")
            .arg(kRounds)
            .arg(kUsers)
            .arg(writers)
            .arg(refused));
}

QTEST_GUILESS_MAIN(TestLockRace)
#include "tst_lockrace.moc"
