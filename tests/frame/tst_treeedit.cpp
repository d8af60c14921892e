/*
 * Checks TreeRecorder and the TreeEdit it produces. A test attaches a recorder to the tree's root,
 * switches recording on, may watch one node, and makes an edit. It then calls noteWatchedChange so
 * the watched node's changes are taken in, and takes the TreeEdit. Replaying that edit with true
 * undoes it, and with false redoes it; recording is off during replays. dump turns the whole tree
 * into text, so "as before" and "as after" are string comparisons of captions, records and order.
 */
#include "control/frame/tree.h"
#include "control/frame/treeedit.h"
#include "control/frame/widgets/nodetreemodel.h"

#include <QAbstractItemModelTester>
#include <QTest>

#include <functional>

// Recording an edit of a page's tree and replaying it: undone, the tree is as before the edit,
// redone, as after it, again and again; a model over the tree follows every replayed change.
class TestTreeEdit : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void undoAndRedoReplayTheEdit_data();
    void undoAndRedoReplayTheEdit();
    void editsUndoneInTurnGoBackToTheStart();
    void changesOfOneNodeAbsorbEachOther();
    void aRebuiltTreeIsNoEdit();
};

namespace {

using Node = RecordNode<QString>;
using Tree = RecordTree<QString>;

// Appends without sorting. The default null QString gives a node with no record, while any given
// string, even an empty one, gives a record.
Node *add(Node &parent, const QString &caption, const QString &record = {}) {
    return parent.appendChild(std::make_unique<Node>(
        caption, record.isNull() ? nullptr : std::make_unique<QString>(record)));
}

// Processes with groups and objects, some out of caption order.
void fill(Tree &tree) {
    // Each of the three processes gets a record, two groups without records, and three objects per
    // group. Each object's record joins the process, group and object names. Objects go in as в,
    // а, б, so sorting has work to do.
    for (const QString process : {"Сборка", "Деталь", "Агрегат"}) {
        Node *node = add(tree.root(), process, process + QStringLiteral(" запись"));
        for (const QString group : {"Операции", "Материалы"}) {
            Node *groupNode = add(*node, group);
            for (const QString object : {"в", "а", "б"}) {
                add(*groupNode, object, process + group + object);
            }
        }
    }
}

// Captions, records and order of the whole tree.
QString dump(const TreeNode &node, int depth = 0) {
    QString text;
    for (int row = 0; row < node.childCount(); ++row) {
        // Every node in these trees is a Node, which is what makes the static_cast hold.
        const auto &child = static_cast<const Node &>(*node.childNode(row));
        // Each depth adds two spaces. A node with a record reads "caption = record".
        text += QString(depth * 2, QLatin1Char(' ')) + child.caption();
        if (child.data()) {
            text += QStringLiteral(" = ") + *child.data();
        }
        text += QLatin1Char('\n') + dump(child, depth + 1);
    }
    return text;
}

// The path is a list of rows from the root. For example, {0, 1, 2} is Сборка, then its Материалы,
// then that group's б.
Node &at(Tree &tree, const TreeEdit::Path &path) {
    return static_cast<Node &>(*TreeEdit::nodeAt(tree.root(), path));
}

// An edit made with the node at `watched` (empty: none) shown in the editors.
struct EditCase {
    TreeEdit::Path watched;
    std::function<void(Tree &)> edit;
};

}  // namespace

// Lets EditCase be used as the type of a QTest data column.
Q_DECLARE_METATYPE(EditCase)

void TestTreeEdit::undoAndRedoReplayTheEdit_data() {
    QTest::addColumn<EditCase>("edit");
    QTest::addColumn<TreeEdit::Kind>("firstKind");
    using K = TreeEdit::Kind;
    QTest::newRow("insert a leaf")
        << EditCase{{},
                    [](Tree &tree) {
                        // {1, 0} is Деталь's Операции. The new leaf г goes after в, а, б.
                        add(at(tree, {1, 0}), QStringLiteral("г"), QStringLiteral("новый"));
                    }}
        << K::Insert;
    QTest::newRow("insert a subtree at the root")
        << EditCase{{},
                    [](Tree &tree) {
                        auto process = std::make_unique<Node>(QStringLiteral("Блок"));
                        add(*process, QStringLiteral("Операции"));
                        tree.root().insertChild(1, std::move(process));
                    }}
        << K::Insert;
    QTest::newRow("insert, then add below it")
        << EditCase{{},
                    [](Tree &tree) {
                        Node *process =
                            add(tree.root(), QStringLiteral("Блок"), QStringLiteral("б"));
                        // A node added below a freshly inserted one still leaves Insert as the
                        // first kind.
                        add(*add(*process, QStringLiteral("Операции")), QStringLiteral("х"),
                            QStringLiteral("х"));
                    }}
        << K::Insert;
    QTest::newRow("remove a subtree")
        << EditCase{{}, [](Tree &tree) { tree.root().takeChild(0); }} << K::Remove;
    QTest::newRow("remove the watched node's process")
        << EditCase{{0, 1, 2}, [](Tree &tree) { tree.root().takeChild(0); }} << K::Remove;
    QTest::newRow("remove two in turn") << EditCase{{},
                                                    [](Tree &tree) {
                                                        // Removes б and then в from Агрегат's Материалы.
                                                        // Taking row 2 first keeps row 0 pointing at в.
                                                        at(tree, {2, 1}).takeChild(2);
                                                        at(tree, {2, 1}).takeChild(0);
                                                    }}
                                        << K::Remove;
    QTest::newRow("move down") << EditCase{{},
                                           [](Tree &tree) {
                                               at(tree, {0, 0}).moveChild(0, 2);
                                           }}
                               << K::Move;
    QTest::newRow("move up") << EditCase{{}, [](Tree &tree) { tree.root().moveChild(2, 0); }}
                             << K::Move;
    QTest::newRow("sort the whole tree")
        << EditCase{{}, [](Tree &tree) { tree.root().sortChildren(true); }} << K::Move;
    QTest::newRow("sort one level") << EditCase{{},
                                                [](Tree &tree) {
                                                    at(tree, {1, 1}).sortChildren(false);
                                                }}
                                    << K::Move;
    QTest::newRow("record of the watched node")
        << EditCase{{0, 1, 1},
                    [](Tree &tree) {
                        *at(tree, {0, 1, 1}).data() = QStringLiteral("изменено");
                    }}
        << K::Change;
    // Сборка, the watched node, gets a new record and caption and is then re-sorted. The expected
    // first kind is Move, not Change.
    QTest::newRow("watched node renamed to its sorted place")
        << EditCase{{0},
                    [](Tree &tree) {
                        Node &node = at(tree, {0});
                        *node.data() = QStringLiteral("Узел");
                        node.setCaption(QStringLiteral("Узел"));
                        node.moveToSortedPlace();
                    }}
        << K::Move;
    QTest::newRow("group made an object")
        << EditCase{{1, 0},
                    [](Tree &tree) {
                        // Деталь's Операции, a group with no record, is given one.
                        at(tree, {1, 0})
                            .setData(std::make_unique<QString>(QStringLiteral("запись")));
                    }}
        << K::Change;
    QTest::newRow("paste replacing a node")
        << EditCase{{2, 0, 1},
                    [](Tree &tree) {
                        // Puts a copy of Сборка's first object in place of row 1 of Агрегат's
                        // Операции, then sorts that level. The removal is the first recorded step.
                        auto copy = at(tree, {0, 0, 0}).copySubtree();
                        at(tree, {2, 0}).takeChild(1);
                        at(tree, {2, 0}).insertChild(1, std::move(copy));
                        at(tree, {2, 0}).sortChildren(false);
                    }}
        << K::Remove;
}

void TestTreeEdit::undoAndRedoReplayTheEdit() {
    QFETCH(EditCase, edit);
    QFETCH(TreeEdit::Kind, firstKind);
    Tree tree;
    fill(tree);
    NodeTreeModel model;
    model.setRoot(&tree.root());
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    TreeRecorder recorder;
    recorder.attach(tree.root());
    recorder.setRecording(true);
    // An empty path means no node is watched, so nullptr is passed.
    recorder.watch(edit.watched.isEmpty() ? nullptr : &at(tree, edit.watched));

    const QString before = dump(tree.root());
    edit.edit(tree);
    // The watched node's changes are taken into the recording here.
    recorder.noteWatchedChange();
    const QString after = dump(tree.root());
    // An edit that changed nothing would let the replay checks below pass without testing
    // anything.
    QVERIFY(before != after);
    TreeEdit recorded = recorder.take();
    QVERIFY(!recorded.isEmpty());
    QCOMPARE(recorded.firstKind(), firstKind);

    recorder.setRecording(false);
    QList<const TreeNode *> detached;
    const auto note = [&](const TreeNode &node) { detached.append(&node); };
    // Two rounds show that an edit can be undone and redone more than once.
    for (int round = 0; round < 2; ++round) {
        const TreeNode *shown = recorded.replay(tree.root(), true, note);
        QCOMPARE(dump(tree.root()), before);
        QVERIFY(!shown || shown->parentNode());  // a node of the tree, never the root
        recorded.replay(tree.root(), false, note);
        QCOMPARE(dump(tree.root()), after);
    }
    // The model saw each change: its rows are the tree's.
    QCOMPARE(model.rowCount(), tree.root().childCount());
    QVERIFY(recorder.take().isEmpty());  // replaying records nothing
    if (firstKind == TreeEdit::Kind::Insert) {
        // Undoing an insertion takes nodes out of the tree, and replay reports them through note.
        QVERIFY(!detached.isEmpty());
    }
}

void TestTreeEdit::editsUndoneInTurnGoBackToTheStart() {
    Tree tree;
    fill(tree);
    TreeRecorder recorder;
    recorder.attach(tree.root());
    recorder.setRecording(true);
    // states[i] is the tree before edit i, and states[i + 1] is the tree after it.
    QStringList states{dump(tree.root())};
    std::vector<TreeEdit> edits;
    const auto record = [&](const std::function<void()> &edit) {
        edit();
        recorder.noteWatchedChange();
        edits.push_back(recorder.take());
        states.append(dump(tree.root()));
    };
    record([&] { add(tree.root(), QStringLiteral("Блок"), QStringLiteral("б")); });
    // Watching starts only once Блок exists; it sits at row 3, after the three processes.
    recorder.watch(&at(tree, {3}));
    record([&] { *at(tree, {3}).data() = QStringLiteral("изменено"); });
    record([&] { tree.root().sortChildren(true); });
    // Each edit runs on the tree the previous one left, so the row numbers here refer to the
    // sorted order.
    record([&] { tree.root().takeChild(1); });
    record([&] { at(tree, {0, 0}).moveChild(2, 0); });
    recorder.setRecording(false);

    // The edits are undone from last to first, so each one meets the tree it produced.
    for (int i = int(edits.size()) - 1; i >= 0; --i) {
        edits[size_t(i)].replay(tree.root(), true, [](const TreeNode &) {});
        QCOMPARE(dump(tree.root()), states[i]);
    }
    for (size_t i = 0; i < edits.size(); ++i) {
        edits[i].replay(tree.root(), false, [](const TreeNode &) {});
        QCOMPARE(dump(tree.root()), states[int(i) + 1]);
    }
}

void TestTreeEdit::changesOfOneNodeAbsorbEachOther() {
    Tree tree;
    fill(tree);
    TreeRecorder recorder;
    recorder.attach(tree.root());
    recorder.setRecording(true);
    // {1, 0, 2} is б under Деталь's Операции.
    Node &node = at(tree, {1, 0, 2});
    recorder.watch(&node);
    const QString before = dump(tree.root());
    const QString record = *node.data();
    const auto change = [&](const QString &text) {
        *node.data() = text;
        recorder.noteWatchedChange();
        return recorder.take();
    };
    TreeEdit first = change(QStringLiteral("т"));
    TreeEdit second = change(QStringLiteral("те"));
    QVERIFY(first.isOneNodeChange());
    // After absorbing the second change, first is still a change of one node. Undo restores the
    // original record, and redo gives "те".
    first.absorb(second);
    QVERIFY(first.isOneNodeChange());
    const QString after = dump(tree.root());
    first.replay(tree.root(), true, [](const TreeNode &) {});
    QCOMPARE(dump(tree.root()), before);
    first.replay(tree.root(), false, [](const TreeNode &) {});
    QCOMPARE(dump(tree.root()), after);

    // Typed back to what it was: the edits cancel out.
    TreeEdit back = change(record);
    first.absorb(back);
    // Setting the record back to its starting text leaves an edit that changes nothing in total.
    QVERIFY(first.cancelsOut());

    // A rename that re-sorts is taken in after it: undone, both are.
    *node.data() = QStringLiteral("другой");
    node.setCaption(QStringLiteral("а0"));
    node.moveToSortedPlace();
    recorder.noteWatchedChange();
    TreeEdit renamed = recorder.take();
    // The re-sort moves siblings, so this edit touches more than one node, yet it still only
    // changes nodes.
    QVERIFY(renamed.changesNodesOnly());
    QVERIFY(!renamed.isOneNodeChange());
    first.absorb(renamed);
    QVERIFY(!first.cancelsOut());
    const QString renamedTree = dump(tree.root());
    // Undoing the absorbed edit reverses the record changes and the rename together.
    first.replay(tree.root(), true, [](const TreeNode &) {});
    QCOMPARE(dump(tree.root()), before);
    first.replay(tree.root(), false, [](const TreeNode &) {});
    QCOMPARE(dump(tree.root()), renamedTree);

    // An insertion changes more than nodes.
    add(tree.root(), QStringLiteral("Блок"));
    // The insertion is recorded without noteWatchedChange, and an edit with an insertion is not
    // nodes-only.
    QVERIFY(!recorder.take().changesNodesOnly());
}

void TestTreeEdit::aRebuiltTreeIsNoEdit() {
    Tree tree;
    fill(tree);
    TreeRecorder recorder;
    recorder.attach(tree.root());
    recorder.setRecording(true);
    recorder.watch(&at(tree, {0}));
    // Clearing the tree counts as a reset rather than an edit, and it drops the watched node.
    tree.clear();
    QVERIFY(recorder.wasReset());
    QVERIFY(!recorder.watched());
    recorder.take();
    // take clears the reset flag.
    QVERIFY(!recorder.wasReset());
}

QTEST_GUILESS_MAIN(TestTreeEdit)
#include "tst_treeedit.moc"
