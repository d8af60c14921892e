/*
 * Exercises the commands that add, copy, paste and delete nodes of the integration tree, and the
 * choice of the node to select after a delete. Most rows build a Sample, which is one process with
 * its groups, a route, a DSE and that DSE's material, and then refer to its nodes by short names.
 * An empty or unknown name stands for no node. The path helper turns a node into its chain of
 * captions below the root, so an expected empty path means either null or the root.
 */
#include "control/integration/configedit.h"

#include <QTest>

// The commands that change the shape of the integration tree.
class TestConfigEdit : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void addProcessWithItsGroups();
    void addObject_data();
    void addObject();
    void addAllowed_data();
    void addAllowed();
    void copyAndPasteAllowed_data();
    void copyAndPasteAllowed();
    void selectionAfterDeleting_data();
    void selectionAfterDeleting();
    void copiesAreDeepAndIndependent();
    void pastingAProcessCopiesItsGroupsAndObjects();
    void deleteChildrenNodeDataFreesEveryRecordBelow();
};

namespace {

// One process with a route and a DSE that has one material.
struct Sample {
    // Order matters: addObjectNode on the process puts the route and the DSE into their groups, as
    // the addObject rows show, and the material can only be added once the DSE exists.
    Sample() {
        process = addProcess(tree);
        route = addObjectNode(process, Mar);
        dse = addObjectNode(process, DSE);
        material = addObjectNode(dse, Mater);
    }
    ConfigTree tree;
    ConfigNode *process;
    ConfigNode *route;
    ConfigNode *dse;
    ConfigNode *material;

    // "routes" is the process's group, found by its caption; any other name, including the empty
    // one, gives nullptr, which rows use to mean nothing selected or nothing copied.
    ConfigNode *byName(const QString &name) {
        if (name == u"process")
            return process;
        if (name == u"route")
            return route;
        if (name == u"dse")
            return dse;
        if (name == u"material")
            return material;
        if (name == u"routes")
            return process->ChildNodeExists(QStringLiteral("Маршруты"));
        return nullptr;
    }
};

// Collects captions from the node upward and stops before the parentless root, so both null and
// the root give "". For example, the material gives "Сквозной ТП/ДСЕ/Деталь/Материалы/Материал
// основной".
QString path(const ConfigNode *node) {
    QStringList parts;
    for (; node && node->parent(); node = node->parent()) {
        parts.prepend(node->caption());
    }
    return parts.join(u'/');
}

}  // namespace

// A new process carries the TechProc kind, the code kmp and exactly seven group children, in the
// listed order.
void TestConfigEdit::addProcessWithItsGroups() {
    ConfigTree tree;
    ConfigNode *process = addProcess(tree);
    QCOMPARE(process->caption(), QStringLiteral("Сквозной ТП"));
    QCOMPARE(process->data()->Kind, qint32(TechProc));
    QCOMPARE(process->data()->Code, QStringLiteral("kmp"));
    QStringList groups;
    for (const auto &group : process->children()) {
        QVERIFY(group->isGroup());
        groups.append(group->caption());
    }
    QCOMPARE(groups, (QStringList{"ДСЕ", "Заготовки", "Маршруты", "Операции", "Переходы/оснастка",
                                  "Рабочие центры", "Элементы маршрута"}));
}

void TestConfigEdit::addObject_data() {
    QTest::addColumn<QString>("selected");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("added");  // the new node's path; empty: nothing happens
    // Whether the process is selected or a sibling of the target kind is selected, the new node
    // lands in the process's group for that kind.
    QTest::newRow("route_into_the_process")
        << "process" << int(Mar) << "Сквозной ТП/Маршруты/Маршрут";
    QTest::newRow("route_beside_a_route") << "route" << int(Mar) << "Сквозной ТП/Маршруты/Маршрут";
    QTest::newRow("dse_beside_a_dse") << "dse" << int(DSE) << "Сквозной ТП/ДСЕ/Деталь";
    // The material goes into the Материалы group under the selected DSE, not beside it.
    QTest::newRow("material_into_a_dse")
        << "dse" << int(Mater) << "Сквозной ТП/ДСЕ/Деталь/Материалы/Материал основной";
    // An empty expected path means addObjectNode returns null: the parent has the wrong kind, the
    // sibling is of another kind, or a group is selected.
    QTest::newRow("material_not_into_a_process") << "process" << int(Mater) << "";
    QTest::newRow("step_not_beside_a_route") << "route" << int(Per) << "";
    QTest::newRow("nothing_on_a_group") << "routes" << int(Mar) << "";
    QTest::newRow("operation_with_its_code")
        << "process" << int(Oper) << "Сквозной ТП/Операции/Техоперация";
}

void TestConfigEdit::addObject() {
    QFETCH(QString, selected);
    QFETCH(int, kind);
    QFETCH(QString, added);
    Sample sample;
    ConfigNode *node = addObjectNode(sample.byName(selected), ConfigNodeKind(kind));
    QCOMPARE(path(node), added);
    if (node) {
        QCOMPARE(node->data()->Kind, kind);
        // Each added node's code is the tag of its kind, except for a material, whose code stays
        // empty.
        QCOMPARE(node->data()->Code,
                 kind == Mater ? QString() : QString::fromUtf8(configKindInfo(kind)->tag));
        // Of the kinds added here, only a DSE gets a Материалы child.
        QCOMPARE(bool(node->ChildNodeExists(QStringLiteral("Материалы"))), kind == DSE);
    }
}

void TestConfigEdit::addAllowed_data() {
    QTest::addColumn<QString>("selected");  // empty: nothing is selected
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("allowed");
    // With nothing selected, only a process may be added.
    QTest::newRow("process_with_nothing_selected") << "" << int(TechProc) << true;
    QTest::newRow("no_route_with_nothing_selected") << "" << int(Mar) << false;
    QTest::newRow("process_from_a_process") << "process" << int(TechProc) << true;
    QTest::newRow("route_from_its_process") << "process" << int(Mar) << true;
    QTest::newRow("no_material_from_a_process") << "process" << int(Mater) << false;
    QTest::newRow("material_from_its_dse") << "dse" << int(Mater) << true;
    QTest::newRow("dse_beside_a_dse") << "dse" << int(DSE) << true;
    QTest::newRow("no_route_from_a_dse") << "dse" << int(Mar) << false;
    QTest::newRow("no_process_from_a_dse") << "dse" << int(TechProc) << false;
    QTest::newRow("route_beside_a_route") << "route" << int(Mar) << true;
    QTest::newRow("no_operation_beside_a_route") << "route" << int(Oper) << false;
    QTest::newRow("nothing_from_a_group") << "routes" << int(Mar) << false;
    QTest::newRow("no_process_from_a_group") << "routes" << int(TechProc) << false;
}

void TestConfigEdit::addAllowed() {
    QFETCH(QString, selected);
    QFETCH(int, kind);
    QFETCH(bool, allowed);
    Sample sample;
    QCOMPARE(::addAllowed(sample.tree, sample.byName(selected), ConfigNodeKind(kind)), allowed);
    // What is allowed is what addObjectNode does.
    if (kind != TechProc && sample.byName(selected)) {
        QCOMPARE(addObjectNode(sample.byName(selected), ConfigNodeKind(kind)) != nullptr, allowed);
    }
}

void TestConfigEdit::copyAndPasteAllowed_data() {
    QTest::addColumn<QString>("copied");  // empty: nothing is
    QTest::addColumn<QString>("selected");
    QTest::addColumn<bool>("allowed");
    // A route pastes onto a route or onto its group, and a process pastes onto a process; a
    // material onto its DSE is refused, as is a copied group or an empty buffer.
    QTest::newRow("route_onto_a_route") << "route"
                                        << "route" << true;
    QTest::newRow("route_onto_its_group") << "route"
                                          << "routes" << true;
    QTest::newRow("no_route_onto_a_process") << "route"
                                             << "process" << false;
    QTest::newRow("process_onto_a_process") << "process"
                                            << "process" << true;
    QTest::newRow("no_process_onto_a_group") << "process"
                                             << "routes" << false;
    QTest::newRow("no_material_onto_a_dse") << "material"
                                            << "dse" << false;
    QTest::newRow("no_group_copied") << "routes"
                                     << "routes" << false;
    QTest::newRow("nothing_copied") << ""
                                    << "route" << false;
}

void TestConfigEdit::copyAndPasteAllowed() {
    QFETCH(QString, copied);
    QFETCH(QString, selected);
    QFETCH(bool, allowed);
    Sample sample;
    const ConfigNode *buffered = sample.byName(copied);
    // copyAllowed is checked on every row against its rule: there is some node, and it is not a
    // group.
    QCOMPARE(::copyAllowed(buffered), buffered && !buffered->isGroup());
    QCOMPARE(::pasteAllowed(buffered, sample.byName(selected)), allowed);
}

void TestConfigEdit::selectionAfterDeleting_data() {
    QTest::addColumn<QString>("deleted");
    QTest::addColumn<QString>("selected");  // path; empty: none
    QTest::newRow("only_route_selects_the_process") << "route"
                                                    << "Сквозной ТП";
    QTest::newRow("only_material_selects_its_dse") << "material"
                                                   << "Сквозной ТП/ДСЕ/Деталь";
    QTest::newRow("only_process_selects_nothing") << "process"
                                                  << "";
    // Deleting the group is expected to select the process that owns it.
    QTest::newRow("a_group_selects_the_next_groups_process") << "routes"
                                                             << "Сквозной ТП";
}

void TestConfigEdit::selectionAfterDeleting() {
    QFETCH(QString, deleted);
    QFETCH(QString, selected);
    Sample sample;
    ConfigNode *node = sample.byName(deleted);
    // Asked before deleteNode, while the node that the call reads is still in the tree.
    ConfigNode *next = nodeToSelectAfterDeleting(*node);
    deleteNode(*node);
    QCOMPARE(path(next), selected);

    // With a sibling the next one (in caption order) is chosen, else the previous one.
    ConfigTree tree;
    ConfigNode *a = addProcess(tree);
    // Giving the first process the caption "А" and re-sorting it places it before the second,
    // default-captioned process. As a result, a's next sibling is b, and b has only a before it.
    a->data()->TypeName = QStringLiteral("А");
    a->setCaption(QStringLiteral("А"));
    a->moveToSortedPlace();
    ConfigNode *b = addProcess(tree);
    QCOMPARE(nodeToSelectAfterDeleting(*a), b);
    QCOMPARE(nodeToSelectAfterDeleting(*b), a);
}

void TestConfigEdit::copiesAreDeepAndIndependent() {
    Sample sample;
    sample.dse->data()->ObjectAttributes = {QStringLiteral("Масса=MASSA")};
    // Pasting the DSE onto itself adds a sibling copy in the same group, with an equal record and
    // its own copy of the material.
    ConfigNode *copy = pasteConfigNode(sample.tree, sample.dse, sample.dse);
    QVERIFY(copy);
    QCOMPARE(path(copy), QStringLiteral("Сквозной ТП/ДСЕ/Деталь"));
    QCOMPARE(copy->parent(), sample.dse->parent());
    QCOMPARE(*copy->data(), *sample.dse->data());
    ConfigNode *copiedMaterial = copy->ChildNodeExists(QStringLiteral("Материалы"))->child(0);
    QCOMPARE(*copiedMaterial->data(), *sample.material->data());

    // Changing the copy's attributes and its material's Flag leaves the source records as they
    // were, so the records are not shared.
    copy->data()->ObjectAttributes.append(QStringLiteral("Код=KOD"));
    copiedMaterial->data()->Flag = 1;
    QCOMPARE(sample.dse->data()->ObjectAttributes, QStringList{"Масса=MASSA"});
    QCOMPARE(sample.material->data()->Flag, 0);

    // Into a group of another process.
    ConfigNode *other = addProcess(sample.tree);
    // A route pasted onto another process's route group lands in that group, two levels under that
    // process.
    ConfigNode *intoGroup = pasteConfigNode(sample.tree, sample.route,
                                            other->ChildNodeExists(QStringLiteral("Маршруты")));
    QCOMPARE(intoGroup->parent()->parent(), other);
    // A null copied node produces no paste.
    QVERIFY(!pasteConfigNode(sample.tree, nullptr, sample.route));
}

void TestConfigEdit::pastingAProcessCopiesItsGroupsAndObjects() {
    Sample sample;
    sample.process->data()->setText(ConfigField::TemplateName, QStringLiteral("шаблон.gtp"));
    sample.process->data()->setText(ConfigField::DocTypeName, QStringLiteral("Карта"));
    // A process pasted while a route is selected becomes a second top-level process, with all
    // seven groups and the DSE's material below them.
    ConfigNode *copy = pasteConfigNode(sample.tree, sample.process, sample.route);
    QCOMPARE(sample.tree.root().childCount(), 2);
    QCOMPARE(copy->caption(), sample.process->caption());
    QCOMPARE(*copy->data(), *sample.process->data());
    QCOMPARE(copy->childCount(), 7);
    QVERIFY(copy->ChildNodeExists(QStringLiteral("ДСЕ"))
                ->child(0)
                ->ChildNodeExists(QStringLiteral("Материалы"))
                ->child(0)
                ->data());
    // The route record in the copy is a different object from the source's record.
    QVERIFY(copy->ChildNodeExists(QStringLiteral("Маршруты"))->child(0)->data() !=
            sample.route->data());
}

void TestConfigEdit::deleteChildrenNodeDataFreesEveryRecordBelow() {
    Sample sample;
    // Frees the data record of every node below the process; the route, the DSE and the material
    // then report null data.
    DeleteChildrenNodeData(*sample.process);
    QVERIFY(sample.process->data());  // the node's own record stays
    QVERIFY(!sample.route->data());
    QVERIFY(!sample.dse->data());
    QVERIFY(!sample.material->data());
    QCOMPARE(sample.process->childCount(), 7);  // the nodes stay
}

QTEST_GUILESS_MAIN(TestConfigEdit)
#include "tst_configedit.moc"
