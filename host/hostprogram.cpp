#include "hostprogram.h"

#include "host/hostwindow.h"
#include "platform/interruption.h"
#include "platform/messageservice.h"
#include "platform/widgets/windowpaint.h"

#include <QApplication>
#include <QTextStream>
#include <QTimer>

namespace HostProgram {

namespace {

// What the box says before the reason, which is the program's own (English) text.
QString failureLead(int exitCode) {
    switch (exitCode) {
        case Usage:
            return QStringLiteral("Неверные параметры запуска:");
        case BadData:
            return QStringLiteral("Данные программы не могут быть использованы:");
        default:
            return QStringLiteral("Конфигуратор не может быть открыт:");
    }
}

}  // namespace

void setUpApplication() {
    installQtTranslations();  // without them the standard buttons speak English
    setApplicationTitle(QString::fromUtf8(kTitle));
}

bool displayShowsWindows() {
    const QString platform = QGuiApplication::platformName();
    return !platform.isEmpty() && platform != u"offscreen" && platform != u"minimal";
}

int reportStartFailure(int exitCode, const QString &text, QWidget *owner, bool box) {
    QTextStream(stderr) << "orvant-host: " << text << Qt::endl;
    if (box) {
        MessageService::current().message({.icon = MessageIcon::Error,
                                           .caption = applicationTitle(),
                                           .text = failureLead(exitCode) + QStringLiteral("\r\n") +
                                                   text,
                                           .buttons = MessageButton::Ok,
                                           .owner = owner});
    }
    return exitCode;
}

int runWindow(const WindowRun &run, bool failureBoxes) {
    QString error;
    const auto session = HostSession::open(run.session, &error);
    if (!session) {
        return reportStartFailure(BadData, error, nullptr, failureBoxes);
    }
    int exitCode = Ok;
    HostWindow window(session->application());
    window.setWindowTitle(
        QStringLiteral("%1 — %2").arg(QString::fromUtf8(kTitle), session->dataDirectory()));
    QTimer::singleShot(0, &window, [&] {
        WindowPaint::showNow(&window);
        QString reason;
        if (!window.openControl(run.classId, &reason)) {
            exitCode = reportStartFailure(BadModule, reason, &window, failureBoxes);
            window.close();
            QCoreApplication::exit(exitCode);
            return;
        }
        // Layouts changed by the start (toolbar buttons shown or hidden) are laid out first.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        if (!run.screenshotFile.isEmpty() && !window.grab().save(run.screenshotFile)) {
            QTextStream(stderr) << "orvant-host: cannot write the picture " << run.screenshotFile
                                << Qt::endl;
        }
        if (run.closeAfterStart && window.close()) {
            QCoreApplication::exit(Ok);
        }
    });
    // SIGINT and SIGTERM close the window as its close button does, asking nothing and saving
    // nothing (the control sees the stop too); open boxes end unanswered.
    Interruption::onRequest(&window, [] { QCoreApplication::quit(); });
    window.show();
    const int loopResult = QApplication::exec();
    window.closeControl();
    if (const int signal = Interruption::requested(); signal != 0) {
        return 128 + signal;
    }
    return exitCode != Ok ? exitCode : loopResult;
}

}  // namespace HostProgram
