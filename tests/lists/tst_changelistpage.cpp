/*
 * Checks the "Изменения" page against rows written straight into a fresh SQLite database and the
 * metadata of the running application server. Each test builds its own Loaded page from the
 * kChanges rows, then drives its boxes, actions and dialogs the way a user does. It then checks
 * the settingsChanged count, the entry data, what the boxes show and offer, and, after a save, the
 * stored rows. The server is started once for the whole case. A ScriptedScope is made fresh before
 * each test and finished after it, and it answers every message and dialog the page raises.
 */
#include "control/frame/widgets/propertypanel.h"
#include "control/lists/widgets/changelistpage.h"
#include "listpagefixture.h"
#include "support/scriptedscope.h"
#include "support/treemodel.h"

#include <QMenu>
#include <QSignalSpy>
#include <QToolBar>
#include <QTreeView>

// The page "Изменения" on a CAPP database and the real application server.
class TestChangeListPage : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void storedValuesAreShownAndKept();
    void pickListsRowsAndCommands();
    void anotherTypeRenamesAndOffersItsLinks();
    void anotherClassOffersItsAttributes();
    void everyOtherBoxIsAnEdit_data();
    void everyOtherBoxIsAnEdit();
    void addedTypesGetTheirTypeName();
    void deletingSelectsTheFirstRemaining();

private:
    // Started once in initTestCase and shared by every test; each Loaded connects its own database
    // to it.
    AppServerProcess m_server;
    // Replaced in init and finished in cleanup, so the answers one test queues never reach the
    // next.
    std::unique_ptr<ScriptedScope> m_script;
};

namespace {

using Loaded = LoadedListPage<ChangeListSettings, ChangeListPage>;

// Four change rows and two mapping rows. Rows 1 and 3 hold names the server does not know (links,
// a document type, an attribute). Row 4 is a second Сборка and does not come back after a save.
// ORVANTA3 ties mappings to rows by FID, ID followed by "chg".
const QStringList kChanges = {
    "insert into ORVANT_CHANGINGS values (1, 'Сборка', 'Чертёж', 'Извещение', 'Состав', "
    "'Пропавшая связь', 'Местоположение', 'Нет такого')",
    "insert into ORVANT_CHANGINGS values (2, 'Деталь', '', 'Изменение', '', '', 'Адрес', '')",
    "insert into ORVANT_CHANGINGS values (3, 'Материал', 'Пропавший тип', '', 'Самосвязь', '', "
    "'', '')",
    "insert into ORVANT_CHANGINGS values (4, 'Сборка', '', '', 'Пропавшая связь', '', '', '')",
    "insert into ORVANTA3 values (1, '1chg', '%PRODUCT%', 'Адрес')",
    "insert into ORVANTA3 values (2, '3chg', 'Масса', 'Файл')",
};

// How a box shows a stored value that is not among its items: the value followed by
// PropertyPanel::kUnknownMark.
QString unknown(const char *value) {
    return QString::fromUtf8(value) + QString::fromUtf8(PropertyPanel::kUnknownMark);
}

}  // namespace

void TestChangeListPage::initTestCase() {
    startTestServer(m_server);
}

void TestChangeListPage::init() {
    m_script = std::make_unique<ScriptedScope>();
}

void TestChangeListPage::cleanup() {
    finishScript(m_script);
}

void TestChangeListPage::storedValuesAreShownAndKept() {
    Loaded loaded(m_server, kChanges);
    QSignalSpy changed(&loaded.page, &PageWidget::settingsChanged);
    // Kept to prove that only browsing the entries below leaves the settings exactly as loaded.
    const QJsonValue stored = loaded.settings.toJson();
    // Sorted by type; the row whose link to the process plan is unknown is reported.
    QCOMPARE(loaded.captions(), (QStringList{"Деталь", "Материал", "Сборка"}));
    QCOMPARE(loaded.proc.ValidationErrors.size(), 1);
    QVERIFY(loaded.proc.ValidationErrors.first().startsWith(QStringLiteral("Список изменений")));
    QCOMPARE(loaded.page.selectedEntry(), loaded.entry(QStringLiteral("Деталь")));

    loaded.page.selectNode(loaded.entry(QStringLiteral("Сборка")));
    // The boxes in their order on screen, the same order as the strips checked in
    // pickListsRowsAndCommands.
    const QStringList shown = {
        loaded.box("ChangingsComboBox_01")->currentText(),
        loaded.box("ChangingsComboBox_07")->currentText(),
        loaded.box("ChangingsComboBox_02")->currentText(),
        loaded.box("ChangingsComboBox_03")->currentText(),
        loaded.box("ChangingsComboBox_06")->currentText(),
        loaded.box("ChangingsComboBox_04")->currentText(),
        loaded.box("ChangingsComboBox_05")->currentText(),
    };
    QCOMPARE(shown,
             (QStringList{"Сборка", "Чертёж", "Извещение", "Состав", unknown("Пропавшая связь"),
                          "Местоположение", unknown("Нет такого")}));
    // The boxes offer only what the server knows for Сборка. The unknown stored link is shown but
    // not offered.
    QCOMPARE(loaded.items("ChangingsComboBox_03"), (QStringList{"Состав", "Входит в"}));
    QCOMPARE(loaded.items("ChangingsComboBox_04"), (QStringList{"Местоположение", "Файл"}));
    QCOMPARE(loaded.gridLines(), QStringList{"%PRODUCT%=Адрес"});
    loaded.page.selectNode(loaded.entry(QStringLiteral("Материал")));
    QCOMPARE(loaded.box("ChangingsComboBox_03")->currentText(), unknown("Самосвязь"));
    QCOMPARE(loaded.box("ChangingsComboBox_07")->currentText(), unknown("Пропавший тип"));
    loaded.page.selectNode(loaded.entry(QStringLiteral("Деталь")));
    QCOMPARE(changed.count(), 0);
    QCOMPARE(loaded.settings.toJson(), stored);

    // The save numbers the rows again in caption order and moves each mapping with its entry.
    // Сборка goes from 1 to 3, so "1chg" becomes "3chg". Материал goes from 3 to 2, so "3chg"
    // becomes "2chg".
    QVERIFY(loaded.save());
    QCOMPARE(loaded.database.dump(QStringLiteral("ORVANT_CHANGINGS")),
             (QStringList{"1|Деталь||Изменение|||Адрес|", "2|Материал|Пропавший тип||Самосвязь|||",
                          "3|Сборка|Чертёж|Извещение|Состав|Пропавшая связь|Местоположение|"
                          "Нет такого"}));
    QCOMPARE(loaded.storedMappings(), (QStringList{"2chg:Масса=Файл", "3chg:%PRODUCT%=Адрес"}));
}

void TestChangeListPage::pickListsRowsAndCommands() {
    Loaded loaded(m_server, kChanges);
    // The placeholder %PRODUCT% comes first, then the server's attributes.
    QCOMPARE(loaded.page.grid()->attributePickList(),
             (QStringList{"%PRODUCT%", "Обозначение", "Наименование", "Масса"}));
    const QStringList types = {"Деталь", "Сборка", "Чертёж", "Деталь", "Материал"};
    QCOMPARE(loaded.items("ChangingsComboBox_01"), types);
    QCOMPARE(loaded.items("ChangingsComboBox_07"), types);
    QCOMPARE(loaded.items("ChangingsComboBox_02"),
             (QStringList{"Комплект", "Извещение", "Изменение"}));
    // The first, third, fifth and seventh rows are tinted.
    QStringList tinted;
    for (const char *strip :
         {"ChangingsPanel_01", "ChangingsPanel_07", "ChangingsPanel_02", "ChangingsPanel_03",
          "ChangingsPanel_06", "ChangingsPanel_04", "ChangingsPanel_05"}) {
        const QWidget *row = child<QWidget>(loaded.page, strip);
        // A strip counts as tinted only if it fills its background and has exactly this colour.
        // The result is every other strip in screen order.
        if (row->autoFillBackground() &&
            row->palette().color(QPalette::Window) == QColor(220, 217, 209)) {
            tinted.append(QString::fromLatin1(strip));
        }
    }
    QCOMPARE(tinted, (QStringList{"ChangingsPanel_01", "ChangingsPanel_02", "ChangingsPanel_06",
                                  "ChangingsPanel_05"}));
    QCOMPARE(actionTexts(child<QToolBar>(loaded.page, "ChangingsToolBar")->actions()),
             (QStringList{"Добавить тип объектов", "Удалить тип объектов", "|", "Подсказка"}));
    QCOMPARE(actionTexts(child<QMenu>(loaded.page, "ChangingsPopupMenu")->actions()),
             (QStringList{"Добавить тип объектов", "Удалить тип объектов"}));

    // The answer is queued before the trigger, so the scripted service has it ready when the help
    // message is asked.
    m_script->service.answer(MessageButton::Ok);
    loaded.action("Help_ChangingsButton")->trigger();
    // value(0) gives an empty request if no message was shown, so the compares below fail instead
    // of reading past the list.
    const MessageRequest help = m_script->service.messages().value(0);
    QCOMPARE(help.text, changePlaceholderHelp());
    QCOMPARE(help.caption, QStringLiteral("Список зарезервированных атрибутов"));
    QCOMPARE(help.icon, MessageIcon::Information);
}

void TestChangeListPage::anotherTypeRenamesAndOffersItsLinks() {
    Loaded loaded(m_server, kChanges);
    ChangeNode *entry = loaded.entry(QStringLiteral("Деталь"));
    QSignalSpy changed(&loaded.page, &PageWidget::settingsChanged);
    // Picking the type already chosen must emit nothing; a different type below emits once.
    loaded.choose("ChangingsComboBox_01", QStringLiteral("Деталь"));  // the same: nothing
    QCOMPARE(changed.count(), 0);
    loaded.choose("ChangingsComboBox_01", QStringLiteral("Чертёж"));
    QCOMPARE(changed.count(), 1);
    // The renamed entry sorts again: Чертёж now comes after Сборка, and it stays selected.
    QCOMPARE(loaded.captions(), (QStringList{"Материал", "Сборка", "Чертёж"}));
    QCOMPARE(entry->caption(), QStringLiteral("Чертёж"));
    QCOMPARE(entry->data()->ChangingTypeName, QStringLiteral("Чертёж"));
    QCOMPARE(loaded.page.selectedEntry(), entry);
    const QStringList links = {"Документ ДСЕ", "ДСЕ документа"};
    QCOMPARE(loaded.items("ChangingsComboBox_03"), links);
    QCOMPARE(loaded.items("ChangingsComboBox_06"), links);
    // The stored link is not a link of Чертёж, so the box shows nothing chosen rather than a stale
    // value.
    QCOMPARE(loaded.box("ChangingsComboBox_03")->currentIndex(), -1);
    QCOMPARE(loaded.box("ChangingsComboBox_04")->currentText(), QStringLiteral("Адрес"));
    // Moving the selection commits the panel. The class and the location attribute survive the
    // rename, and nothing further is signalled.
    loaded.page.selectNode(loaded.entry(QStringLiteral("Сборка")));
    QCOMPARE(entry->data()->GelvorClassName, QStringLiteral("Изменение"));
    QCOMPARE(entry->data()->PdmLocationAttrName, QStringLiteral("Адрес"));
    QCOMPARE(changed.count(), 1);
}

void TestChangeListPage::anotherClassOffersItsAttributes() {
    Loaded loaded(m_server, kChanges);
    ChangeNode *entry = loaded.entry(QStringLiteral("Сборка"));
    loaded.page.selectNode(entry);
    QSignalSpy changed(&loaded.page, &PageWidget::settingsChanged);
    loaded.choose("ChangingsComboBox_02", QStringLiteral("Извещение"));  // the same: nothing
    QCOMPARE(loaded.box("ChangingsComboBox_04")->currentText(), QStringLiteral("Местоположение"));
    QCOMPARE(changed.count(), 0);
    // A new class offers only its own attributes. Both attribute boxes are emptied.
    loaded.choose("ChangingsComboBox_02", QStringLiteral("Комплект"));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(loaded.items("ChangingsComboBox_04"), QStringList{"ОБОЗНАЧЕНИЕ"});
    QCOMPARE(loaded.items("ChangingsComboBox_05"), QStringList{"ОБОЗНАЧЕНИЕ"});
    QCOMPARE(loaded.box("ChangingsComboBox_05")->currentIndex(), -1);
    // Selecting away stores the emptied attributes as empty strings. The link to the document,
    // never touched, keeps its unknown stored value.
    loaded.page.selectNode(loaded.entry(QStringLiteral("Деталь")));
    QCOMPARE(entry->data()->GelvorClassName, QStringLiteral("Комплект"));
    QCOMPARE(entry->data()->PdmLocationAttrName, QString());
    QCOMPARE(entry->data()->FileStorageAttrName, QString());
    QCOMPARE(entry->data()->ChangingToDocLinkName, QStringLiteral("Пропавшая связь"));
}

void TestChangeListPage::everyOtherBoxIsAnEdit_data() {
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("item");
    // An index into kChangeColumns, whose entries carry the TChangingNodeData member each box
    // writes.
    QTest::addColumn<int>("field");  // in kChangeColumns
    QTest::newRow("document_type") << "ChangingsComboBox_07"
                                   << "Деталь" << 1;
    QTest::newRow("link_to_process_plan") << "ChangingsComboBox_03"
                                          << "Входит в" << 3;
    QTest::newRow("link_to_document") << "ChangingsComboBox_06"
                                      << "Состав" << 4;
    QTest::newRow("location_attribute") << "ChangingsComboBox_04"
                                        << "Файл" << 5;
    QTest::newRow("file_attribute") << "ChangingsComboBox_05"
                                    << "Местоположение" << 6;
}

void TestChangeListPage::everyOtherBoxIsAnEdit() {
    QFETCH(QString, box);
    QFETCH(QString, item);
    QFETCH(int, field);
    Loaded loaded(m_server, kChanges);
    ChangeNode *entry = loaded.entry(QStringLiteral("Сборка"));
    loaded.page.selectNode(entry);
    TChangingNodeData expected = *entry->data();
    // The expected data is the entry's own data with only the one member, reached through the
    // column's member pointer, set to the item.
    expected.*kChangeColumns[field].field = item;
    QSignalSpy changed(&loaded.page, &PageWidget::settingsChanged);
    // The value shown, picked again (an unknown stored one too): nothing changes.
    loaded.choose(qPrintable(box), loaded.box(qPrintable(box))->currentText());
    QCOMPARE(changed.count(), 0);
    loaded.choose(qPrintable(box), item);
    QCOMPARE(changed.count(), 1);
    // beforeSave copies what the panel shows into the entry while the entry stays selected, so no
    // selection change is needed to commit.
    loaded.page.beforeSave();  // the save takes what is shown, the selection never moved
    QCOMPARE(*entry->data(), expected);
}

void TestChangeListPage::addedTypesGetTheirTypeName() {
    // A single stored row with only its type name, so the add has types left to offer.
    Loaded loaded(m_server, {"insert into ORVANT_CHANGINGS (ID, CHANGING_TYPENAME) values (1, "
                             "'Сборка')"});
    QSignalSpy changed(&loaded.page, &PageWidget::settingsChanged);
    // Ticks every type the dialog's tree offers and confirms with OK.
    m_script->service.answerDialog([&](QDialog &dialog) -> int {
        QAbstractItemModel &tree = typesOf(dialog);
        for (int i = 0; i < tree.rowCount(); ++i) {
            setTick(tree, tree.index(i, 0), true);
        }
        child<QPushButton>(dialog, "OkButton")->click();
        return dialog.result();
    });
    loaded.action("ChangingsAddMenuItem")->trigger();
    // After the add, the new entry Материал is selected. Its data has nothing but the type name
    // set, and the whole add signals once.
    QCOMPARE(loaded.captions(), (QStringList{"Деталь", "Материал", "Сборка"}));
    ChangeNode *material = loaded.entry(QStringLiteral("Материал"));
    QCOMPARE(loaded.page.selectedEntry(), material);
    TChangingNodeData expected;
    expected.ChangingTypeName = QStringLiteral("Материал");
    QCOMPARE(*material->data(), expected);
    QCOMPARE(loaded.box("ChangingsComboBox_01")->currentText(), QStringLiteral("Материал"));
    QCOMPARE(changed.count(), 1);
}

void TestChangeListPage::deletingSelectsTheFirstRemaining() {
    Loaded loaded(m_server, kChanges);
    loaded.page.selectNode(loaded.entry(QStringLiteral("Сборка")));
    QSignalSpy changed(&loaded.page, &PageWidget::settingsChanged);
    QAction *remove = loaded.action("DelObject_ChangingButton");
    // Refusing the question leaves all three entries and signals nothing.
    m_script->service.answer(MessageButton::No);
    remove->trigger();
    QCOMPARE(loaded.captions().size(), 3);
    QCOMPARE(changed.count(), 0);
    const MessageRequest question = m_script->service.messages().value(0);
    QCOMPARE(question.text, QStringLiteral("Вы действительно хотите удалить выделенный(ые) "
                                           "объект(ы) изменения?"));
    // No is the default, so a bare Enter on the question keeps the entries.
    QCOMPARE(question.defaultButton, MessageButton::No);

    m_script->service.answer(MessageButton::Yes);
    remove->trigger();
    // Confirming removes Сборка and selects the first remaining entry. Its panel shows its own
    // class, and the removal signals once.
    QCOMPARE(loaded.captions(), (QStringList{"Деталь", "Материал"}));
    QCOMPARE(loaded.page.selectedEntry(), loaded.entry(QStringLiteral("Деталь")));
    QCOMPARE(loaded.box("ChangingsComboBox_02")->currentText(), QStringLiteral("Изменение"));
    QCOMPARE(changed.count(), 1);
}

QTEST_MAIN(TestChangeListPage)
#include "tst_changelistpage.moc"
