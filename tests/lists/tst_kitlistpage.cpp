/*
 * Tests the kit-list page against a real application server, started once per run, and a scripted
 * message and dialog service, created fresh for each test. Each test builds a `Loaded` fixture
 * from the `kKits` SQL rows. It then drives the page through `selectNode`, toolbar and menu
 * actions, typed grid cells and scripted dialog answers. It checks node data, grid lines, the
 * class combo box, `settingsChanged` counts, and after a save the stored tables. A scripted answer
 * must be queued before the action that shows its box or dialog, because the box is shown while
 * the action runs.
 */
#include "control/frame/widgets/propertypanel.h"
#include "control/lists/widgets/kitlistpage.h"
#include "listpagefixture.h"
#include "support/scriptedscope.h"
#include "support/treemodel.h"

#include <QHeaderView>
#include <QMenu>
#include <QSignalSpy>
#include <QToolBar>
#include <QTreeView>

// The page "Комплектование" on a CAPP database and the real application server.
class TestKitListPage : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void storedValuesAreShownAndKept();
    void pickListsAndCommands();
    void mappingEdits_data();
    void mappingEdits();
    void classAndDeletedMappingsAreEdits();
    void addingTypesThroughTheDialog();
    void deletingAsksAndSelectsNothing();
    void copyTakesClassAndMappingsAcrossAReload();
    void anUnreadTableLeavesThePickLists();

private:
    // Shared by every test in the run, so the server is started only once in `initTestCase`.
    AppServerProcess m_server;
    // Replaced before each test and passed to `finishScript` after it, so queued answers and
    // recorded messages belong to one test only.
    std::unique_ptr<ScriptedScope> m_script;
};

namespace {

using Loaded = LoadedListPage<KitListSettings, KitListPage>;

// Three types with their classes, and mappings keyed by "<ORVANT_PACK ID>pack": IDs 1 to 3 belong
// to Сборка and ID 4 to Деталь. Пропавший тип is the type the PDM database lacks, and Неизвестный
// класс is not among the offered classes.
const QStringList kKits = {
    "insert into ORVANT_PACK values (1, 'Сборка', 'Неизвестный класс')",
    "insert into ORVANT_PACK values (2, 'Деталь', 'Комплект')",
    "insert into ORVANT_PACK values (3, 'Пропавший тип', 'Комплект')",
    "insert into ORVANTA3 values (1, '1pack', '%PRODUCT%', 'ОБОЗНАЧЕНИЕ')",
    "insert into ORVANTA3 values (2, '1pack', 'Масса', '')",
    "insert into ORVANTA3 values (3, '1pack', 'Чужой', 'Старое имя')",
    "insert into ORVANTA3 values (4, '2pack', 'Обозначение', 'ОБОЗНАЧЕНИЕ')",
};
// Сборка's three mappings as the grid shows them, "attribute=field" in ID order; an empty field
// still keeps its "=".
const QStringList kAssemblyLines = {"%PRODUCT%=ОБОЗНАЧЕНИЕ", "Масса=", "Чужой=Старое имя"};

}  // namespace

// Done once for the whole class, not per test, so every test shares one server process.
void TestKitListPage::initTestCase() {
    startTestServer(m_server);
}

// A new scope per test keeps one test's queued answers from answering another test's boxes.
void TestKitListPage::init() {
    m_script = std::make_unique<ScriptedScope>();
}

void TestKitListPage::cleanup() {
    finishScript(m_script);
}

void TestKitListPage::storedValuesAreShownAndKept() {
    Loaded loaded(m_server, kKits);
    QSignalSpy changed(&loaded.page, &PageWidget::settingsChanged);
    // Sorted by type whatever the row order; the type the PDM database lacks is reported.
    QCOMPARE(loaded.captions(), (QStringList{"Деталь", "Сборка"}));
    // The single validation error is for Пропавший тип, whose entry is left out of the list
    // instead of shown.
    QCOMPARE(loaded.proc.ValidationErrors.size(), 1);
    QVERIFY(loaded.proc.ValidationErrors.first().startsWith(QStringLiteral("Список комплектования")));
    KitNode *assembly = loaded.entry(QStringLiteral("Сборка"));
    // On load the first entry in sorted order is selected, and its class fills the combo box.
    QCOMPARE(loaded.page.selectedEntry(), loaded.entry(QStringLiteral("Деталь")));
    QCOMPARE(loaded.box("ComplectClassComboBox")->currentText(), QStringLiteral("Комплект"));

    loaded.page.selectNode(assembly);
    // A class missing from the pick list is shown with `kUnknownMark` appended, while the node
    // keeps the bare name, as the check on `PackageClass` shows.
    QCOMPARE(loaded.box("ComplectClassComboBox")->currentText(),
             QStringLiteral("Неизвестный класс") + QString::fromUtf8(PropertyPanel::kUnknownMark));
    QCOMPARE(loaded.gridLines(), kAssemblyLines);
    AttributeGrid *grid = loaded.page.grid();
    // Row 0 holds the placeholder `%PRODUCT%` and gets `SystemAttrColor`; an ordinary attribute
    // row gets no background at all.
    QCOMPARE(grid->item(0, 0)->background().color(), loaded.proc.SystemAttrColor);
    QVERIFY(!grid->item(1, 0)->data(Qt::BackgroundRole).isValid());  // as any cell
    loaded.page.selectNode(loaded.entry(QStringLiteral("Деталь")));
    // Selecting entries and showing their values is not an edit, so no `settingsChanged` is
    // emitted.
    QCOMPARE(changed.count(), 0);
    QCOMPARE(assembly->data()->PackageClass, QStringLiteral("Неизвестный класс"));

    // The save commits what is shown and numbers the entries in list order.
    QVERIFY(loaded.save());
    // Деталь sorts first and is saved as ID 1, Сборка as 2. Their mappings move with them: the old
    // "2pack" becomes "1pack" and the old "1pack" becomes "2pack".
    QCOMPARE(loaded.database.dump(QStringLiteral("ORVANT_PACK")),
             (QStringList{"1|Деталь|Комплект", "2|Сборка|Неизвестный класс"}));
    QCOMPARE(loaded.storedMappings(),
             (QStringList{"1pack:Обозначение=ОБОЗНАЧЕНИЕ", "2pack:%PRODUCT%=ОБОЗНАЧЕНИЕ",
                          "2pack:Масса=", "2pack:Чужой=Старое имя"}));
}

void TestKitListPage::pickListsAndCommands() {
    Loaded loaded(m_server, kKits);
    QCOMPARE(loaded.items("ComplectClassComboBox"),
             (QStringList{"Комплект", "Извещение", "Изменение"}));
    AttributeGrid *grid = loaded.page.grid();
    // The left column offers the reserved placeholders first, then the attribute names.
    QCOMPARE(grid->attributePickList(),
             kitPlaceholders() + (QStringList{"Обозначение", "Наименование", "Масса"}));
    // The right column's pick list, sorted.
    QCOMPARE(grid->pickList(), (QStringList{"Адрес", "Местоположение", "ОБОЗНАЧЕНИЕ", "Файл"}));
    QCOMPARE(loaded.page.listView()->model()->headerData(0, Qt::Horizontal).toString(),
             QStringLiteral("Объекты для комплектования"));
    // `actionTexts` writes a separator as "|", so this also checks where the toolbar's separators
    // fall.
    QCOMPARE(actionTexts(child<QToolBar>(loaded.page, "ComplectObjectToolBar")->actions()),
             (QStringList{"Добавить тип объектов", "|", "Копировать все атрибуты",
                          "Вставить/заменить атрибуты", "Удалить тип объектов", "|",
                          "Подсказка"}));
    QCOMPARE(actionTexts(child<QMenu>(loaded.page, "ComplectPopupMenu")->actions()),
             (QStringList{"Добавить тип объектов", "Удалить тип объектов", "|",
                          "Копировать все атрибуты", "Вставить/заменить атрибуты"}));
    // An entry with mappings is shown: Copy and Delete may run, Paste has nothing yet.
    QVERIFY(loaded.action("ComplectCopyMenuItem")->isEnabled());
    QVERIFY(loaded.action("DelObject_ComplectObjectsButton")->isEnabled());
    QVERIFY(!loaded.action("Paste_ComplectObjectsButton")->isEnabled());
    QVERIFY(loaded.action("Add_ComplectAttributeButton")->isEnabled());
    // Delete-mapping stays off until grid rows are selected, as `classAndDeletedMappingsAreEdits`
    // shows by turning it on and off again.
    QVERIFY(!loaded.action("Del_ComplectAttributeButton")->isEnabled());

    // Queued before the trigger because the help box is shown during it.
    m_script->service.answer(MessageButton::Ok);
    loaded.action("Help_ComplectObjectsButton")->trigger();
    const MessageRequest help = m_script->service.messages().value(0);
    QCOMPARE(help.text, kitPlaceholderHelp());
    QCOMPARE(help.caption, QStringLiteral("Список зарезервированных атрибутов"));
    QCOMPARE(help.icon, MessageIcon::Information);
}

void TestKitListPage::mappingEdits_data() {
    QTest::addColumn<bool>("throughDialog");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("attribute");
    // The name the dialog puts in the right-hand field; used only by rows that go through the
    // dialog.
    QTest::addColumn<QString>("gelvorAttribute");  // the dialog's
    QTest::addColumn<QStringList>("committed");
    QTest::addColumn<QString>("refusal");
    // The two warning texts; a row with an empty refusal expects its edit to be accepted.
    const QString equals = QStringLiteral("Имя атрибута ОРВАНТ не может содержать знак \"=\".");
    const QString twice = QStringLiteral("Атрибут \"Масса\" уже есть в списке.");
    // Blanking the attribute of row 2 (Чужой) removes that mapping altogether, leaving two lines.
    QTest::newRow("cell_blank_attribute_drops_the_row")
        << false << 2 << 0 << "  " << QString() << QStringList{"%PRODUCT%=ОБОЗНАЧЕНИЕ", "Масса="}
        << QString();
    QTest::newRow("cell_empty_capp_side_kept")
        << false << 0 << 1 << "" << QString()
        << QStringList{"%PRODUCT%=", "Масса=", "Чужой=Старое имя"} << QString();
    // The placeholder prefix makes a name distinct from the existing Масса, so this is not refused
    // as a repeat.
    QTest::newRow("cell_typed_placeholder") << false << 2 << 0 << "%UNIT%Масса" << QString()
                                            << QStringList{"%PRODUCT%=ОБОЗНАЧЕНИЕ", "Масса=",
                                                           "%UNIT%Масса=Старое имя"}
                                            << QString();
    QTest::newRow("cell_equals_sign_refused")
        << false << 1 << 0 << "Мас=са" << QString() << kAssemblyLines << equals;
    QTest::newRow("cell_second_row_of_a_name_refused")
        << false << 2 << 0 << "Масса" << QString() << kAssemblyLines << twice;
    // The dialog trims both names, and the new mapping is appended after the existing three.
    QTest::newRow("dialog_names_trimmed")
        << true << 0 << 0 << "  Вес " << " Адрес  " << kAssemblyLines + QStringList{"Вес=Адрес"}
        << QString();
    QTest::newRow("dialog_equals_sign_refused")
        << true << 0 << 0 << "А=Б" << "Адрес" << kAssemblyLines << equals;
    QTest::newRow("dialog_second_row_of_a_name_refused")
        << true << 0 << 0 << "Масса" << "Адрес" << kAssemblyLines << twice;
}

void TestKitListPage::mappingEdits() {
    QFETCH(bool, throughDialog);
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(QString, attribute);
    QFETCH(QString, gelvorAttribute);
    QFETCH(QStringList, committed);
    QFETCH(QString, refusal);
    Loaded loaded(m_server, kKits);
    KitNode *assembly = loaded.entry(QStringLiteral("Сборка"));
    loaded.page.selectNode(assembly);
    QSignalSpy changed(&loaded.page, &PageWidget::settingsChanged);
    // A refusal shows a warning box, which needs an answer queued before the edit.
    if (!refusal.isEmpty()) {
        m_script->service.answer(MessageButton::Ok);
    }
    if (throughDialog) {
        m_script->service.answerDialog(typeAttribute(attribute, gelvorAttribute));
        loaded.action("Add_ComplectAttributeButton")->trigger();
    } else {
        // Row and column apply only here; the dialog rows ignore them.
        loaded.typeIntoCell(row, column, attribute);
    }
    if (!refusal.isEmpty()) {
        // After a refusal the grid still shows the stored lines, so the typed text is not kept in
        // the cell either.
        QCOMPARE(loaded.gridLines(), kAssemblyLines);  // the cell holds what it held
        const MessageRequest box = m_script->service.messages().value(0);
        QCOMPARE(box.text, refusal);
        QCOMPARE(box.icon, MessageIcon::Warning);
    }
    // An accepted edit emits exactly one `settingsChanged`; a refused one emits none.
    QCOMPARE(changed.count(), refusal.isEmpty() ? 1 : 0);
    // Moves the selection away before reading the node, so the check covers what the node keeps
    // once the grid no longer shows it.
    loaded.page.selectNode(loaded.entry(QStringLiteral("Деталь")));
    QCOMPARE(assembly->data()->Attributes, committed);
}

void TestKitListPage::classAndDeletedMappingsAreEdits() {
    Loaded loaded(m_server, kKits);
    KitNode *assembly = loaded.entry(QStringLiteral("Сборка"));
    loaded.page.selectNode(assembly);
    QSignalSpy changed(&loaded.page, &PageWidget::settingsChanged);
    // A class choice is written to the node at once and emits one `settingsChanged`.
    loaded.choose("ComplectClassComboBox", QStringLiteral("Извещение"));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(assembly->data()->PackageClass, QStringLiteral("Извещение"));  // committed at once

    AttributeGrid *grid = loaded.page.grid();
    QAction *deleteMapping = loaded.action("Del_ComplectAttributeButton");
    grid->selectRow(0);
    // Rows 0 and 2 are selected together, so one delete removes two mappings and leaves only
    // "Масса=".
    grid->selectionModel()->select(grid->model()->index(2, 0),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QVERIFY(deleteMapping->isEnabled());
    deleteMapping->trigger();
    QCOMPARE(changed.count(), 2);
    QCOMPARE(assembly->data()->Attributes, QStringList{"Масса="});  // committed at once
    // With its rows gone nothing is selected in the grid, so the command turns off again.
    QVERIFY(!deleteMapping->isEnabled());
}

void TestKitListPage::addingTypesThroughTheDialog() {
    // Only Сборка is stored, so the add dialog must leave it out of its offer.
    Loaded loaded(m_server, {"insert into ORVANT_PACK values (1, 'Сборка', 'Комплект')"});
    QSignalSpy changed(&loaded.page, &PageWidget::settingsChanged);
    QStringList offered;
    // Records every node the type tree offers, in tree order, and ticks each top-level one. It
    // then accepts with OK and returns the dialog's result, as a modal run would.
    m_script->service.answerDialog([&](QDialog &dialog) -> int {
        QAbstractItemModel &tree = typesOf(dialog);
        for (const QModelIndex &index : treeIndexes(tree)) {
            offered.append(index.data().toString());
            if (!index.parent().isValid()) {
                setTick(tree, index, true);  // the abstract type ticks Деталь below
            }
        }
        child<QPushButton>(dialog, "OkButton")->click();
        return dialog.result();
    });
    loaded.action("AddObject_ComplectObjectsButton")->trigger();
    // Сборка is listed: not offered. Деталь comes twice (below the abstract type and as a
    // type of its own): added once; the abstract type is not added.
    QCOMPARE(offered, (QStringList{"Деталь", "Изделие", "Деталь", "Материал"}));
    QCOMPARE(loaded.captions(), (QStringList{"Деталь", "Материал", "Сборка"}));
    // New entries are listed in sorted order, and Материал ends up selected.
    QCOMPARE(loaded.page.selectedEntry(), loaded.entry(QStringLiteral("Материал")));
    // An added type starts with a default `TComplectNodeData`: no class and no mappings.
    QCOMPARE(*loaded.entry(QStringLiteral("Деталь"))->data(), TComplectNodeData{});
    QCOMPARE(changed.count(), 1);
    // The dialog reports all four ticked nodes, duplicates and the abstract type included; the
    // page itself narrows them to the two new entries.
    QCOMPARE(loaded.addType.chosenTypes().size(), 4);
}

void TestKitListPage::deletingAsksAndSelectsNothing() {
    Loaded loaded(m_server, kKits);
    QSignalSpy changed(&loaded.page, &PageWidget::settingsChanged);
    QAction *remove = loaded.action("ComplectDeleteMenuItem");
    // Answering No leaves the list and the settings unchanged.
    m_script->service.answer(MessageButton::No);
    remove->trigger();
    QCOMPARE(loaded.captions(), (QStringList{"Деталь", "Сборка"}));
    const MessageRequest question = m_script->service.messages().value(0);
    QCOMPARE(question.text, QStringLiteral("Вы действительно хотите удалить выделенный(ые) "
                                           "объект(ы) комплектования?"));
    QCOMPARE(question.caption, QStringLiteral("Предупреждение"));
    QCOMPARE(question.icon, MessageIcon::Question);
    // No is the default button, so confirming with Enter keeps the entries.
    QCOMPARE(question.defaultButton, MessageButton::No);
    QCOMPARE(changed.count(), 0);

    // Yes removes the selected entry, Деталь. Nothing is selected after that, so the grid empties,
    // the combo shows no class and the entry commands turn off.
    m_script->service.answer(MessageButton::Yes);
    remove->trigger();
    QCOMPARE(loaded.captions(), QStringList{"Сборка"});
    QCOMPARE(changed.count(), 1);
    QCOMPARE(loaded.page.selectedEntry(), nullptr);
    QCOMPARE(loaded.page.grid()->rowCount(), 0);
    QCOMPARE(loaded.box("ComplectClassComboBox")->currentIndex(), -1);
    for (const char *command : {"ComplectDeleteMenuItem", "Copy_ComplectObjectsButton",
                                "Paste_ComplectObjectsButton", "Add_ComplectAttributeButton"}) {
        QVERIFY2(!loaded.action(command)->isEnabled(), command);
    }
    // A click on the list's empty space selects an entry again.
    loaded.page.resize(800, 400);
    loaded.page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&loaded.page));
    QWidget *viewport = loaded.page.listView()->viewport();
    // Five pixels above the viewport's bottom edge, below the single remaining row; `indexAt`
    // confirms it hits no item.
    const QPoint empty(5, viewport->height() - 5);
    QVERIFY(!loaded.page.listView()->indexAt(empty).isValid());
    QTest::mouseClick(viewport, Qt::LeftButton, {}, empty);
    QCOMPARE(loaded.page.selectedEntry(), loaded.entry(QStringLiteral("Сборка")));
    // Selecting by click is not an edit, so the count stays at the one from the deletion.
    QCOMPARE(changed.count(), 1);
}

void TestKitListPage::copyTakesClassAndMappingsAcrossAReload() {
    Loaded loaded(m_server, kKits);
    KitNode *assembly = loaded.entry(QStringLiteral("Сборка"));
    loaded.page.selectNode(assembly);
    m_script->service.answerDialog(typeAttribute(QStringLiteral("Вес"), QStringLiteral("Адрес")));
    loaded.action("Add_ComplectAttributeButton")->trigger();
    // Run after the add, so the copy includes the newly added "Вес=Адрес" row.
    loaded.action("ComplectCopyMenuItem")->trigger();  // takes the row just added
    const QStringList copied = kAssemblyLines + QStringList{"Вес=Адрес"};
    QCOMPARE(assembly->data()->Attributes, copied);

    // Reloading from the database without a save drops the unsaved mapping from Сборка, but the
    // copied values stay available for pasting.
    loaded.release();
    loaded.load();
    KitNode *part = loaded.entry(QStringLiteral("Деталь"));
    QCOMPARE(loaded.page.selectedEntry(), part);
    QSignalSpy changed(&loaded.page, &PageWidget::settingsChanged);
    QAction *paste = loaded.action("ComplectPasteMenuItem");
    QVERIFY(paste->isEnabled());
    paste->trigger();
    QCOMPARE(changed.count(), 1);
    // Paste replaces the class as well as the mappings, so the unknown class is shown with its
    // mark here too.
    QCOMPARE(part->data()->PackageClass, QStringLiteral("Неизвестный класс"));
    QCOMPARE(part->data()->Attributes, copied);
    QCOMPARE(loaded.gridLines(), copied);
    QCOMPARE(loaded.box("ComplectClassComboBox")->currentText(),
             QStringLiteral("Неизвестный класс") + QString::fromUtf8(PropertyPanel::kUnknownMark));
    // Reloaded as stored: the copy is a record of its own.
    QCOMPARE(loaded.entry(QStringLiteral("Сборка"))->data()->Attributes, kAssemblyLines);
}

void TestKitListPage::anUnreadTableLeavesThePickLists() {
    Loaded loaded(m_server, kKits);
    // The class pick list taken from the first, successful load.
    const QStringList classes = loaded.items("ComplectClassComboBox");
    // Dropping the table makes the next load fail with the #LABCOL box, answered by the Ok queued
    // below.
    QVERIFY(SqlDatabase::exec(loaded.database.db(), QStringLiteral("drop table ORVANT_PACK")));
    // A class added after the first load does not appear after the failed load, which shows the
    // failed load left the pick list as it was.
    loaded.proc.GelvorClasses.append({QStringLiteral("Новый класс"), {}});
    m_script->service.answer(MessageButton::Ok);
    loaded.release();
    loaded.load();
    QCOMPARE(m_script->service.messages().value(0).text,
             QStringLiteral("Ошибка получения настроек по работе с комплектованием (#LABCOL)."));
    // A failed read leaves the settings with no entries, so nothing is selected.
    QVERIFY(loaded.settings.list().isEmpty());
    QCOMPARE(loaded.page.selectedEntry(), nullptr);
    QCOMPARE(loaded.items("ComplectClassComboBox"), classes);
}

// Needs a widget application, since the page and its views are real widgets.
QTEST_MAIN(TestKitListPage)
#include "tst_kitlistpage.moc"
