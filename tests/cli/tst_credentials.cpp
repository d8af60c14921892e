/*
 * Starts an application server once, writes fresh demo data into a new temporary directory before
 * each test row, and runs the command-line tool against it as a child process. One test makes the
 * tool pause after it takes its lock, so its arguments can be read from /proc while it still runs.
 * It then releases the tool through standard input and checks the exit status and stderr. The
 * other test exports settings to a file and compares the file's permission bits and any note with
 * the table row. Two helpers convert between octal integers and Qt permission sets through
 * PrivateFile, so expected modes can be written as literals like 0600.
 */
#include "host/demodata.h"
#include "platform/privatefile.h"
#include "support/appserverprocess.h"
#include "support/configurator.h"
#include "support/shareddatabase.h"
#include "support/testdatabase.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

// What the tool's credentials and files show to the other users of the machine: the
// PostgreSQL password never stands in the command line of a run given it by --pg-file or by
// libpq's password file (the test reads /proc/PID/cmdline of the running tool), a password
// that does gets a warning; an export into a file gets mode 0600 unless --mode says otherwise,
// and an existing file readable by others is narrowed with a note.
class TestCredentials : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void passwordStaysOutOfTheCommandLine_data();
    void passwordStaysOutOfTheCommandLine();
    void exportFileMode_data();
    void exportFileMode();

private:
    // Recomputed from m_dir, so it names the current row's directory only after init has replaced
    // m_dir.
    QString dataDir() const { return m_dir->filePath(QStringLiteral("data")); }
    QProcessEnvironment environment() const;
    // A file of the test directory with `text` and `mode`.
    QString writeFile(const QString &name, const QByteArray &text, QFile::Permissions mode);

    // Shared by every row: it is started once in initTestCase, and its connection string is
    // written into each fresh demo data directory.
    AppServerProcess m_server;
    // Replaced in init, so each row starts with an empty directory, and the previous row's
    // directory goes away with its QTemporaryDir.
    std::unique_ptr<QTemporaryDir> m_dir;
};

namespace {

// Distinctive enough that a plain substring search of the command line or stderr finds it only if
// the password leaked.
const QByteArray kSecret = "Zx9-secret-of-the-test";

// Goes through octal text, e.g. 0640 becomes "640". The optional is dereferenced without a check,
// so only valid modes may be passed.
QFile::Permissions permissionsOf(int mode) {
    return *PrivateFile::modeFromText(QString::number(mode, 8));
}

// The reverse of permissionsOf: the file's Qt permissions are rendered as octal text and parsed
// back with base 8, so a file with rw-r----- comes back as 0640.
int modeOf(const QString &fileName) {
    return PrivateFile::modeText(QFileInfo(fileName).permissions()).toInt(nullptr, 8);
}

}  // namespace

void TestCredentials::initTestCase() {
    ::umask(022);  // what most accounts have: files are made readable by everybody
    // An empty result from importFile counts as success, and the server is started only after it.
    QVERIFY(m_server.importFile(demoPdmDescriptionFile()).isEmpty());
    QVERIFY2(m_server.start(), qPrintable(m_server.error()));
}

void TestCredentials::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QString error;
    // The demo data refers to the server started in initTestCase, so every row depends on
    // initTestCase having succeeded.
    QVERIFY2(DemoData::write(dataDir(), {m_server.connectionString(), {}}, &error),
             qPrintable(error));
}

QProcessEnvironment TestCredentials::environment() const {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Points the registry at the row's temporary directory, so each run of the tool starts from a
    // directory no earlier row used.
    environment.insert(QStringLiteral("ORVANT_REGISTRY_DIR"),
                       m_dir->filePath(QStringLiteral("registry")));
    return environment;
}

QString TestCredentials::writeFile(const QString &name, const QByteArray &text,
                                   QFile::Permissions mode) {
    const QString fileName = m_dir->filePath(name);
    QFile file(fileName);
    // A failed open or a short write only logs a warning; the row goes on and fails later where
    // the file is used.
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size()) {
        qWarning("cannot write %s", qPrintable(fileName));
    }
    file.close();
    // Permissions are set after writing, so the umask 022 set in initTestCase cannot reduce them;
    // e.g. 0644 stays readable by others.
    QFile::setPermissions(fileName, mode);
    return fileName;
}

void TestCredentials::passwordStaysOutOfTheCommandLine_data() {
    QTest::addColumn<QString>("given");  // where the password is given
    QTest::addColumn<int>("fileMode");   // of the file that holds it
    QTest::addColumn<bool>("inCommandLine");
    QTest::addColumn<QString>("warning");  // empty: none
    // Both file-based ways are tried at 0600, and the pg-file also at 0644, where it must still
    // stay out of the command line but draw a warning. Only --pg is expected to put the password
    // in /proc.
    QTest::newRow("pg_file") << "pg-file" << 0600 << false << "";
    QTest::newRow("pg_file_readable_by_others")
        << "pg-file" << 0644 << false << "holds a password and can be read by other users";
    QTest::newRow("pgpassfile") << "PGPASSFILE" << 0600 << false << "";
    QTest::newRow("pg_argument") << "pg" << 0600 << true
                                 << "the password given with --pg can be read by every user";
}

// The tool's resave held after its lock, connected with the password given one way or
// another; its command line read meanwhile, then let go.
void TestCredentials::passwordStaysOutOfTheCommandLine() {
    QFETCH(QString, given);
    QFETCH(int, fileMode);
    QFETCH(bool, inCommandLine);
    QFETCH(QString, warning);
    // The row is skipped when no PostgreSQL is configured for the tests; otherwise any setup error
    // fails it.
    SharedCappDatabase database(QString::fromLatin1(TestDatabase::kPostgres), dataDir());
    if (!database.skipReason().isEmpty()) {
        QSKIP(qPrintable(database.skipReason()));
    }
    QVERIFY2(database.error().isEmpty(), qPrintable(database.error()));

    const QString withPassword = database.connInfo() + " password=" + QString::fromLatin1(kSecret);
    QStringList arguments{"resave", "--user", "1", "--data-dir", dataDir()};
    QProcessEnvironment env = environment();
    // Makes the tool stop after taking its lock and wait for input, so its process is still alive
    // when /proc is read.
    env.insert(QStringLiteral("ORVANT_CONFIG_PAUSE_AFTER_LOCK"), QStringLiteral("1"));
    if (given == u"pg") {
        arguments << "--pg" << withPassword;
    } else if (given == u"pg-file") {
        arguments << "--pg-file"
                  << writeFile("capp.conninfo", withPassword.toUtf8() + '\n',
                               permissionsOf(fileMode));
    } else {
        env.insert(QStringLiteral("PGPASSFILE"),
                   writeFile("pgpass", "*:*:*:*:" + kSecret + '\n', permissionsOf(fileMode)));
        arguments << "--pg" << database.connInfo();
    }

    QProcess tool;
    tool.setProcessEnvironment(env);
    tool.start(QStringLiteral(ORVANT_CLI_PROGRAM), arguments);
    tool.setReadChannel(QProcess::StandardError);
    QByteArray err;
    // Reading stops only once the pause message has arrived, so the tool has parsed its arguments
    // by then. Each wait allows 60 s, and a timeout fails with the stderr read so far.
    while (!err.contains("paused after the lock")) {
        QVERIFY2(tool.waitForReadyRead(60000), err.constData());
        err += tool.readAllStandardError();
    }
    QFile commandLine(QStringLiteral("/proc/%1/cmdline").arg(tool.processId()));
    QVERIFY(commandLine.open(QIODevice::ReadOnly));
    const QByteArray seen = commandLine.readAll();
    // Guards against reading an empty or foreign cmdline, which would make the absence check below
    // pass trivially.
    QVERIFY(seen.contains("resave"));  // the running tool's own
    QCOMPARE(seen.contains(kSecret), inCommandLine);

    // The newline releases the paused tool; the tool then finishes its resave and exits.
    tool.write("\n");
    tool.closeWriteChannel();
    QVERIFY(tool.waitForFinished(120000));
    err += tool.readAllStandardError();
    QVERIFY2(tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0, err.constData());
    // When no warning is expected, stderr may not contain the word "warning" at all; otherwise it
    // must contain the row's text.
    QVERIFY2(warning.isEmpty() ? !err.contains("warning") : err.contains(warning.toUtf8()),
             err.constData());
    // Even the warning about a readable password must not echo the secret itself.
    QVERIFY2(!err.contains(kSecret), err.constData());
}

void TestCredentials::exportFileMode_data() {
    QTest::addColumn<int>("existingMode");  // 0: no file there before
    QTest::addColumn<QString>("modeOption");
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("narrowed");  // a note says so
    // A new file gets 0600 or the --mode value. An existing 0644 file is narrowed to 0600 with a
    // note. An existing 0600 file is widened only when --mode asks, and without a note.
    QTest::newRow("new_file") << 0 << "" << 0600 << false;
    QTest::newRow("new_file_mode_0640") << 0 << "0640" << 0640 << false;
    QTest::newRow("existing_0644_narrowed") << 0644 << "" << 0600 << true;
    QTest::newRow("existing_0600_widened_on_request") << 0600 << "0644" << 0644 << false;
}

void TestCredentials::exportFileMode() {
    QFETCH(int, existingMode);
    QFETCH(QString, modeOption);
    QFETCH(int, mode);
    QFETCH(bool, narrowed);
    const QString file = m_dir->filePath(QStringLiteral("settings.json"));
    if (existingMode != 0) {
        // The stale content is not JSON, so the format check below also shows that the file was
        // overwritten.
        writeFile(QStringLiteral("settings.json"), "old", permissionsOf(existingMode));
    }
    QStringList arguments{"export", "--output", file, "--data-dir", dataDir()};
    if (!modeOption.isEmpty()) {
        arguments << "--mode" << modeOption;
    }
    QProcess tool;
    tool.setProcessEnvironment(environment());
    tool.start(QStringLiteral(ORVANT_CLI_PROGRAM), arguments);
    QVERIFY(tool.waitForFinished(120000));
    const QString err = QString::fromLocal8Bit(tool.readAllStandardError());
    QVERIFY2(tool.exitCode() == 0, qPrintable(err));
    // The export goes only to the file; stdout must stay empty.
    QCOMPARE(tool.readAllStandardOutput(), QByteArray());

    QFile written(file);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(QJsonDocument::fromJson(written.readAll()).object().value("format").toString(),
             QStringLiteral("orvant-settings"));
    // Compared as octal text, so a failure prints e.g. 644 against 600 instead of decimal 420
    // against 384.
    QCOMPARE(QString::number(modeOf(file), 8), QString::number(mode, 8));
    // The old mode is fixed at 0644 here because only the existing_0644_narrowed row expects the
    // note.
    const QString note =
        QStringLiteral("%1: файл могли читать или изменять другие пользователи (права 0644)")
            .arg(file);
    QVERIFY2(err.contains(note) == narrowed, qPrintable(err));
}

QTEST_GUILESS_MAIN(TestCredentials)
#include "tst_credentials.moc"
