// Start-up of the control on the demo data, as the host does it: the module found through the
// registry store, created, docked, logged on to the demo application server, loaded and
// locked until the page is editable; then closed. The baseline, measured in the same run, is
// the part of that work nobody can avoid: logging on to the same server and fetching the same
// PDM metadata with the same loaders.
//   bench_startup [runs]
#include "control/connect/commonproc.h"
#include "control/connect/metadata.h"
#include "control/connect/remoteconnection.h"
#include "control/shell/hostmodule.h"
#include "host/demodata.h"
#include "host/hostsession.h"
#include "host/hostwindow.h"
#include "platform/commodule.h"
#include "platform/messageservice.h"
#include "support/appserverprocess.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>

int main(int argc, char *argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 10;
    QTextStream out(stdout);

    QTemporaryDir dir;
    qputenv("ORVANT_REGISTRY_DIR", dir.filePath(QStringLiteral("registry")).toUtf8());
    AppServerProcess server;
    QString error = server.importFile(demoPdmDescriptionFile());
    if (!error.isEmpty() || !server.start()) {
        out << "setup failed: " << error << server.error() << Qt::endl;
        return 1;
    }
    const QString data = dir.filePath(QStringLiteral("data"));
    auto module = ComModule::load(QStringLiteral(ORVANT_MODULE_FILE), nullptr, &error);
    if (!DemoData::write(data, {server.connectionString(), {}}, &error) || !module ||
        module->registerServer() != HR::Ok) {
        out << "setup failed: " << error << Qt::endl;
        return 1;
    }
    module->unload();
    HostOptions options;
    options.dataDirectory = data;
    auto session = HostSession::open(options, &error);
    if (!session) {
        out << "setup failed: " << error << Qt::endl;
        return 1;
    }
    // Any box would be a failure of the start; it is reported, never waited for.
    ScriptedMessageService messages;
    const MessageServiceScope scope(messages);

    double startUp = 1e300;
    double closing = 1e300;
    for (int i = 0; i < runs; ++i) {
        HostWindow window(session->application());
        QElapsedTimer timer;
        timer.start();
        if (!window.openControl(OrvantXConfigIds::classId(), &error)) {
            out << "start-up failed: " << error << Qt::endl;
            return 1;
        }
        window.show();
        QCoreApplication::processEvents();
        startUp = std::min(startUp, timer.nsecsElapsed() / 1e6);
        timer.restart();
        window.closeControl();
        closing = std::min(closing, timer.nsecsElapsed() / 1e6);
    }
    if (!messages.records().isEmpty()) {
        out << "the start-up showed boxes: " << messages.messages().value(0).text << Qt::endl;
        return 1;
    }

    double baseline = 1e300;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        TCommonProc common;
        common.RemoteConnection = std::make_unique<TRemoteConnection>();
        common.RemoteConnection->setServerParams(server.connectionString());
        common.RemoteConnection->setConnected(true);
        ServerCall logon = serverCall(QStringLiteral("ConnectToDBEx"),
                                      {QStringLiteral("ТЕХНОЛОГИЯ"), QStringLiteral("technolog"),
                                       QStringLiteral("tech2024")});
        common.RemoteConnection->AppServer().call(logon);
        LoadOrvantTypes(common);
        LoadOrvantLinks(common);
        LoadOrvantAttributes(common);
        baseline = std::min(baseline, timer.nsecsElapsed() / 1e6);
    }

    out << QStringLiteral("start-up to an editable page  %1 ms (best of %2)")
               .arg(startUp, 0, 'f', 1)
               .arg(runs)
        << Qt::endl;
    out << QStringLiteral("closing                       %1 ms").arg(closing, 0, 'f', 1)
        << Qt::endl;
    out << QStringLiteral("logon and metadata alone      %1 ms").arg(baseline, 0, 'f', 1)
        << Qt::endl;
    out << QStringLiteral("ratio start-up / logon and metadata: %1")
               .arg(startUp / baseline, 0, 'f', 2)
        << Qt::endl;
    return 0;
}
