/*
 * Checks the RecordTree and RecordNode operations that shape a tree: sorted insert, rename with
 * re-sort, deep copy and equality. It then checks NodeTreeModel bound to such a tree, and finally
 * the state sequence of SettingsPages. The helper add inserts through addSorted, so trees built
 * with it stay in caption order; the equality test alone appends nodes in listed order. In the
 * model test, QAbstractItemModelTester watches the model during every tree change, so a change the
 * model reports inconsistently fails the test at once.
 */
#include "control/frame/settingspages.h"
#include "control/frame/tree.h"
#include "control/frame/widgets/nodetreemodel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

// The pages' node tree and the item model over it: every change of the tree's shape reaches
// the model as the model's own change, checked by Qt's model tester, and indexes kept by a
// view follow their nodes. Also the configuration state that the load and save sequence keeps.
class TestNodeTree : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void sortedInsertKeepsEqualCaptionsInOrder();
    void renamedNodeMovesToItsSortedPlace_data();
    void renamedNodeMovesToItsSortedPlace();
    void copiesAreDetachedAndDeep();
    void treesCompareCaptionsRecordsAndOrder_data();
    void treesCompareCaptionsRecordsAndOrder();
    void modelFollowsEveryChange();
    void configurationState();
};

namespace {

using Node = RecordNode<QString>;
using Tree = RecordTree<QString>;

// Lists only the direct children, in row order.
QStringList captions(const TreeNode &node) {
    QStringList list;
    for (int i = 0; i < node.childCount(); ++i) {
        list.append(node.childNode(i)->caption());
    }
    return list;
}

// With no record, the node is made without data. The copy test shows that such a node reports
// isGroup.
Node *add(Node &parent, const char *caption, const char *record = nullptr) {
    return parent.addSorted(std::make_unique<Node>(
        QString::fromUtf8(caption),
        record ? std::make_unique<QString>(QString::fromUtf8(record)) : nullptr));
}

}  // namespace

void TestNodeTree::sortedInsertKeepsEqualCaptionsInOrder() {
    Tree tree;
    add(tree.root(), "Б", "first");
    add(tree.root(), "А");
    add(tree.root(), "Б", "second");
    add(tree.root(), "ё");
    // Insertion is stable: the second "Б" goes after the first, which the records at rows 1 and 2
    // confirm.
    QCOMPARE(captions(tree.root()), (QStringList{"А", "Б", "Б", "ё"}));
    QCOMPARE(*tree.root().child(1)->data(), QStringLiteral("first"));
    QCOMPARE(*tree.root().child(2)->data(), QStringLiteral("second"));
    // Each child's row() must match its place after later sorted inserts have shifted it.
    for (int i = 0; i < tree.root().childCount(); ++i) {
        QCOMPARE(tree.root().child(i)->row(), i);
    }
    // Asking for "Ё" finds "ё", so the lookup ignores case. A missing caption gives nullptr.
    QCOMPARE(tree.root().ChildNodeExists(QStringLiteral("Ё")), tree.root().child(3));
    QVERIFY(!tree.root().ChildNodeExists(QStringLiteral("В")));
}

void TestNodeTree::renamedNodeMovesToItsSortedPlace_data() {
    QTest::addColumn<int>("renamed");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QStringList>("order");
    // The start order is Б В Г Д. Renaming Б at row 0 to Я sends it to the end.
    QTest::newRow("first_to_last") << 0 << "Я" << QStringList{"В", "Г", "Д", "Я"};
    QTest::newRow("last_to_first") << 3 << "А" << QStringList{"А", "Б", "В", "Г"};
    QTest::newRow("stays") << 1 << "Вв" << QStringList{"Б", "Вв", "Г", "Д"};
    // Д at row 3, renamed to В, lands after the existing В, on the side it came from.
    QTest::newRow("equal_caption_keeps_its_side") << 3 << "В" << QStringList{"Б", "В", "В", "Г"};
}

void TestNodeTree::renamedNodeMovesToItsSortedPlace() {
    QFETCH(int, renamed);
    QFETCH(QString, caption);
    QFETCH(QStringList, order);
    Tree tree;
    for (const char *name : {"Б", "В", "Г", "Д"}) {
        add(tree.root(), name);
    }
    Node *node = tree.root().child(renamed);
    node->setCaption(caption);
    node->moveToSortedPlace();
    QCOMPARE(captions(tree.root()), order);
    // The move also updates row(), so the node's new row leads back to the node itself.
    QCOMPARE(tree.root().child(node->row()), node);
}

void TestNodeTree::treesCompareCaptionsRecordsAndOrder_data() {
    QTest::addColumn<QStringList>("other");  // "parent/child:record" lines in order
    QTest::addColumn<bool>("same");
    // mine is А with record 1, holding Б with record 2 and В with no record, followed by Г with
    // record 3.
    const QStringList mine{"А:1", "А/Б:2", "А/В", "Г:3"};
    QTest::newRow("same") << mine << true;
    QTest::newRow("another_record") << QStringList{"А:1", "А/Б:9", "А/В", "Г:3"} << false;
    QTest::newRow("a_record_missing") << QStringList{"А:1", "А/Б", "А/В", "Г:3"} << false;
    QTest::newRow("another_caption") << QStringList{"А:1", "А/Б:2", "А/Д", "Г:3"} << false;
    QTest::newRow("children_in_another_order")
        << QStringList{"А:1", "А/В", "А/Б:2", "Г:3"} << false;
    QTest::newRow("one_more_child") << (QStringList(mine) << "Г/Е") << false;
    QTest::newRow("one_node_less") << QStringList{"А:1", "А/Б:2", "А/В"} << false;
}

void TestNodeTree::treesCompareCaptionsRecordsAndOrder() {
    QFETCH(QStringList, other);
    QFETCH(bool, same);
    const auto build = [](const QStringList &lines) {
        auto tree = std::make_unique<Tree>();
        for (const QString &line : lines) {  // appended as listed: the order is the test's
            // The text before the first ':' is the path and the rest is the record. A line with no
            // ':' gives an empty record, so the node gets none, as "А/В" does.
            const QStringList path = line.section(u':', 0, 0).split(u'/');
            const QString record = line.section(u':', 1);
            Node *parent = &tree->root();
            // The loop follows every path part except the last, by caption. A parent must
            // therefore be listed before its children.
            for (qsizetype i = 0; i + 1 < path.size(); ++i) {
                parent = parent->ChildNodeExists(path[i]);
            }
            parent->appendChild(std::make_unique<Node>(
                path.last(), record.isEmpty() ? nullptr : std::make_unique<QString>(record)));
        }
        return tree;
    };
    const auto mine = build({"А:1", "А/Б:2", "А/В", "Г:3"});
    const auto theirs = build(other);
    // Both directions are compared, so an extra node on either side counts as a difference.
    QCOMPARE(*mine == *theirs, same);
    QCOMPARE(*theirs == *mine, same);
}

void TestNodeTree::copiesAreDetachedAndDeep() {
    Tree tree;
    // The tree is Родитель with record р, holding Группа, which holds Лист with record л.
    Node *parent = add(tree.root(), "Родитель", "р");
    add(*add(*parent, "Группа"), "Лист", "л");
    // A copy into the source's own subtree does not copy itself over and over.
    Node *copy = parent->addSorted(parent->copySubtree());
    // The copy sorts in beside Группа and goes after it, since Родитель follows Группа.
    QCOMPARE(captions(*parent), (QStringList{"Группа", "Родитель"}));
    QCOMPARE(copy->child(0)->child(0)->caption(), QStringLiteral("Лист"));
    QVERIFY(copy->child(0)->isGroup());
    *copy->child(0)->child(0)->data() = QStringLiteral("изменён");
    // Editing the copy's leaf record leaves the source's "л" as it was, so the copy does not share
    // records with its source.
    QCOMPARE(*parent->child(0)->child(0)->data(), QStringLiteral("л"));
}

void TestNodeTree::modelFollowsEveryChange() {
    Tree tree;
    for (const char *name : {"Б", "Г"}) {
        // The root gets Б and Г, each with record x and a child Группа.
        add(*add(tree.root(), name, "x"), "Группа");
    }
    NodeTreeModel model;
    model.setRoot(&tree.root());
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // kept points at Г's Группа and must follow that node through every later change.
    const QPersistentModelIndex kept = model.indexOf(tree.root().child(1)->child(0));
    QCOMPARE(kept.data().toString(), QStringLiteral("Группа"));

    Node *inserted = add(tree.root(), "А", "x");  // before the others
    QCOMPARE(model.index(0, 0).data().toString(), QStringLiteral("А"));
    // After А goes in at row 0, Г is at row 2, and kept still resolves to Г's Группа.
    QCOMPARE(model.nodeOf(kept), tree.root().child(2)->child(0));
    auto subtree = std::make_unique<Node>(QStringLiteral("Д"), std::make_unique<QString>());
    add(*subtree, "Внутри");
    tree.root().addSorted(std::move(subtree));  // with its children, in one insertion
    // Д sits at row 3 (А Б Г Д), and the model already shows its child.
    QCOMPARE(model.rowCount(model.index(3, 0)), 1);

    inserted->setCaption(QStringLiteral("Я"));
    // A caption change alone keeps the row. Я stays at row 0 until moveToSortedPlace puts it after
    // Д, at row 3.
    QCOMPARE(model.index(0, 0).data().toString(), QStringLiteral("Я"));
    inserted->moveToSortedPlace();
    QCOMPARE(model.index(3, 0).data().toString(), QStringLiteral("Я"));
    QCOMPARE(model.indexOf(inserted).row(), 3);
    // Moving Я back to row 0 and then re-sorting the root gives Б Г Д Я again, so kept's parent Г
    // is at row 1.
    tree.root().moveChild(3, 0);
    tree.root().sortChildren(true);
    QCOMPARE(model.nodeOf(kept)->parentNode()->caption(), QStringLiteral("Г"));
    QCOMPARE(kept.parent().row(), 1);

    tree.root().takeChild(1);  // "Г" with the kept index
    // Taking out a subtree invalidates any persistent index inside it.
    QVERIFY(!kept.isValid());
    QCOMPARE(model.rowCount(), 3);
    tree.clear();
    QCOMPARE(model.rowCount(), 0);
    // The model stays bound to the root after clear, so a node added afterwards shows up.
    add(tree.root(), "Снова");
    QCOMPARE(model.rowCount(), 1);
    model.setRoot(nullptr);
    QCOMPARE(model.rowCount(), 0);
}

void TestNodeTree::configurationState() {
    SettingsPages pages;
    QSignalSpy changes(&pages, &SettingsPages::stateChanged);
    // A new SettingsPages starts in Loading.
    QCOMPARE(pages.state(), ConfigState::Loading);
    pages.markModified();  // a fill during the load is no edit
    QCOMPARE(pages.state(), ConfigState::Loading);
    pages.finishLoad(true);
    QCOMPARE(pages.state(), ConfigState::Unchanged);
    QVERIFY(!pages.hasUnsavedChanges());
    pages.markModified();
    // A second markModified while already Modified changes nothing and emits no stateChanged. The
    // count of five below depends on that.
    pages.markModified();
    QCOMPARE(pages.state(), ConfigState::Modified);
    QVERIFY(pages.hasUnsavedChanges());
    pages.makeReadOnly();  // the lock is gone
    QCOMPARE(pages.state(), ConfigState::ReadOnly);
    pages.markModified();  // edits on screen of a read-only configuration are not saved
    QCOMPARE(pages.state(), ConfigState::ReadOnly);
    pages.beginLoad();
    // When a load finishes with false, the state ends as ReadOnly.
    pages.finishLoad(false);
    QCOMPARE(pages.state(), ConfigState::ReadOnly);
    QCOMPARE(changes.size(), 5);  // Unchanged, Modified, ReadOnly, Loading, ReadOnly
}

QTEST_MAIN(TestNodeTree)
#include "tst_nodetree.moc"
