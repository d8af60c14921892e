#include "control/connect/commonproc.h"
#include "control/frame/widgets/addattribform.h"
#include "control/frame/widgets/attributegrid.h"
#include "control/integration/widgets/configpanels.h"
#include "control/integration/widgets/integrationpage.h"
#include "support/configgenerator.h"
#include "support/pageviewfixture.h"
#include "support/testdatabase.h"
#include "support/treemodel.h"

#include <QAbstractItemModelTester>
#include <QLineEdit>
#include <QTest>
#include <QTreeView>

// The search box above the integration tree, on a generated configuration: typing narrows the
// tree to the matching nodes and their parents, unfolded; Enter and F3 select the next match
// (Shift+F3 the one before) and the panels show it; Esc brings the whole tree back as it was
// unfolded, with the node last selected still selected. The same while the page is read-only.
class TestIntegrationSearch : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void narrowSelectAndRestore_data();
    void narrowSelectAndRestore();
};

namespace {

using IntegrationView = PageViewFixture<IntegrationSettings, IntegrationPage, TAddAttribForm>;

// The nodes below `node` in reading order.
void collect(const ConfigNode &node, QList<const ConfigNode *> &nodes) {
    for (const ConfigNode *child : node.children()) {
        nodes.append(child);
        collect(*child, nodes);
    }
}

// Types `text` key by key, each key with its own character (QTest::keyClicks sends Latin-1
// only).
void type(QWidget *widget, const QString &text) {
    for (const QChar c : text) {
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key(c.toUpper().unicode()), QString(c),
                            Qt::NoModifier);
    }
}

}  // namespace

void TestIntegrationSearch::narrowSelectAndRestore_data() {
    QTest::addColumn<bool>("editable");
    QTest::addColumn<QString>("typed");
    QTest::newRow("editable") << true << QStringLiteral("МАТЕРИАЛ 1");
    QTest::newRow("read_only") << false << QStringLiteral("материал 0");
}

void TestIntegrationSearch::narrowSelectAndRestore() {
    QFETCH(bool, editable);
    QFETCH(QString, typed);
    TestDatabase database(QString::fromLatin1(TestDatabase::kSqlite));
    const ConfigShape shape{.processes = 3, .perGroup = 2, .mappings = 2};
    QString error;
    QVERIFY2(database.error().isEmpty() && generateConfig(database.db(), shape, &error),
             qPrintable(database.error() + error));
    TCommonProc proc;
    attachGeneratedConfig(proc, database.db(), shape);
    IntegrationView fixture;
    fixture.load(proc);
    IntegrationPage &page = fixture.view;
    page.setEditable(editable);
    page.resize(1000, 700);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QTreeView *view = page.treeView();
    // The model the view shows stays consistent through everything below.
    QAbstractItemModelTester tester(view->model(),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    QLineEdit *box = page.filterBox();
    QVERIFY(box->isEnabled());
    QCOMPARE(box->placeholderText(), QStringLiteral("Поиск (Ctrl+F)"));

    QList<const ConfigNode *> nodes;
    collect(fixture.settings.tree().root(), nodes);
    QList<const ConfigNode *> matches;
    for (const ConfigNode *node : std::as_const(nodes)) {
        if (node->caption().contains(typed, Qt::CaseInsensitive)) {
            matches.append(node);
        }
    }
    QVERIFY(matches.size() > 2);
    QVERIFY(matches.size() < nodes.size() / 4);

    // A process unfolded and a group of it without matches selected before the search;
    // Ctrl+F finds the box.
    const ConfigNode *process = fixture.settings.tree().root().child(1);
    const ConfigNode *operations = process->ChildNodeExists(QStringLiteral("Операции"));
    QVERIFY(operations);
    page.selectNode(operations);
    QVERIFY(view->isExpanded(page.viewIndexOf(process)));
    view->setFocus();
    QTest::keyClick(view, Qt::Key_F, Qt::ControlModifier);
    QVERIFY(box->hasFocus());

    type(box, typed);
    // Every match is shown, unfolded; every other node shown lies above one.
    QList<const ConfigNode *> shownMatches;
    for (const QModelIndex &index : treeIndexes(*view->model())) {
        const ConfigNode *node = page.nodeOf(index);
        if (matches.contains(node)) {
            shownMatches.append(node);
            for (QModelIndex up = index.parent(); up.isValid(); up = up.parent()) {
                QVERIFY(view->isExpanded(up));
            }
        } else {
            QVERIFY2(std::any_of(matches.begin(), matches.end(),
                                 [&](const ConfigNode *match) {
                                     for (const TreeNode *up = match; up; up = up->parentNode()) {
                                         if (up == node) {
                                             return true;
                                         }
                                     }
                                     return false;
                                 }),
                     qPrintable(node->caption()));
        }
    }
    QCOMPARE(shownMatches, matches);
    // The group is hidden: it was left, and nothing is shown in its place.
    QVERIFY(!page.viewIndexOf(operations).isValid());
    QVERIFY(!page.selectedNode());

    // F3 and Enter go forward through the matches, Shift+F3 back; the panels show each.
    const auto expectSelected = [&](const ConfigNode *expected) {
        QCOMPARE(page.selectedNode(), expected);
        QCOMPARE(page.panels()->currentWidget(), page.panels()->panel(expected->data()->Kind));
        QCOMPARE(page.objectAttributes()->rowCount(),
                 int(expected->data()->ObjectAttributes.size()));
    };
    QTest::keyClick(box, Qt::Key_F3);
    expectSelected(matches[0]);
    QTest::keyClick(box, Qt::Key_Return);
    expectSelected(matches[1]);
    QTest::keyClick(view, Qt::Key_F3);  // also where the tree has the focus
    expectSelected(matches[2]);
    QTest::keyClick(box, Qt::Key_F3, Qt::ShiftModifier);
    expectSelected(matches[1]);
    QVERIFY(box->hasFocus());

    // Esc: the whole tree, the process unfolded again, the match still selected and in sight.
    QTest::keyClick(box, Qt::Key_Escape);
    QVERIFY(box->text().isEmpty());
    QCOMPARE(treeIndexes(*view->model()).size(), nodes.size());
    expectSelected(matches[1]);
    QVERIFY(view->isExpanded(page.viewIndexOf(process)));
    for (const TreeNode *up = matches[1]->parentNode(); up->parentNode(); up = up->parentNode()) {
        QVERIFY(view->isExpanded(page.viewIndexOf(up)));
    }

    // A node above the matches stays selected while the search narrows the tree.
    page.selectNode(process);
    type(box, typed);
    QCOMPARE(page.selectedNode(), process);
    // Selecting a node the search hides ends the search; Esc with nothing selected since the
    // search hid the node shown brings that node back.
    page.selectNode(operations);
    QVERIFY(box->text().isEmpty());
    QCOMPARE(page.selectedNode(), operations);
    QTest::keyClick(view, Qt::Key_F, Qt::ControlModifier);
    type(box, typed);
    QVERIFY(!page.selectedNode());
    QTest::keyClick(box, Qt::Key_Escape);
    QVERIFY(box->text().isEmpty());
    QVERIFY(view->hasFocus());
    QCOMPARE(page.selectedNode(), operations);
    QCOMPARE(treeIndexes(*view->model()).size(), nodes.size());
}

QTEST_MAIN(TestIntegrationSearch)
#include "tst_integrationsearch.moc"
