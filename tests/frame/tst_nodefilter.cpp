#include "control/frame/tree.h"
#include "control/frame/widgets/nodefilter.h"
#include "control/frame/widgets/nodetreemodel.h"

#include <QAbstractItemModelTester>
#include <QTest>

// The filter between a page's tree model and its view: it keeps the nodes that match and
// their parents, hides the rest, follows the tree while it changes and shows everything again
// when the text is cleared, a consistent model throughout (QAbstractItemModelTester).
class TestNodeFilter : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void keepsMatchesWithTheirParents_data();
    void keepsMatchesWithTheirParents();
    void followsTheTreeWhileItNarrowsIt();
    void aHiddenTreeIsShownAsItIsThen();
};

namespace {

// The tree of the tests, as an outline: one node a line, two spaces a level.
const QStringList kTree = {
    "Техпроцесс",    "  Маршруты", "    Маршрут ДСЕ", "  Операции", "    Ёмкость",
    "    Сверление", "Сборка",     "  Деталь",        "Ёлка",
};

void build(TreeNode &root, const QStringList &outline) {
    QList<TreeNode *> levels{&root};
    for (const QString &line : outline) {
        const qsizetype depth = (line.size() - line.trimmed().size()) / 2;
        levels.resize(depth + 1);
        levels.append(levels[depth]->appendChild(std::make_unique<TreeNode>(line.trimmed())));
    }
}

// What a model shows, as an outline of the same form.
QStringList outline(const QAbstractItemModel &model, const QModelIndex &parent = {},
                    int depth = 0) {
    QStringList lines;
    for (int row = 0; row < model.rowCount(parent); ++row) {
        const QModelIndex index = model.index(row, 0, parent);
        lines.append(QString(depth * 2, u' ') + index.data().toString());
        lines.append(outline(model, index, depth + 1));
    }
    return lines;
}

struct Filtered {
    Filtered() {
        build(root, kTree);
        model.setRoot(&root);
    }
    TreeNode *node(const QString &caption) const {
        const std::function<TreeNode *(const TreeNode &)> find =
            [&](const TreeNode &parent) -> TreeNode * {
            for (int row = 0; row < parent.childCount(); ++row) {
                TreeNode *child = parent.childNode(row);
                if (child->caption() == caption) {
                    return child;
                }
                if (TreeNode *below = find(*child)) {
                    return below;
                }
            }
            return nullptr;
        };
        return find(root);
    }
    TreeNode root;
    NodeTreeModel model;
    NodeFilterModel filter{&model};
    QAbstractItemModelTester tester{&filter,
                                    QAbstractItemModelTester::FailureReportingMode::QtTest};
};

}  // namespace

void TestNodeFilter::keepsMatchesWithTheirParents_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("shown");
    QTest::newRow("empty_shows_everything") << QString() << kTree;
    QTest::newRow("leaf_with_its_parents")
        << QStringLiteral("ДСЕ") << QStringList{"Техпроцесс", "  Маршруты", "    Маршрут ДСЕ"};
    QTest::newRow("yo_and_case") << QStringLiteral("ЕМК")
                                 << QStringList{"Техпроцесс", "  Операции", "    Ёмкость"};
    QTest::newRow("parent_that_matches_keeps_only_matching_children")
        << QStringLiteral("маршрут") << QStringList{"Техпроцесс", "  Маршруты", "    Маршрут ДСЕ"};
    QTest::newRow("several_branches")
        << QStringLiteral("ь")
        << QStringList{"Техпроцесс", "  Операции", "    Ёмкость", "Сборка", "  Деталь"};
    QTest::newRow("nothing") << QStringLiteral("чертёж") << QStringList{};
}

void TestNodeFilter::keepsMatchesWithTheirParents() {
    QFETCH(QString, text);
    QFETCH(QStringList, shown);
    Filtered filtered;
    filtered.filter.setFilterText(text);
    QCOMPARE(outline(filtered.filter), shown);
    // Every node shown is the node of its index, and a node hidden has none.
    for (const QString &line : kTree) {
        const TreeNode *node = filtered.node(line.trimmed());
        const QModelIndex index = filtered.filter.indexOf(node);
        QCOMPARE(index.isValid(), shown.contains(line));
        QCOMPARE(filtered.filter.shows(node), shown.contains(line));
        if (index.isValid()) {
            QCOMPARE(filtered.filter.nodeOf(index), node);
        }
    }
    // Cleared, the whole tree is back.
    filtered.filter.setFilterText({});
    QCOMPARE(outline(filtered.filter), kTree);
}

void TestNodeFilter::followsTheTreeWhileItNarrowsIt() {
    Filtered filtered;
    NodeFilterModel &filter = filtered.filter;
    filter.setFilterText(QStringLiteral("маршрут"));
    const QStringList start{"Техпроцесс", "  Маршруты", "    Маршрут ДСЕ"};
    QCOMPARE(outline(filter), start);

    // A match added under a hidden node brings that node in.
    filtered.node(QStringLiteral("Деталь"))
        ->appendChild(std::make_unique<TreeNode>(QStringLiteral("Маршрут детали")));
    QCOMPARE(outline(filter), start + QStringList({"Сборка", "  Деталь", "    Маршрут детали"}));
    // A node added that does not match stays hidden.
    filtered.node(QStringLiteral("Сборка"))
        ->appendChild(std::make_unique<TreeNode>(QStringLiteral("Узел")));
    QCOMPARE(outline(filter), start + QStringList({"Сборка", "  Деталь", "    Маршрут детали"}));
    // Renamed to match, a node shows; renamed away, its branch goes with it.
    filtered.node(QStringLiteral("Узел"))->setCaption(QStringLiteral("Маршрут узла"));
    QCOMPARE(outline(filter),
             start + QStringList({"Сборка", "  Деталь", "    Маршрут детали", "  Маршрут узла"}));
    filtered.node(QStringLiteral("Маршрут детали"))->setCaption(QStringLiteral("Переход"));
    QCOMPARE(outline(filter), start + QStringList({"Сборка", "  Маршрут узла"}));
    // Moved among its siblings, a shown node keeps its place in the filter's order.
    TreeNode *assembly = filtered.node(QStringLiteral("Сборка"));
    assembly->moveChild(1, 0);
    QCOMPARE(outline(filter), start + QStringList({"Сборка", "  Маршрут узла"}));
    // Removed, its parents go when nothing else below them matches.
    assembly->takeChild(0);
    QCOMPARE(outline(filter), start);
    TreeNode *routes = filtered.node(QStringLiteral("Маршруты"));
    routes->takeChild(0);
    QCOMPARE(outline(filter), (QStringList{"Техпроцесс", "  Маршруты"}));
    routes->setCaption(QStringLiteral("Группы"));
    QCOMPARE(outline(filter), QStringList{});

    // Cleared: the whole tree as it is now.
    filter.setFilterText({});
    QCOMPARE(outline(filter),
             (QStringList{"Техпроцесс", "  Группы", "  Операции", "    Ёмкость", "    Сверление",
                          "Сборка", "  Деталь", "    Переход", "Ёлка"}));
    // A tree cleared and filled again while a text is set is filtered as it comes.
    filter.setFilterText(QStringLiteral("ёлк"));
    filtered.root.clearChildren();
    QCOMPARE(outline(filter), QStringList{});
    build(filtered.root, kTree);
    QCOMPARE(outline(filter), QStringList{"Ёлка"});
}

// While a load builds the tree the model hides it: nothing shows and no change is followed;
// shown again, the tree is there as it is then, narrowed by the text set meanwhile.
void TestNodeFilter::aHiddenTreeIsShownAsItIsThen() {
    Filtered filtered;
    filtered.model.setTreeHidden(true);
    QCOMPARE(outline(filtered.filter), QStringList{});
    filtered.filter.setFilterText(QStringLiteral("ёлк"));
    filtered.root.clearChildren();
    build(filtered.root, kTree);
    filtered.root.appendChild(std::make_unique<TreeNode>(QStringLiteral("Ёлки")));
    QCOMPARE(outline(filtered.filter), QStringList{});
    QVERIFY(!filtered.filter.indexOf(filtered.node(QStringLiteral("Ёлка"))).isValid());
    filtered.model.setTreeHidden(false);
    QCOMPARE(outline(filtered.filter), (QStringList{"Ёлка", "Ёлки"}));
    filtered.filter.setFilterText({});
    QCOMPARE(outline(filtered.filter), kTree + QStringList{"Ёлки"});
}

QTEST_MAIN(TestNodeFilter)
#include "tst_nodefilter.moc"
