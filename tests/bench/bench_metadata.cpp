// Loads the metadata of a 2,000-type PDM database over loopback and compares the time with
// receiving the same number of bytes in one response of the same server, measured in the same
// run; the same for the one call of the Add-type dialog (the type hierarchy), alone and with
// the dialog's tree built from it (its pictures from those the metadata load decoded), and the
// dialog's opening against its call. Also shows what asking for the details of all types at
// once saves over asking type by type.
//   bench_metadata [types]
#include "appserver/pdmstore.h"
#include "bench/benchtools.h"
#include "control/connect/commonproc.h"
#include "control/connect/metadata.h"
#include "control/connect/remoteconnection.h"
#include "control/frame/typehierarchy.h"
#include "control/frame/widgets/addfiltertypeform.h"
#include "platform/datapacket.h"
#include "platform/messageservice.h"
#include "support/appserverprocess.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTextStream>

#include <malloc.h>

#include <algorithm>
#include <functional>

namespace {

qsizetype nodeCount(const std::vector<std::unique_ptr<TypeTreeNode>> &nodes) {
    qsizetype count = qsizetype(nodes.size());
    for (const auto &node : nodes) {
        count += nodeCount(node->children);
    }
    return count;
}

}  // namespace

int main(int argc, char *argv[]) {
    // Large blocks are taken from the heap and kept there, in this process and in the server it
    // starts: on a virtual machine every page of a fresh mapping costs a fault of microseconds,
    // which made the one-response baseline (a reply of megabytes, mapped afresh on both sides
    // at every call) fifteen times slower than its transfer, while the small replies of a load
    // never map fresh memory.
    mallopt(M_MMAP_THRESHOLD, 256 << 20);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    qputenv("MALLOC_MMAP_THRESHOLD_", QByteArray::number(256 << 20));
    qputenv("MALLOC_TRIM_THRESHOLD_", QByteArray::number(1 << 30));
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int types = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 2000;
    QTextStream out(stdout);

    AppServerProcess server;
    QString error;
    if (!PdmStore::generate(server.dataDir(), QStringLiteral("BENCH"), types, 20, 10, &error) ||
        !server.start()) {
        out << "setup failed: " << error << server.error() << Qt::endl;
        return 1;
    }
    TCommonProc common;
    common.RemoteConnection = std::make_unique<TRemoteConnection>();
    TRemoteConnection &remote = *common.RemoteConnection;
    remote.SetConnectionParams(server.connectionString());
    remote.setServerGUID(QStringLiteral("{392BA982-A82F-44AB-BA8A-69BE25199F73}"));
    remote.setWFServerGUID(QStringLiteral("{3D7F4F8F-F8A2-4AC5-B9E7-48CBC7CD2749}"));
    remote.setConnected(true);
    ServerCall logon =
        serverCall(QStringLiteral("ConnectToDBEx"),
                   {QStringLiteral("BENCH"), QStringLiteral("bench"), QStringLiteral("bench")});
    remote.AppServer().call(logon);

    AppServerSocket &socket = remote.AppServer();
    qint64 bytes = 0;
    auto loadMetadata = [&] {
        const qint64 before = socket.bytesReceived();
        LoadOrvantTypes(common);
        LoadOrvantLinks(common);
        LoadOrvantAttributes(common);
        bytes = socket.bytesReceived() - before;
    };
    // The first load finds the server's cache of encoded replies empty.
    const double firstLoad = bestOf(1, loadMetadata);
    const double load = bestOf(3, loadMetadata);
    auto receive = [&](qint64 count) {
        return bestOf(3, [&] {
            QCborArray args{count};
            socket.call(QStringLiteral("_Blob"), args);
        });
    };
    const double oneResponse = receive(bytes);

    // The Add-type dialog's call: the whole type hierarchy with icons.
    qint64 hierarchyBytes = 0;
    ServerCall hierarchy;
    auto callHierarchy = [&] {
        const qint64 before = socket.bytesReceived();
        hierarchy = serverCall(QStringLiteral("GetInfoAboutCurrentBase"), {61});
        socket.call(hierarchy);
        hierarchyBytes = socket.bytesReceived() - before;
    };
    const double hierarchyCall = bestOf(5, callHierarchy);
    // What the dialog does before it shows: the call, every row read, the tree built with its
    // pictures.
    std::vector<std::unique_ptr<TypeTreeNode>> typeTree;
    qsizetype hierarchyRows = 0;
    const double hierarchyDecoded = bestOf(5, [&] {
        const auto answer = askTypeHierarchy(common);
        hierarchyRows = answer ? answer->rowCount() : 0;
        typeTree = answer ? buildTypeTree(*answer, {}, common.typeIcons) : decltype(typeTree)();
    });
    // The dialog itself up to the moment it shows, for a filter that has every tenth type: the
    // call, the tree and the view expanded. The first opening builds the tree; later ones find
    // the same answer and only copy the tree without the filter's types.
    QStringList filterTypes;
    for (qsizetype i = 0; i < common.OrvantTypes.size(); i += 10) {
        filterTypes.append(common.OrvantTypes[i].TypeName);
    }
    ScriptedMessageService dialogs;
    const MessageServiceScope dialogsScope(dialogs);
    QElapsedTimer opening;
    double shownAfter = 0;
    auto openDialog = [&](TAddFilterTypeForm &dialog) {
        dialogs.answerDialog([&](QDialog &) {
            shownAfter = opening.nsecsElapsed() / 1e6;
            return int(QDialog::Rejected);
        });
        opening.start();
        dialog.ExecuteDialog(common, QString(), false, filterTypes);
        return shownAfter;
    };
    // The call is timed again between the openings, so that a busy moment of the machine
    // weighs on both sides of the ratios alike.
    TAddFilterTypeForm dialog;
    openDialog(dialog);
    double callBetween = 1e300;
    double firstOpening = 1e300;
    double laterOpening = 1e300;
    for (int run = 0; run < 7; ++run) {
        callBetween = std::min(callBetween, bestOf(1, callHierarchy));
        {
            TAddFilterTypeForm fresh;
            firstOpening = std::min(firstOpening, openDialog(fresh));
        }
        laterOpening = std::min(laterOpening, openDialog(dialog));
    }
    const double hierarchyResponse = receive(hierarchyBytes);
    // The same detail calls one after another, each waiting for its reply.
    const double unbatched = bestOf(1, [&] {
        for (const TOrvantElementType &type : std::as_const(common.OrvantTypes)) {
            for (int mode : {1, 4}) {
                ServerCall call =
                    serverCall(QStringLiteral("GetInfoAboutType"), {type.TypeName, mode});
                socket.call(call);
            }
        }
    });
    const double batchedDetails = bestOf(1, [&] {
        QList<ServerCall> calls;
        for (const TOrvantElementType &type : std::as_const(common.OrvantTypes)) {
            calls.append(serverCall(QStringLiteral("GetInfoAboutType"), {type.TypeName, 1}));
            calls.append(serverCall(QStringLiteral("GetInfoAboutType"), {type.TypeName, 4}));
        }
        socket.callAll(calls);
    });
    // What the load asks for instead: the details of all types in two replies.
    const double allAtOnce = bestOf(3, [&] {
        QList<ServerCall> calls{serverCall(QStringLiteral("GetInfoAboutAllTypes"), {1}),
                                serverCall(QStringLiteral("GetInfoAboutAllTypes"), {4})};
        socket.callAll(calls);
    });

    out << "types loaded: " << common.OrvantTypes.size() << ", links: " << common.OrvantLinks.size()
        << ", attributes: " << common.OrvantAttributes.size() << ", bytes received: " << bytes
        << Qt::endl;
    out << QStringLiteral("metadata load            %1 ms (first, server cache empty: %2 ms)")
               .arg(load, 0, 'f', 1)
               .arg(firstLoad, 0, 'f', 1)
        << Qt::endl;
    out << QStringLiteral("same bytes, one response %1 ms").arg(oneResponse, 0, 'f', 1) << Qt::endl;
    out << QStringLiteral("ratio load / one response: %1 (aim: under 1.5)")
               .arg(load / oneResponse, 0, 'f', 2)
        << Qt::endl;
    out << QStringLiteral(
               "type hierarchy (GetInfoAboutCurrentBase 61): %1 rows, %2 bytes received, "
               "%3 nodes")
               .arg(hierarchyRows)
               .arg(hierarchyBytes)
               .arg(nodeCount(typeTree))
        << Qt::endl;
    out << QStringLiteral(
               "  call %1 ms, call and the whole tree built with every icon %2 ms, "
               "same bytes, one response %3 ms; ratios %4 and %5")
               .arg(hierarchyCall, 0, 'f', 1)
               .arg(hierarchyDecoded, 0, 'f', 1)
               .arg(hierarchyResponse, 0, 'f', 1)
               .arg(hierarchyCall / hierarchyResponse, 0, 'f', 2)
               .arg(hierarchyDecoded / hierarchyResponse, 0, 'f', 2)
        << Qt::endl;
    out << QStringLiteral(
               "  the dialog shown (the call, the tree without %1 types a filter has, the view "
               "expanded): first opening %2 ms, %3 times the call; later openings %4 ms, %5 "
               "times the call (aim: within 2; the call timed between the openings: %6 ms)")
               .arg(filterTypes.size())
               .arg(firstOpening, 0, 'f', 2)
               .arg(firstOpening / callBetween, 0, 'f', 2)
               .arg(laterOpening, 0, 'f', 2)
               .arg(laterOpening / callBetween, 0, 'f', 2)
               .arg(callBetween, 0, 'f', 2)
        << Qt::endl;
    out << QStringLiteral(
               "details of every type: two calls per type one by one %1 ms, the same "
               "batched %2 ms, two calls for all types %3 ms")
               .arg(unbatched, 0, 'f', 1)
               .arg(batchedDetails, 0, 'f', 1)
               .arg(allAtOnce, 0, 'f', 1)
        << Qt::endl;

    // Memory the server holds per idle connection: a hundred clients that connect, greet and
    // stay silent.
    const qint64 before = residentKiB(server.pid());
    std::vector<std::unique_ptr<AppServerSocket>> idle;
    for (int i = 0; i < 100; ++i) {
        auto client = std::make_unique<AppServerSocket>();
        client->setHost(QStringLiteral("127.0.0.1"));
        client->setPort(server.port());
        client->setClassId(QStringLiteral("{392BA982-A82F-44AB-BA8A-69BE25199F73}"));
        client->open();
        idle.push_back(std::move(client));
    }
    const qint64 after = residentKiB(server.pid());
    out << QStringLiteral("server memory for 100 idle connections: %1 KiB (%2 KiB each)")
               .arg(after - before)
               .arg((after - before) / 100.0, 0, 'f', 1)
        << Qt::endl;
    return 0;
}
