// The administrator's map of missing PDM names on a large configuration, against the real
// application server serving the PDM database before and after an upgrade that renamed
// `renamed` of its types (process and object types), measured in the same run:
//   load      every page against the upgraded database (the rows of the renamed types left
//             out), and the whole load of the same settings against the first database;
//   list      the missing names' list with the dialog's suggestions;
//   apply     the load again with a map of every missing name, which brings every row back;
//   review    the first review after it: the changed page read with its stored names.
//   bench_namemap [processes (500)] [renamed (50)] [--pg-test]
// Aim: list + apply at most 1.5 times the whole load.
#include "bench/benchtools.h"
#include "control/connect/commonproc.h"
#include "control/namemap/namemap.h"
#include "control/pages/pagelist.h"
#include "platform/heapretention.h"
#include "support/appserverprocess.h"
#include "support/configgenerator.h"
#include "support/serversession.h"
#include "support/testdatabase.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTextStream>

namespace {

const QString kBefore = QStringLiteral("ДО");
const QString kAfter = QStringLiteral("ПОСЛЕ");

QString renamed(const QString &name) {
    return name + QStringLiteral(" (нов.)");
}

// The generated PDM database with `count` types renamed: a fifth of them process types, the
// rest object types that every process uses.
QJsonObject upgraded(const ConfigShape &shape, int count) {
    QJsonObject description = generatedPdmDescription(shape, kAfter);
    QJsonArray types = description.value(QStringLiteral("types")).toArray();
    const int processes = std::min(count / 5, shape.processes);
    QList<qsizetype> picked;
    for (int i = 0; i < processes; ++i) {
        picked.append(i);
    }
    for (int i = 0; i < count - processes && shape.processes + i < types.size(); ++i) {
        picked.append(shape.processes + i);
    }
    for (const qsizetype i : picked) {
        QJsonObject type = types[i].toObject();
        type.insert(QStringLiteral("name"), renamed(type.value(QStringLiteral("name")).toString()));
        types[i] = type;
    }
    description.insert(QStringLiteral("types"), types);
    return description;
}

}  // namespace

int main(int argc, char *argv[]) {
    retainFreedHeap();  // as the programs run
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({QStringLiteral("pg-test"),
                      QStringLiteral("Run on the test cluster that ORVANT_TEST_PG names.")});
    parser.addPositionalArgument(QStringLiteral("processes"), QStringLiteral("500"));
    parser.addPositionalArgument(QStringLiteral("renamed"), QStringLiteral("50"));
    parser.process(app);
    const QStringList args = parser.positionalArguments();
    const int processes = std::max(1, args.value(0, QStringLiteral("500")).toInt());
    const int renamedTypes = std::max(1, args.value(1, QStringLiteral("50")).toInt());
    ConfigShape shape{processes, 10, 5, 0};

    AppServerProcess server;
    if (!server.import(QJsonDocument(generatedPdmDescription(shape, kBefore)).toJson()).isEmpty() ||
        !server.import(QJsonDocument(upgraded(shape, renamedTypes)).toJson()).isEmpty() ||
        !server.start()) {
        out << "the application server did not start: " << server.error() << Qt::endl;
        return 1;
    }
    const bool postgres = parser.isSet(QStringLiteral("pg-test"));
    TestDatabase database(
        QString::fromLatin1(postgres ? TestDatabase::kPostgres : TestDatabase::kSqlite));
    QString error;
    if (!database.skipReason().isEmpty() || !database.error().isEmpty() ||
        !generateConfig(database.db(), shape, &error)) {
        out << "setup failed: " << database.skipReason() << database.error() << error << Qt::endl;
        return 1;
    }
    out << QStringLiteral("%1: %2 processes, 10 objects per group, 5 mappings; %3 types renamed")
               .arg(postgres ? QStringLiteral("PostgreSQL") : QStringLiteral("SQLite"))
               .arg(processes)
               .arg(renamedTypes)
        << Qt::endl;

    constexpr int kRuns = 3;
    ServerSession first(database.db(), server, kBefore);
    const double wholeLoad = bestOf(kRuns, [&] { first.load(); });
    ServerSession session(database.db(), server, kAfter);
    const double load = bestOf(kRuns, [&] { session.load(); });
    const qsizetype missing = session.proc.MissingNames.size();
    qsizetype suggested = 0;
    const double list = bestOf(kRuns, [&] {
        suggested = 0;
        std::array<QStringList, 2> known{knownNames(session.proc, MissingName::Kind::Type),
                                         knownNames(session.proc, MissingName::Kind::Link)};
        for (const MissingName &name : std::as_const(session.proc.MissingNames)) {
            suggested += suggestedReplacements(name.name, known[int(name.kind)]).size();
        }
    });
    NameMap map;
    for (const MissingName &name : std::as_const(session.proc.MissingNames)) {
        map.replacements.insert({name.kind, name.name}, renamed(name.name));
    }
    session.proc.NameReplacements = map;
    const double apply = bestOf(kRuns, [&] { session.load(); });
    bool whole = session.proc.MissingNames.isEmpty();
    for (const SettingsPages::PageForecast &page : session.pages.leftOutAtLoad()) {
        whole = whole && page.deleted.isEmpty();
    }
    const double review = bestOf(kRuns, [&] {
        session.pageSet.loadedJson(session.proc, session.pages);
    });

    out << QStringLiteral("whole load %1 ms (the first database); load %2 ms (%3 names missing)")
               .arg(wholeLoad, 0, 'f', 1)
               .arg(load, 0, 'f', 1)
               .arg(missing)
        << Qt::endl;
    out << QStringLiteral("list %1 ms (%2 suggestions); apply %3 ms; list + apply %4 times the "
                          "whole load (aim: at most 1.5)%5")
               .arg(list, 0, 'f', 1)
               .arg(suggested)
               .arg(apply, 0, 'f', 1)
               .arg((list + apply) / wholeLoad, 0, 'f', 2)
               .arg(whole ? QString() : QStringLiteral("; NOT ALL ROWS CAME BACK"))
        << Qt::endl;
    out << QStringLiteral("first review's read of the stored names %1 ms: %2 times the whole load")
               .arg(review, 0, 'f', 1)
               .arg(review / wholeLoad, 0, 'f', 2)
        << Qt::endl;
    return whole ? 0 : 1;
}
