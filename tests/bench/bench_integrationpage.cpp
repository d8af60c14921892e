// The page "Настройка интеграции" on a large configuration, each figure next to a baseline
// measured in the same run:
//   filling and showing the page after its data is loaded, against that data load;
//   memory held by the loaded tree and the page, against the bytes of the rows read;
//   selecting a node (its panel and grids shown), against selecting an item of a plain tree
//   widget of the same size; and the tree commands on a process.
//   bench_integrationpage [processes] [objects per group] [mappings per object]
#include "bench/benchtools.h"
#include "control/connect/commonproc.h"
#include "control/frame/widgets/nodetreemodel.h"
#include "control/frame/widgets/addattribform.h"
#include "control/integration/widgets/integrationpage.h"
#include "platform/heapretention.h"
#include "platform/messageservice.h"
#include "support/configgenerator.h"
#include "support/pageviewfixture.h"
#include "support/testdatabase.h"

#include <QTreeView>

#include <QApplication>
#include <QRandomGenerator>
#include <QTextStream>
#include <QTreeWidget>

#include <algorithm>
#include <vector>

namespace {

struct Latency {
    double mean = 0;
    double worst = 0;
};

// Mean and worst time of `work` over `runs` runs, in milliseconds, with the window events of
// each run processed (what the user sees happens then).
Latency measure(int runs, const std::function<void(int)> &work) {
    Latency latency;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        work(i);
        QCoreApplication::processEvents();
        const double ms = timer.nsecsElapsed() / 1e6;
        latency.mean += ms / runs;
        latency.worst = std::max(latency.worst, ms);
    }
    return latency;
}

void collect(const ConfigNode &node, std::vector<const ConfigNode *> &nodes) {
    for (const ConfigNode *child : node.children()) {
        nodes.push_back(child);
        collect(*child, nodes);
    }
}

// The bytes of every cell of the integration tables, as the database hands them over.
qint64 bytesOfCells(TCommonProc &proc) {
    qint64 bytes = 0;
    for (const char *table :
         {"ORVANTA1", "ORVANTA2", "ORVANTA3", "ORVANTA4", "ORVANTA5", "ORVANTA6"}) {
        qsizetype columns = 0;
        QStringList names;
        proc.DBConnection->forEachRowUtf8(
            QStringLiteral("select * from ") + QLatin1String(table),
            [&](const QByteArrayView *cells) {
                columns = names.size();
                for (qsizetype c = 0; c < columns; ++c) {
                    bytes += cells[c].size();
                }
            },
            nullptr, &names);
    }
    return bytes;
}

}  // namespace

int main(int argc, char *argv[]) {
    retainFreedHeap();  // as the programs run
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const auto arg = [&](int i, int fallback) {
        return argc > i ? std::max(1, QString::fromLocal8Bit(argv[i]).toInt()) : fallback;
    };
    const ConfigShape shape{arg(1, 500), arg(2, 10), arg(3, 5), 0};
    QTextStream out(stdout);
    TestDatabase database(QString::fromLatin1(TestDatabase::kSqlite));
    QString error;
    if (!database.error().isEmpty() || !generateConfig(database.db(), shape, &error)) {
        out << "setup failed: " << database.error() << error << Qt::endl;
        return 1;
    }
    TCommonProc proc;
    attachGeneratedConfig(proc, database.db(), shape);
    // Deleting asks first: the benchmark answers yes.
    ScriptedMessageService messages;
    MessageServiceScope scope(messages);

    const qint64 bytes = bytesOfCells(proc);
    PageViewFixture<IntegrationSettings, IntegrationPage, TAddAttribForm> fixture;
    IntegrationPage &page = fixture.view;
    page.resize(1200, 800);
    page.show();
    QCoreApplication::processEvents();
    const qint64 before = residentKiB();
    QElapsedTimer timer;
    timer.start();
    fixture.settings.load(proc);
    const double loaded = timer.nsecsElapsed() / 1e6;
    timer.restart();
    page.afterLoad(proc);
    QCoreApplication::processEvents();
    const double shown = timer.nsecsElapsed() / 1e6;
    const qint64 held = residentKiB() - before;

    std::vector<const ConfigNode *> nodes;
    collect(page.settings().tree().root(), nodes);
    QRandomGenerator random(42);
    std::vector<int> picks(200);
    for (int &pick : picks) {
        pick = int(random.bounded(quint32(nodes.size())));
    }
    const Latency select = measure(int(picks.size()), [&](int i) { page.selectNode(nodes[size_t(picks[size_t(i)])]); });

    // The baseline: a plain tree widget holding as many items, selected the same way.
    QTreeWidget plain;
    plain.resize(400, 800);
    plain.show();
    std::vector<QTreeWidgetItem *> items;
    std::function<void(const ConfigNode &, QTreeWidgetItem *)> mirror =
        [&](const ConfigNode &node, QTreeWidgetItem *parent) {
            for (const auto &child : node.children()) {
                auto *item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(&plain);
                item->setText(0, child->caption());
                items.push_back(item);
                mirror(*child, item);
            }
        };
    mirror(page.settings().tree().root(), nullptr);
    const Latency baseline = measure(int(picks.size()), [&](int i) { plain.setCurrentItem(items[size_t(picks[size_t(i)])]); });

    // Commands on a process in the middle of the tree: a copy pasted as a new process (which
    // is then selected), and that process deleted again.
    const ConfigNode *middle = page.settings().tree().root().child(shape.processes / 2);
    Latency paste;
    Latency remove;
    for (int i = 0; i < 5; ++i) {
        const Latency pasted = measure(1, [&](int) {
            page.selectNode(middle);
            page.Copy_ConfigButtonClick();
            page.Paste_ConfigButtonClick();
        });
        messages.answer(MessageButton::Yes);
        const Latency deleted = measure(1, [&](int) { page.Delete_ConfigButtonClick(); });
        for (auto [total, one] : {std::pair{&paste, pasted}, std::pair{&remove, deleted}}) {
            total->mean += one.mean / 5;
            total->worst = std::max(total->worst, one.worst);
        }
    }
    if (page.settings().tree().root().childCount() != shape.processes) {
        out << "the pasted processes were not deleted again" << Qt::endl;
        return 1;
    }

    out << QStringLiteral("configuration: %1 processes, %2 objects per group, %3 mappings per "
                          "object: %4 nodes, %5 KiB of cells")
               .arg(shape.processes)
               .arg(shape.perGroup)
               .arg(shape.mappings)
               .arg(nodes.size())
               .arg(bytes / 1024)
        << Qt::endl;
    out << QStringLiteral("data load %1 ms; page filled and shown in %2 ms more: %3 times the "
                          "data load (aim: at most 1.5)")
               .arg(loaded, 0, 'f', 0)
               .arg(shown, 0, 'f', 1)
               .arg(shown / loaded, 0, 'f', 3)
        << Qt::endl;
    out << QStringLiteral("memory held by the loaded tree and the page %1 KiB, %2 times the "
                          "bytes read (aim: at most 4)")
               .arg(held)
               .arg(double(held) * 1024 / double(std::max<qint64>(bytes, 1)), 0, 'f', 2)
        << Qt::endl;
    out << QStringLiteral("select a node: mean %1 ms, worst %2 ms; plain tree widget: mean %3 "
                          "ms, worst %4 ms: ratio %5")
               .arg(select.mean, 0, 'f', 2)
               .arg(select.worst, 0, 'f', 2)
               .arg(baseline.mean, 0, 'f', 2)
               .arg(baseline.worst, 0, 'f', 2)
               .arg(select.mean / std::max(baseline.mean, 1e-3), 0, 'f', 1)
        << Qt::endl;
    out << QStringLiteral("copy and paste a process: mean %1 ms, worst %2 ms (aim: under 50); "
                          "delete it: mean %3 ms, worst %4 ms")
               .arg(paste.mean, 0, 'f', 1)
               .arg(paste.worst, 0, 'f', 1)
               .arg(remove.mean, 0, 'f', 1)
               .arg(remove.worst, 0, 'f', 1)
        << Qt::endl;
    return 0;
}
