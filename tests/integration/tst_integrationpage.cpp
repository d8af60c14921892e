/*
 * Qt Test suite that drives the integration settings page over a configuration loaded from a
 * SQLite test database. LoadedPage inserts one process row and pipe-separated object rows,
 * registers element and link types on a TCommonProc, and loads it through the fixture. Each test
 * then selects nodes, drives panel controls, actions, keys and attribute grids, and checks node
 * records, command states and how often settingsChanged fired. ScriptedScope supplies the answers
 * to message boxes and dialogs, and several tests check that every prompt had an answer and none
 * was left over. The tests that show the page also measure layout, focus, scrolling and icons.
 */
#include "control/connect/commonproc.h"
#include "control/frame/widgets/addattribform.h"
#include "control/frame/widgets/attributegrid.h"
#include "control/frame/widgets/nodetreemodel.h"
#include "control/frame/widgets/pagecommands.h"
#include "control/frame/widgets/propertypanel.h"
#include "control/integration/configedit.h"
#include "control/integration/widgets/configpanels.h"
#include "control/integration/widgets/integrationpage.h"
#include "platform/messageservice.h"
#include "support/childwidget.h"
#include "support/gridcells.h"
#include "support/pageviewfixture.h"
#include "support/scriptedscope.h"
#include "support/testdatabase.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyle>
#include <QTest>
#include <QTreeView>
#include <QWheelEvent>

// The page "Настройка интеграции" showing a loaded configuration.
class TestIntegrationPage : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void showsTheSortedTreeWithItsImages();
    void leavingANodeWritesOnlyWhatTheUserChanged();
    void choosingAnotherTypeRenamesTheNode();
    void commandStatesFollowTheShownNode();
    void addDeleteCopyAndPaste();
    void keysWorkWhereTheTreeHasTheFocus();
    void attributeGrids();
    void gridsAreGridsWithMovableColumns();
    void stepsMapOntoTheirClassAttributes();
    void theWheelChangesNothingUntilAListHasTheFocus();
    void everyCaptionIsReadable();
    void eachNodeIsShownFromTheTopOfItsPanel();
    void copyAndPasteDoNotLookLikeFileCommands();
};

namespace {

using IntegrationView = PageViewFixture<IntegrationSettings, IntegrationPage, TAddAttribForm>;

// Builds a 16x16 image of one colour, so an icon test can tell which image list entry a tree row
// uses by sampling one pixel.
QImage filled(Qt::GlobalColor colour) {
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

// A page loaded from one process ("Техпроцесс", ID 1) with the given objects, over types whose
// links are known: "Маршрут" links with "Маршрут ДСЕ", "Маршрут 2" with "Другая связь".
struct LoadedPage {
    // Each row is split on '|' into ID, FILESTR, OBJTYPE, OBJPRODUCTID, DEFFIELDS and ITEM_CHILD,
    // and FID 1 ties every object to the single process. For example, "2|op|Операция|K|D|2" gives
    // an operation that the tests read back with key attribute "K" and flag 2.
    explicit LoadedPage(const QStringList &objectRows) : database(QStringLiteral("sqlite")) {
        // If the database failed to open, the page is left unloaded. Only tests that call
        // database.error() notice this directly.
        if (!database.error().isEmpty()) {
            return;
        }
        SqlDatabase::exec(database.db(),
                          QStringLiteral("insert into ORVANTA1 (ID, OBJTYPENAME) values (1, ?)"),
                          {QStringLiteral("Техпроцесс")});
        for (const QString &row : objectRows) {
            // v[5] is read, so every row needs six fields. A shorter row indexes past the end of
            // the list.
            const QStringList v = row.split(u'|');
            SqlDatabase::exec(database.db(),
                              QStringLiteral("insert into ORVANTA2 (ID, ID_1, FID, FILESTR, "
                                             "OBJTYPE, OBJPRODUCTID, DEFFIELDS, ITEM_CHILD) values "
                                             "(?, 'a2', 1, ?, ?, ?, ?, ?)"),
                              {v[0].toInt(), v[1], v[2], v[3], v[4], v[5].toInt()});
        }
        // The connection must be set before fixture.load, because the load reads the rows inserted
        // above through it.
        proc.DBConnection = std::make_unique<TADOExistConnection>(database.db());
        // Types are appended in call order, so "Маршрут" sits at index 1 of OrvantTypes, which
        // attributeGrids relies on.
        const auto addType = [&](const char *name, QStringList links) {
            TOrvantElementType type;
            type.TypeName = QString::fromUtf8(name);
            type.LinkNames = std::move(links);
            proc.OrvantTypes.append(type);
        };
        addType("Техпроцесс", {});
        addType("Маршрут", {QStringLiteral("Маршрут ДСЕ")});
        addType("Маршрут 2", {QStringLiteral("Другая связь")});
        addType("Операция", {});
        // Only "Маршрут ДСЕ" is registered as a link type. "Другая связь", offered by "Маршрут 2",
        // has no entry here.
        TOrvantLinkType link;
        link.Name = QStringLiteral("Маршрут ДСЕ");
        proc.OrvantLinks.append(link);
        // Loads last, after the connection, types and link exist, so the tree and panels are built
        // from all of them.
        fixture.load(proc);
    }
    // Depth-first search in tree order. The walk continues after a match but never replaces the
    // first one found, so with duplicate captions the earliest node wins. Returns nullptr when
    // nothing matches.
    ConfigNode *node(const QString &caption) {
        ConfigNode *found = nullptr;
        // Held in a std::function because the lambda calls itself by name, which a plain auto
        // lambda cannot do.
        const std::function<void(ConfigNode &)> walk = [&](ConfigNode &parent) {
            for (ConfigNode *child : parent.children()) {
                if (!found && child->caption() == caption) {
                    found = child;
                }
                walk(*child);
            }
        };
        walk(fixture.settings.tree().root());
        return found;
    }
    // Matches actions by their visible text. A missing caption calls qFatal, which stops the whole
    // run rather than failing one test.
    QAction *action(const QString &text) {
        for (QAction *a : page.findChildren<QAction *>()) {
            if (a->text() == text) {
                return a;
            }
        }
        qFatal("no action %s", qPrintable(text));
    }
    template <typename T>
    T *control(qint32 kind, const char *name) {
        // One panel serves every node of a kind, so the widget found here stays valid across
        // selections of nodes of that kind.
        return child<T>(*page.panels()->panel(kind), name);
    }
    // Declaration order is construction order: the database exists before the connection and
    // fixture use it, and page binds to fixture.view only after the fixture is built.
    TestDatabase database;
    TCommonProc proc;
    IntegrationView fixture;
    IntegrationPage &page = fixture.view;
};

// The display text of the tree's current index, which follows renames and moves of the selected
// node.
QString currentCaption(const IntegrationPage &page) {
    return page.treeView()->currentIndex().data().toString();
}

}  // namespace

void TestIntegrationPage::leavingANodeWritesOnlyWhatTheUserChanged() {
    // Row 1 stores the offered link in other letter case, row 2 is an operation with key "K" and
    // flag 2, and row 3 stores a link its type does not offer.
    LoadedPage loaded({"1|mar|Маршрут|маршрут дсе||0", "2|op|Операция|K|D|2",
                       "3|mar|Маршрут|Нет в списке||0"});
    QVERIFY(loaded.database.error().isEmpty());
    QSignalSpy changed(&loaded.page, &PageWidget::settingsChanged);
    const ConfigNode *routes = loaded.node(QStringLiteral("Маршруты"));
    ConfigNode *route = routes->child(0);
    ConfigNode *unlisted = routes->child(1);
    ConfigNode *operation = loaded.node(QStringLiteral("Операция"));
    // Fetched once and reused, since the same Mar panel is refilled for each route shown.
    auto *link = loaded.control<QComboBox>(Mar, "Mar_Combo3");
    loaded.page.selectNode(route);
    QCOMPARE(loaded.page.panels()->currentWidget(), loaded.page.panels()->panel(Mar));
    QCOMPARE(link->count(), 1);                                    // the links of its type
    QCOMPARE(link->currentText(), QStringLiteral("Маршрут ДСЕ"));  // letter case ignored
    // A stored link the type does not offer is shown as it is, marked as unknown.
    loaded.page.selectNode(unlisted);
    // Two entries: the one link the type offers plus the stored unknown value with
    // PropertyPanel::kUnknownMark appended.
    QCOMPARE(link->count(), 2);
    QCOMPARE(link->currentText(),
             QStringLiteral("Нет в списке") + QString::fromUtf8(PropertyPanel::kUnknownMark));
    loaded.page.selectNode(operation);
    // No entry matches the stored flag 2, so nothing is selected, yet the record below still holds
    // 2.
    QCOMPARE(loaded.control<QComboBox>(Oper, "Oper_Combo5")->currentIndex(), -1);  // flag 2
    loaded.page.selectNode(route);

    // Looking changes nothing: every stored value stays as it was, offered or not.
    QCOMPARE(route->data()->text(ConfigField::MarDseLinkName), QStringLiteral("маршрут дсе"));
    QCOMPARE(unlisted->data()->text(ConfigField::MarDseLinkName), QStringLiteral("Нет в списке"));
    QCOMPARE(route->data()->Code, QStringLiteral("mar"));
    QCOMPARE(operation->data()->Flag, 2);
    QCOMPARE(operation->data()->text(ConfigField::OperKeyAttribute), QStringLiteral("K"));
    // Showing and leaving three nodes fired no change, so filling the panels must not count as an
    // edit.
    QCOMPARE(changed.count(), 0);

    // What the user changes is a change, and it is what leaving stores.
    auto *key = loaded.control<QLineEdit>(Oper, "Oper_Edit3");
    loaded.page.selectNode(operation);
    // Appends to "K", giving "K2". One keystroke is exactly one change.
    QTest::keyClicks(key, QStringLiteral("2"));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(key->maxLength(), 50);
    auto *nested = loaded.control<QComboBox>(Oper, "Oper_Combo5");
    // QComboBox::setCurrentIndex does not emit activated, so the signal is emitted by hand to look
    // like a user's choice. Index 1 is stored as Flag 1.
    nested->setCurrentIndex(1);
    Q_EMIT nested->activated(1);
    QCOMPARE(changed.count(), 2);
    loaded.page.selectNode(unlisted);
    link->setCurrentIndex(0);
    Q_EMIT link->activated(0);
    // Leaving the unlisted route writes its link. The operation's values were written when it was
    // left earlier.
    loaded.page.selectNode(route);
    QCOMPARE(operation->data()->text(ConfigField::OperKeyAttribute), QStringLiteral("K2"));
    QCOMPARE(operation->data()->Flag, 1);
    QCOMPARE(unlisted->data()->text(ConfigField::MarDseLinkName), QStringLiteral("Маршрут ДСЕ"));
}

void TestIntegrationPage::choosingAnotherTypeRenamesTheNode() {
    // The second object has FILESTR "mar" but type "Операция", giving a sibling caption to sort
    // against.
    LoadedPage loaded({"1|mar|Маршрут|Маршрут ДСЕ||0", "2|mar|Операция|||0"});
    QSignalSpy changed(&loaded.page, &PageWidget::settingsChanged);
    ConfigNode *route = loaded.node(QStringLiteral("Маршрут"));
    loaded.page.selectNode(route);
    auto *type = loaded.control<QComboBox>(Mar, "Mar_Combo2");
    auto *link = loaded.control<QComboBox>(Mar, "Mar_Combo3");
    // The type combo lists every registered type, so findText gives the index of the new type.
    const int other = type->findText(QStringLiteral("Маршрут 2"));
    type->setCurrentIndex(other);
    Q_EMIT type->activated(other);
    QCOMPARE(route->caption(), QStringLiteral("Маршрут 2"));
    QCOMPARE(route->data()->TypeName, QStringLiteral("Маршрут 2"));
    // "Маршрут 2" still sorts before "Операция", so the node keeps row 0.
    QCOMPARE(route->row(), 0);  // still before "Операция"
    QCOMPARE(currentCaption(loaded.page), QStringLiteral("Маршрут 2"));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(link->itemText(0), QStringLiteral("Маршрут ДСЕ"));  // the old type's links stay

    // A rename that moves the node keeps it selected in its new place.
    const int last = type->findText(QStringLiteral("Техпроцесс"));
    type->setCurrentIndex(last);
    Q_EMIT type->activated(last);
    QCOMPARE(route->row(), 1);
    QCOMPARE(loaded.page.selectedNode(), route);
}

void TestIntegrationPage::commandStatesFollowTheShownNode() {
    LoadedPage loaded({"1|mar|Маршрут|||0"});
    // Returns the enabled captions in the fixed order listed, so each comparison below depends on
    // that order.
    const auto enabled = [&] {
        QStringList on;
        for (const char *caption : {"Техпроцесс", "ДСЕ", "Материал", "Маршрут", "Элемент маршрута",
                                    "Заготовка", "Операция", "Переход/оснастка", "Рабочий центр",
                                    "Копировать", "Вставить", "Удалить"}) {
            if (loaded.action(QString::fromUtf8(caption))->isEnabled()) {
                on.append(QString::fromUtf8(caption));
            }
        }
        return on;
    };
    ConfigNode *process = loaded.node(QStringLiteral("Техпроцесс"));
    QCOMPARE(loaded.page.selectedNode(), process);  // the first process is shown after a load
    // With a process shown, every add command except "Материал" is on, plus copy and delete. Paste
    // stays off because nothing has been copied yet.
    QCOMPARE(enabled(), (QStringList{"Техпроцесс", "ДСЕ", "Маршрут", "Элемент маршрута",
                                     "Заготовка", "Операция", "Переход/оснастка", "Рабочий центр",
                                     "Копировать", "Удалить"}));
    loaded.page.selectNode(loaded.node(QStringLiteral("Маршрут")));
    QCOMPARE(enabled(), (QStringList{"Маршрут", "Копировать", "Удалить"}));
    // Copying fills the buffer, which turns paste on.
    loaded.page.Copy_ConfigButtonClick();
    QCOMPARE(enabled(), (QStringList{"Маршрут", "Копировать", "Вставить", "Удалить"}));
    loaded.page.selectNode(process->ChildNodeExists(QStringLiteral("Маршруты")));
    // On the routes group, with a route in the buffer, only paste is offered.
    QCOMPARE(enabled(), QStringList{"Вставить"});
    loaded.page.selectNode(process->ChildNodeExists(QStringLiteral("Операции")));
    // On the operations group no command is enabled, not even paste with a route in the buffer.
    QCOMPARE(enabled(), QStringList());
}

void TestIntegrationPage::addDeleteCopyAndPaste() {
    ScriptedScope script;
    LoadedPage loaded({"1|mar|Маршрут|||0"});
    QSignalSpy changed(&loaded.page, &PageWidget::settingsChanged);
    ConfigNode *route = loaded.node(QStringLiteral("Маршрут"));
    loaded.page.selectNode(route);
    // With a route selected, the new route is added as its sibling and becomes the selection.
    loaded.action(QStringLiteral("Маршрут"))->trigger();  // beside the selected route
    QCOMPARE(route->parent()->childCount(), 2);
    QCOMPARE(loaded.page.selectedNode()->parent(), route->parent());

    // A second process (with a process shown), then the route copied into its routes.
    QVERIFY(!loaded.action(QStringLiteral("Техпроцесс"))->isEnabled());
    ConfigNode *first = loaded.node(QStringLiteral("Техпроцесс"));
    loaded.page.selectNode(first);
    QTreeView *view = loaded.page.treeView();
    // Unfolded first so the checks below can see that adding another process keeps the first one's
    // display state.
    view->expand(view->currentIndex());
    loaded.action(QStringLiteral("Техпроцесс"))->trigger();
    ConfigNode *second = loaded.page.selectedNode();
    // The new process is named "Сквозной ТП", which sorts before "Техпроцесс" and pushes the first
    // process to row 1.
    QCOMPARE(second->caption(), QStringLiteral("Сквозной ТП"));
    // The other process stayed as it was shown, unfolded, now second in caption order.
    const QModelIndex firstIndex = loaded.page.viewIndexOf(first);
    QCOMPARE(firstIndex.row(), 1);
    QVERIFY(view->isExpanded(firstIndex));
    // Seven rows, one for each group of a process.
    QCOMPARE(view->model()->rowCount(firstIndex), 7);
    loaded.page.selectNode(route);
    loaded.action(QStringLiteral("Копировать"))->trigger();
    loaded.page.selectNode(second->ChildNodeExists(QStringLiteral("Маршруты")));
    loaded.action(QStringLiteral("Вставить"))->trigger();
    QCOMPARE(second->ChildNodeExists(QStringLiteral("Маршруты"))->childCount(), 1);

    // Delete asks; No keeps the node, Yes removes it and selects the process of its group.
    ConfigNode *copy = loaded.page.selectedNode();
    script.service.answer(MessageButton::No);
    loaded.action(QStringLiteral("Удалить"))->trigger();
    // QList::value returns a default request when the list is empty, so a missing question fails
    // the comparisons instead of crashing.
    const MessageRequest question = script.service.messages().value(0);
    QCOMPARE(question.caption, QStringLiteral("Предупреждение"));
    QCOMPARE(question.text, QStringLiteral("Вы действительно хотите удалить \"Маршрут\"?"));
    QCOMPARE(question.defaultButton, MessageButton::No);
    QCOMPARE(loaded.page.selectedNode(), copy);
    script.service.answer(MessageButton::Yes);
    loaded.action(QStringLiteral("Удалить"))->trigger();
    // After Yes the selection goes to the process that owned the deleted route.
    QCOMPARE(loaded.page.selectedNode(), second);
    QCOMPARE(second->ChildNodeExists(QStringLiteral("Маршруты"))->childCount(), 0);
    QVERIFY(!loaded.action(QStringLiteral("Вставить"))->isEnabled());  // the buffer is empty
    QCOMPARE(changed.count(), 4);  // add, add, paste, delete; the answered No changes nothing

    // Ok answers the help message box that the next call shows.
    script.service.answer(MessageButton::Ok);
    loaded.page.Help_ConfigButtonClick();
    QVERIFY(script.service.messages().last().text.startsWith(
        QStringLiteral("Зарезервированные имена атрибутов (свойства объектов и связей "
                       "ОРВАНТ):\r\n\n%PRODUCT%\t\t- ")));
    // Every message shown had a scripted answer, and every scripted answer was used.
    QCOMPARE(script.service.unscriptedCount(), 0);
    QCOMPARE(script.service.pendingAnswers(), 0);
}

void TestIntegrationPage::keysWorkWhereTheTreeHasTheFocus() {
    ScriptedScope script;
    LoadedPage loaded({"1|mar|Маршрут|||0", "2|op|Операция|K|D|0"});
    // Shown and made active so key clicks reach the focused widget and its shortcuts.
    loaded.page.resize(1000, 700);
    loaded.page.show();
    loaded.page.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&loaded.page));
    QTreeView *view = loaded.page.treeView();
    ConfigNode *route = loaded.node(QStringLiteral("Маршрут"));
    loaded.page.selectNode(route);
    view->setFocus();
    // Ctrl+C on the tree copies the selected route. Ctrl+V on its group then pastes a second route
    // there.
    QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
    loaded.page.selectNode(route->parent());
    QTest::keyClick(view, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(route->parent()->childCount(), 2);
    script.service.answer(MessageButton::No);
    // Delete on the tree asks the question, answered No, so the node stays.
    QTest::keyClick(view, Qt::Key_Delete);
    QCOMPARE(script.service.messages().size(), 1);
    QCOMPARE(script.service.messages().first().caption, QStringLiteral("Предупреждение"));

    // In an edit of the panel the keys are the edit's.
    loaded.page.selectNode(loaded.node(QStringLiteral("Операция")));
    auto *key = loaded.control<QLineEdit>(Oper, "Oper_Edit3");
    key->setFocus();
    key->selectAll();
    // With the edit focused, Delete only removes the selected text and raises no question.
    QTest::keyClick(key, Qt::Key_Delete);
    QCOMPARE(key->text(), QString());
    QCOMPARE(script.service.messages().size(), 1);  // no question came

    script.service.answer(MessageButton::Ok);
    // F1 shows the reserved-attribute list, answered by the scripted Ok.
    QTest::keyClick(view, Qt::Key_F1);
    QCOMPARE(script.service.messages().last().caption,
             QStringLiteral("Список зарезервированных атрибутов"));
    QCOMPARE(script.service.unscriptedCount(), 0);
}

namespace {

// Answers the Add-attribute dialog: picks or types the two names and presses "Добавить".
std::function<int(QDialog &)> addAttribute(const QString &attribute, const QString &gelvor,
                                           QStringList *offered = nullptr,
                                           QString *prompt = nullptr) {
    // The captured pointers are only written while the dialog runs, so they must outlive that
    // call. The returned result tells the scripted service whether OK was accepted.
    return [=](QDialog &dialog) {
        // Throws std::bad_cast if a dialog of another class is shown.
        auto &form = dynamic_cast<TAddAttribForm &>(dialog);
        auto *attributes = form.findChild<QComboBox *>(QStringLiteral("AttribsComboBox"));
        if (offered) {
            offered->clear();
            for (int i = 0; i < attributes->count(); ++i) {
                offered->append(attributes->itemText(i));
            }
        }
        if (prompt) {
            *prompt = form.findChild<QLabel *>(QStringLiteral("CaptionLabel"))->text();
        }
        // Sets the text of both names as a user would type it. The tests show surrounding spaces
        // are trimmed when stored.
        attributes->setEditText(attribute);
        form.findChild<QComboBox *>(QStringLiteral("GelvorComboBox"))->setEditText(gelvor);
        form.findChild<QPushButton *>(QStringLiteral("OKButton"))->click();
        return form.result();
    };
}

// Chooses `text` in the in-place editor of a grid cell, as a user does.
void pickInCell(AttributeGrid *grid, int row, int column, const QString &text) {
    // Opens the cell's in-place editor, or null. QVERIFY returns only from this helper, so the
    // caller's later checks report the failure.
    QComboBox *editor = openCellEditor(*grid, row, column);
    QVERIFY(editor);
    editor->setCurrentIndex(editor->findText(text));
    QTest::keyClick(editor, Qt::Key_Return);
    // Delivers posted events so the editor's committed value reaches the grid before the caller
    // checks it.
    QCoreApplication::sendPostedEvents();
}

}  // namespace

void TestIntegrationPage::attributeGrids() {
    ScriptedScope script;
    LoadedPage loaded({"1|mar|Маршрут|||0"});
    // Index 1 is "Маршрут", per LoadedPage's type order.
    loaded.proc.OrvantTypes[1].AttributeNames = {QStringLiteral("Обозначение"),
                                                 QStringLiteral("Код")};
    loaded.proc.GelvorAttributeNames = {QStringLiteral("TIP"), QStringLiteral("NAIM")};
    QSignalSpy changed(&loaded.page, &PageWidget::settingsChanged);
    ConfigNode *route = loaded.node(QStringLiteral("Маршрут"));
    // A record entry is "object=CAPP" text. "%Type%" is a reserved name, drawn with the (240, 255,
    // 240) background, while ordinary rows get (240, 240, 240).
    route->data()->ObjectAttributes = {QStringLiteral("%Type%=TIP")};
    loaded.page.selectNode(route);
    AttributeGrid *grid = loaded.page.objectAttributes();
    QCOMPARE(grid->rowCount(), 1);
    QCOMPARE(grid->item(0, 0)->background().color(), QColor(240, 255, 240));  // reserved

    QStringList offered;
    QString prompt;
    script.service.answerDialog(
        addAttribute(QStringLiteral("  Код "), QStringLiteral(" KOD"), &offered, &prompt));
    loaded.page.Add_AttributeButtonClick();
    QCOMPARE(offered, (QStringList{"Код", "Обозначение"}));  // sorted
    QCOMPARE(prompt, QStringLiteral("Новый атрибут объекта ОРВАНТ:"));
    QCOMPARE(grid->rowCount(), 2);
    QCOMPARE(grid->attribute(grid->currentRow()), QStringLiteral("Код"));
    QCOMPARE(grid->gelvorAttribute(grid->currentRow()), QStringLiteral("KOD"));
    QCOMPARE(grid->item(1, 0)->background().color(), QColor(240, 240, 240));
    QCOMPARE(changed.count(), 1);

    // The dialog refuses an empty CAPP attribute; cancelled, nothing is added.
    script.service.answerDialog([&](QDialog &dialog) {
        auto &form = dynamic_cast<TAddAttribForm &>(dialog);
        offered = {form.findChild<QComboBox *>(QStringLiteral("AttribsComboBox"))->currentText()};
        form.findChild<QComboBox *>(QStringLiteral("GelvorComboBox"))->setEditText(QString());
        form.findChild<QPushButton *>(QStringLiteral("OKButton"))->click();
        return form.result() == QDialog::Accepted ? int(QDialog::Accepted) : int(QDialog::Rejected);
    });
    script.service.answer(MessageButton::Ok);
    loaded.page.Add_AttributeButtonClick();
    QCOMPARE(offered, QStringList{"Обозначение"});
    QCOMPARE(script.service.messages().value(0).caption, QStringLiteral("Проверка значений"));
    QCOMPARE(script.service.messages().value(0).text,
             QStringLiteral("Не указан атрибут класса ГЕЛЬВОР."));
    QCOMPARE(grid->rowCount(), 2);
    QCOMPARE(changed.count(), 1);

    // Adds the last unused attribute. The next add finds nothing left and only shows a message,
    // with no change.
    script.service.answerDialog(addAttribute(QStringLiteral("Обозначение"), QStringLiteral("OB")));
    loaded.page.Add_AttributeButtonClick();
    script.service.answer(MessageButton::Ok);
    loaded.page.Add_AttributeButtonClick();  // nothing left to offer
    QCOMPARE(script.service.messages().value(1).text,
             QStringLiteral("Больше нет доступных атрибутов."));
    QCOMPARE(changed.count(), 2);

    // Choosing another CAPP attribute in place is a change of its own.
    pickInCell(grid, 1, 1, QStringLiteral("NAIM"));
    QCOMPARE(grid->gelvorAttribute(1), QStringLiteral("NAIM"));
    QCOMPARE(changed.count(), 3);

    // Deleting the selected row; leaving the node writes the grid into the record.
    grid->selectRow(0);
    // Removes the reserved row 0, leaving "Код" and "Обозначение".
    loaded.page.deleteAttribute(grid);
    QCOMPARE(changed.count(), 4);
    loaded.page.selectNode(loaded.node(QStringLiteral("Техпроцесс")));
    // The record is rewritten only on leaving the node, in the grid's row order.
    QCOMPARE(route->data()->ObjectAttributes, (QStringList{"Код=NAIM", "Обозначение=OB"}));
    QCOMPARE(script.service.unscriptedCount(), 0);
    QCOMPARE(script.service.pendingAnswers(), 0);
}

void TestIntegrationPage::gridsAreGridsWithMovableColumns() {
    LoadedPage loaded({"1|mar|Маршрут|||0"});
    // The pick lists sort as the tree does: Russian order, Ё with Е, Cyrillic before Latin.
    loaded.proc.GelvorAttributeNames = {"Apple", "Ёлка", "Ель", "Яблоко", "ежик"};
    loaded.page.selectNode(loaded.node(QStringLiteral("Маршрут")));
    // Both grids get the same sorted pick list and the same table traits.
    for (AttributeGrid *grid : {loaded.page.objectAttributes(), loaded.page.linkAttributes()}) {
        QCOMPARE(grid->pickList(), (QStringList{"ежик", "Ёлка", "Ель", "Яблоко", "Apple"}));
        QVERIFY(grid->showGrid());
        QVERIFY(grid->tabKeyNavigation());
        QVERIFY(grid->horizontalHeader()->sectionsMovable());
        QCOMPARE(grid->horizontalHeader()->sectionResizeMode(0), QHeaderView::Interactive);
    }
}

void TestIntegrationPage::stepsMapOntoTheirClassAttributes() {
    // No objects, so only the process node exists.
    LoadedPage loaded({});
    TGelvorClassElement operation;
    operation.ClassName = QStringLiteral("Операция");
    operation.Attributes = {{QStringLiteral("Номер"), {}}};
    loaded.proc.GelvorClasses = {operation};
    loaded.proc.GelvorAttributeNames = {QStringLiteral("Номер"), QStringLiteral("Имя")};
    // Loaded again with the class and attribute names set after construction.
    loaded.fixture.load(loaded.proc);
    // On the process the pick list holds every CAPP attribute name, sorted.
    QCOMPARE(loaded.page.objectAttributes()->pickList(), (QStringList{"Имя", "Номер"}));

    // Adds a node of kind Per and selects it.
    loaded.page.addObject(Per);
    ConfigNode *step = loaded.page.selectedNode();
    QCOMPARE(step->data()->Kind, qint32(Per));
    QCOMPARE(loaded.page.objectAttributes()->pickList(), QStringList());  // no class yet
    auto *gelvorClass = loaded.control<QComboBox>(Per, "Per_Combo6");
    gelvorClass->setCurrentIndex(gelvorClass->findText(QStringLiteral("Операция")));
    Q_EMIT gelvorClass->activated(gelvorClass->currentIndex());
    // Choosing the class does not rebuild the grid that is already shown. It is rebuilt when the
    // node is shown again.
    QCOMPARE(loaded.page.objectAttributes()->pickList(), QStringList());  // until shown again
    loaded.page.selectNode(loaded.node(QStringLiteral("Техпроцесс")));
    loaded.page.selectNode(step);
    // Object attributes are narrowed to the class's attributes, while link attributes keep the
    // full list.
    QCOMPARE(loaded.page.objectAttributes()->pickList(), QStringList{"Номер"});
    QCOMPARE(loaded.page.linkAttributes()->pickList(), (QStringList{"Имя", "Номер"}));
}

void TestIntegrationPage::theWheelChangesNothingUntilAListHasTheFocus() {
    LoadedPage loaded({"1|mar|Маршрут|Маршрут ДСЕ||0"});
    QSignalSpy changed(&loaded.page, &PageWidget::settingsChanged);
    loaded.page.resize(1000, 700);
    loaded.page.show();
    loaded.page.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&loaded.page));
    loaded.page.selectNode(loaded.node(QStringLiteral("Маршрут")));
    auto *type = loaded.control<QComboBox>(Mar, "Mar_Combo2");
    const int before = type->currentIndex();
    // One wheel notch downward (angle delta -120) at the combo's centre.
    const auto wheel = [&] {
        const QPointF at(type->width() / 2.0, type->height() / 2.0);
        QWheelEvent event(at, type->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(type, &event);
    };
    // With the tree focused, the wheel over the unfocused combo changes neither the type nor the
    // selected node, and fires no change.
    loaded.page.treeView()->setFocus();
    wheel();
    QCOMPARE(type->currentIndex(), before);
    QCOMPARE(loaded.page.selectedNode()->caption(), QStringLiteral("Маршрут"));
    QCOMPARE(changed.count(), 0);
    type->setFocus();
    QVERIFY(type->hasFocus());
    wheel();
    QVERIFY(type->currentIndex() != before);  // with the focus the wheel chooses, as usual
}

void TestIntegrationPage::everyCaptionIsReadable() {
    LoadedPage loaded({});
    loaded.page.resize(1000, 700);  // the tab of the host's window at its first size
    loaded.page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&loaded.page));
    int labels = 0;
    // Each panel is made current and events processed so its layout is final before labels are
    // measured.
    for (const qint32 kind : {TechProc, Mar, ElMar, Zagot, Oper, Per, DSE, Mater, Center}) {
        QWidget *panel = loaded.page.panels()->panel(kind);
        loaded.page.panels()->setCurrentWidget(panel);
        QCoreApplication::processEvents();
        for (const QLabel *label : panel->findChildren<QLabel *>()) {
            // A label narrower than its size hint would clip its caption.
            QVERIFY2(label->width() >= label->sizeHint().width(), qPrintable(label->text()));
            ++labels;
        }
    }
    // Labels per panel, in the order of the kinds above: 14, 2, 3, 4, 4, 5, 3, 5 and 3, 43 in all.
    // Adding or removing a label changes this sum.
    QCOMPARE(labels, 14 + 2 + 3 + 4 + 4 + 5 + 3 + 5 + 3);
    // The grids' column captions: whole, on two lines where one line is too long for the
    // column, every line within the column and the header high enough for them.
    int wrapped = 0;
    for (const AttributeGrid *grid : {loaded.page.objectAttributes(), loaded.page.linkAttributes()}) {
        const QHeaderView *header = grid->horizontalHeader();
        // Header margin on both sides of a section's text.
        const int margins =
            2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
        for (int column = 0; column < 2; ++column) {
            const QTableWidgetItem *item = grid->horizontalHeaderItem(column);
            // simplified() turns the line break into a space, so the tooltip carries the caption
            // on one line.
            QCOMPARE(item->text().simplified(), item->toolTip());
            const QStringList lines = item->text().split(u'\n');
            for (const QString &line : lines) {
                QVERIFY2(header->fontMetrics().horizontalAdvance(line) + margins <=
                             header->sectionSize(column),
                         qPrintable(line));
            }
            // The header must be tall enough for every line of the tallest caption.
            QVERIFY(header->height() >= int(lines.size()) * header->fontMetrics().height());
            wrapped += lines.size() > 1;
        }
    }
    QVERIFY(wrapped > 0);  // the object grid is too narrow for its captions on one line
}

void TestIntegrationPage::eachNodeIsShownFromTheTopOfItsPanel() {
    LoadedPage loaded({});
    // 420 pixels is lower than the process panel's rows, so it scrolls.
    loaded.page.resize(1000, 420);  // too low for the process panel's rows
    loaded.page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&loaded.page));
    ConfigNode *first = loaded.node(QStringLiteral("Техпроцесс"));
    // A second process gives another node of the same kind, so the same scroll area is reused when
    // the selection goes back to the first one.
    loaded.page.AddTP_ConfigButtonClick();
    ConfigNode *second = loaded.page.selectedNode();
    QCoreApplication::processEvents();
    // The process panel is a QScrollArea. qobject_cast would return null for any other widget.
    auto *panel = qobject_cast<QScrollArea *>(loaded.page.panels()->panel(TechProc));
    QVERIFY(panel->verticalScrollBar()->maximum() > 0);
    panel->verticalScrollBar()->setValue(panel->verticalScrollBar()->maximum());
    loaded.page.selectNode(first);
    QCOMPARE(panel->verticalScrollBar()->value(), 0);
    QCOMPARE(loaded.page.selectedNode(), first);
    QVERIFY(second != first);
}

void TestIntegrationPage::copyAndPasteDoNotLookLikeFileCommands() {
    LoadedPage loaded({});
    // Both icons are rendered at 24x24 and compared as images.
    const auto image = [](const QIcon &icon) { return icon.pixmap(24, 24).toImage(); };
    QStyle *style = QApplication::style();
    const QImage copy = image(loaded.action(QStringLiteral("Копировать"))->icon());
    const QImage paste = image(loaded.action(QStringLiteral("Вставить"))->icon());
    QVERIFY(!copy.isNull() && !paste.isNull() && copy != paste);
    // Neither icon may equal the style's save or open icon.
    for (const auto standard : {QStyle::SP_DialogSaveButton, QStyle::SP_DialogOpenButton}) {
        const QImage file = image(style->standardIcon(standard));
        QVERIFY(copy != file);
        QVERIFY(paste != file);
    }
    QCOMPARE(image(loaded.action(QStringLiteral("Копировать"))->icon()),
             image(commandIcon(CommandIcon::Copy)));
}

void TestIntegrationPage::showsTheSortedTreeWithItsImages() {
    TestDatabase database(QString::fromLatin1(TestDatabase::kSqlite));
    ORVANT_REQUIRE_DB(database);
    // Inserted in reverse caption order, so the tree's sorting is what puts "Техпроцесс А" first.
    ORVANT_EXEC(database.db(),
                QStringLiteral("insert into ORVANTA1 (ID, OBJTYPENAME) values (?, ?)"), 1,
                QStringLiteral("Техпроцесс Б"));
    ORVANT_EXEC(database.db(),
                QStringLiteral("insert into ORVANTA1 (ID, OBJTYPENAME) values (?, ?)"), 2,
                QStringLiteral("Техпроцесс А"));
    // FID 2 puts the part under "Техпроцесс А", whose ID is 2.
    ORVANT_EXEC(database.db(),
                QStringLiteral("insert into ORVANTA2 (ID, ID_1, FID, FILESTR, OBJTYPE, ITEM_CHILD) "
                               "values (?, ?, ?, ?, ?, ?)"),
                1, QStringLiteral("a2"), 2, QStringLiteral("dce"), QStringLiteral("Деталь"), 0);

    TCommonProc proc;
    proc.DBConnection = std::make_unique<TADOExistConnection>(database.db());
    // The image list as the metadata load leaves it: three default images, then type icons.
    proc.OrvantTypesImageList = {filled(Qt::white), filled(Qt::gray), filled(Qt::yellow),
                                 filled(Qt::red), filled(Qt::green)};
    // "Техпроцесс А" uses image 3 (red), "Техпроцесс Б" has -1 and no icon, and "Деталь" uses
    // image 4.
    for (const auto &[name, image] :
         {std::pair{"Техпроцесс А", 3}, std::pair{"Техпроцесс Б", -1}, std::pair{"Деталь", 4}}) {
        TOrvantElementType type;
        type.TypeName = QString::fromUtf8(name);
        type.ImageIndex = image;
        proc.OrvantTypes.append(type);
    }

    IntegrationView fixture;
    fixture.load(proc);
    const QAbstractItemModel *model = fixture.view.treeView()->model();
    const auto iconColour = [](const QModelIndex &index) {
        // Samples the centre pixel of the 16x16 icon.
        return index.data(Qt::DecorationRole).value<QIcon>().pixmap(16, 16).toImage().pixelColor(8,
                                                                                                 8);
    };
    QCOMPARE(model->rowCount(), 2);
    const QModelIndex first = model->index(0, 0);
    QCOMPARE(first.data().toString(), QStringLiteral("Техпроцесс А"));
    QCOMPARE(fixture.view.treeView()->currentIndex(), first);
    QCOMPARE(iconColour(first), QColor(Qt::red));
    QVERIFY(model->index(1, 0).data(Qt::DecorationRole).value<QIcon>().isNull());  // no icon
    QStringList groups;
    for (int i = 0; i < model->rowCount(first); ++i) {
        groups.append(model->index(i, 0, first).data().toString());
        // Every group row shows default image 2, the yellow one.
        QCOMPARE(iconColour(model->index(i, 0, first)), QColor(Qt::yellow));
    }
    QCOMPARE(groups, (QStringList{"ДСЕ", "Заготовки", "Маршруты", "Операции", "Переходы/оснастка",
                                  "Рабочие центры", "Элементы маршрута"}));
    // The first group of the first process is "ДСЕ", and its first row is the loaded part.
    const QModelIndex dse = model->index(0, 0, model->index(0, 0, first));
    QCOMPARE(dse.data().toString(), QStringLiteral("Деталь"));
    QCOMPARE(fixture.view.nodeOf(dse)->data()->Kind, qint32(DSE));
    QCOMPARE(model->index(0, 0, dse).data().toString(), QStringLiteral("Материалы"));

    // Freed: nothing is shown until the next load, which shows everything again.
    fixture.release();
    QCOMPARE(model->rowCount(), 0);
    QVERIFY(!fixture.view.selectedNode());
    QVERIFY(fixture.settings.tree().isEmpty());
    fixture.load(proc);
    QCOMPARE(model->rowCount(), 2);
}

QTEST_MAIN(TestIntegrationPage)
#include "tst_integrationpage.moc"
