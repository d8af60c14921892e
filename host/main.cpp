// The host program: a main window that creates the configurator control through the module
// the registry store names, docks it and drives it. Also registers and unregisters modules,
// lays out demo data directories and encodes SQL logins for the reference data.
#include "control/shell/hostmodule.h"
#include "host/demodata.h"
#include "host/hostprogram.h"
#include "host/hostsession.h"
#include "host/sqlcredentialcode.h"
#include "platform/commodule.h"
#include "platform/heapretention.h"
#include "platform/interruption.h"
#include "platform/messageservice.h"
#include "platform/widgets/widgetmessageservice.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QTextStream>

#include <memory>

namespace {

using namespace HostProgram;

// Options that need no window; with them no display is needed either.
bool runsWithoutWindow(int argc, char *argv[]) {
    // argv is scanned before any application object exists, since a QApplication needs a display.
    // An option matches as the exact text or as "option=value": "--make-demo=dir" and
    // "--make-demo" followed by "dir" both count, and "--registered" does not.
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        for (const char *option : {"--register", "--unregister", "--make-demo", "--encode-password",
                                   "--help", "-h", "--version"}) {
            if (arg == option || arg.startsWith(QByteArray(option) + '=')) {
                return true;
            }
        }
    }
    return false;
}

// These windowless paths never show a message box.
int fail(int code, const QString &text) {
    return reportStartFailure(code, text, nullptr, false);
}

int registerModule(const QString &fileName, bool unregister) {
    HResult result = HR::Ok;
    QString error;
    // A load failure has already filled `error`, which becomes the reported reason.
    auto module = ComModule::load(fileName, &result, &error);
    if (!module) {
        return fail(BadModule, error);
    }
    result = unregister ? module->unregisterServer() : module->registerServer();
    // The detail is taken straight after the call so it belongs to this call's result.
    const QString detail = ComErrorInfo::take();
    if (!HR::succeeded(result)) {
        // The code is printed as eight hex digits, for example 0x00000005, followed by whatever
        // detail was pending.
        return fail(RegistrationFailed, QStringLiteral("%1 of %2 failed (error 0x%3): %4")
                                            .arg(unregister ? QStringLiteral("unregistration")
                                                            : QStringLiteral("registration"),
                                                 fileName)
                                            .arg(quint32(result), 8, 16, QChar(u'0'))
                                            .arg(detail));
    }
    QTextStream(stdout) << (unregister ? "Unregistered " : "Registered ") << fileName << '\n';
    return Ok;
}

}  // namespace

int main(int argc, char *argv[]) {
    retainFreedHeap();
    Interruption::install();
    std::unique_ptr<QCoreApplication> app;
    // Windowless runs use QCoreApplication so they can run with no display.
    if (runsWithoutWindow(argc, argv)) {
        app = std::make_unique<QCoreApplication>(argc, argv);
    } else {
        app = std::make_unique<QApplication>(argc, argv);
    }
    QCoreApplication::setApplicationName(QStringLiteral("orvant-host"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Host of the configurator control: creates the control of the class registered in the "
        "registry store (ORVANT_REGISTRY_DIR) on the data directory given."));
    parser.addHelpOption();
    const HostSessionOptions sessionOptions;
    const QCommandLineOption classId(QStringLiteral("class-id"),
                                     QStringLiteral("Class id of the control (default: %1).")
                                         .arg(guidText(OrvantXConfigIds::classId())),
                                     QStringLiteral("guid"));
    const QCommandLineOption registerOption(QStringLiteral("register"),
                                            QStringLiteral("Register the module file and exit."));
    const QCommandLineOption unregisterOption(
        QStringLiteral("unregister"), QStringLiteral("Unregister the module file and exit."));
    const QCommandLineOption module(
        QStringLiteral("module"),
        QStringLiteral("Module file for --register and --unregister (default: %1).")
            .arg(QStringLiteral(ORVANT_DEFAULT_MODULE)),
        QStringLiteral("file"), QStringLiteral(ORVANT_DEFAULT_MODULE));
    const QCommandLineOption makeDemo(QStringLiteral("make-demo"),
                                      QStringLiteral("Lay out a demo data directory and exit."),
                                      QStringLiteral("dir"));
    const QCommandLineOption server(
        QStringLiteral("server"),
        QStringLiteral("With --make-demo: the application server to write into Data.ini."),
        QStringLiteral("connection"));
    const QCommandLineOption encodePassword(
        QStringLiteral("encode-password"),
        QStringLiteral("Print the form in which reference.json stores a SQL login or password."),
        QStringLiteral("text"));
    const QCommandLineOption closeAfterStart(
        QStringLiteral("close-after-start"),
        QStringLiteral("Close the window as soon as the control has started (for scripts)."));
    const QCommandLineOption screenshot(
        QStringLiteral("screenshot"),
        QStringLiteral("Save a picture of the window into the file once the control has "
                       "started (PNG)."),
        QStringLiteral("file"));
    // The session options (--data-dir, --user and the PostgreSQL options) come from
    // HostSessionOptions, and read() reads them back later.
    parser.addOptions(sessionOptions.all());
    parser.addOptions({classId, registerOption, unregisterOption, module,
                       makeDemo, server, encodePassword, closeAfterStart, screenshot});
    // process() handles --help, and it ends the program on unknown options before any of the
    // checks below.
    parser.process(*app);

    // Precedence is fixed: --encode-password, then --register/--unregister, then --make-demo. Each
    // returns before any window setup, matching the list runsWithoutWindow checks.
    if (parser.isSet(encodePassword)) {
        QTextStream(stdout) << SqlCredentialCode::storedText(parser.value(encodePassword)) << '\n';
        return Ok;
    }
    if (parser.isSet(registerOption) || parser.isSet(unregisterOption)) {
        // Giving both is a usage error, not one of them silently winning.
        if (parser.isSet(registerOption) && parser.isSet(unregisterOption)) {
            return fail(Usage, QStringLiteral("give --register or --unregister, not both"));
        }
        return registerModule(parser.value(module), parser.isSet(unregisterOption));
    }
    if (parser.isSet(makeDemo)) {
        QString error;
        // Without --server the server value is empty.
        if (!DemoData::write(parser.value(makeDemo), {parser.value(server), {}}, &error)) {
            return fail(BadData, error);
        }
        return Ok;
    }

    // A window's run: a script's run shows no box that would wait for a user, it reports
    // them on standard error instead; a run on a display also shows its own start-up failures
    // in a box, since a desktop launcher shows no standard error.
    setUpApplication();
    WidgetMessageService shownMessages;
    ConsoleMessageService reportedMessages;
    // Only --close-after-start makes a run scripted; --screenshot alone still shows boxes.
    const bool scripted = parser.isSet(closeAfterStart);
    const MessageServiceScope messageScope(scripted
                                               ? static_cast<MessageService &>(reportedMessages)
                                               : shownMessages);
    // Boxes for start-up failures appear only on unscripted runs on a display that shows windows.
    const bool failureBoxes = !scripted && displayShowsWindows();

    // Text that QUuid cannot parse, including an empty value, gives a null id, which the next
    // check reports as a usage error.
    const QUuid control = parser.isSet(classId) ? QUuid::fromString(parser.value(classId))
                                                : OrvantXConfigIds::classId();
    if (control.isNull()) {
        return reportStartFailure(
            Usage, QStringLiteral("\"%1\" is not a class id").arg(parser.value(classId)),
            nullptr, failureBoxes);
    }
    QString optionError;
    // The session options are read only after the class id is valid; a PostgreSQL option problem
    // is reported the same way as a bad id.
    const auto session = sessionOptions.read(parser, &optionError);
    if (!session) {
        return reportStartFailure(Usage, optionError, nullptr, failureBoxes);
    }
    // The window run gets the session options, the class id, the scripted flag and the screenshot
    // file. An empty screenshot file is passed when the option is absent, and the run's exit code
    // is returned as is.
    return runWindow({*session, control, scripted, parser.value(screenshot)},
                     failureBoxes);
}
