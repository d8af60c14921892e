#include "control/connect/configlock.h"
#include "control/textform/settingsimport.h"
#include "host/demodata.h"
#include "platform/sqldatabase.h"
#include "reliability/configsession.h"
#include "support/appserverprocess.h"
#include "support/configurator.h"
#include "support/lockrows.h"
#include "support/reliabilitysummary.h"
#include "support/scriptedscope.h"
#include "support/shareddatabase.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

// A writer whose lock was taken away, or whose settings somebody else wrote after it loaded
// them, writes nothing and says why; the edits stay and can be written once the way is clear.
// In the test process (a configurator's Save-all and the import, on both engines) and for the
// tool's resave and import whose lock is taken while they run. A signal ends a writer as a
// normal close does: its transaction rolled back, its lock row removed.
class TestLockLoss : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void refusedWriterKeepsItsEdits_data();
    void refusedWriterKeepsItsEdits();
    void toolWhoseLockIsTakenDuringTheRun_data();
    void toolWhoseLockIsTakenDuringTheRun();
    void signalEndsAWriterAsACloseDoes_data();
    void signalEndsAWriterAsACloseDoes();
    void lockThatCannotBeWrittenNamesTheReason_data();
    void lockThatCannotBeWrittenNamesTheReason();
    void cleanupTestCase();

private:
    struct Run {
        int exitCode = -1;
        QString err;
    };
    // A writer of the tool, started and held after it took the lock.
    std::unique_ptr<QProcess> startPaused(const SharedCappDatabase &database,
                                          const QStringList &arguments);
    // The tool started on the test's data directory (and registry store).
    std::unique_ptr<QProcess> startTool(const SharedCappDatabase &database,
                                        const QStringList &arguments, bool paused = false);
    // The arguments of `command` (resave, or import of an export with one edit).
    QStringList writerArguments(const SharedCappDatabase &database, const QString &command);
    static Run finish(QProcess &process);
    Run runTool(const SharedCappDatabase &database, const QStringList &arguments);
    QString dataDir() const { return m_dir->filePath(QStringLiteral("data")); }
    // A fresh demo data directory.
    void makeDataDirectory();

    AppServerProcess m_server;
    std::unique_ptr<QTemporaryDir> m_dir;
    int m_refusals = 0;
    int m_toolRefusals = 0;
    int m_signals = 0;
};

namespace {

const QString kMine = QStringLiteral("Иванов");
const QString kColleague = QStringLiteral("Петров");

// What another configurator does between the first one's load and its Save-all, and the
// refusals the first one then meets, in order, on its way to saving its edits: after a lost
// lock the colleague lets go and it takes the lock again; after a write of somebody else it
// writes over it, knowingly.
struct Intervention {
    const char *name;
    const QString *user;  // of the other configurator
    bool takesTheLockAway;
    enum class Writes { Nothing, Saves, Imports } writes;
    QList<std::pair<WriteRefusal::Reason, const QString *>> refusals;  // who holds, who wrote
};

const QList<Intervention> &interventions() {
    using Reason = WriteRefusal::Reason;
    using Writes = Intervention::Writes;
    static const QList<Intervention> table = {
        {"lock_taken_over", &kColleague, true, Writes::Nothing, {{Reason::LockLost, &kColleague}}},
        {"lock_taken_over_then_saved",
         &kColleague,
         true,
         Writes::Saves,
         {{Reason::LockLost, &kColleague}, {Reason::ChangedMeanwhile, &kColleague}}},
        {"saved_by_the_same_users_other_window",
         &kMine,
         false,
         Writes::Saves,
         {{Reason::ChangedMeanwhile, &kMine}}},
        {"imported_by_the_same_user",
         &kMine,
         false,
         Writes::Imports,
         {{Reason::ChangedMeanwhile, &kMine}}},
    };
    return table;
}

const ConfigShape kShape{2, 1, 1, 1, 3, 2, 2, 2, 3, 2, 2, 2, 2};

// A configurator's session: the marker read before the load, then the pages.
void loadAsAConfigurator(GeneratedSession &session, const QString &user) {
    session.proc.UserName = user;
    rememberSettingsState(session.proc);
    session.load();
}

}  // namespace

void TestLockLoss::initTestCase() {
    QVERIFY(m_server.importFile(demoPdmDescriptionFile()).isEmpty());
    QVERIFY2(m_server.start(), qPrintable(m_server.error()));
}

void TestLockLoss::refusedWriterKeepsItsEdits_data() {
    QTest::addColumn<QString>("engine");
    QTest::addColumn<int>("intervention");
    for (const char *engine : {TestDatabase::kSqlite, TestDatabase::kPostgres}) {
        for (int i = 0; i < interventions().size(); ++i) {
            QTest::addRow("%s@%s", interventions()[i].name, engine)
                << QString::fromLatin1(engine) << i;
        }
    }
}

void TestLockLoss::refusedWriterKeepsItsEdits() {
    QFETCH(QString, engine);
    QFETCH(int, intervention);
    const Intervention &other = interventions()[intervention];
    TestDatabase database(engine);
    ORVANT_REQUIRE_DB(database);
    QString error;
    QVERIFY2(generateConfig(database.db(), kShape, &error), qPrintable(error));
    ScriptedScope script;

    GeneratedSession mine(database.db(), kShape);
    loadAsAConfigurator(mine, kMine);
    QVERIFY(lockDecision(mine.proc).editable);
    mine.edit();
    if (QTest::currentTestFailed()) {
        return;
    }
    const QByteArray edited = mine.json();

    // The other configurator, with a connection of its own.
    GeneratedSession theirs(database.openAnother(QStringLiteral("theirs")), kShape);
    if (other.takesTheLockAway) {
        QCOMPARE(removeLocksOf(*theirs.proc.DBConnection, kMine, true).result,
                 LockRemoval::Result::Removed);
    }
    loadAsAConfigurator(theirs, *other.user);
    QVERIFY(lockDecision(theirs.proc).editable);
    if (other.writes != Intervention::Writes::Nothing) {
        ConfigTree &tree = theirs.page.tree();
        deleteNode(*tree.root().child(tree.root().childCount() - 1));
        if (other.writes == Intervention::Writes::Saves) {
            QVERIFY(theirs.save([] {}));
        } else {
            const ImportTrial trial = writeImported(theirs.proc, theirs.pageSet);
            QVERIFY2(trial.written, qPrintable(trial.problems.join(u'\n')));
        }
    }

    for (const auto &[reason, who] : other.refusals) {
        const QStringList tables = dumpSettingsTables(database);
        const QStringList locks = lockOwners(database.db());
        const SettingsPages::SaveOutcome outcome = mine.save([] {});
        QVERIFY(outcome.refusal);
        QCOMPARE(outcome.refusal->reason, reason);
        QCOMPARE(outcome.pagesWritten, 0);
        if (reason == WriteRefusal::Reason::LockLost) {
            QVERIFY(outcome.refusal->holder);
            QCOMPARE(outcome.refusal->holder->user, *who);
            QVERIFY2(
                outcome.refusal->text().contains(QStringLiteral("пользователем \"%1\"").arg(*who)),
                qPrintable(outcome.refusal->text()));
        } else {
            QCOMPARE(outcome.refusal->writer.user, *who);
        }
        // Nothing was written, no box was shown (the caller says why), the edits stay.
        QCOMPARE(dumpSettingsTables(database), tables);
        QCOMPARE(lockOwners(database.db()), locks);
        QVERIFY(script.service.records().isEmpty());
        QCOMPARE(mine.json(), edited);
        ++m_refusals;

        if (reason == WriteRefusal::Reason::LockLost) {
            // The colleague closes; the lock is free, and taken again.
            QVERIFY(UnLockTables(theirs.proc));
            theirs.proc.TablesLocked = false;
            QVERIFY(lockDecision(mine.proc).editable);
        } else {
            rememberSettingsState(mine.proc);  // "write over it"
        }
    }
    const SettingsPages::SaveOutcome saved = mine.save([] {});
    QVERIFY(!saved.refusal);
    QVERIFY(saved.saved);
    QCOMPARE(reloadedJson(mine.proc), edited);
    // The other configurator's next save meets the write it did not load.
    if (theirs.proc.TablesLocked) {
        const SettingsPages::SaveOutcome late = theirs.save([] {});
        QVERIFY(late.refusal);
        QCOMPARE(late.refusal->reason, WriteRefusal::Reason::ChangedMeanwhile);
        QCOMPARE(reloadedJson(mine.proc), edited);
    }
}

std::unique_ptr<QProcess> TestLockLoss::startTool(const SharedCappDatabase &database,
                                                  const QStringList &arguments, bool paused) {
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ORVANT_REGISTRY_DIR"),
                       m_dir->filePath(QStringLiteral("registry")));
    if (paused) {
        environment.insert(QStringLiteral("ORVANT_CONFIG_PAUSE_AFTER_LOCK"), QStringLiteral("1"));
    }
    process->setProcessEnvironment(environment);
    process->start(QStringLiteral(ORVANT_CLI_PROGRAM), arguments + database.programArguments());
    return process;
}

std::unique_ptr<QProcess> TestLockLoss::startPaused(const SharedCappDatabase &database,
                                                    const QStringList &arguments) {
    auto process = startTool(database, arguments, true);
    process->setReadChannel(QProcess::StandardError);
    QByteArray err;
    while (!err.contains("paused after the lock")) {
        if (!process->waitForReadyRead(60000)) {
            qWarning().noquote() << "not paused:" << err << process->readAllStandardOutput();
            return nullptr;
        }
        err += process->readAllStandardError();
    }
    return process;
}

TestLockLoss::Run TestLockLoss::finish(QProcess &process) {
    process.write("\n");
    process.closeWriteChannel();
    Run run;
    if (process.waitForFinished(120000) && process.exitStatus() == QProcess::NormalExit) {
        run.exitCode = process.exitCode();
    }
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

TestLockLoss::Run TestLockLoss::runTool(const SharedCappDatabase &database,
                                        const QStringList &arguments) {
    const auto process = startTool(database, arguments);
    process->closeWriteChannel();
    Run run;
    if (process->waitForFinished(120000) && process->exitStatus() == QProcess::NormalExit) {
        run.exitCode = process->exitCode();
    }
    run.err = QString::fromUtf8(process->readAllStandardError());
    return run;
}

void TestLockLoss::makeDataDirectory() {
    m_dir = std::make_unique<QTemporaryDir>();
    QString error;
    QVERIFY2(DemoData::write(dataDir(), {m_server.connectionString(), {}}, &error),
             qPrintable(error));
}

QStringList TestLockLoss::writerArguments(const SharedCappDatabase &database,
                                          const QString &command) {
    if (command != u"import") {
        return {command};
    }
    const auto process = startTool(database, {QStringLiteral("export")});
    if (!process->waitForFinished(120000) || process->exitCode() != 0) {
        return {};
    }
    QJsonObject document = QJsonDocument::fromJson(process->readAllStandardOutput()).object();
    QJsonArray filters = document.value(QStringLiteral("filters")).toArray();
    QJsonObject filter = filters.at(0).toObject();
    filter.insert(QStringLiteral("caption"), filter.value(QStringLiteral("caption")).toString() +
                                                 QStringLiteral(" (из файла)"));
    filters.replace(0, filter);
    document.insert(QStringLiteral("filters"), filters);
    const QString fileName = m_dir->filePath(QStringLiteral("edited.json"));
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(document).toJson()) <= 0) {
        return {};
    }
    return {command, fileName};
}

void TestLockLoss::toolWhoseLockIsTakenDuringTheRun_data() {
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("command");
    for (const char *engine : {TestDatabase::kSqlite, TestDatabase::kPostgres}) {
        for (const char *command : {"resave", "import"}) {
            QTest::addRow("%s@%s", command, engine)
                << QString::fromLatin1(engine) << QString::fromLatin1(command);
        }
    }
}

// Between the lock and the write, another administrator removes the tool's lock with the
// unlock command and takes it: the tool writes nothing, names her and exits with 3.
void TestLockLoss::toolWhoseLockIsTakenDuringTheRun() {
    QFETCH(QString, engine);
    QFETCH(QString, command);
    makeDataDirectory();
    SharedCappDatabase database(engine, dataDir());
    ORVANT_REQUIRE_DB(database);
    const QStringList arguments = writerArguments(database, command);
    QVERIFY(!arguments.isEmpty());
    const QStringList before = database.settingsRows();

    const auto paused = startPaused(database, arguments + QStringList{"--user", "1"});
    QVERIFY(paused);
    QCOMPARE(lockOwners(database.db()), QStringList{"Администратор"});
    const Run unlocked =
        runTool(database, {"unlock", "--holder", "Администратор", "--force", "--user", "2"});
    QVERIFY2(unlocked.exitCode == 0, qPrintable(unlocked.err));
    Configurator colleague(database.openAnother(QStringLiteral("colleague")),
                           QStringLiteral("Петрова Е.В."));
    QVERIFY(lockDecision(colleague.proc).editable);

    const Run refused = finish(*paused);
    QCOMPARE(refused.exitCode, 3);
    QVERIFY2(refused.err.contains(QStringLiteral("nothing was written")) &&
                 refused.err.contains(QStringLiteral("заблокированы пользователем "
                                                     "\"Петрова Е.В.\"")),
             qPrintable(refused.err));
    QCOMPARE(database.settingsRows(), before);
    QCOMPARE(lockOwners(database.db()), QStringList{"Петрова Е.В."});
    ++m_toolRefusals;

    // Once she has let go, the same run goes through.
    QVERIFY(UnLockTables(colleague.proc));
    const Run again = runTool(database, arguments + QStringList{"--user", "1"});
    QVERIFY2(again.exitCode == 0, qPrintable(again.err));
    if (command == u"import") {
        QVERIFY(database.settingsRows() != before);
    }
    QCOMPARE(lockOwners(database.db()), QStringList());
}

void TestLockLoss::signalEndsAWriterAsACloseDoes_data() {
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("signal");
    for (const char *engine : {TestDatabase::kSqlite, TestDatabase::kPostgres}) {
        QTest::addRow("import_SIGTERM@%s", engine)
            << QString::fromLatin1(engine) << QStringLiteral("import") << int(SIGTERM);
        QTest::addRow("resave_SIGINT@%s", engine)
            << QString::fromLatin1(engine) << QStringLiteral("resave") << int(SIGINT);
    }
}

// The signal comes while the writer holds the lock and is about to write: it writes nothing,
// removes its lock row and exits with 128 + the signal.
void TestLockLoss::signalEndsAWriterAsACloseDoes() {
    QFETCH(QString, engine);
    QFETCH(QString, command);
    QFETCH(int, signal);
    makeDataDirectory();
    SharedCappDatabase database(engine, dataDir());
    ORVANT_REQUIRE_DB(database);
    const QStringList arguments = writerArguments(database, command);
    QVERIFY(!arguments.isEmpty());
    const QStringList before = database.settingsRows();
    const auto paused = startPaused(database, arguments);
    QVERIFY(paused);
    QCOMPARE(lockOwners(database.db()).size(), 1);
    QCOMPARE(::kill(pid_t(paused->processId()), signal), 0);
    const Run stopped = finish(*paused);
    QCOMPARE(stopped.exitCode, 128 + signal);
    QVERIFY2(stopped.err.contains(QStringLiteral("stopped by a signal")), qPrintable(stopped.err));
    QCOMPARE(lockOwners(database.db()), QStringList());
    QCOMPARE(database.settingsRows(), before);
    ++m_signals;
}

void TestLockLoss::lockThatCannotBeWrittenNamesTheReason_data() {
    QTest::addColumn<QString>("engine");
    QTest::addColumn<bool>("lockTable");  // ORVANTD is there already
    for (const char *engine : {TestDatabase::kSqlite, TestDatabase::kPostgres}) {
        QTest::addRow("no_lock_table@%s", engine) << QString::fromLatin1(engine) << false;
        QTest::addRow("lock_table@%s", engine) << QString::fromLatin1(engine) << true;
    }
}

// A database that takes no writes: the tool says why the lock cannot be taken, with its own
// exit code, instead of naming another user.
void TestLockLoss::lockThatCannotBeWrittenNamesTheReason() {
    QFETCH(QString, engine);
    QFETCH(bool, lockTable);
    makeDataDirectory();
    SharedCappDatabase database(engine, dataDir());
    ORVANT_REQUIRE_DB(database);
    if (lockTable) {
        const Run first = runTool(database, {"resave"});  // the lock table is there from now on
        QVERIFY2(first.exitCode == 0, qPrintable(first.err));
    }
    if (database.isPostgres()) {
        auto name = SqlDatabase::select(database.db(), QStringLiteral("select current_database()"));
        QVERIFY(name && name->next());
        ORVANT_EXEC(database.db(),
                    QStringLiteral("alter database %1 set default_transaction_read_only = on")
                        .arg(name->value(0).toString()));
    } else {
        const QString file = QDir(dataDir()).filePath(QStringLiteral("capp.sqlite"));
        QVERIFY(QFile::setPermissions(file, QFile::ReadOwner | QFile::ReadGroup));
        if (QFileInfo(file).isWritable()) {
            QSKIP("this account writes files that are read-only (root)");
        }
    }
    const QStringList before = database.settingsRows();
    const Run refused = runTool(database, {"resave"});
    QCOMPARE(refused.exitCode, 8);
    QVERIFY2(refused.err.contains(QStringLiteral("Причина: ")) &&
                 refused.err.contains(database.isPostgres() ? QStringLiteral("read-only")
                                                            : QStringLiteral("readonly")) &&
                 !refused.err.contains(QStringLiteral("Заблокировано на изменение")),
             qPrintable(refused.err));
    QCOMPARE(database.settingsRows(), before);
}

void TestLockLoss::cleanupTestCase() {
    reportReliability(
        QStringLiteral("lock lost before a save"),
        QStringLiteral("%1 Save-alls refused on sqlite and postgresql (lock taken over, "
                       "settings saved or imported meanwhile, by the same user or another): "
                       "nothing written, the edits kept and saved after the lock was taken "
                       "again or written over knowingly; %2 resaves and imports whose lock was "
                       "taken during the run refused with exit 3, tables untouched")
            .arg(m_refusals)
            .arg(m_toolRefusals));
    reportReliability(QStringLiteral("signals"),
                      QStringLiteral("%1 writers of the tool stopped by SIGTERM or SIGINT "
                                     "between lock and write: nothing written, lock row "
                                     "removed, exit 128 + signal")
                          .arg(m_signals));
}

QTEST_GUILESS_MAIN(TestLockLoss)
#include "tst_lockloss.moc"
