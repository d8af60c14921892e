/*
 * Drives the document-copy page and its Add-document-type dialog through a loaded fixture,
 * checking what the combo boxes, lists and actions show and what reaches each node's data. Each
 * test builds a LoadedPage: a SQLite test database seeded with kRules, a TCommonProc describing
 * element types, one link, classes and filters, and a PageViewFixture loaded from that proc. A
 * ScriptedScope made in init and finished in cleanup holds queued answers for message boxes and
 * dialogs, which must be queued before the call that shows them, and it records the messages
 * shown. Node data edited in the panel is read only after another node is selected, because
 * leaving a node is what commits its edits. settingsChanged spies show which actions count as
 * changes.
 */
#include "control/connect/commonproc.h"
#include "control/doccopy/doccopyedit.h"
#include "control/doccopy/widgets/adddoctypeform.h"
#include "control/doccopy/widgets/doccopypage.h"
#include "control/frame/widgets/nodetreemodel.h"
#include "control/frame/widgets/propertypanel.h"
#include "platform/messageservice.h"
#include "support/childwidget.h"
#include "support/pageviewfixture.h"
#include "support/scriptedscope.h"
#include "support/testdatabase.h"

#include <QAction>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>

// The page "Копирование документов" and its Add-document-type dialog on a CAPP database.
class TestDocCopyPage : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Gives each test its own ScriptedScope, so answers queued and messages recorded by one test
    // never reach the next.
    void init();
    void cleanup();
    void storedValuesTheListsLackAreKept();
    void anotherObjectTypeBringsItsLinks();
    void aTypeAnotherObjectTypeHasIsRefused();
    void filterAndClassFillTheirRows();
    void everyEditIsAChange();
    void pasteReplacingTheShownDocument();
    void theCopyDoesNotOutliveAReload();
    void addingObjectsAndDocuments();
    void dialogOffersWhatIsMissingAndInvertsTicks();

private:
    // Created in init and passed to finishScript in cleanup; tests queue answers on its service
    // and read back the messages it recorded.
    std::unique_ptr<ScriptedScope> m_script;
};

namespace {

using DocCopyView = PageViewFixture<DocCopySettings, DocCopyPage, TAddDocTypeForm>;

// Seeds Деталь (ID 1) with the documents Чертёж and Паспорт, and Сборка (ID 2) with its own
// Чертёж. The Деталь rows hold values the page's lists lack: the class 'Неизвестный класс' and the
// VACTION_EDIT code 3. They also hold a NULL VACTION_ALLFILES and a quoted item in LINKEDOBJECTS,
// which must all survive a load and a visit.
const QStringList kRules = {
    "insert into ORVANTA10 values (1, 'Деталь', 'Неизвестный класс', 'Документ ДСЕ', 'Состав')",
    "insert into ORVANTA11 (ID, FID, OBJNAME, EXTENSION, VFILTER_NAME, VCLASS, VATTRIBUTE_FILE, "
    "VACTION_CREATE, VACTION_EDIT, VACTION_ALLFILES, LINKEDOBJECTS, PDMSTORAGE) values (1, 1, "
    "'Чертёж', 'dwg', 'Документы', 'Документ', 'Файл', 1, 3, NULL, 'Деталь;\"Сборка узла\"', 1)",
    "insert into ORVANTA11 (ID, FID, OBJNAME, VACTION_CREATE) values (2, 1, 'Паспорт', 0)",
    "insert into ORVANTA10 values (2, 'Сборка', 'Сборочная единица', 'Документ ДСЕ', '')",
    "insert into ORVANTA11 (ID, FID, OBJNAME, EXTENSION) values (3, 2, 'Чертёж', 'pdf')",
};

// Members are built in declaration order (database, proc, fixture, page) before the constructor
// body runs, so the body can seed the database and fill proc before fixture.load reads them.
struct LoadedPage {
    // Runs each seeding statement and stops with the failing statement's text if one does not
    // execute.
    explicit LoadedPage(const QStringList &rows = kRules)
        : database(QString::fromLatin1(TestDatabase::kSqlite)) {
        for (const QString &row : rows) {
            QVERIFY2(SqlDatabase::exec(database.db(), row), qPrintable(row));
        }
        // Wraps the test database's connection so the page loads its rules from the rows just
        // inserted.
        proc.DBConnection = std::make_unique<TADOExistConnection>(database.db());
        proc.CurrentDB = QStringLiteral("ТЕСТ");
        // Appends one element type with its document flag and link names to proc.OrvantTypes.
        const auto type = [&](const char *name, bool document, QStringList links) {
            TOrvantElementType t;
            t.TypeName = QString::fromUtf8(name);
            t.IsDocument = document;
            t.LinkNames = std::move(links);
            proc.OrvantTypes.append(t);
        };
        // The three object types; Материал shares no link with the other two, so switching a node
        // to it leaves only "Применение" in both link lists.
        type("Деталь", false, {"Документ ДСЕ", "Состав", "Входит в"});
        type("Сборка", false, {"Документ ДСЕ", "Состав"});
        type("Материал", false, {"Применение"});
        // Document types; Извещение appears in no kRules row, so the dialog offers it to Деталь
        // next to Паспорт.
        type("Чертёж", true, {});
        type("Паспорт", true, {});
        type("Извещение", true, {});
        // "Документ ДСЕ" is the only link registered in proc.OrvantLinks.
        TOrvantLinkType link;
        link.Name = QStringLiteral("Документ ДСЕ");
        proc.OrvantLinks.append(link);
        // Classes with their attributes: Документ has Файл and Дата, Чертёж has Лист. The stored
        // 'Неизвестный класс' is left out, so the page has to show a value it does not know.
        proc.GelvorClasses = {{QStringLiteral("Документ"),
                               {{QStringLiteral("Файл"), {}}, {QStringLiteral("Дата"), {}}}},
                              {QStringLiteral("Сборочная единица"), {}},
                              {QStringLiteral("Чертёж"), {{QStringLiteral("Лист"), {}}}}};
        // The filter Документы lists the classes Документ and Чертёж; these two are what the class
        // list offers for the Деталь drawing.
        proc.GelvorFilters = {{QStringLiteral("Документы"),
                               {QStringLiteral("Документ"), QStringLiteral("Чертёж")}}};
        fixture.load(proc);
    }
    // Finds a node by an "Object" or "Object/Document" caption path; section(u'/', 1) takes
    // everything after the first slash as the document caption.
    DocCopyNode *node(const QString &path) {
        DocCopyNode *object = fixture.settings.tree().root().ChildNodeExists(path.section(u'/', 0, 0));
        return path.contains(u'/') ? object->ChildNodeExists(path.section(u'/', 1)) : object;
    }
    template <typename T>
    T *control(const char *name) {
        // Finds the page's child widget of type T by its object name.
        return child<T>(page, name);
    }
    QComboBox *box(const char *name) { return control<QComboBox>(name); }
    // Chooses an item as a user does.
    void choose(const char *name, const QString &item) { chooseItem(*box(name), item); }
    // The texts of the named combo's entries, in list order.
    QStringList items(const char *name) { return itemTexts(*box(name)); }
    TestDatabase database;
    TCommonProc proc;
    DocCopyView fixture;
    // Refers into fixture, which is declared before it, so the reference is bound after the
    // fixture is built.
    DocCopyPage &page = fixture.view;
};

}  // namespace

void TestDocCopyPage::init() {
    m_script = std::make_unique<ScriptedScope>();
}

void TestDocCopyPage::cleanup() {
    finishScript(m_script);
}

void TestDocCopyPage::storedValuesTheListsLackAreKept() {
    LoadedPage loaded;
    // Loading and visiting nodes without editing must not count as changes; the count is checked
    // at the end.
    QSignalSpy changed(&loaded.page, &PageWidget::settingsChanged);
    DocCopyNode *part = loaded.node(QStringLiteral("Деталь"));
    QCOMPARE(loaded.page.selectedNode(), part);  // the first node after a load
    // The stored class is missing from GelvorClasses, so the combo shows it with the unknown mark
    // appended instead of dropping it.
    QCOMPARE(loaded.box("CopyDocsCombo_02")->currentText(),
             QStringLiteral("Неизвестный класс") +
                 QString::fromUtf8(PropertyPanel::kUnknownMark));
    QCOMPARE(loaded.box("CopyDocsCombo_03")->currentText(), QStringLiteral("Документ ДСЕ"));
    DocCopyNode *drawing = loaded.node(QStringLiteral("Деталь/Чертёж"));
    loaded.page.selectNode(drawing);
    // The stored VACTION_CREATE code 1 is shown as "Копировать".
    QCOMPARE(loaded.box("CopyDocsCombo_12")->currentText(), QStringLiteral("Копировать"));
    QCOMPARE(loaded.box("CopyDocsCombo_13")->currentIndex(), -1);  // 3 is no choice
    QCOMPARE(loaded.box("CopyDocsCombo_14")->currentIndex(), 0);  // NULL loads as 0
    // LINKEDOBJECTS 'Деталь;"Сборка узла"' splits at the semicolon into two items, and the quotes
    // around the second item are removed.
    const QListWidget *linked = loaded.control<QListWidget>("CopyDocsListBox_16");
    QCOMPARE(linked->count(), 2);
    QCOMPARE(linked->item(1)->text(), QStringLiteral("Сборка узла"));
    // Visiting the drawing's parent and then leaving it for Сборка commits both nodes, so the
    // reads below show what a commit writes back without edits.
    loaded.page.selectNode(part);
    loaded.page.selectNode(loaded.node(QStringLiteral("Сборка")));
    QCOMPARE(part->data()->PARENTOBJ, QStringLiteral("Неизвестный класс"));
    QCOMPARE(drawing->data()->VACTION_EDIT, std::optional<qint32>(3));
    QCOMPARE(drawing->data()->VACTION_ALLFILES, std::optional<qint32>(0));
    // The linked-types text is kept exactly as stored, quotes included, even though the list shows
    // it unquoted.
    QCOMPARE(drawing->data()->LINKEDOBJECTS, QStringLiteral("Деталь;\"Сборка узла\""));
    QCOMPARE(changed.count(), 0);
}

void TestDocCopyPage::anotherObjectTypeBringsItsLinks() {
    LoadedPage loaded;
    DocCopyNode *part = loaded.node(QStringLiteral("Деталь"));
    // The same type again changes nothing, the link to subordinate units included.
    loaded.choose("CopyDocsCombo_01", QStringLiteral("Деталь"));
    QCOMPARE(loaded.box("CopyDocsCombo_15")->currentText(), QStringLiteral("Состав"));
    // Деталь offers its three links from proc, in the order they were given.
    QCOMPARE(loaded.items("CopyDocsCombo_15"), (QStringList{"Документ ДСЕ", "Состав", "Входит в"}));
    // Another type: the node follows, both link lists offer its links, a choice it still
    // offers stays, the other goes.
    loaded.page.selectNode(part);
    // The node is renamed to the chosen type and moves to stay sorted among its siblings.
    loaded.choose("CopyDocsCombo_01", QStringLiteral("Материал"));
    QCOMPARE(part->caption(), QStringLiteral("Материал"));
    QCOMPARE(part->row(), 0);  // sorted: Материал before Сборка
    // Both link lists now offer only Материал's single link.
    QCOMPARE(loaded.items("CopyDocsCombo_03"), QStringList{"Применение"});
    QCOMPARE(loaded.items("CopyDocsCombo_15"), QStringList{"Применение"});
    loaded.choose("CopyDocsCombo_01", QStringLiteral("Деталь"));  // free again
    QCOMPARE(part->row(), 0);
    QCOMPARE(loaded.page.selectedNode(), part);
    // Деталь is back at row 0, so child(1) is Сборка; selecting it commits the edited node.
    loaded.page.selectNode(part->parent()->child(1));
    QCOMPARE(part->data()->OBJTYPE, QStringLiteral("Деталь"));
    QCOMPARE(part->data()->OBJPRODUCTID, QString());  // not offered by Материал: emptied then
    // DSELINKNAME "Состав" was not offered by Материал either; it stays empty after the switch
    // back to Деталь.
    QCOMPARE(part->data()->DSELINKNAME, QString());
}

// The type of another object type is refused in the panel as the Add-type command refuses it:
// the list shows the node's type again and nothing changes.
void TestDocCopyPage::aTypeAnotherObjectTypeHasIsRefused() {
    LoadedPage loaded;
    QSignalSpy changed(&loaded.page, &PageWidget::settingsChanged);
    DocCopyNode *part = loaded.node(QStringLiteral("Деталь"));
    const TDocCopyNodeData before = *part->data();
    const QStringList links = loaded.items("CopyDocsCombo_15");
    // Queues the Ok answer for the information box before the choice that raises it.
    m_script->service.answer(MessageButton::Ok);
    loaded.choose("CopyDocsCombo_01", QStringLiteral("Сборка"));
    QCOMPARE(m_script->service.messages().size(), 1);
    QCOMPARE(m_script->service.messages().value(0).text,
             QStringLiteral("Указанный тип уже существует."));
    QCOMPARE(m_script->service.messages().value(0).caption, QStringLiteral("Информация"));
    QCOMPARE(loaded.box("CopyDocsCombo_01")->currentText(), QStringLiteral("Деталь"));
    QCOMPARE(loaded.items("CopyDocsCombo_15"), links);
    QCOMPARE(part->caption(), QStringLiteral("Деталь"));
    // The refused choice adds no node and does not move Сборка.
    QCOMPARE(loaded.fixture.settings.tree().root().childCount(), 2);
    QCOMPARE(loaded.node(QStringLiteral("Сборка"))->row(), 1);
    QCOMPARE(changed.count(), 0);
    loaded.page.selectNode(loaded.node(QStringLiteral("Сборка")));  // leaving it commits it
    // Leaving the node writes back data equal to the snapshot taken before the refused choice, and
    // raises no change signal.
    QVERIFY(*part->data() == before);
    QCOMPARE(changed.count(), 0);
}

void TestDocCopyPage::filterAndClassFillTheirRows() {
    LoadedPage loaded;
    DocCopyNode *drawing = loaded.node(QStringLiteral("Деталь/Чертёж"));
    loaded.page.selectNode(drawing);
    // The document's filter Документы supplies these two classes.
    QCOMPARE(loaded.items("CopyDocsCombo_07"), (QStringList{"Документ", "Чертёж"}));
    // The attributes of its class Документ; the stored VATTRIBUTE_FILE "Файл" is selected.
    QCOMPARE(loaded.items("CopyDocsCombo_08"), (QStringList{"Файл", "Дата"}));
    QCOMPARE(loaded.box("CopyDocsCombo_08")->currentText(), QStringLiteral("Файл"));
    // Another class: its attributes are offered and the five attribute rows emptied.
    loaded.choose("CopyDocsCombo_07", QStringLiteral("Чертёж"));
    // CopyDocsCombo_19 is one of the attribute rows; it now offers the attribute of class Чертёж.
    QCOMPARE(loaded.items("CopyDocsCombo_19"), QStringList{"Лист"});
    QCOMPARE(loaded.box("CopyDocsCombo_08")->currentText(), QString());
    // Selecting Деталь commits the drawing, so the class change and the emptied attribute reach
    // its data.
    loaded.page.selectNode(loaded.node(QStringLiteral("Деталь")));
    QCOMPARE(drawing->data()->VCLASS, QStringLiteral("Чертёж"));
    QCOMPARE(drawing->data()->VATTRIBUTE_FILE, QString());
    QCOMPARE(drawing->data()->VFILTER_NAME, QStringLiteral("Документы"));  // unchanged
}

void TestDocCopyPage::everyEditIsAChange() {
    LoadedPage loaded;
    QSignalSpy changed(&loaded.page, &PageWidget::settingsChanged);
    DocCopyNode *passport = loaded.node(QStringLiteral("Деталь/Паспорт"));
    loaded.page.selectNode(passport);
    QComboBox *location = loaded.box("CopyDocsCombo_19");
    // Typing into the editable combo raises one change per keystroke: three for "PDM".
    QTest::keyClicks(location->lineEdit(), QStringLiteral("PDM"));
    QCOMPARE(changed.count(), 3);
    // The storage choice stores PDMSTORAGE 1 and counts as the fourth change.
    loaded.choose("CopyDocsCombo_18", QStringLiteral("Файл хранится в PDM"));
    // A linked type added and deleted again through the row's buttons.
    loaded.box("CopyDocsCombo_17")->setCurrentIndex(0);
    loaded.control<QToolButton>("CopyDocsButton_17add")->click();
    loaded.control<QToolButton>("CopyDocsButton_17add")->click();  // listed already: nothing
    QCOMPARE(loaded.control<QListWidget>("CopyDocsListBox_17")->count(), 1);
    // 3 keystrokes + 1 storage choice + 1 first add = 5; the repeated add counts nothing.
    QCOMPARE(changed.count(), 5);
    loaded.page.selectNode(loaded.node(QStringLiteral("Деталь")));
    QCOMPARE(passport->data()->VATTRIBUTE_LOCATION, QStringLiteral("PDM"));
    QCOMPARE(passport->data()->PDMSTORAGE, std::optional<qint32>(1));
    QCOMPARE(passport->data()->LINKEDDOCUMENTS, QStringLiteral("Чертёж"));
    QCOMPARE(passport->data()->VACTION_EDIT, std::optional<qint32>(0));  // untouched: NULL read as 0
}

void TestDocCopyPage::pasteReplacingTheShownDocument() {
    LoadedPage loaded;
    DocCopyNode *source = loaded.node(QStringLiteral("Деталь/Чертёж"));
    loaded.page.selectNode(source);
    // Copies the Деталь drawing, whose EXTENSION is dwg.
    loaded.page.Copy_DocCopyButtonClick();
    DocCopyNode *target = loaded.node(QStringLiteral("Сборка/Чертёж"));
    loaded.page.selectNode(target);
    // An unsaved edit to the target's extension field; the paste must discard it and not commit
    // it.
    QTest::keyClicks(loaded.control<QLineEdit>("CopyDocsEdit_05"), QStringLiteral("x"));
    QVERIFY(child<QAction>(loaded.page, "Paste_DocCopyButton")->isEnabled());
    loaded.page.Paste_DocCopyButtonClick();  // replaces the shown document of the same name
    DocCopyNode *assembly = loaded.node(QStringLiteral("Сборка"));
    // The pasted drawing replaces Сборка's own drawing, so Сборка still has a single document.
    QCOMPARE(assembly->childCount(), 1);
    DocCopyNode *pasted = assembly->child(0);
    QCOMPARE(loaded.page.selectedNode(), pasted);
    QCOMPARE(pasted->data()->EXTENSION, QStringLiteral("dwg"));
    // The field shows the pasted "dwg" and no longer the typed "x".
    QCOMPARE(loaded.control<QLineEdit>("CopyDocsEdit_05")->text(), QStringLiteral("dwg"));
    // The copy is separate: the source keeps its own extension.
    QCOMPARE(source->data()->EXTENSION, QStringLiteral("dwg"));
}

void TestDocCopyPage::theCopyDoesNotOutliveAReload() {
    LoadedPage loaded;
    loaded.page.selectNode(loaded.node(QStringLiteral("Деталь")));
    loaded.page.Copy_DocCopyButtonClick();
    // Releasing and reloading from the same proc rebuilds the tree, so the node copied before no
    // longer exists.
    loaded.fixture.release();
    loaded.fixture.load(loaded.proc);
    loaded.page.selectNode(loaded.node(QStringLiteral("Сборка")));
    // No copy is held after the reload, so paste is disabled for Сборка.
    QVERIFY(!child<QAction>(loaded.page, "Paste_DocCopyButton")->isEnabled());
    loaded.page.Paste_DocCopyButtonClick();
    // Calling paste anyway adds nothing: the two loaded objects remain.
    QCOMPARE(loaded.fixture.settings.tree().root().childCount(), 2);
}

void TestDocCopyPage::addingObjectsAndDocuments() {
    LoadedPage loaded;
    QSignalSpy changed(&loaded.page, &PageWidget::settingsChanged);
    // Builds a dialog script that picks the named type in the types combo, presses Ok and returns
    // the dialog's result, as its exec would.
    const auto chooseType = [](const QString &type) {
        return [type](QDialog &dialog) -> int {
            auto *types = child<QComboBox>(dialog, "TypesComboBox");
            types->setCurrentIndex(types->findText(type));
            child<QPushButton>(dialog, "OkButton")->click();
            return dialog.result();
        };
    };
    // Answers are queued in the order they are shown: the dialog first, then the information box
    // about the duplicate Сборка.
    m_script->service.answerDialog(chooseType(QStringLiteral("Сборка")));
    m_script->service.answer(MessageButton::Ok);
    loaded.page.AddObject_DocCopyButtonClick();
    QCOMPARE(m_script->service.messages().value(0).text,
             QStringLiteral("Указанный тип уже существует."));
    QCOMPARE(m_script->service.messages().value(0).caption, QStringLiteral("Информация"));
    m_script->service.answerDialog(chooseType(QStringLiteral("Материал")));
    loaded.page.AddObject_DocCopyButtonClick();
    DocCopyNode *material = loaded.node(QStringLiteral("Материал"));
    QVERIFY(material);
    QCOMPARE(loaded.page.selectedNode(), material);
    // Sorted between Деталь and Сборка.
    QCOMPARE(material->row(), 1);  // sorted in
    // Ticks the first offered document type and accepts, adding that one document to the selected
    // Материал.
    m_script->service.answerDialog([](QDialog &dialog) -> int {
        auto *list = child<QTreeWidget>(dialog, "DocsListView");
        list->topLevelItem(0)->setCheckState(0, Qt::Checked);
        child<QPushButton>(dialog, "OkButton")->click();
        return dialog.result();
    });
    loaded.page.AddDocument_DocCopyButtonClick();
    QCOMPARE(material->childCount(), 1);
    loaded.page.selectNode(material->child(0));
    // The new document's defaults: create code 0 is shown as "Не копировать", and storage code 0
    // as "Файл хранится в ТП".
    QCOMPARE(loaded.box("CopyDocsCombo_12")->currentText(), QStringLiteral("Не копировать"));
    QCOMPARE(loaded.box("CopyDocsCombo_14")->currentText(), QStringLiteral("Первый"));
    QCOMPARE(loaded.box("CopyDocsCombo_18")->currentText(), QStringLiteral("Файл хранится в ТП"));
    // One change for the added object and one for the added document; the refused Сборка adds
    // none.
    QCOMPARE(changed.count(), 2);
}

void TestDocCopyPage::dialogOffersWhatIsMissingAndInvertsTicks() {
    LoadedPage loaded;
    // Drives the fixture's dialog directly, through ExecuteDialog, without the page.
    TAddDocTypeForm &dialog = loaded.fixture.dialog;
    QStringList offered;
    QList<bool> okStates;
    m_script->service.answerDialog([&](QDialog &shown) -> int {
        auto *list = child<QTreeWidget>(shown, "DocsListView");
        auto *ok = child<QPushButton>(shown, "OkButton");
        // Column 1 of each row holds the offered document type's name.
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            offered.append(list->topLevelItem(i)->text(1));
        }
        okStates.append(ok->isEnabled());  // the object type is chosen
        Q_EMIT list->header()->sectionClicked(1);  // ticks all
        okStates.append(ok->isEnabled());
        // After "tick all", the first row is unticked; the inversion below then leaves only the
        // first row ticked.
        list->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
        Q_EMIT list->header()->sectionClicked(0);  // inverts: only the first is ticked now
        okStates.append(ok->isEnabled());
        ok->click();
        return shown.result();
    });
    QCOMPARE(dialog.ExecuteDialog(loaded.proc, true, QStringLiteral("Деталь"), {"чертёж"}),
             int(QDialog::Accepted));
    QCOMPARE(offered, (QStringList{"Паспорт", "Извещение"}));  // Чертёж it has (letter case aside)
    QCOMPARE(okStates, (QList<bool>{true, true, true}));
    // Only the ticked row comes back as chosen.
    QCOMPARE(dialog.chosenDocuments(), QStringList{"Паспорт"});
    // With the object type given to ExecuteDialog, the types combo ends up disabled.
    QVERIFY(!child<QComboBox>(dialog, "TypesComboBox")->isEnabled());
}

QTEST_MAIN(TestDocCopyPage)
#include "tst_doccopypage.moc"
