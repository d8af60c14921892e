#include "control/connect/configlock.h"
#include "host/demodata.h"
#include "platform/sqldatabase.h"
#include "reliability/configsession.h"
#include "schema/cappschema.h"
#include "support/appserverprocess.h"
#include "support/lockrows.h"
#include "support/reliabilitysummary.h"
#include "support/shareddatabase.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

// Administrators' scripts saving the settings at the same moment.
//
// Different users: several processes run `orvant-config resave` against one PostgreSQL
// database, round after round. Triggers log every lock, unlock and write with the server
// process that made it; no write may happen outside its writer's lock, no two locks may
// overlap, and once a round is over the lock table holds no lock row.
//
// The same user, whose configurators may all write: two writers (resave and resave, resave and
// import, a configurator's Save-all and import) load a configuration of 100,000 rows, take the
// lock and are let go at the same moment, so that their writes overlap: one writes, the other
// finds the settings written since it loaded them and writes nothing, on both engines.
class TestLockRace : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void resavesOfDifferentUsersNeverWriteTogether();
    void writersOfTheSameUserNeverOverwriteEachOther_data() { TestDatabase::addEngineColumn(); }
    void writersOfTheSameUserNeverOverwriteEachOther();

private:
    QProcessEnvironment environment() const;

    AppServerProcess m_server;     // the demo PDM database
    AppServerProcess m_generated;  // the PDM names of the generated configuration
    QTemporaryDir m_dir;
    QString m_differentUsers;
    QStringList m_sameUser;
};

namespace {

constexpr int kUsers = 4;
constexpr int kRounds = 10;
// About 100,000 rows, most of them in the integration tables.
const ConfigShape kLargeShape{100, 10, 5, 0, 4, 3, 2, 3, 10, 3, 2, 2, 3};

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

// Every lock, unlock and write, with the time and the server process of the session.
const char *const kLogStatements[] = {
    "create table RACE_LOG (AT timestamptz default clock_timestamp(), PID integer default "
    "pg_backend_pid(), EVENT text, WHO text)",
    "create table ORVANTD (USERNAME VARCHAR(100), PARAMNAME VARCHAR(100), PARAMVALUE "
    "VARCHAR(100))",
    "create function log_lock() returns trigger language plpgsql as $$ begin "
    "if TG_OP = 'INSERT' then if NEW.PARAMNAME = 'Locked' then "
    "insert into RACE_LOG (EVENT, WHO) values ('lock', NEW.USERNAME); end if; "
    "elsif OLD.PARAMNAME = 'Locked' then "
    "insert into RACE_LOG (EVENT, WHO) values ('unlock', OLD.USERNAME); end if; "
    "return null; end $$",
    "create trigger log_lock after insert or delete on ORVANTD for each row execute function "
    "log_lock()",
    "create function log_write() returns trigger language plpgsql as $$ begin "
    "insert into RACE_LOG (EVENT, WHO) values ('write', TG_TABLE_NAME); return null; end $$",
    "create trigger log_write after insert or delete on ORVANTA1 for each statement execute "
    "function log_write()",
};

// The number of rows of each settings table.
QStringList rowCounts(const QSqlDatabase &db) {
    QStringList counts;
    for (const QString &table : CappSchema::tableNames()) {
        auto rows = SqlDatabase::select(db, QStringLiteral("select count(*) from ") + table);
        counts.append(table + u'=' + (rows && rows->next() ? rows->value(0).toString() : "?"));
    }
    return counts;
}

// The names of the filters, as ORVANTF1 holds them.
QStringList filterNames(const QSqlDatabase &db) {
    QStringList names;
    auto rows = SqlDatabase::select(db, QStringLiteral("select NAMEFILTER from ORVANTF1"));
    while (rows && rows->next()) {
        names.append(rows->value(0).toString());
    }
    return names;
}

}  // namespace

void TestLockRace::initTestCase() {
    QVERIFY(m_server.importFile(demoPdmDescriptionFile()).isEmpty());
    QVERIFY2(m_server.start(), qPrintable(m_server.error()));
    const QString generated = m_generated.import(
        QJsonDocument(generatedPdmDescription(kLargeShape, QStringLiteral("СИНТЕЗ"))).toJson());
    QVERIFY2(generated.isEmpty(), qPrintable(generated));
    QVERIFY2(m_generated.start(), qPrintable(m_generated.error()));
}

void TestLockRace::cleanupTestCase() {
    if (!m_differentUsers.isEmpty()) {
        reportReliability(QStringLiteral("lock races"), m_differentUsers);
    }
    if (!m_sameUser.isEmpty()) {
        reportReliability(QStringLiteral("writer races"), m_sameUser.join(QStringLiteral("; ")));
    }
}

QProcessEnvironment TestLockRace::environment() const {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ORVANT_REGISTRY_DIR"),
                       m_dir.filePath(QStringLiteral("registry")));
    return environment;
}

void TestLockRace::resavesOfDifferentUsersNeverWriteTogether() {
    const QString dataDir = m_dir.filePath(QStringLiteral("different-users"));
    QString error;
    QVERIFY2(DemoData::write(dataDir, {m_server.connectionString(), {}}, &error),
             qPrintable(error));
    QVERIFY(addAdministrators(QDir(dataDir).filePath(QStringLiteral("reference.json")), kUsers));
    SharedCappDatabase database(QString::fromLatin1(TestDatabase::kPostgres), dataDir);
    ORVANT_REQUIRE_DB(database);
    const QSqlDatabase db = database.db();
    for (const char *statement : kLogStatements) {
        QVERIFY2(SqlDatabase::exec(db, QLatin1String(statement), {}, &error), qPrintable(error));
    }
    const QStringList settingsTables = {"ORVANTA1", "ORVANTA2", "ORVANTA3",
                                        "ORVANTA4", "ORVANTA5", "ORVANTA6"};
    const auto settings = [&] {
        QStringList rows;
        for (const QString &table : settingsTables) {
            auto dump = SqlDatabase::readTexts(
                db, QStringLiteral("select * from %1 order by 1, 2, 3").arg(table));
            for (const QStringList &row : dump ? dump->rows : QList<QStringList>{}) {
                rows.append(table + QStringLiteral(": ") + row.join(u'|'));
            }
        }
        return rows;
    };
    const auto resave = [&](int user) {
        auto run = std::make_unique<QProcess>();
        run->setProcessEnvironment(environment());
        run->start(QStringLiteral(ORVANT_CLI_PROGRAM),
                   QStringList{QStringLiteral("resave"), QStringLiteral("--user"),
                               QString::number(100 + user)} +
                       database.programArguments());
        return run;
    };

    // A first save brings the stored settings to the form every later save writes again.
    {
        const auto first = resave(1);
        QVERIFY(first->waitForFinished(120000));
        QVERIFY2(first->exitCode() == 0, first->readAllStandardError().constData());
    }
    const QStringList saved = settings();
    QVERIFY(!saved.isEmpty());
    QVERIFY(SqlDatabase::exec(db, QStringLiteral("delete from RACE_LOG")));

    int writers = 0;
    int refused = 0;
    for (int round = 1; round <= kRounds; ++round) {
        std::vector<std::unique_ptr<QProcess>> runs;
        for (int user = 1; user <= kUsers; ++user) {
            runs.push_back(resave(user));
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
                // Another holds the lock, or wrote after this one had loaded.
                QVERIFY2(err.contains("Заблокировано на изменение пользователем") ||
                             err.contains("После загрузки настройки были изменены"),
                         err.constData());
                ++refused;
            } else {
                ++roundWriters;
            }
        }
        QVERIFY(roundWriters >= 1);
        writers += roundWriters;
        QCOMPARE(lockOwners(db), QStringList());
        QCOMPARE(settings(), saved);
    }

    // Replay the log: at any moment one session at most holds the lock, and every write is
    // made by the session holding it.
    const auto log = SqlDatabase::readTexts(
        db, QStringLiteral("select PID, EVENT, WHO from RACE_LOG order by AT"));
    QVERIFY(log);
    QString holder;  // PID of the session holding the lock
    int writes = 0;
    for (const QStringList &event : log->rows) {
        const QString &pid = event[0];
        if (event[1] == u"lock") {
            QVERIFY2(holder.isEmpty(),
                     qPrintable(
                         QStringLiteral("%1 locked while %2 held the lock").arg(event[2], holder)));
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
    m_differentUsers =
        QStringLiteral(
            "%1 rounds of %2 administrators resaving at once on PostgreSQL: %3 "
            "saves, %4 refused by the lock or by a write after their load, never two "
            "writers, no lock row left")
            .arg(kRounds)
            .arg(kUsers)
            .arg(writers)
            .arg(refused);
}

namespace {

// One of the two writers of a round: the tool held after it took the lock, or a configurator's
// Save-all in the test process.
struct Writer {
    enum class Kind { Resave, Import, Window } kind;
    std::unique_ptr<QProcess> process;
    std::unique_ptr<GeneratedSession> window;
    QString mark;  // the filter name its write leaves; empty for a resave
    bool wrote = false;
    QString refusal;
};

}  // namespace

void TestLockRace::writersOfTheSameUserNeverOverwriteEachOther() {
    QFETCH(QString, engine);
    const QString dataDir = m_dir.filePath(QStringLiteral("same-user-") + engine);
    QString error;
    QVERIFY2(DemoData::write(dataDir, {m_generated.connectionString(), {}}, &error),
             qPrintable(error));
    SharedCappDatabase database(engine, dataDir);
    ORVANT_REQUIRE_DB(database);
    const QSqlDatabase db = database.db();
    for (const QString &table : CappSchema::tableNames()) {
        ORVANT_EXEC(db, QStringLiteral("delete from ") + table);
    }
    QVERIFY2(generateConfig(db, kLargeShape, &error), qPrintable(error));
    const auto tool = [&](const QStringList &arguments, bool paused) {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment env = environment();
        if (paused) {
            env.insert(QStringLiteral("ORVANT_CONFIG_PAUSE_AFTER_LOCK"), QStringLiteral("1"));
        }
        process->setProcessEnvironment(env);
        process->setReadChannel(QProcess::StandardError);
        process->start(QStringLiteral(ORVANT_CLI_PROGRAM),
                       arguments + QStringList{"--user", "1"} + database.programArguments());
        return process;
    };
    // A first save brings the stored settings to the form every later save writes again; its
    // export is what the imports start from.
    {
        const auto first = tool({"resave"}, false);
        QVERIFY(first->waitForFinished(300000));
        QVERIFY2(first->exitCode() == 0, first->readAllStandardError().constData());
    }
    QJsonObject exported;
    {
        const auto out = tool({"export"}, false);
        QVERIFY(out->waitForFinished(300000));
        QVERIFY2(out->exitCode() == 0, out->readAllStandardError().constData());
        exported = QJsonDocument::fromJson(out->readAllStandardOutput()).object();
    }
    const QStringList counts = rowCounts(db);
    int rows = 0;
    for (const QString &count : counts) {
        rows += count.section(u'=', 1).toInt();
    }
    QVERIFY2(rows >= 100000, qPrintable(counts.join(u' ')));
    QString firstFilter = filterNames(db).value(0);

    QMap<QString, int> wins;
    for (int round = 1; round <= kRounds; ++round) {
        const auto kind = Writer::Kind(round % 3);
        std::array<Writer, 2> writers;
        writers[0].kind =
            kind == Writer::Kind::Window ? Writer::Kind::Window : Writer::Kind::Resave;
        writers[1].kind =
            kind == Writer::Kind::Resave ? Writer::Kind::Resave : Writer::Kind::Import;
        // Each loads and takes the lock; an import and the window rename the first filter.
        for (int w = 0; w < 2; ++w) {
            Writer &writer = writers[size_t(w)];
            if (writer.kind == Writer::Kind::Window) {
                writer.mark = QStringLiteral("Окно, раунд %1").arg(round);
                writer.window = std::make_unique<GeneratedSession>(
                    database.openAnother(QStringLiteral("window%1").arg(round)), kLargeShape);
                TCommonProc &proc = writer.window->proc;
                proc.UserName = QStringLiteral("Администратор");  // the demo's user 1
                rememberSettingsState(proc);
                writer.window->load();
                QVERIFY(lockDecision(proc).editable);
                FilterNode &filter = *writer.window->filters.tree().root().child(0);
                filter.data()->Name = writer.mark;
                filter.setCaption(writer.mark);
                continue;
            }
            QStringList arguments{QStringLiteral("resave")};
            if (writer.kind == Writer::Kind::Import) {
                writer.mark = QStringLiteral("Файл, раунд %1").arg(round);
                QJsonObject document = exported;
                QJsonArray filters = document.value(QStringLiteral("filters")).toArray();
                QJsonObject filter = filters.at(0).toObject();
                filter.insert(QStringLiteral("caption"), writer.mark);
                filter.insert(QStringLiteral("name"), writer.mark);
                filters.replace(0, filter);
                document.insert(QStringLiteral("filters"), filters);
                const QString file =
                    m_dir.filePath(QStringLiteral("%1-%2.json").arg(engine).arg(round));
                QFile out(file);
                QVERIFY(out.open(QIODevice::WriteOnly));
                out.write(QJsonDocument(document).toJson());
                out.close();
                arguments = QStringList{QStringLiteral("import"), file};
            }
            writer.process = tool(arguments, true);
            QByteArray said;
            while (!said.contains("paused after the lock") &&
                   writer.process->waitForReadyRead(300000)) {
                said += writer.process->readAllStandardError();
            }
            QVERIFY2(said.contains("paused after the lock"), said.constData());
        }
        // Let go at the same moment: the writes overlap. Every other round the second one
        // starts first (and the window a moment later), so that each kind wins some rounds.
        if (round % 2 == 0) {
            std::swap(writers[0], writers[1]);
        }
        for (Writer &writer : writers) {
            if (writer.process) {
                writer.process->write("\n");
                writer.process->closeWriteChannel();
            }
        }
        for (Writer &writer : writers) {
            if (writer.window) {
                if (round % 2 == 0) {
                    QThread::msleep(300);
                }
                const SettingsPages::SaveOutcome outcome = writer.window->save();
                writer.wrote = bool(outcome);
                if (outcome.refusal) {
                    writer.refusal = outcome.refusal->text();
                }
                QVERIFY(UnLockTables(writer.window->proc));
            }
        }
        for (Writer &writer : writers) {
            if (writer.process) {
                QVERIFY(writer.process->waitForFinished(300000));
                const QString err = QString::fromUtf8(writer.process->readAllStandardError());
                QVERIFY2(writer.process->exitCode() == 0 || writer.process->exitCode() == 3,
                         qPrintable(err));
                writer.wrote = writer.process->exitCode() == 0;
                if (!writer.wrote) {
                    writer.refusal = err;
                }
            }
        }
        // One wrote; the other loaded before that write, wrote nothing and said why.
        QVERIFY2(writers[0].wrote != writers[1].wrote,
                 qPrintable(QStringLiteral("round %1: %2 and %3")
                                .arg(round)
                                .arg(writers[0].wrote ? "both wrote" : "neither wrote")
                                .arg(writers[0].refusal + writers[1].refusal)));
        const Writer &winner = writers[0].wrote ? writers[0] : writers[1];
        const Writer &loser = writers[0].wrote ? writers[1] : writers[0];
        QVERIFY2(loser.refusal.contains(QStringLiteral("После загрузки настройки были изменены "
                                                       "пользователем \"Администратор\"")),
                 qPrintable(loser.refusal));
        QCOMPARE(rowCounts(db), counts);  // never a row twice, never one lost
        const QStringList names = filterNames(db);
        QVERIFY2(names.contains(winner.mark.isEmpty() ? firstFilter : winner.mark),
                 qPrintable(names.join(u'|')));
        if (!loser.mark.isEmpty()) {
            QVERIFY(!names.contains(loser.mark));
        }
        QCOMPARE(lockOwners(db), QStringList());
        ++wins[winner.kind == Writer::Kind::Window   ? QStringLiteral("window")
               : winner.kind == Writer::Kind::Import ? QStringLiteral("import")
                                                     : QStringLiteral("resave")];
        firstFilter = names.value(names.indexOf(winner.mark.isEmpty() ? firstFilter : winner.mark));
    }
    m_sameUser.append(
        QStringLiteral("%1: %2 rounds of two writers of one user over %3 rows (resave and "
                       "resave, resave and import, Save-all and import), writes overlapping: "
                       "each time one wrote (resave %4, import %5, Save-all %6) and the other "
                       "wrote nothing and said why; never a row twice")
            .arg(engine)
            .arg(kRounds)
            .arg(rows)
            .arg(wins.value(QStringLiteral("resave")))
            .arg(wins.value(QStringLiteral("import")))
            .arg(wins.value(QStringLiteral("window"))));
}

QTEST_GUILESS_MAIN(TestLockRace)
#include "tst_lockrace.moc"
