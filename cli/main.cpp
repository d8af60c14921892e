// orvant-config: the configurator's load, validation and save without a window, for
// administrators' scripts. It works on a host data directory and CAPP database as the host
// program does, logs on to the application server named there, and runs the same loaders and
// savers as the control.
//
//   orvant-config validate|export|resave --data-dir DIR [--user KEY|NAME]
//                 [--pg CONNINFO | --pg-file FILE]
//   orvant-config missing-names [--json] --data-dir DIR ...
//   orvant-config export --output FILE [--mode 0600] --data-dir DIR ...
//   orvant-config resave [--allow-deletions] --data-dir DIR ...
//   orvant-config import FILE [--dry-run] [--allow-deletions] --data-dir DIR ...
//   orvant-config diff FILE [FILE2] [--readable] [--data-dir DIR ...]
//   orvant-config unlock --holder NAME [--force] --data-dir DIR [--user KEY|NAME] [--pg ...]
//
// Exit codes: 0 done (diff: the same); 1 validate or import found entries that no longer match
// the PDM database, missing-names found names the PDM database lacks, diff found differences;
// 2 the logon or the load failed (usage errors too), or resave or import by a user who may not
// modify parameters; 3 resave or import refused: another user holds the lock, took it away during
// the run, or the settings were written by somebody else since the tool loaded them; 4 resave or
// import could not write everything; 5 resave or import would delete rows the load left out (names
// the PDM database lacks, rows of no node) and --allow-deletions was not given: nothing was
// written, the rows are listed; 7 the file is not settings of this form (each problem is printed);
// 8 the lock row could not be written (a read-only or full database: the database's reason is
// printed); 130 and 143 stopped by SIGINT or SIGTERM (a write that was running is rolled back, the
// lock row removed); unlock's own codes are in unlockcommand.h.
#include "cli/unlockcommand.h"
#include "control/connect/commonproc.h"
#include "control/connect/configlock.h"
#include "control/connect/hostcontext.h"
#include "control/connect/logon.h"
#include "control/pages/pagelist.h"
#include "control/session/configsession.h"
#include "control/textform/namemapfile.h"
#include "control/textform/pendingchanges.h"
#include "control/textform/settingsimport.h"
#include "control/textform/settingstext.h"
#include "host/hostsession.h"
#include "platform/com.h"
#include "platform/heapretention.h"
#include "platform/interruption.h"
#include "platform/messageservice.h"
#include "platform/privatefile.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

namespace {

enum Exit {
    Done = 0,
    Mismatches = 1,
    Failed = 2,
    Locked = 3,
    NotSaved = 4,
    WouldDelete = 5,
    BadFile = 7,
    CannotLock = 8,
};

int fail(int code, const QString &text) {
    QTextStream(stderr) << "orvant-config: " << text << Qt::endl;
    return code;
}

// The exit of a run that a signal stopped: the shell's convention, 128 + the signal.
int interrupted(const QString &what) {
    return fail(128 + Interruption::requested(), QStringLiteral("stopped by a signal: ") + what);
}

// For tests of what happens between taking the lock and writing: with
// ORVANT_CONFIG_PAUSE_AFTER_LOCK set, a writer says so on standard error and waits for a line on
// standard input.
void pauseAfterLockForTests() {
    if (qEnvironmentVariableIsSet("ORVANT_CONFIG_PAUSE_AFTER_LOCK")) {
        QTextStream(stderr) << "orvant-config: paused after the lock" << Qt::endl;
        QTextStream(stdin).readLine();
    }
}

// The lock for a writer: Done, or the exit of a refused lock with its message printed.
int takeLock(ConfigSession &session) {
    const LockDecision lock = session.decideLock();
    if (lock.editable) {
        pauseAfterLockForTests();
        return Done;
    }
    if (Interruption::requested() != 0) {
        return interrupted(QStringLiteral("nothing was written"));
    }
    return fail(lock.heldBy || lock.writeError.isEmpty() ? Locked : CannotLock, lock.warning);
}

int refused(const WriteRefusal &refusal) {
    return fail(Locked, QStringLiteral("nothing was written: ") + refusal.text());
}

// Logs on and loads every page; false with the reason.
bool openSession(ConfigSession &session, HostSession &host, QString &error) {
    TCommonProc &proc = session.start(host.application().as<IApplication_>());
    // Questions and problems go to standard error as the console's boxes; nothing waits for a
    // user, so nothing is tried again.
    proc.askRetry = [](const QString &text) {
        return MessageService::current().message(retryQuestion(text, nullptr)) ==
               MessageButton::Retry;
    };
    proc.tellProblem = [](const Problem &problem) {
        MessageService::current().message(messageOf(problem, nullptr));
    };
    Outcome<> opened = session.openCappDatabase();
    if (opened) {
        opened = session.logOn();
    }
    if (!opened) {
        error = opened.problems().constFirst().text;
        return false;
    }
    if (proc.DBList.isEmpty()) {
        error = QStringLiteral("no PDM database of the application server accepts the user");
        return false;
    }
    if (!session.openPdmDatabase(proc.CurrentDB)) {
        error = QStringLiteral("the PDM database \"%1\" cannot be opened").arg(proc.CurrentDB);
        return false;
    }
    session.load([](int, const QString &) {});
    if (!proc.LoadFailures.isEmpty()) {
        error = QStringLiteral("the settings could not be read completely: ") +
                proc.LoadFailures.join(QStringLiteral("; "));
        return false;
    }
    return true;
}

int validate(ConfigSession &session) {
    QTextStream out(stdout);
    for (const QString &line : std::as_const(session.proc().ValidationErrors)) {
        out << line << '\n';
    }
    return session.proc().ValidationErrors.isEmpty() ? Done : Mismatches;
}

QString kindText(MissingName::Kind kind) {
    static const char *const kTexts[] = {"type", "link", "attribute"};  // by Kind
    return QString::fromLatin1(kTexts[int(kind)]);
}

// One line a name: `link "Name" (required): Page: 2 uses, e.g. "A / B", "C"; Other page: 1 use`.
QString missingNameLine(const MissingName &missing) {
    QStringList uses;
    for (const MissingName::Use &use : missing.uses) {
        QString text = QStringLiteral("%1: %2 %3")
                           .arg(use.page, QString::number(use.count),
                                use.count == 1 ? QStringLiteral("use") : QStringLiteral("uses"));
        if (!use.examples.isEmpty()) {
            text += QStringLiteral(", e.g. \"") + use.examples.join(QStringLiteral("\", \"")) +
                    QStringLiteral("\"");
        }
        uses.append(text);
    }
    return QStringLiteral("%1 \"%2\" (%3): %4")
        .arg(kindText(missing.kind), missing.name,
             missing.required ? QStringLiteral("required") : QStringLiteral("not required"),
             uses.join(QStringLiteral("; ")));
}

QJsonObject missingNameObject(const MissingName &missing) {
    QJsonArray uses;
    for (const MissingName::Use &use : missing.uses) {
        uses.append(
            QJsonObject{{QStringLiteral("page"), use.page},
                        {QStringLiteral("count"), use.count},
                        {QStringLiteral("examples"), QJsonArray::fromStringList(use.examples)}});
    }
    return {{QStringLiteral("kind"), kindText(missing.kind)},
            {QStringLiteral("name"), missing.name},
            {QStringLiteral("required"), missing.required},
            {QStringLiteral("uses"), uses}};
}

// The PDM names the loaded settings use and the PDM database lacks, by kind and name.
int printMissingNames(ConfigSession &session, bool json) {
    const auto &missingNames = session.proc().MissingNames;
    QTextStream out(stdout);
    if (json) {
        QJsonArray names;
        for (const MissingName &missing : missingNames) {
            names.append(missingNameObject(missing));
        }
        out << QJsonDocument(names).toJson(QJsonDocument::Indented);
    } else {
        for (const MissingName &missing : missingNames) {
            out << missingNameLine(missing) << '\n';
        }
    }
    return missingNames.isEmpty() ? Done : Mismatches;
}

// Where export writes: standard output, or a file with a mode of its own.
struct ExportTarget {
    QString fileName;  // empty: standard output
    QFileDevice::Permissions permissions = PrivateFile::kOwnerOnly;
};

int exportSettings(ConfigSession &session, const ExportTarget &target) {
    // Written as it is made, without a copy of the whole text in another encoding.
    if (!target.fileName.isEmpty()) {
        QString reason;
        const QJsonObject document = session.document();
        if (!PrivateFile::write(
                target.fileName,
                [&](QIODevice &file) { return SettingsText::write(document, file); }, &reason,
                target.permissions)) {
            return fail(Failed, QStringLiteral("the settings could not be written to %1: %2")
                                    .arg(target.fileName, reason));
        }
        return Done;
    }
    QFile out;
    if (!out.open(stdout, QIODevice::WriteOnly) || !SettingsText::write(session.document(), out) ||
        !out.flush()) {
        return fail(Failed,
                    QStringLiteral("the settings could not be written: ") + out.errorString());
    }
    return Done;
}

// The settings of a file in the text form, read into `pages`; nullopt when the file cannot be
// read or is not such settings (each problem printed).
std::optional<QJsonObject> readSettingsFile(const QString &fileName, PageSet &pages) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        fail(BadFile, QStringLiteral("%1: %2").arg(fileName, file.errorString()));
        return std::nullopt;
    }
    QString error;
    const auto document = SettingsText::parse(file.readAll(), error);
    if (!document) {
        fail(BadFile, QStringLiteral("%1: %2").arg(fileName, error));
        return std::nullopt;
    }
    QStringList problems;
    if (!SettingsText::read(*document, pages, problems)) {
        for (const QString &problem : std::as_const(problems)) {
            fail(BadFile, QStringLiteral("%1: %2").arg(fileName, problem));
        }
        return std::nullopt;
    }
    return document;
}

int printDifferences(const QJsonObject &from, const QJsonObject &to, bool readable) {
    QTextStream out(stdout);
    const QList<SettingsChange> changes = settingsChanges(from, to);
    const QStringList lines = readable ? readableChangeLines(changes) : changeLines(changes);
    for (const QString &line : lines) {
        out << line << '\n';
    }
    return lines.isEmpty() ? Done : Mismatches;
}

// Rows of the tables that a write of the pages `written` (by slot) would delete although the
// load left them out; Done when there are none or `allowed`, else WouldDelete. The rows are
// printed either way. (What the pages hold now does not matter: an import writes other
// settings into the tables of a page the load may have left empty.)
int checkDeletions(ConfigSession &session,
                   const std::array<bool, SettingsPages::SlotCount> &written, bool allowed) {
    const QList<SettingsChange> deletions = session.deletionsOfWrite(written);
    if (deletions.isEmpty()) {
        return Done;
    }
    QTextStream err(stderr);
    err << "orvant-config: the save deletes rows that the load left out (names the PDM database \""
        << session.proc().CurrentDB << "\" lacks, or rows of no node):\n";
    for (const QString &line : deletionSummary(deletions) + changeLines(deletions)) {
        err << "  " << line << '\n';
    }
    err.flush();
    if (allowed) {
        return Done;
    }
    return fail(WouldDelete, QStringLiteral("nothing was written; give --allow-deletions to "
                                            "save and delete these rows"));
}

// Every page that holds settings (an empty one is not written: its tables keep their rows).
std::array<bool, SettingsPages::SlotCount> pagesWithSettings(const PageSet &pages) {
    std::array<bool, SettingsPages::SlotCount> written{};
    for (const PageEntry &entry : pageList()) {
        written[size_t(entry.slot)] = !pages.settings(entry.slot)->isEmpty();
    }
    return written;
}

// Writes the pages as a Save-all writes them, under the lock; a page that is empty (as it was
// at the load) is passed over with a note.
int saveUnderLock(ConfigSession &session) {
    if (const int locked = takeLock(session); locked != Done) {
        return locked;
    }
    for (const PageEntry &entry : pageList()) {
        if (session.pageSet().settings(entry.slot)->isEmpty()) {
            QTextStream(stderr) << "orvant-config: the page \"" << entry.caption
                                << "\" is empty: its tables keep their rows" << Qt::endl;
        }
    }
    const SettingsPages::SaveOutcome outcome = session.save({}, SettingsPages::EmptyPages::Skip);
    const bool unlocked = session.unlock();
    if (outcome.refusal) {
        return refused(*outcome.refusal);
    }
    if (Interruption::requested() != 0) {
        return interrupted(QStringLiteral("nothing was written"));
    }
    if (!outcome.saved) {
        return fail(NotSaved, QStringLiteral("the settings were not saved (see above)"));
    }
    return unlocked ? Done : fail(NotSaved, QStringLiteral("the lock row could not be removed"));
}

int resave(ConfigSession &session, bool allowDeletions) {
    if (const int deletions =
            checkDeletions(session, pagesWithSettings(session.pageSet()), allowDeletions);
        deletions != Done) {
        return deletions;
    }
    return saveUnderLock(session);
}

// Tells what a trial of a file's settings found; Done when it found nothing.
int reportTrial(const ImportTrial &trial) {
    if (!trial.mismatches.isEmpty()) {
        QTextStream out(stdout);
        for (const QString &line : trial.mismatches) {
            out << line << '\n';
        }
        return fail(Mismatches, QStringLiteral("the file names what the PDM database does not "
                                               "have; nothing was written"));
    }
    if (!trial.problems.isEmpty()) {
        const Exit exit = trial.saveFailed ? NotSaved : BadFile;
        for (const QString &problem : trial.problems) {
            fail(exit, problem);
        }
        return fail(exit, QStringLiteral("nothing was written"));
    }
    for (const QString &page : trial.emptyPages) {
        QTextStream(stderr) << "orvant-config: the page \"" << page
                            << "\" is empty in the file: its tables keep their rows" << Qt::endl;
    }
    return Done;
}

// Checks the file's settings against the open PDM database and the tables: a dry run tries
// them in a scratch database and prints what would change; otherwise they are written under
// the lock as a Save-all writes them and read back before the commit, so that settings that
// would not come back as given are not written at all.
int importSettings(ConfigSession &session, PageSet &imported, bool dryRun, bool allowDeletions) {
    TCommonProc &proc = session.proc();
    if (dryRun) {
        if (const int result = reportTrial(session.tryImport(imported)); result != Done) {
            return result;
        }
        checkDeletions(session, pagesWithSettings(imported), true);
        printDifferences(session.document(), SettingsText::document(imported, proc.CurrentDB),
                         false);
        return Done;
    }
    if (const int deletions = checkDeletions(session, pagesWithSettings(imported), allowDeletions);
        deletions != Done) {
        return deletions;
    }
    if (const int locked = takeLock(session); locked != Done) {
        return locked;
    }
    const ImportTrial trial = session.writeImported(imported);
    const bool unlocked = session.unlock();
    if (trial.refusal) {
        return refused(*trial.refusal);
    }
    if (!trial.written && Interruption::requested() != 0) {
        return interrupted(QStringLiteral("nothing was written"));
    }
    if (const int result = reportTrial(trial); result != Done) {
        return result;
    }
    return unlocked ? Done : fail(NotSaved, QStringLiteral("the lock row could not be removed"));
}

// Loads the settings again with the map's replacements of missing names and saves them as
// resave does; a dry run prints what the map changes and the rows a save would delete.
int mapNames(ConfigSession &session, const QString &fileName, const QByteArray &text, bool dryRun,
             bool allowDeletions) {
    TCommonProc &proc = session.proc();
    const NameMapReading reading = readNameMap(text, proc);
    for (const QString &note : reading.notes) {
        QTextStream(stderr) << "orvant-config: " << fileName << ": " << note << Qt::endl;
    }
    if (!reading.problems.isEmpty()) {
        for (const QString &problem : reading.problems) {
            fail(BadFile, QStringLiteral("%1: %2").arg(fileName, problem));
        }
        return fail(BadFile, QStringLiteral("nothing was written"));
    }
    if (reading.map.isEmpty()) {
        return fail(Done,
                    QStringLiteral("%1 replaces no missing name: nothing to do").arg(fileName));
    }
    session.loadWithNameMap(reading.map, [](int, const QString &) {});
    if (!proc.LoadFailures.isEmpty()) {
        return fail(Failed, QStringLiteral("the settings could not be read completely: ") +
                                proc.LoadFailures.join(QStringLiteral("; ")));
    }
    if (dryRun) {
        const QList<SettingsChange> changes =
            settingsChanges(session.pageSet().loadedJson(proc, session.pages()),
                            session.pageSet().toJson(), {}, proc.NameReplacements.renames());
        QTextStream out(stdout);
        for (const QString &line : changeLines(changes)) {
            out << line << '\n';
        }
        checkDeletions(session, pagesWithSettings(session.pageSet()), true);
        return Done;
    }
    return resave(session, allowDeletions);
}

}  // namespace

static int run(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("orvant-config"));
    installQtTranslations();  // the system's error texts in the language of the messages
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Loads, checks, exports, imports, compares or saves again the integration settings of a "
        "CAPP database without a window.\n\nCommands:\n"
        "  validate       print the entries that no longer match the PDM database\n"
        "  missing-names  print the PDM names the settings use and the PDM database lacks, "
        "with their uses (--json: as a JSON array)\n"
        "  export         print the loaded settings in the text form (JSON), or write them "
        "into --output FILE\n"
        "  import FILE    check the file's settings, take the lock and save them as Save-all "
        "does\n"
        "  diff FILE      print how the file's settings differ from the stored ones\n"
        "  diff FILE1 FILE2  print how the second file's settings differ from the first's\n"
        "  map-names FILE load the settings with the missing PDM names replaced as the map FILE "
        "says (JSON as missing-names --json prints it, with \"replacement\" filled in, or "
        "\"stored name<TAB>new name\" lines), take the lock and save them as Save-all does\n"
        "  resave         take the lock, save everything again, release the lock\n"
        "  unlock         remove the lock rows of --holder NAME left by a configurator that "
        "ended abnormally"));
    parser.addHelpOption();
    parser.addPositionalArgument(
        QStringLiteral("command"),
        QStringLiteral("validate, missing-names, export, import, diff, map-names, resave or "
                       "unlock"));
    parser.addPositionalArgument(QStringLiteral("files"),
                                 QStringLiteral("for import, diff and map-names"),
                                 QStringLiteral("[FILE...]"));
    const QCommandLineOption dryRun(QStringLiteral("dry-run"),
                                    QStringLiteral("import, map-names: check and print what "
                                                   "would change, write nothing"));
    parser.addOption(dryRun);
    const QCommandLineOption allowDeletions(
        QStringLiteral("allow-deletions"),
        QStringLiteral("resave, import, map-names: save even when that deletes rows the load "
                       "left out "
                       "(names the PDM database lacks, rows of no node; they are listed)"));
    const QCommandLineOption readable(
        QStringLiteral("readable"),
        QStringLiteral("diff: print the differences grouped by page and node, with the fields "
                       "named as the pages show them, instead of one line each"));
    const QCommandLineOption json(
        QStringLiteral("json"),
        QStringLiteral("missing-names: print the names as a JSON array of objects"));
    parser.addOptions({allowDeletions, readable, json});
    const QCommandLineOption output(
        QStringLiteral("output"),
        QStringLiteral("export: write the settings into the file (replaced whole, mode 0600 "
                       "unless --mode says otherwise) instead of standard output"),
        QStringLiteral("file"));
    const QCommandLineOption mode(
        QStringLiteral("mode"),
        QStringLiteral("export --output: the file's mode in octal, e.g. 0640 (default 0600)"),
        QStringLiteral("mode"));
    parser.addOptions({output, mode});
    const HostSessionOptions sessionOptions;
    parser.addOptions(sessionOptions.all());
    const UnlockOptions unlockOptions;
    parser.addOptions(unlockOptions.all());
    parser.process(app);

    const QStringList arguments = parser.positionalArguments();
    const QString command = arguments.value(0);
    const qsizetype files = arguments.size() - 1;
    const bool usable =
        (QStringList{"validate", "missing-names", "export", "resave", "unlock"}.contains(command) &&
         files == 0) ||
        ((command == u"import" || command == u"map-names") && files == 1) ||
        (command == u"diff" && (files == 1 || files == 2));
    if (!usable) {
        return fail(Failed,
                    QStringLiteral("give one command: validate, missing-names, export, resave, "
                                   "unlock, import FILE, diff FILE, diff FILE1 FILE2 or "
                                   "map-names FILE"));
    }
    if (parser.isSet(dryRun) && command != u"import" && command != u"map-names") {
        return fail(Failed, QStringLiteral("--dry-run goes with import or map-names"));
    }
    if (parser.isSet(allowDeletions) && command != u"import" && command != u"resave" &&
        command != u"map-names") {
        return fail(Failed,
                    QStringLiteral("--allow-deletions goes with resave, import or map-names"));
    }
    if (parser.isSet(readable) && command != u"diff") {
        return fail(Failed, QStringLiteral("--readable goes with diff"));
    }
    if (parser.isSet(json) && command != u"missing-names") {
        return fail(Failed, QStringLiteral("--json goes with missing-names"));
    }
    ExportTarget exportTarget{parser.value(output)};
    if (parser.isSet(output) && (command != u"export" || exportTarget.fileName.isEmpty())) {
        return fail(Failed, QStringLiteral("--output FILE goes with export"));
    }
    if (parser.isSet(mode)) {
        const auto permissions = PrivateFile::modeFromText(parser.value(mode));
        if (!parser.isSet(output) || !permissions) {
            return fail(Failed, QStringLiteral("--mode goes with export --output FILE and is "
                                               "octal, e.g. 0600 or 0640"));
        }
        exportTarget.permissions = *permissions;
    }

    // Files first: a file that is not settings is told before any logon.
    PageSet filePages;
    std::optional<QJsonObject> fileDocument;
    QByteArray nameMapText;
    if (command == u"map-names") {
        QFile file(arguments[1]);
        if (!file.open(QIODevice::ReadOnly)) {
            return fail(BadFile, QStringLiteral("%1: %2").arg(arguments[1], file.errorString()));
        }
        // A map names a few hundred names at most; anything far larger is not one.
        constexpr qint64 kMaxMapBytes = 16 * 1024 * 1024;
        if (file.size() > kMaxMapBytes) {
            return fail(BadFile, QStringLiteral("%1: larger than %2 MiB, not a name map")
                                     .arg(arguments[1])
                                     .arg(kMaxMapBytes / (1024 * 1024)));
        }
        nameMapText = file.readAll();
    } else if (files >= 1) {
        fileDocument = readSettingsFile(arguments[1], filePages);
        if (!fileDocument) {
            return BadFile;
        }
    }
    if (command == u"diff" && files == 2) {
        PageSet second;
        const auto secondDocument = readSettingsFile(arguments[2], second);
        if (!secondDocument) {
            return BadFile;
        }
        return printDifferences(SettingsText::document(filePages, {}),
                                SettingsText::document(second, {}), parser.isSet(readable));
    }
    QString optionError;
    const auto options = sessionOptions.read(parser, &optionError);
    if (!options) {
        return fail(Failed, optionError);
    }

    // Boxes of the logon and the save go to standard error; nothing waits for a user.
    ConsoleMessageService messages;
    const MessageServiceScope messageScope(messages);
    QString error;
    const auto host = HostSession::open(*options, &error);
    if (!host) {
        return fail(Failed, error);
    }
    host->application()->setCallbacks(
        {[](const QString &text) { QTextStream(stderr) << text << Qt::endl; }, {}});
    if (arguments.first() == u"unlock") {
        return runUnlock(*host, parser, unlockOptions);
    }
    // Writing the settings takes the right the control asks for before it starts at all.
    const bool writes =
        command == u"resave" ||
        ((command == u"import" || command == u"map-names") && !parser.isSet(dryRun));
    if (writes && !mayModifyParameters(*host->application().as<IApplication_>().get())) {
        TLogonData logon;
        GetLogonData(logon);
        return fail(Failed, QStringLiteral("the logged-on user \"%1\" may not modify parameters: "
                                           "nothing was written")
                                .arg(logon.UserName));
    }
    ConfigSession session;
    if (!openSession(session, *host, error)) {
        return fail(Failed, error);
    }
    if (Interruption::requested() != 0) {
        return interrupted(QStringLiteral("nothing was written"));
    }
    if (command == u"validate") {
        return validate(session);
    }
    if (command == u"missing-names") {
        return printMissingNames(session, parser.isSet(json));
    }
    if (command == u"export") {
        return exportSettings(session, exportTarget);
    }
    if (command == u"import") {
        return importSettings(session, filePages, parser.isSet(dryRun),
                              parser.isSet(allowDeletions));
    }
    if (command == u"map-names") {
        return mapNames(session, arguments[1], nameMapText, parser.isSet(dryRun),
                        parser.isSet(allowDeletions));
    }
    if (command == u"diff") {
        return printDifferences(session.document(),
                                SettingsText::document(filePages, session.proc().CurrentDB),
                                parser.isSet(readable));
    }
    return resave(session, parser.isSet(allowDeletions));
}

int main(int argc, char *argv[]) {
    retainFreedHeap();
    Interruption::install();
    try {
        return run(argc, argv);
    } catch (const ComError &error) {
        // A server that answers what the tool cannot read, or a broken object of the host.
        return fail(Failed, QString::fromUtf8(error.what()));
    }
}
