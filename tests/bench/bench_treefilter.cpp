// The search box of the page "Настройка интеграции" on a large configuration: the tree
// narrowed keystroke by keystroke as a user types (the filter, the view unfolding what is left
// and painting), in milliseconds per keystroke next to the aim of 50 ms, and, measured in the
// same run on the same tree, two baselines: one pass over every caption with Qt's
// case-insensitive contains(), and Qt's own recursive filtering (a QSortFilterProxyModel with
// recursiveFilteringEnabled testing each caption with the same rule) behind a plain view.
//   bench_treefilter [processes] [objects per group] [mappings per object] [rounds]
#include "bench/benchtools.h"
#include "control/connect/commonproc.h"
#include "control/frame/nodesearch.h"
#include "control/frame/widgets/addattribform.h"
#include "control/frame/widgets/nodefilter.h"
#include "control/frame/widgets/nodetreemodel.h"
#include "control/integration/widgets/integrationpage.h"
#include "platform/heapretention.h"
#include "support/configgenerator.h"
#include "support/pageviewfixture.h"
#include "support/testdatabase.h"

#include <QApplication>
#include <QLineEdit>
#include <QSortFilterProxyModel>
#include <QTextStream>
#include <QTreeView>

#include <algorithm>
#include <vector>

namespace {

struct Figures {
    double min = 0;
    double median = 0;
    double max = 0;
};

Figures figuresOf(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    return {times.front(), times[times.size() / 2], times.back()};
}

// Each prefix of `word`, typed `rounds` times from an empty box: the time of each keystroke
// until the window has done what it shows.
std::vector<double> typeRounds(const QString &word, int rounds,
                               const std::function<void(const QString &)> &type) {
    std::vector<double> times;
    for (int round = 0; round < rounds; ++round) {
        for (qsizetype length = 1; length <= word.size(); ++length) {
            QElapsedTimer timer;
            timer.start();
            type(word.left(length));
            QCoreApplication::processEvents();
            times.push_back(timer.nsecsElapsed() / 1e6);
        }
        type(QString());
        QCoreApplication::processEvents();
    }
    return times;
}

// Qt's recursive filter with the same rule, for the baseline.
class RecursiveFilter : public QSortFilterProxyModel {
public:
    void setText(const QString &text) {
        m_match = TextMatch(text);
        invalidateFilter();
    }

protected:
    bool filterAcceptsRow(int row, const QModelIndex &parent) const override {
        return m_match.matches(sourceModel()->index(row, 0, parent).data().toString());
    }

private:
    TextMatch m_match;
};

void collect(const TreeNode &node, std::vector<const TreeNode *> &nodes) {
    for (int row = 0; row < node.childCount(); ++row) {
        nodes.push_back(node.childNode(row));
        collect(*node.childNode(row), nodes);
    }
}

QString line(const QString &what, const Figures &f) {
    return QStringLiteral("%1: min %2 ms, median %3 ms, max %4 ms")
        .arg(what)
        .arg(f.min, 0, 'f', 2)
        .arg(f.median, 0, 'f', 2)
        .arg(f.max, 0, 'f', 2);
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
    const int rounds = arg(4, 5);
    QTextStream out(stdout);
    TestDatabase database(QString::fromLatin1(TestDatabase::kSqlite));
    QString error;
    if (!database.error().isEmpty() || !generateConfig(database.db(), shape, &error)) {
        out << "setup failed: " << database.error() << error << Qt::endl;
        return 1;
    }
    TCommonProc proc;
    attachGeneratedConfig(proc, database.db(), shape);
    PageViewFixture<IntegrationSettings, IntegrationPage, TAddAttribForm> fixture;
    IntegrationPage &page = fixture.view;
    page.resize(1200, 800);
    page.show();
    fixture.load(proc);
    QCoreApplication::processEvents();
    std::vector<const TreeNode *> nodes;
    collect(fixture.settings.tree().root(), nodes);

    // Down to one process: from every process and most other nodes to a handful.
    const QString word = QStringLiteral("техпроцесс 0250");
    QLineEdit *box = page.filterBox();
    const std::vector<double> typedTimes =
        typeRounds(word, rounds, [&](const QString &text) { box->setText(text); });
    const Figures typed = figuresOf(typedTimes);

    // Baseline 1: one pass over the captions.
    std::vector<double> passes;
    for (int round = 0; round < rounds; ++round) {
        for (qsizetype length = 1; length <= word.size(); ++length) {
            const QString text = word.left(length);
            qsizetype found = 0;
            passes.push_back(bestOf(1, [&] {
                for (const TreeNode *node : nodes) {
                    found += node->caption().contains(text, Qt::CaseInsensitive);
                }
            }));
            if (found < 0) {
                return 1;
            }
        }
    }
    const Figures pass = figuresOf(passes);

    // Baseline 2: Qt's recursive filtering behind a plain view of the same tree, unfolded
    // the same way (all of it once few enough nodes are left).
    fixture.release();  // the page lets the tree go; a model of its own shows it again
    fixture.settings.load(proc);
    NodeTreeModel model;
    model.setRoot(&fixture.settings.tree().root());
    RecursiveFilter recursive;
    recursive.setRecursiveFilteringEnabled(true);
    recursive.setSourceModel(&model);
    QTreeView plain;
    plain.setUniformRowHeights(true);
    plain.setModel(&recursive);
    plain.resize(400, 800);
    plain.show();
    QCoreApplication::processEvents();
    QHash<QString, bool> unfolded;  // worked out before, not timed
    for (qsizetype length = 1; length <= word.size(); ++length) {
        const QString text = word.left(length);
        unfolded.insert(text, nodesShown(fixture.settings.tree().root(), TextMatch(text)).size() <=
                                  NodeFilterBox::kUnfoldLimit);
    }
    const Figures qt = figuresOf(typeRounds(word, rounds, [&](const QString &text) {
        recursive.setText(text);
        if (text.isEmpty()) {
            plain.collapseAll();
        } else if (unfolded.value(text)) {
            plain.expandAll();
        }
    }));

    out << QStringLiteral(
               "tree of %1 nodes, \"%2\" typed letter by letter, %3 rounds (%4 "
               "keystrokes)")
               .arg(nodes.size())
               .arg(word)
               .arg(rounds)
               .arg(rounds * word.size())
        << Qt::endl;
    out << line(QStringLiteral("search box, per keystroke"), typed)
        << QStringLiteral(" (aim: at most 50 ms)") << Qt::endl;
    // The slowest round of each keystroke, to see where the time goes.
    QStringList slowest;
    for (qsizetype length = 1; length <= word.size(); ++length) {
        double worst = 0;
        for (int round = 0; round < rounds; ++round) {
            worst = std::max(worst, typedTimes[size_t(round * word.size() + length - 1)]);
        }
        slowest.append(QStringLiteral("\"%1\" %2").arg(word.left(length)).arg(worst, 0, 'f', 1));
    }
    out << QStringLiteral("  slowest of each keystroke, ms: ") << slowest.join(QStringLiteral(", "))
        << Qt::endl;
    out << line(QStringLiteral("baseline, one pass over the captions"), pass)
        << QStringLiteral("; search box median %1 times it")
               .arg(typed.median / std::max(pass.median, 1e-3), 0, 'f', 1)
        << Qt::endl;
    out << line(QStringLiteral("baseline, Qt's recursive filter in a plain view"), qt)
        << QStringLiteral("; search box median %1 times it")
               .arg(typed.median / std::max(qt.median, 1e-3), 0, 'f', 2)
        << Qt::endl;
    return 0;
}
