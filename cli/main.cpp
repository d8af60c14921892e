// orvant-config: the configurator's load, validation and save without a window, for
// administrators' scripts. It works on a host data directory and CAPP database as the host
// program does, logs on to the application server named there, and runs the same loaders and
// savers as the control.
//
//   orvant-config validate|export|resave --data-dir DIR [--user KEY|NAME] [--pg CONNINFO]
//   orvant-config unlock --holder NAME [--force] --data-dir DIR [--user KEY|NAME] [--pg ...]
//
// Exit codes: 0 done; 1 validate found entries that no longer match the PDM database; 2 the
// logon or the load failed (usage errors too); 3 resave refused: another user holds the lock;
// 4 resave could not write everything; unlock's own codes are in unlockcommand.h.
#include "cli/unlockcommand.h"
#include "control/connect/commonproc.h"
#include "control/connect/configlock.h"
#include "control/connect/hostcontext.h"
#include "control/frame/settingspages.h"
#include "control/pages/pagelist.h"
#include "host/hostsession.h"
#include "platform/messageservice.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

namespace {

enum Exit { Done = 0, Mismatches = 1, Failed = 2, Locked = 3, NotSaved = 4 };

int fail(int code, const QString &text) {
    QTextStream(stderr) << "orvant-config: " << text << Qt::endl;
    return code;
}

// The configurator's data module, logged on and loaded, for one run of the tool.
class Session {
public:
    explicit Session(HostSession &host) {
        m_proc.HostApp = host.application().as<IApplication_>();
        m_proc.DBConnection = std::make_unique<TADOExistConnection>(GetServerConnection());
        TLogonData logon;
        GetLogonData(logon);
        m_proc.UserName = logon.UserName;
        m_pageSet.attach(m_pages);
    }
    ~Session() {
        if (m_proc.TablesLocked) {
            UnLockTables(m_proc);
        }
    }

    // Logs on and loads every page; false with the reason.
    bool open(QString &error) {
        if (!m_proc.DBConnection->open(&error)) {
            return false;
        }
        if (!m_proc.ConnectToOrvant(error)) {
            return false;
        }
        if (m_proc.DBList.isEmpty()) {
            error = QStringLiteral("no PDM database of the application server accepts the user");
            return false;
        }
        if (!m_proc.ConnectToOrvantCurrentDB()) {
            error =
                QStringLiteral("the PDM database \"%1\" cannot be opened").arg(m_proc.CurrentDB);
            return false;
        }
        m_pages.load(m_proc, [](int, const QString &) {});
        if (!m_proc.LoadFailures.isEmpty()) {
            error = QStringLiteral("the settings could not be read completely: ") +
                    m_proc.LoadFailures.join(QStringLiteral("; "));
            return false;
        }
        return true;
    }

    TCommonProc &proc() { return m_proc; }
    const SettingsPages &pages() const { return m_pages; }
    const PageSet &pageSet() const { return m_pageSet; }

private:
    TCommonProc m_proc;
    PageSet m_pageSet;
    SettingsPages m_pages;
};

int validate(Session &session) {
    QTextStream out(stdout);
    for (const QString &line : std::as_const(session.proc().ValidationErrors)) {
        out << line << '\n';
    }
    return session.proc().ValidationErrors.isEmpty() ? Done : Mismatches;
}

int exportSettings(Session &session) {
    QJsonObject settings = session.pageSet().toJson();
    settings.insert(QStringLiteral("database"), session.proc().CurrentDB);
    QTextStream(stdout) << QJsonDocument(settings).toJson(QJsonDocument::Indented);
    return Done;
}

int resave(Session &session) {
    TCommonProc &proc = session.proc();
    const LockDecision lock = DecideLock(proc);
    if (!lock.editable) {
        return fail(Locked, lock.warning);
    }
    const bool saved = session.pages().save(proc, nullptr, [] {});
    SendSettingChangeEvent(proc, 1);
    const bool unlocked = UnLockTables(proc);
    proc.TablesLocked = !unlocked;
    if (!saved) {
        return fail(NotSaved, QStringLiteral("the settings were not saved (see above)"));
    }
    return unlocked ? Done : fail(NotSaved, QStringLiteral("the lock row could not be removed"));
}

}  // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("orvant-config"));
    installQtTranslations();  // the system's error texts in the language of the messages
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Loads, checks, exports or saves again the integration settings of a CAPP "
                       "database without a window.\n\nCommands:\n"
                       "  validate  print the entries that no longer match the PDM database\n"
                       "  export    print the loaded settings as JSON\n"
                       "  resave    take the lock, save everything again, release the lock\n"
                       "  unlock    remove the lock rows of --holder NAME left by a configurator "
                       "that ended abnormally"));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("command"),
                                 QStringLiteral("validate, export, resave or unlock"));
    const HostSessionOptions sessionOptions;
    parser.addOptions(sessionOptions.all());
    const UnlockOptions unlockOptions;
    parser.addOptions(unlockOptions.all());
    parser.process(app);

    const QStringList commands{QStringLiteral("validate"), QStringLiteral("export"),
                               QStringLiteral("resave"), QStringLiteral("unlock")};
    const QStringList arguments = parser.positionalArguments();
    if (arguments.size() != 1 || !commands.contains(arguments.first())) {
        return fail(Failed, QStringLiteral("give one command: validate, export, resave or unlock"));
    }
    const HostOptions options = sessionOptions.read(parser);

    // Boxes of the logon and the save go to standard error; nothing waits for a user.
    ConsoleMessageService messages;
    const MessageServiceScope messageScope(messages);
    QString error;
    const auto host = HostSession::open(options, &error);
    if (!host) {
        return fail(Failed, error);
    }
    host->application()->setCallbacks(
        {[](const QString &text) { QTextStream(stderr) << text << Qt::endl; }, {}});
    if (arguments.first() == u"unlock") {
        return runUnlock(*host, parser, unlockOptions);
    }
    Session session(*host);
    if (!session.open(error)) {
        return fail(Failed, error);
    }
    const QString command = arguments.first();
    if (command == u"validate") {
        return validate(session);
    }
    if (command == u"export") {
        return exportSettings(session);
    }
    return resave(session);
}
