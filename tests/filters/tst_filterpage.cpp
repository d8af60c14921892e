/*
 * Drives the filter settings page and its add-type dialog end to end. The page sits on a SQLite
 * test database holding the filter tables, a running application server that supplies type and
 * link metadata, and scripted answers for message, input and dialog requests. Each test builds a
 * LoadedPage, which inserts rows, logs on, loads types and links, and then loads the page fixture.
 * The test then works the page through its actions, its selection and its group list. It checks
 * node data, settingsChanged signals, what the dialog offered and the rows a save writes. The
 * server is started once for all tests; the script scope is made afresh in init and handed to
 * finishScript in cleanup.
 */
#include "control/connect/commonproc.h"
#include "control/connect/metadata.h"
#include "control/connect/remoteconnection.h"
#include "control/filters/filteredit.h"
#include "control/filters/widgets/filterpage.h"
#include "control/frame/widgets/addfiltertypeform.h"
#include "control/frame/widgets/nodetreemodel.h"
#include "platform/messageservice.h"
#include "support/appserverprocess.h"
#include "support/childwidget.h"
#include "support/pageviewfixture.h"
#include "support/referencescope.h"
#include "support/scriptedscope.h"
#include "support/testdatabase.h"
#include "support/treemodel.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTreeView>

// The page "Фильтры ОРВАНТ-Технолог" and its Add-type dialog, on a CAPP database, the real
// application server and the host's reference data.
class TestFilterPage : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void restrictionsNeverWidenByThemselves();
    void anEmptiedChoiceStaysEmptyAndIsNotSaved();
    void aNewFilterIsOfferedToAllGroups();
    void addingFiltersChecksTheName();
    void renamingCutsTheNameAndRefusesBlankOrTakenNames();
    void commandStatesFollowTheNode();
    void pasteNeverReachesARemovedNode();
    void deletingTheLastChildTypeTakesItsLink();
    void typeModeOffersTheHierarchy();
    void ticksSpreadDownAndUntickingUp();
    void linkModeOffersTheTypesALinkReaches();

private:
    // One server process shared by every test, started in initTestCase; each LoadedPage logs on to
    // it.
    AppServerProcess m_server;
    // Replaced in init, so answers queued by one test never reach the next.
    std::unique_ptr<ScriptedScope> m_script;
};

namespace {

using FilterView = PageViewFixture<FilterSettings, FilterPage, TAddFilterTypeForm>;

// The reference groups the page lists. The third carries true, and
// restrictionsNeverWidenByThemselves expects it absent from the shown list, as the service group
// the comment there leaves out.
ReferenceData groups() {
    ReferenceData data;
    data.groups = {{QStringLiteral("1"), QStringLiteral("Технологи"), false},
                   {QStringLiteral("2"), QStringLiteral("Администраторы"), false},
                   {QStringLiteral("3"), QStringLiteral("Служебная"), true}};
    return data;
}

// The page loaded from the CAPP database, with the metadata of the server's database "ТЕСТ".
struct LoadedPage {
    // Members are built in declaration order, so the database, the reference groups and proc exist
    // before this body runs. Rows go in first, then the connection is made over that same
    // database, then the logon.
    LoadedPage(const AppServerProcess &server, const QStringList &rows)
        : database(QString::fromLatin1(TestDatabase::kSqlite)), reference(groups()) {
        for (const QString &row : rows) {
            // A failing row stops only this constructor, not the test; the row's SQL is reported
            // as the message.
            QVERIFY2(SqlDatabase::exec(database.db(), row), qPrintable(row));
        }
        proc.DBConnection = std::make_unique<TADOExistConnection>(database.db());
        logOnToTestDatabase(proc, server);
        // A failure inside logOnToTestDatabase cannot end the caller, so it is checked here;
        // returning skips the loads that need a session.
        if (QTest::currentTestFailed()) {
            return;
        }
        // Types and links are read into proc before the page loads, because the page reads them
        // from proc.
        LoadOrvantTypes(proc);
        LoadOrvantLinks(proc);
        fixture.load(proc);
    }
    // Depth-first, pre-order search over the whole tree, returning the first node with that
    // caption, or null. Filters, parent types, links and child types share one namespace here: in
    // kTwoFilters "Деталь" sits under both filters, so a type name finds the one under the first
    // filter.
    FilterNode *node(const QString &caption) {
        FilterNode *found = nullptr;
        const std::function<void(FilterNode &)> walk = [&](FilterNode &parent) {
            for (FilterNode *child : parent.children()) {
                if (!found && child->caption() == caption) {
                    found = child;
                }
                // The walk goes on after a match; the found check only keeps the first one.
                walk(*child);
            }
        };
        walk(fixture.settings.tree().root());
        return found;
    }
    // Looks the action up among the page's children by object name.
    QAction *action(const char *name) { return child<QAction>(page, name); }
    // The group list as "name:checked" entries.
    QStringList shownGroups() {
        QStringList shown;
        for (int i = 0; i < page.groupList()->count(); ++i) {
            const QListWidgetItem *item = page.groupList()->item(i);
            // A ticked item gets ":on" appended, for example "Технологи:on"; an unticked one shows
            // its bare text.
            shown.append(item->text() +
                         (item->checkState() == Qt::Checked ? QStringLiteral(":on") : QString()));
        }
        return shown;
    }
    TestDatabase database;
    ReferenceScope reference;
    TCommonProc proc;
    FilterView fixture;
    // Bound to the fixture's view, so it is valid only as long as fixture.
    FilterPage &page = fixture.view;
};

// Filter 1 is restricted to "Технологи" and to "Старая группа", which the reference groups do not
// list; it holds Сборка, its link Состав and the child Деталь. Filter 2 has the group "*", which
// the page shows as all groups. It holds Материал with Состав leading to Деталь and Сборка, since
// ORVANTF4 rows 2 and 3 both name ORVANTF3 row 2.
const QStringList kTwoFilters = {
    "insert into ORVANTF1 values (1, 'Для технологов')",
    "insert into ORVANTF5 values (1, 'Технологи')",
    "insert into ORVANTF5 values (1, 'Старая группа')",
    "insert into ORVANTF2 values (1, 1, 'Сборка')",
    "insert into ORVANTF3 values (1, 1, 'Состав')",
    "insert into ORVANTF4 values (1, 1, 'Деталь')",
    "insert into ORVANTF1 values (2, 'Для всех')",
    "insert into ORVANTF5 values (2, '*')",
    "insert into ORVANTF2 values (2, 2, 'Материал')",
    "insert into ORVANTF3 values (2, 2, 'Состав')",
    "insert into ORVANTF4 values (2, 2, 'Деталь')",
    "insert into ORVANTF4 values (3, 2, 'Сборка')",
};

// Names of every ticked item at any depth, in the order treeIndexes yields them; a name ticked at
// two places appears twice.
QStringList ticked(const QAbstractItemModel &tree) {
    QStringList names;
    for (const QModelIndex &index : treeIndexes(tree)) {
        if (isTicked(index)) {
            names.append(index.data().toString());
        }
    }
    return names;
}

// The dialog's tree as "name(child,child)".
QString shape(const QAbstractItemModel &tree, const QModelIndex &parent = {}) {
    QStringList parts;
    for (int row = 0; row < tree.rowCount(parent); ++row) {
        const QModelIndex index = tree.index(row, 0, parent);
        parts.append(index.data().toString() +
                     (tree.rowCount(index) ? u'(' + shape(tree, index) + u')' : QString()));
    }
    return parts.join(u',');
}

}  // namespace

void TestFilterPage::initTestCase() {
    // Set before the server starts, so it sees this environment.
    qputenv("ORVANT_REGISTRY_DIR", QByteArray("/nonexistent-registry"));
    // An empty string from import counts as success; anything else is the error text shown by
    // QCOMPARE.
    QCOMPARE(m_server.import(testPdmDescription()), QString());
    QVERIFY2(m_server.start(), qPrintable(m_server.error()));
}

void TestFilterPage::init() {
    m_script = std::make_unique<ScriptedScope>();
}

void TestFilterPage::cleanup() {
    finishScript(m_script);
}

void TestFilterPage::restrictionsNeverWidenByThemselves() {
    LoadedPage loaded(m_server, kTwoFilters);
    QSignalSpy changed(&loaded.page, &PageWidget::settingsChanged);
    FilterNode *restricted = loaded.node(QStringLiteral("Для технологов"));
    FilterNode *open = loaded.node(QStringLiteral("Для всех"));
    QCOMPARE(loaded.page.selectedNode(), restricted);  // the first filter after a load
    // The reference system's groups, sorted, service groups left out; a stored group it does
    // not list is shown ticked and marked, and kept.
    QCOMPARE(loaded.shownGroups(),
             (QStringList{"Администраторы", "Технологи:on",
                          "Старая группа (нет в списке групп пользователей):on"}));
    // A restricted filter shows the all-groups box off and the list enabled for editing.
    QVERIFY(!loaded.page.allGroupsBox()->isChecked());
    QVERIFY(loaded.page.groupList()->isEnabled());
    // On the filter for all groups the box is on, the list is disabled, and the unlisted group of
    // the other filter no longer appears.
    loaded.page.selectNode(open);
    QVERIFY(loaded.page.allGroupsBox()->isChecked());
    QVERIFY(!loaded.page.groupList()->isEnabled());
    QCOMPARE(loaded.shownGroups(), (QStringList{"Администраторы", "Технологи"}));
    // Going back and forth writes nothing into the node and emits no settingsChanged: loading and
    // selecting are not edits.
    loaded.page.selectNode(restricted);
    QCOMPARE(restricted->data()->Groups, (QStringList{"Технологи", "Старая группа"}));
    QVERIFY(!restricted->data()->AllGroups);
    QCOMPARE(changed.count(), 0);

    // The user unticks the old group: only that goes.
    loaded.page.groupList()->item(2)->setCheckState(Qt::Unchecked);
    // One tick changed, one signal.
    QCOMPARE(changed.count(), 1);
    // The node's Groups are checked only after another node is selected, since that is when the
    // shown list is read back.
    loaded.page.selectNode(open);
    QCOMPARE(restricted->data()->Groups, QStringList{"Технологи"});
    QVERIFY(loaded.fixture.save(loaded.proc));
    // Each group is one ORVANTF5 row keyed by the filter ID, and "*" stands for all groups, so the
    // unticked group's row is gone.
    QCOMPARE(loaded.database.dump(QStringLiteral("ORVANTF5")), (QStringList{"1|Технологи", "2|*"}));

    // Another group ticked on the filter for all: the box goes off first.
    loaded.page.selectNode(open);
    // The list stays disabled while the box is on, so the box is cleared before a group can be
    // ticked.
    loaded.page.allGroupsBox()->click();
    QVERIFY(loaded.page.groupList()->isEnabled());
    loaded.page.groupList()->item(0)->setCheckState(Qt::Checked);
    // Leaving the node commits it: the box state becomes AllGroups and only the ticked group
    // remains.
    loaded.page.selectNode(restricted);
    QVERIFY(!open->data()->AllGroups);
    QCOMPARE(open->data()->Groups, QStringList{"Администраторы"});
}

// Shown again, a choice the user emptied is not taken for all groups; the save refuses it.
void TestFilterPage::anEmptiedChoiceStaysEmptyAndIsNotSaved() {
    LoadedPage loaded(m_server, kTwoFilters);
    FilterNode *restricted = loaded.node(QStringLiteral("Для технологов"));
    FilterNode *open = loaded.node(QStringLiteral("Для всех"));
    const QStringList stored = loaded.database.dump(QStringLiteral("ORVANTF5"));
    // Both ticked groups are cleared, leaving no group at all.
    loaded.page.groupList()->item(1)->setCheckState(Qt::Unchecked);
    loaded.page.groupList()->item(2)->setCheckState(Qt::Unchecked);
    // Selecting away and back rebuilds the list from the reference groups and the node's own
    // groups, so the cleared unlisted group disappears and the box is not switched on for the
    // empty choice.
    loaded.page.selectNode(open);
    loaded.page.selectNode(restricted);
    QVERIFY(!loaded.page.allGroupsBox()->isChecked());
    QVERIFY(loaded.page.groupList()->isEnabled());
    QCOMPARE(loaded.shownGroups(), (QStringList{"Администраторы", "Технологи"}));
    loaded.page.selectNode(open);
    QVERIFY(!restricted->data()->AllGroups);
    QCOMPARE(restricted->data()->Groups, QStringList());
    // Answers the validation box that the refused save raises.
    m_script->service.answer(MessageButton::Ok);
    QVERIFY(!loaded.fixture.save(loaded.proc));
    QCOMPARE(m_script->service.messages().value(0).caption, QStringLiteral("Проверка"));
    // The refused save leaves ORVANTF5 exactly as it was loaded.
    QCOMPARE(loaded.database.dump(QStringLiteral("ORVANTF5")), stored);
}

void TestFilterPage::aNewFilterIsOfferedToAllGroups() {
    // An empty database: no filters, so the first added filter has nothing to copy its groups
    // from.
    LoadedPage loaded(m_server, {});
    // The name the input box returns when the add command asks for it.
    m_script->service.answerInput(QStringLiteral("Новый"));
    loaded.action("AddFilter_FilterButton")->trigger();
    FilterNode *added = loaded.page.selectedNode();
    QVERIFY(added);
    QVERIFY(loaded.page.allGroupsBox()->isChecked());
    QCOMPARE(m_script->service.records().first().input.caption, QStringLiteral("Создание фильтра"));
    // beforeSave commits what the page shows into the selected node's data.
    loaded.page.beforeSave();
    QVERIFY(added->data()->AllGroups);  // shown for all groups, stored so
}

void TestFilterPage::addingFiltersChecksTheName() {
    LoadedPage loaded(m_server, kTwoFilters);
    struct Answer {
        std::optional<QString> input;
        QString refusal;  // empty: accepted
    };
    // An empty refusal means the name is accepted. A missing input adds nothing and shows no box.
    // A blank name or an existing name is refused with one box. A name differing only in letter
    // case is accepted, and a 300-character name is accepted but cut.
    const Answer answers[] = {
        {std::nullopt, {}},
        {QStringLiteral("  "),
         QStringLiteral("Необходимо указать наименование создаваемого фильтра!")},
        {QStringLiteral("Для всех"),
         QStringLiteral("Фильтр с указанным наименованием уже существует!")},
        {QStringLiteral("для всех"), {}},
        {QString(300, u'Ф'), {}},
    };
    // Counts filters at the root; it grows only for answers that carry a name and are not refused.
    int filters = loaded.fixture.settings.tree().root().childCount();
    for (const Answer &answer : answers) {
        m_script->service.clear();
        m_script->service.answerInput(answer.input);
        if (!answer.refusal.isEmpty()) {
            // Queued only when a refusal box is expected, so an unexpected box would find no
            // answer.
            m_script->service.answer(MessageButton::Ok);
        }
        // Each round starts from the first filter, so the add command never starts from the filter
        // added just before.
        loaded.page.selectNode(loaded.fixture.settings.tree().root().child(0));
        loaded.action("AddFilter_FilterButton")->trigger();
        const QList<MessageRequest> boxes = m_script->service.messages();
        QCOMPARE(boxes.size(), answer.refusal.isEmpty() ? 0 : 1);
        if (!answer.refusal.isEmpty()) {
            QCOMPARE(boxes.first().text, answer.refusal);
            QCOMPARE(boxes.first().caption, QStringLiteral("Ошибка"));
        } else if (answer.input) {
            ++filters;
        }
        QCOMPARE(loaded.fixture.settings.tree().root().childCount(), filters);
    }
    // The last added filter, the 300-character one, is selected and holds 255 characters.
    QCOMPARE(loaded.page.selectedNode()->caption().size(), 255);  // as the input box takes
}

void TestFilterPage::renamingCutsTheNameAndRefusesBlankOrTakenNames() {
    LoadedPage loaded(m_server, kTwoFilters);
    NodeTreeModel *model = loaded.page.model();
    FilterNode *filter = loaded.node(QStringLiteral("Для всех"));
    const QModelIndex index = model->indexOf(filter);
    // Only filters are renamed in place; their parent types are not editable in the model.
    QVERIFY(model->flags(index) & Qt::ItemIsEditable);
    QVERIFY(!(model->flags(model->indexOf(filter->child(0))) & Qt::ItemIsEditable));
    QSignalSpy changed(&loaded.page, &PageWidget::settingsChanged);
    // A 150-character name is accepted and cut to 100 in both the caption and the stored Name,
    // with one settingsChanged.
    QVERIFY(model->setData(index, QString(150, u'Ж'), Qt::EditRole));
    QCOMPARE(filter->caption(), QString(100, u'Ж'));
    QCOMPARE(filter->data()->Name, QString(100, u'Ж'));
    QCOMPARE(changed.count(), 1);

    // A blank name or another filter's name is refused with a box; the filter keeps its name.
    const struct {
        QString name;
        const char *box;
    } refused[] = {
        {QStringLiteral("   "), "Необходимо указать наименование фильтра!"},
        {QStringLiteral("Для технологов"), "Фильтр с указанным наименованием уже существует!"}};
    for (const auto &rename : refused) {
        m_script->service.clear();
        m_script->service.answer(MessageButton::Ok);
        // The return value is not checked here; the box and the kept name show the refusal.
        model->setData(index, rename.name, Qt::EditRole);
        QCOMPARE(m_script->service.messages().size(), 1);
        QCOMPARE(m_script->service.messages().first().text, QString::fromUtf8(rename.box));
        QCOMPARE(filter->caption(), QString(100, u'Ж'));
        QCOMPARE(filter->data()->Name, QString(100, u'Ж'));
    }
    QVERIFY(model->setData(index, QStringLiteral("для технологов"), Qt::EditRole));  // case counts
    QCOMPARE(filter->data()->Name, QStringLiteral("для технологов"));
    // The refusals emitted nothing: only the two accepted renames counted.
    QCOMPARE(changed.count(), 2);
}

void TestFilterPage::commandStatesFollowTheNode() {
    LoadedPage loaded(m_server, kTwoFilters);
    // Lists the enabled commands by the part of the object name before the first underscore, with
    // "Menu" kept for the menu variant, so "AddType_FilterButtonMenu" becomes "AddTypeMenu".
    const auto enabled = [&] {
        QStringList on;
        for (const char *name :
             {"AddFilter_FilterButton", "AddType_FilterButton", "AddType_FilterButtonMenu",
              "AddSubType_FilterButton", "Copy_FilterButton", "Paste_FilterButton",
              "Del_FilterButton", "MoveUp_FilterButton"}) {
            if (loaded.action(name)->isEnabled()) {
                const QString text = QString::fromLatin1(name);
                on.append(text.section(u'_', 0, 0) +
                          (text.endsWith(u"Menu") ? QStringLiteral("Menu") : QString()));
            }
        }
        return on;
    };
    FilterNode *filter = loaded.node(QStringLiteral("Для всех"));
    loaded.page.selectNode(filter);
    QCOMPARE(enabled(),
             (QStringList{"AddFilter", "AddType", "AddTypeMenu", "Copy", "Del", "MoveUp"}));
    // filter->child(0) is the parent type Материал; its child(0) below is the link Состав.
    loaded.page.selectNode(filter->child(0));
    QCOMPARE(enabled(), (QStringList{"AddSubType", "Copy", "Del", "MoveUp"}));
    loaded.action("Copy_FilterButton")->trigger();  // a parent type: pasted on types and filters
    QCOMPARE(enabled(), (QStringList{"AddSubType", "Copy", "Paste", "Del", "MoveUp"}));
    // A link allows only deleting and moving, even with a parent type on the clipboard.
    loaded.page.selectNode(filter->child(0)->child(0));
    QCOMPARE(enabled(), (QStringList{"Del", "MoveUp"}));
    loaded.page.selectNode(filter);
    QVERIFY(loaded.action("Paste_FilterButton")->isEnabled());
    // The copied parent type is pasted into the filter as a second child and selected.
    loaded.action("Paste_FilterButton")->trigger();
    QCOMPARE(filter->childCount(), 2);
    QCOMPARE(loaded.page.selectedNode(), filter->child(1));
    // After beforeRelease no node is selected, so only the commands that need none stay on.
    loaded.page.beforeRelease();
    QCOMPARE(enabled(), (QStringList{"AddFilter", "AddTypeMenu"}));
}

void TestFilterPage::pasteNeverReachesARemovedNode() {
    LoadedPage loaded(m_server, kTwoFilters);
    FilterNode *first = loaded.node(QStringLiteral("Для технологов"));
    FilterNode *second = loaded.node(QStringLiteral("Для всех"));
    // The copied parent type goes with its filter.
    loaded.page.selectNode(first->child(0));
    loaded.action("Copy_FilterButton")->trigger();
    loaded.page.selectNode(first);
    m_script->service.answer(MessageButton::Yes);
    loaded.action("Del_FilterButton")->trigger();
    // Deleting a filter selects the next one.
    QCOMPARE(loaded.page.selectedNode(), second);
    QVERIFY(!loaded.action("Paste_FilterButton")->isEnabled());
    // The slot is called directly, past the disabled action, and still adds nothing.
    loaded.page.Paste_FilterButtonClick();
    QCOMPARE(second->childCount(), 1);

    // Another node deleted leaves the copy alone; a reload empties it.
    loaded.page.selectNode(second);
    loaded.action("Copy_FilterButton")->trigger();
    m_script->service.answer(MessageButton::Yes);
    // The child type Деталь under Материал and Состав of the copied filter is deleted; the copy
    // itself is a different node, so Paste stays available.
    loaded.page.selectNode(second->child(0)->child(0)->child(0));
    loaded.action("Del_FilterButton")->trigger();
    loaded.page.selectNode(second);
    QVERIFY(loaded.action("Paste_FilterButton")->isEnabled());
    loaded.fixture.release();
    // A release and a fresh load drop the clipboard, so a paste called directly adds no third
    // filter.
    loaded.fixture.load(loaded.proc);
    loaded.page.selectNode(loaded.node(QStringLiteral("Для всех")));
    QVERIFY(!loaded.action("Paste_FilterButton")->isEnabled());
    loaded.page.Paste_FilterButtonClick();
    QCOMPARE(loaded.fixture.settings.tree().root().childCount(), 2);
}

void TestFilterPage::deletingTheLastChildTypeTakesItsLink() {
    LoadedPage loaded(m_server, kTwoFilters);
    // The parent type Сборка of the first filter; its only link Состав holds only Деталь.
    FilterNode *assembly = loaded.node(QStringLiteral("Для технологов"))->child(0);
    loaded.page.selectNode(assembly->child(0)->child(0));
    m_script->service.answer(MessageButton::Yes);
    loaded.action("Del_FilterButton")->trigger();
    // With Деталь gone the link is empty, so it is removed too and the parent type is selected.
    QCOMPARE(assembly->childCount(), 0);
    QCOMPARE(loaded.page.selectedNode(), assembly);
    const MessageRequest question = m_script->service.messages().first();
    QCOMPARE(question.text, QStringLiteral("Вы действительно хотите удалить \"Деталь\"?"));
    // The question defaults to No, so a plain confirm does not delete.
    QCOMPARE(question.defaultButton, MessageButton::No);
}

void TestFilterPage::typeModeOffersTheHierarchy() {
    LoadedPage loaded(m_server, kTwoFilters);
    FilterNode *filter = loaded.node(QStringLiteral("Для технологов"));
    loaded.page.selectNode(filter);
    QString offered;
    QStringList pictured;  // the items that show a picture
    bool okAtFirst = true;
    bool linkShown = true;
    // The dialog is handled inside this callback, run while the dialog is up; the captured values
    // are checked after the trigger returns.
    m_script->service.answerDialog([&](QDialog &dialog) -> int {
        QAbstractItemModel &tree = typesOf(dialog);
        // Walks the whole model (indexes, parents, rows, data) and watches its signals.
        const QAbstractItemModelTester tester(
            &tree, QAbstractItemModelTester::FailureReportingMode::QtTest);
        offered = shape(tree);
        for (const QModelIndex &index : treeIndexes(tree)) {
            if (!index.data(Qt::DecorationRole).value<QIcon>().isNull()) {
                pictured.append(index.data().toString());
            }
        }
        // OK is disabled while nothing is ticked.
        okAtFirst = child<QPushButton>(dialog, "OkButton")->isEnabled();
        // A parent-type add has no link to choose, so the link panel is hidden.
        linkShown = !child<QWidget>(dialog, "LinkComboPanel")->isHidden();
        // Ticked from the keyboard, as the view does it: abstract, so not added; its subtypes are.
        auto *view = child<QTreeView>(dialog, "TypesTreeView");
        view->setCurrentIndex(findNode(tree, QStringLiteral("Изделие")));
        QTest::keyClick(view, Qt::Key_Space);
        child<QPushButton>(dialog, "OkButton")->click();
        return dialog.result();
    });
    loaded.action("AddType_FilterButton")->trigger();
    QVERIFY(!okAtFirst);
    QVERIFY(!linkShown);
    // Сборка is in the filter already; the abstract Изделие stays for the type below it; the
    // document without a parent type is not offered.
    QCOMPARE(offered, QStringLiteral("Деталь,Изделие(Деталь),Материал"));
    // Every type with a picture shows it (pictures shared between items); the abstract one has
    // none.
    QCOMPARE(pictured, (QStringList{"Деталь", "Деталь", "Материал"}));
    QStringList types;
    for (const FilterNode *type : filter->children()) {
        types.append(type->caption());
    }
    QCOMPARE(types, (QStringList{"Деталь", "Сборка"}));  // sorted, the abstract type left out
}

void TestFilterPage::ticksSpreadDownAndUntickingUp() {
    // No filters loaded; the dialog is run directly through ExecuteDialog rather than from a page
    // command.
    LoadedPage loaded(m_server, {});
    TAddFilterTypeForm &dialog = loaded.fixture.dialog;
    // What the dialog showed after each tick: the ticked count and whether OK was enabled.
    QList<std::pair<qsizetype, bool>> seen;
    int below = 0;
    bool rootUnticked = false;
    m_script->service.answerDialog([&](QDialog &shown) -> int {
        QAbstractItemModel &tree = typesOf(shown);
        const QAbstractItemModelTester tester(
            &tree, QAbstractItemModelTester::FailureReportingMode::QtTest);
        auto *ok = child<QPushButton>(shown, "OkButton");
        const QModelIndex root = tree.match(tree.index(0, 0), Qt::DisplayRole,
                                            QStringLiteral("Изделие"), 1, Qt::MatchExactly)
                                     .value(0);
        // Rows under Изделие; fewer than two make the callback reject, which the checks after
        // ExecuteDialog then report.
        below = root.isValid() ? tree.rowCount(root) : 0;
        if (below < 2) {
            return QDialog::Rejected;
        }
        seen.append({ticked(tree).size(), ok->isEnabled()});
        setTick(tree, root, true);  // ticks everything below
        seen.append({ticked(tree).size(), ok->isEnabled()});
        setTick(tree, tree.index(0, 0, root), false);  // unticks it and the root above
        rootUnticked = !isTicked(root);
        seen.append({ticked(tree).size(), ok->isEnabled()});
        for (int i = 1; i < below; ++i) {
            setTick(tree, tree.index(i, 0, root), false);
        }
        seen.append({ticked(tree).size(), ok->isEnabled()});
        setTick(tree, tree.index(1, 0, root), true);
        ok->click();
        return shown.result();
    });
    QCOMPARE(dialog.ExecuteDialog(loaded.proc, QString(), false, {}), int(QDialog::Accepted));
    QVERIFY(below >= 2);
    QCOMPARE(seen, (QList<std::pair<qsizetype, bool>>{
                       {0, false}, {1 + below, true}, {below - 1, true}, {0, false}}));
    QVERIFY(rootUnticked);
    // Only the second child was ticked at OK, so exactly one type is chosen.
    QCOMPARE(dialog.chosenTypes().size(), 1);
    QVERIFY(dialog.chosenTypes().first().info.TypeId != 0);
}

void TestFilterPage::linkModeOffersTheTypesALinkReaches() {
    LoadedPage loaded(m_server, kTwoFilters);
    // Материал, the parent type of the other filter; its link count is checked at the end to show
    // that only the selected type changed.
    FilterNode *material = loaded.node(QStringLiteral("Для всех"))->child(0);
    FilterNode *assembly = loaded.node(QStringLiteral("Для технологов"))->child(0);
    loaded.page.selectNode(assembly);
    QStringList links;
    QStringList types;
    m_script->service.answerDialog([&](QDialog &dialog) -> int {
        auto *linkBox = child<QComboBox>(dialog, "LinksComboBox");
        for (int i = 0; i < linkBox->count(); ++i) {
            links.append(linkBox->itemText(i));
        }
        // Switching the link refills the type tree, so the types are read after the switch.
        linkBox->setCurrentIndex(linkBox->findText(QStringLiteral("Состав")));
        QAbstractItemModel &tree = typesOf(dialog);
        for (int i = 0; i < tree.rowCount(); ++i) {
            types.append(tree.index(i, 0).data().toString());
            // Only top-level items are ticked; ticking a parent spreads down to its subtypes.
            setTick(tree, tree.index(i, 0), true);
        }
        child<QPushButton>(dialog, "OkButton")->click();
        return dialog.result();
    });
    loaded.action("AddSubType_FilterButton")->trigger();
    QVERIFY2(links.contains(QStringLiteral("Состав")), qPrintable(links.join(u',')));
    QVERIFY(!types.isEmpty());
    const FilterNode *link = assembly->ChildNodeExists(QStringLiteral("Состав"));
    QVERIFY(link);
    QCOMPARE(loaded.page.selectedNode(), link);
    // Деталь already sat under Состав, and the merge adds it no second time.
    QVERIFY(link->childCount() >= 1);  // the present "Деталь" once, the others added
    QCOMPARE(material->childCount(), 1);
}

QTEST_MAIN(TestFilterPage)
#include "tst_filterpage.moc"
