/*
 * Runs every writer in a shared table against a fresh temporary directory and checks the
 * permission text of each file that the writer's row names. The process umask is set once to 022,
 * so a writer that kept default permissions would leave 0644. For rows marked as rewriting, the
 * test then widens each file, collects notes through a handler, writes again and expects mode 0600
 * and one note per file. The handler is removed after every row.
 */
#include "host/cappmodelfile.h"
#include "host/demodata.h"
#include "host/referencedata.h"
#include "platform/commodule.h"
#include "platform/inifile.h"
#include "platform/privatefile.h"
#include "platform/registrystore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

#include <functional>

// Every writer of a file with credentials or settings makes it for its owner alone (mode 0600)
// under an umask that would let everybody read it, and one that writes an existing file again
// narrows a wider mode, with a note naming the file.
class TestPrivateFiles : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void writtenForTheOwnerAlone_data();
    void writtenForTheOwnerAlone();
    void cleanup();
};

namespace {

using WriteFiles = std::function<bool(const QDir &dir, QString *error)>;

// One table row: the QTest row name, the file names relative to the directory that are checked
// after writing, and the call that writes them, which fills error on failure.
struct Writer {
    const char *name;
    QStringList files;  // what it writes in the directory
    bool rewrites;      // writes its files again when they exist
    WriteFiles write;
};

RegistryStore storeIn(const QDir &dir) {
    return RegistryStore(dir.filePath(QStringLiteral("user.json")),
                         dir.filePath(QStringLiteral("machine.json")));
}

// Each call builds a new store on the same two paths, so the second write of a rewrite row goes
// through a new object that finds its file already on disk.
bool setServer(const QDir &dir, RegistryRoot root, QString *error) {
    return storeIn(dir).setValue(root, QStringLiteral("Software\\Delvarn\\Orvant"),
                                 QStringLiteral("SP"),
                                 ComRegistry::stringValue(QStringLiteral("srv")), error);
}

// Built once and read both by the data function, which stores only an index per row, and by the
// test, which looks the index up again; the table's order therefore fixes the row indices.
const std::vector<Writer> &writers() {
    static const std::vector<Writer> table = {
        {"data_ini",
         {"Data.ini"},
         true,
         [](const QDir &dir, QString *error) {
             return IniFile(dir.filePath(QStringLiteral("Data.ini")))
                 .writeString(QStringLiteral("OrvantX"), QStringLiteral("SP"),
                              QStringLiteral("srv"), error);
         }},
        {"registry_user",
         {"user.json"},
         true,
         [](const QDir &dir, QString *error) {
             return setServer(dir, RegistryRoot::CurrentUser, error);
         }},
        {"registry_machine",
         {"machine.json"},
         true,
         [](const QDir &dir, QString *error) {
             return setServer(dir, RegistryRoot::LocalMachine, error);
         }},
        {"reference_data",
         {"reference.json"},
         true,
         [](const QDir &dir, QString *error) {
             return ReferenceData().save(dir.filePath(QLatin1String(ReferenceData::kFileName)),
                                         error);
         }},
        {"capp_model",
         {"structure.gtp"},
         true,
         [](const QDir &dir, QString *error) {
             return CappModelFile().save(dir.filePath(QLatin1String(CappModelFile::kFileName)),
                                         error);
         }},
        {"demo_data",
         {"Data.ini", "reference.json", "structure.gtp", "capp.sqlite"},
         false,
         [](const QDir &dir, QString *error) { return DemoData::write(dir.path(), {}, error); }},
        {"createdb_sqlite",
         {"capp.sqlite"},
         false,
         [](const QDir &dir, QString *error) {
             // Runs the external tool whose path comes from the build macro, asking it to create
             // the SQLite file in the test directory.
             QProcess tool;
             tool.start(QStringLiteral(ORVANT_CREATEDB),
                        {QStringLiteral("--sqlite"), dir.filePath(QStringLiteral("capp.sqlite"))});
             // Waits up to 60000 ms; a timeout or a nonzero exit code fails the row, and the
             // tool's standard error becomes the message printed by QVERIFY2.
             const bool done = tool.waitForFinished(60000) && tool.exitCode() == 0;
             if (!done && error) {
                 *error = QString::fromLocal8Bit(tool.readAllStandardError());
             }
             return done;
         }},
    };
    return table;
}

// Uses PrivateFile's own formatting, so the comparison with "0600" matches how that class prints a
// mode.
QString modeOf(const QString &fileName) {
    return PrivateFile::modeText(QFileInfo(fileName).permissions());
}

}  // namespace

// With 022 the group and other read bits survive file creation, so a writer that does not set the
// mode itself produces 0644 and fails the first comparison.
void TestPrivateFiles::initTestCase() {
    ::umask(022);  // what most accounts have: files are made readable by everybody
}

// The handler captures a list that is local to the test function, so it has to be cleared once
// that function has returned.
void TestPrivateFiles::cleanup() {
    PrivateFile::setNoteHandler({});
}

void TestPrivateFiles::writtenForTheOwnerAlone_data() {
    QTest::addColumn<int>("writer");
    for (size_t i = 0; i < writers().size(); ++i) {
        QTest::newRow(writers()[i].name) << int(i);
    }
}

void TestPrivateFiles::writtenForTheOwnerAlone() {
    QFETCH(int, writer);
    const Writer &writing = writers()[size_t(writer)];
    QTemporaryDir temporary;
    const QDir dir(temporary.path());
    QString error;
    QVERIFY2(writing.write(dir, &error), qPrintable(error));
    for (const QString &file : writing.files) {
        QCOMPARE(modeOf(dir.filePath(file)), QStringLiteral("0600"));
    }
    if (!writing.rewrites) {
        return;
    }

    QStringList notes;
    // Installed only after the first write, so that only notes from the second write are counted.
    PrivateFile::setNoteHandler([&](const QString &text) { notes.append(text); });
    for (const QString &file : writing.files) {
        // Adds group and other read to owner-only access, which gives the 0644 that the expected
        // note reports as the old mode.
        QVERIFY(QFile::setPermissions(
            dir.filePath(file), PrivateFile::kOwnerOnly | QFile::ReadGroup | QFile::ReadOther));
    }
    QVERIFY2(writing.write(dir, &error), qPrintable(error));
    // Notes are matched to files by position, so a writer with several files would have to note
    // them in the order its row lists them.
    QCOMPARE(notes.size(), writing.files.size());
    for (qsizetype i = 0; i < writing.files.size(); ++i) {
        const QString file = dir.filePath(writing.files[i]);
        QCOMPARE(modeOf(file), QStringLiteral("0600"));
        QCOMPARE(notes[i], file + QStringLiteral(": файл могли читать или изменять другие "
                                                 "пользователи (права 0644); теперь он записан с "
                                                 "правами 0600"));
    }
}

QTEST_GUILESS_MAIN(TestPrivateFiles)
#include "tst_privatefiles.moc"
