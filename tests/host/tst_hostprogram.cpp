/*
 * Runs the host program as its own process against a temporary data directory and registry store,
 * and judges it by exit code, standard output and standard error. Each test first calls prepare,
 * which writes the demo data and then either registers the module by running the program with
 * --register or breaks the one piece its Setup value names. run then starts the program with the
 * registry directory and the offscreen platform in its environment and collects the result. The
 * application server with the demo PDM database is started once in initTestCase, and the good
 * starts name it in Data.ini so they can connect. One test signals a running host and watches the
 * control's lock row in the CAPP database to see it close.
 */
#include "control/connect/hostcontext.h"
#include "host/demodata.h"
#include "host/sqlcredentialcode.h"
#include "platform/commodule.h"
#include "platform/privatefile.h"
#include "platform/sqldatabase.h"
#include "schema/cappschema.h"
#include "support/appserverprocess.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

// The host program as a script or a user starts it: a good start that ends by itself, and every
// kind of bad input answered with a clear message and an exit code instead of a crash.
class TestHostProgram : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void startsAndEnds_data();
    void startsAndEnds();
    void badInputIsReported_data();
    void badInputIsReported();
    void encodedPasswordDecodes();
    void signalClosesTheWindow_data();
    void signalClosesTheWindow();

private:
    // Started once for the whole class and shared by every test that names it through its
    // connectionString.
    AppServerProcess m_server;  // with the demo PDM database
};

namespace {

// Both paths come from build definitions: the program every run starts, and the module file that
// --register loads.
const QString kProgram = QStringLiteral(ORVANT_HOST_PROGRAM);
const QString kModuleFile = QStringLiteral(ORVANT_MODULE_FILE);

// Each value names the one thing prepare breaks after writing good demo data. Registered breaks
// nothing. NothingRegistered and the three registry cases return before --register, so their
// registry holds only what the case itself wrote.
enum class Setup {
    Registered,
    NothingRegistered,
    NoDataDirectory,
    NoReferenceData,
    ReferenceNotJson,
    UserOfUnknownGroup,
    UnknownLoggedOnUser,
    NoModelFile,
    ModelOfOtherFormat,
    NoCappDatabase,
    ModuleFileMissing,
    ModuleWithoutEntryPoints,
    CorruptRegistryStore,
};

// exitCode keeps -1 when the program times out or does not end normally, a code no data row
// expects, so such a run fails its comparison.
struct Run {
    int exitCode = -1;
    QString out;
    QString err;
};

// The registry store directory goes in through ORVANT_REGISTRY_DIR and the offscreen platform
// through QT_QPA_PLATFORM, so the program needs no display. The wait is up to two minutes.
Run run(const QStringList &arguments, const QString &registry) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ORVANT_REGISTRY_DIR"), registry);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(environment);
    process.start(kProgram, arguments);
    // On a timeout or a crash the process is killed so it does not outlive the test, and the
    // default Run is returned.
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit) {
        process.kill();
        return {};
    }
    return {process.exitCode(), QString::fromLocal8Bit(process.readAllStandardOutput()),
            QString::fromLocal8Bit(process.readAllStandardError())};
}

// Truncate replaces any earlier content of the file. A failed open is recorded through QVERIFY.
void writeFile(const QString &fileName, const QByteArray &content) {
    QFile file(fileName);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

// Writes the default value of the class's InprocServer32 key under the current user by hand,
// pointing at moduleFile without loading it. This is how a missing file, or a library the test
// expects to lack the entry points, ends up registered.
void writeClass(const QString &registry, const QString &moduleFile) {
    RegistryStore store(QDir(registry).filePath(QStringLiteral("user.json")),
                        QDir(registry).filePath(QStringLiteral("machine.json")));
    QVERIFY(store.setValue(RegistryRoot::CurrentUser,
                           ComRegistry::classKey(guidOf("{4706243F-CAF8-47C9-BBBC-76EF8A333942}")) +
                               QStringLiteral("\\InprocServer32"),
                           QString(), ComRegistry::stringValue(moduleFile)));
}

// Lays out the demo data (naming `server` in Data.ini) and registry of the test, then breaks
// what `setup` says.
void prepare(const QTemporaryDir &dir, Setup setup, const QString &server = {}) {
    const QString data = dir.filePath(QStringLiteral("data"));
    const QString registry = dir.filePath(QStringLiteral("registry"));
    QString error;
    // The full demo layout is written first in every case, so each Setup breaks a single piece of
    // an otherwise good directory. A bad-input run passes no server, so its Data.ini names none.
    QVERIFY2(DemoData::write(data, {server, {}}, &error), qPrintable(error));
    const QString reference = QDir(data).filePath(QStringLiteral("reference.json"));
    switch (setup) {
        case Setup::Registered:
            break;
        case Setup::NothingRegistered:
            // Leaves before --register runs, so the registry directory is never written and the
            // class stays unregistered.
            return;
        case Setup::NoDataDirectory:
            QVERIFY(QDir(data).removeRecursively());
            break;
        case Setup::NoReferenceData:
            QVERIFY(QFile::remove(reference));
            break;
        case Setup::ReferenceNotJson:
            // Not JSON at all, so reading the reference data fails on parsing.
            writeFile(reference, "users: Администратор");
            break;
        case Setup::UserOfUnknownGroup:
            // A user whose group key, 7, matches no group in the list.
            writeFile(reference, R"({"format": "orvant-reference-data", "version": 1,
            "groups": [{"key": "1", "name": "A"}],
            "users": [{"key": "1", "name": "B", "group": "7"}]})");
            break;
        case Setup::UnknownLoggedOnUser:
            // loggedOnUser names key 5 while the user list is empty.
            writeFile(reference, R"({"format": "orvant-reference-data", "version": 1,
            "groups": [], "users": [], "loggedOnUser": "5"})");
            break;
        case Setup::NoModelFile:
            QVERIFY(QFile::remove(QDir(data).filePath(QStringLiteral("structure.gtp"))));
            break;
        case Setup::ModelOfOtherFormat:
            // Well-formed JSON carrying the reference-data format in place of the model's format.
            writeFile(QDir(data).filePath(QStringLiteral("structure.gtp")),
                      R"({"format": "orvant-reference-data", "version": 1})");
            break;
        case Setup::NoCappDatabase:
            QVERIFY(QFile::remove(QDir(data).filePath(QStringLiteral("capp.sqlite"))));
            break;
        case Setup::ModuleFileMissing:
            // The path lies in a directory that is never created.
            writeClass(registry, dir.filePath(QStringLiteral("gone/OrvantXConfig.so")));
            return;
        case Setup::ModuleWithoutEntryPoints:
            writeClass(registry, QStringLiteral(ORVANT_NO_ENTRY_POINTS_FILE));
            return;
        case Setup::CorruptRegistryStore:
            // mkpath is needed because nothing else creates the registry directory in this case.
            // The user.json written here holds an unterminated array, so the store cannot be
            // parsed.
            QVERIFY(QDir().mkpath(registry));
            writeFile(QDir(registry).filePath(QStringLiteral("user.json")), "{\"keys\": [");
            return;
    }
    // Every remaining case registers the real module through the program itself. If that fails,
    // its standard error becomes the failure message.
    const Run registered =
        run({QStringLiteral("--register"), QStringLiteral("--module"), kModuleFile}, registry);
    QVERIFY2(registered.exitCode == 0, qPrintable(registered.err));
}

// --data-dir comes first, so every run reads the test's data directory, and the row's own
// arguments follow it.
QStringList withDataDirectory(const QTemporaryDir &dir, const QStringList &arguments) {
    return QStringList{QStringLiteral("--data-dir"), dir.filePath(QStringLiteral("data"))} +
           arguments;
}

}  // namespace

void TestHostProgram::initTestCase() {
    // importFile returns the problems it met, and it must meet none before the server starts.
    QVERIFY(m_server.importFile(demoPdmDescriptionFile()).isEmpty());
    QVERIFY2(m_server.start(), qPrintable(m_server.error()));
}

void TestHostProgram::startsAndEnds_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("file_user") << QStringList{};
    QTest::newRow("user_by_key") << QStringList{"--user", "2"};
    // Both PostgreSQL rows take their connection string from ORVANT_TEST_PG. When the variable is
    // empty the last argument is empty, and the test skips.
    QTest::newRow("postgresql") << QStringList{"--pg", qEnvironmentVariable("ORVANT_TEST_PG")};
    // The connection string in a file of the test directory.
    QTest::newRow("postgresql_file")
        << QStringList{"--pg-file", qEnvironmentVariable("ORVANT_TEST_PG")};
}

void TestHostProgram::startsAndEnds() {
    QFETCH(QStringList, arguments);
    // The check runs before anything is written, so an unset variable skips the row instead of
    // failing it.
    const bool postgres = arguments.contains(QStringLiteral("--pg")) ||
                          arguments.contains(QStringLiteral("--pg-file"));
    if (postgres && arguments.last().isEmpty()) {
        QSKIP("ORVANT_TEST_PG is not set: no PostgreSQL here");
    }
    QTemporaryDir dir;
    if (postgres) {
        // A CAPP database holds the settings tables (an unreadable one makes it read-only).
        const auto params = CappDatabaseParams::fromConnInfo(arguments.last());
        QVERIFY(params);
        QString error;
        {
            // The block ends db's life before SqlDatabase::close drops the named connection. A
            // handle still in scope would keep that connection in use.
            const QSqlDatabase db =
                SqlDatabase::open(*params, QStringLiteral("hostprogram-pg"), &error);
            QVERIFY2(db.isValid() && CappSchema::create(db, &error), qPrintable(error));
        }
        SqlDatabase::close(QStringLiteral("hostprogram-pg"));
    }
    // For --pg-file the connection string goes into a private file with a trailing newline. The
    // argument is then replaced by that file's path, so the program reads the string from disk.
    if (arguments.contains(QStringLiteral("--pg-file"))) {
        const QString file = dir.filePath(QStringLiteral("capp.conninfo"));
        QVERIFY(PrivateFile::write(file, arguments.last().toUtf8() + '\n'));
        arguments.last() = file;
    }
    prepare(dir, Setup::Registered, m_server.connectionString());
    // --close-after-start makes the program end by itself once it has started, so the run returns.
    const Run result = run(withDataDirectory(dir, arguments + QStringList{"--close-after-start"}),
                           dir.filePath(QStringLiteral("registry")));
    QVERIFY2(result.exitCode == 0, qPrintable(result.err));
    // Logged on and loaded without a single box (boxes would be reported on standard error).
    QVERIFY2(!result.err.contains(QStringLiteral("orvant-host:")), qPrintable(result.err));
    QVERIFY2(!result.err.contains(QStringLiteral("implCreate")), qPrintable(result.err));
}

// In these rows, exit code 1 marks option errors: contradicting options, an unreadable --pg-file
// and a class id that is no GUID. Code 2 marks bad data, an unknown --user and bad PostgreSQL
// parameters. Code 3 marks registry and module failures.
void TestHostProgram::badInputIsReported_data() {
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");
    QTest::newRow("no_data_directory")
        << Setup::NoDataDirectory << QStringList{} << 2 << QStringLiteral("does not exist");
    QTest::newRow("no_reference_data")
        << Setup::NoReferenceData << QStringList{} << 2 << QStringLiteral("reference.json");
    QTest::newRow("reference_not_json")
        << Setup::ReferenceNotJson << QStringList{} << 2 << QStringLiteral("not a JSON object");
    QTest::newRow("user_of_unknown_group") << Setup::UserOfUnknownGroup << QStringList{} << 2
                                           << QStringLiteral(
                                                  "users[0] belongs to the unknown "
                                                  "group \"7\"");
    QTest::newRow("unknown_logged_on_user")
        << Setup::UnknownLoggedOnUser << QStringList{} << 2
        << QStringLiteral("the logged-on user \"5\" is not among the users");
    QTest::newRow("unknown_user_option") << Setup::Registered << QStringList{"--user", "Никто"} << 2
                                         << QStringLiteral("no user \"Никто\"");
    QTest::newRow("no_model_file")
        << Setup::NoModelFile << QStringList{} << 2 << QStringLiteral("structure.gtp");
    QTest::newRow("model_of_other_format") << Setup::ModelOfOtherFormat << QStringList{} << 2
                                           << QStringLiteral("not of format \"orvant-capp-model\"");
    QTest::newRow("no_capp_database") << Setup::NoCappDatabase << QStringList{} << 2
                                      << QStringLiteral("capp.sqlite does not exist");
    QTest::newRow("bad_postgresql_parameters")
        << Setup::Registered << QStringList{"--pg", "colour=blue"} << 2
        << QStringLiteral("bad PostgreSQL parameters");
    QTest::newRow("pg_and_pg_file")
        << Setup::Registered << QStringList{"--pg", "dbname=c", "--pg-file", "/nonexistent"} << 1
        << QStringLiteral("give --pg or --pg-file, not both");
    QTest::newRow("missing_pg_file")
        << Setup::Registered << QStringList{"--pg-file", "/nonexistent/capp.conninfo"} << 1
        << QStringLiteral("cannot read the connection string file /nonexistent/capp.conninfo");
    QTest::newRow("class_not_registered")
        << Setup::NothingRegistered << QStringList{} << 3 << QStringLiteral("is not registered");
    QTest::newRow("unknown_class_id")
        << Setup::Registered << QStringList{"--class-id", "{11111111-2222-3333-4444-555555555555}"}
        << 3 << QStringLiteral("{11111111-2222-3333-4444-555555555555} is not registered");
    QTest::newRow("module_file_missing") << Setup::ModuleFileMissing << QStringList{} << 3
                                         << QStringLiteral("cannot load the module");
    QTest::newRow("module_without_entry_points")
        << Setup::ModuleWithoutEntryPoints << QStringList{} << 3
        << QStringLiteral("has no entry point DllGetClassObject");
    QTest::newRow("corrupt_registry_store") << Setup::CorruptRegistryStore << QStringList{} << 3
                                            << QStringLiteral("registry store cannot be read");
    QTest::newRow("class_id_not_a_guid") << Setup::Registered << QStringList{"--class-id", "xyz"}
                                         << 1 << QStringLiteral("\"xyz\" is not a class id");
    QTest::newRow("register_missing_module")
        << Setup::NothingRegistered
        << QStringList{"--register", "--module", "/nonexistent/OrvantXConfig.so"} << 3
        << QStringLiteral("cannot load the module");
}

void TestHostProgram::badInputIsReported() {
    QFETCH(Setup, setup);
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    // Each row gets a fresh directory. prepare is called without a server, so no row reaches a PDM
    // connection through Data.ini.
    QTemporaryDir dir;
    prepare(dir, setup);
    const Run result = run(withDataDirectory(dir, arguments + QStringList{"--close-after-start"}),
                           dir.filePath(QStringLiteral("registry")));
    QVERIFY2(result.exitCode == exitCode,
             qPrintable(QStringLiteral("exit %1: %2").arg(result.exitCode).arg(result.err)));
    // Every message carries the program's prefix, which is checked apart from the row's own text.
    QVERIFY2(result.err.contains(QStringLiteral("orvant-host: ")), qPrintable(result.err));
    QVERIFY2(result.err.contains(message), qPrintable(result.err));
}

void TestHostProgram::encodedPasswordDecodes() {
    // The plain text mixes Cyrillic letters with a semicolon, quotes and an equals sign.
    const QString plain = QStringLiteral("Пароль; 'x'=1");
    // No registry store is needed to encode a password, so the directory is empty.
    const Run result = run({QStringLiteral("--encode-password"), plain}, QString());
    QCOMPARE(result.exitCode, 0);
    const QString stored = result.out.trimmed();
    QVERIFY(!stored.isEmpty());
    // Read back the way the control reads the reference data: digit code, then the key.
    const QString coded = CodeToString(stored);
    QCOMPARE(SqlCredentialCode::decode(coded, QLatin1String(SqlCredentialCode::kKey)), plain);
    // Decoding with another key must not give the plain text back, which shows the key takes part
    // in the code.
    QVERIFY(SqlCredentialCode::decode(coded, QStringLiteral("00")) != plain);
}

void TestHostProgram::signalClosesTheWindow_data() {
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
}

// Stopped from outside while it runs, the host closes as its close button would: the control's
// lock row goes, nothing waits for a user, and the exit code tells the signal.
void TestHostProgram::signalClosesTheWindow() {
    QFETCH(int, signal);
    QTemporaryDir dir;
    prepare(dir, Setup::Registered, m_server.connectionString());
    // Started directly rather than through run, because run waits for the end while this test has
    // to signal the program while it runs.
    QProcess host;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ORVANT_REGISTRY_DIR"),
                       dir.filePath(QStringLiteral("registry")));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    host.setProcessEnvironment(environment);
    host.start(kProgram, withDataDirectory(dir, {}));
    QString error;
    // A connection of the test's own to the SQLite file in the data directory. Its name carries
    // the signal number, so the two rows use different connection names.
    const QSqlDatabase db = SqlDatabase::open(
        CappDatabaseParams::sqlite(dir.filePath(QStringLiteral("data/capp.sqlite"))),
        QStringLiteral("signal-host-%1").arg(signal), &error);
    QVERIFY2(db.isValid(), qPrintable(error));
    const auto lockRows = [&] {
        auto rows = SqlDatabase::select(
            db, QStringLiteral("select count(*) from ORVANTD where PARAMNAME = 'Locked'"));
        // Gives -1 when the query fails or returns no row, which never equals the expected 0 or 1.
        return rows && rows->next() ? rows->value(0).toInt() : -1;
    };
    // The control has started once its lock row is there.
    QTRY_COMPARE_WITH_TIMEOUT(lockRows(), 1, 60000);
    // kill comes only after the lock row exists, so the signal reaches a control that has fully
    // started.
    QCOMPARE(::kill(pid_t(host.processId()), signal), 0);
    QVERIFY(host.waitForFinished(60000));
    QCOMPARE(host.exitStatus(), QProcess::NormalExit);
    // The host reports 128 plus the signal number, as a shell does. SIGTERM, 15, gives 143.
    QCOMPARE(host.exitCode(), 128 + signal);
    // The lock row is gone after exit, so the control was closed through its normal path.
    QCOMPARE(lockRows(), 0);
}

// The test process itself needs no GUI. The host runs with the offscreen platform in its own
// process.
QTEST_GUILESS_MAIN(TestHostProgram)
#include "tst_hostprogram.moc"
