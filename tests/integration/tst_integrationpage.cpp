#include "control/connect/commonproc.h"
#include "control/integration/configedit.h"
#include "control/integration/widgets/addattribform.h"
#include "control/integration/widgets/attributegrid.h"
#include "control/integration/widgets/configpanels.h"
#include "control/integration/widgets/integrationpage.h"
#include "platform/messageservice.h"
#include "support/scriptedscope.h"
#include "support/testdatabase.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>

#include <QTest>
#include <QTreeWidget>

// The page "Настройка интеграции" showing a loaded configuration.
class TestIntegrationPage : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void showsTheSortedTreeWithItsImages();
    void leavingANodeCommitsWhatThePanelCanShow();
    void choosingAnotherTypeRenamesTheNode();
    void commandStatesFollowTheShownNode();
    void addDeleteCopyAndPaste();
    void attributeGrids();
    void stepsMapOntoTheirClassAttributes();
};

namespace {

QImage filled(Qt::GlobalColor colour) {
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

// A page loaded from one process ("Техпроцесс", ID 1) with one route, over types whose links
// are known: "Маршрут" links with "Маршрут ДСЕ", "Маршрут 2" with "Другая связь".
struct LoadedPage {
    explicit LoadedPage(const QStringList &objectRows) : database(QStringLiteral("sqlite")) {
        if (!database.error().isEmpty()) {
            return;
        }
        SqlDatabase::exec(database.db(),
                          QStringLiteral("insert into ORVANTA1 (ID, OBJTYPENAME) values (1, ?)"),
                          {QStringLiteral("Техпроцесс")});
        for (const QString &row : objectRows) {
            const QStringList v = row.split(u'|');
            SqlDatabase::exec(database.db(),
                              QStringLiteral("insert into ORVANTA2 (ID, ID_1, FID, FILESTR, "
                                             "OBJTYPE, OBJPRODUCTID, DEFFIELDS, ITEM_CHILD) values "
                                             "(?, 'a2', 1, ?, ?, ?, ?, ?)"),
                              {v[0].toInt(), v[1], v[2], v[3], v[4], v[5].toInt()});
        }
        proc.DBConnection = std::make_unique<TADOExistConnection>(database.db());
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
        TOrvantLinkType link;
        link.Name = QStringLiteral("Маршрут ДСЕ");
        proc.OrvantLinks.append(link);
        page.LoadPage(proc);
    }
    ConfigNode *node(const QString &caption) {
        ConfigNode *found = nullptr;
        const std::function<void(ConfigNode &)> walk = [&](ConfigNode &node) {
            for (const auto &child : node.children()) {
                if (!found && child->caption() == caption) {
                    found = child.get();
                }
                walk(*child);
            }
        };
        walk(page.settings().tree().root());
        return found;
    }
    QAction *action(const QString &text) {
        for (QAction *a : page.findChildren<QAction *>()) {
            if (a->text() == text) {
                return a;
            }
        }
        qFatal("no action %s", qPrintable(text));
    }
    TestDatabase database;
    TCommonProc proc;
    TIntegrationPage page;
};

}  // namespace

void TestIntegrationPage::leavingANodeCommitsWhatThePanelCanShow() {
    LoadedPage loaded(
        {"1|mar|Маршрут|маршрут дсе||0", "2|op|Операция|K|D|2", "3|mar|Маршрут|Нет в списке||0"});
    QVERIFY(loaded.database.error().isEmpty());
    QSignalSpy changed(&loaded.page, &TIntegrationPage::settingsChanged);
    const ConfigNode *routes = loaded.node(QStringLiteral("Маршруты"));
    ConfigNode *route = routes->child(0);
    ConfigNode *unlisted = routes->child(1);
    ConfigNode *operation = loaded.node(QStringLiteral("Операция"));
    loaded.page.selectNode(route);
    auto *link =
        loaded.page.panels()->panel(Mar)->findChild<QComboBox *>(QStringLiteral("Mar_Combo3"));
    QCOMPARE(loaded.page.panels()->currentWidget(), loaded.page.panels()->panel(Mar));
    QCOMPARE(link->count(), 1);                                    // the links of its type
    QCOMPARE(link->currentText(), QStringLiteral("Маршрут ДСЕ"));  // letter case ignored
    loaded.page.selectNode(unlisted);
    QCOMPARE(link->currentIndex(), -1);  // not among the links of its type
    loaded.page.selectNode(operation);
    auto *nested =
        loaded.page.panels()->panel(Oper)->findChild<QComboBox *>(QStringLiteral("Oper_Combo5"));
    QCOMPARE(nested->currentIndex(), -1);  // a flag stored as 2
    loaded.page.selectNode(route);

    QCOMPARE(route->data()->MarDseLinkName, QStringLiteral("Маршрут ДСЕ"));  // the list's text
    QCOMPARE(unlisted->data()->MarDseLinkName, QString());
    QCOMPARE(route->data()->Code, QStringLiteral("mar"));
    QCOMPARE(operation->data()->OperNested, -1);
    QCOMPARE(operation->data()->OperKeyAttribute, QStringLiteral("K"));
    QCOMPARE(changed.count(), 0);  // looking is no change

    // A typed value is a change, and it is what leaving stores.
    auto *key =
        loaded.page.panels()->panel(Oper)->findChild<QLineEdit *>(QStringLiteral("Oper_Edit3"));
    loaded.page.selectNode(operation);
    QTest::keyClicks(key, QStringLiteral("2"));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(key->maxLength(), 50);
    loaded.page.selectNode(route);
    QCOMPARE(operation->data()->OperKeyAttribute, QStringLiteral("K2"));
}

void TestIntegrationPage::choosingAnotherTypeRenamesTheNode() {
    LoadedPage loaded({"1|mar|Маршрут|Маршрут ДСЕ||0"});
    QSignalSpy changed(&loaded.page, &TIntegrationPage::settingsChanged);
    ConfigNode *route = loaded.node(QStringLiteral("Маршрут"));
    loaded.page.selectNode(route);
    auto *type =
        loaded.page.panels()->panel(Mar)->findChild<QComboBox *>(QStringLiteral("Mar_Combo2"));
    auto *link =
        loaded.page.panels()->panel(Mar)->findChild<QComboBox *>(QStringLiteral("Mar_Combo3"));
    const int other = type->findText(QStringLiteral("Маршрут 2"));
    type->setCurrentIndex(other);
    Q_EMIT type->activated(other);
    QCOMPARE(route->caption(), QStringLiteral("Маршрут 2"));
    QCOMPARE(route->data()->TypeName, QStringLiteral("Маршрут 2"));
    QCOMPARE(loaded.page.treeView()->currentItem()->text(0), QStringLiteral("Маршрут 2"));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(link->itemText(0), QStringLiteral("Маршрут ДСЕ"));  // the old type's links stay
}

void TestIntegrationPage::commandStatesFollowTheShownNode() {
    LoadedPage loaded({"1|mar|Маршрут|||0"});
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
    QCOMPARE(enabled(), (QStringList{"Техпроцесс", "ДСЕ", "Маршрут", "Элемент маршрута",
                                     "Заготовка", "Операция", "Переход/оснастка", "Рабочий центр",
                                     "Копировать", "Удалить"}));
    loaded.page.selectNode(loaded.node(QStringLiteral("Маршрут")));
    QCOMPARE(enabled(), (QStringList{"Маршрут", "Копировать", "Удалить"}));
    loaded.page.copySelected();
    QCOMPARE(enabled(), (QStringList{"Маршрут", "Копировать", "Вставить", "Удалить"}));
    loaded.page.selectNode(process->ChildNodeExists(QStringLiteral("Маршруты")));
    QCOMPARE(enabled(), QStringList{"Вставить"});
    loaded.page.selectNode(process->ChildNodeExists(QStringLiteral("Операции")));
    QCOMPARE(enabled(), QStringList());
}

void TestIntegrationPage::addDeleteCopyAndPaste() {
    ScriptedScope script;
    LoadedPage loaded({"1|mar|Маршрут|||0"});
    QSignalSpy changed(&loaded.page, &TIntegrationPage::settingsChanged);
    ConfigNode *route = loaded.node(QStringLiteral("Маршрут"));
    loaded.page.selectNode(route);
    loaded.action(QStringLiteral("Маршрут"))->trigger();  // beside the selected route
    QCOMPARE(route->parent()->childCount(), 2);
    QCOMPARE(loaded.page.selectedNode()->parent(), route->parent());

    // A second process (with a process shown), then the route copied into its routes.
    QVERIFY(!loaded.action(QStringLiteral("Техпроцесс"))->isEnabled());
    loaded.page.selectNode(loaded.node(QStringLiteral("Техпроцесс")));
    loaded.page.treeView()->currentItem()->setExpanded(true);
    loaded.action(QStringLiteral("Техпроцесс"))->trigger();
    ConfigNode *second = loaded.page.selectedNode();
    // The items of the other process stayed, unfolded as they were.
    QTreeWidgetItem *first = loaded.page.treeView()->topLevelItem(1);
    QCOMPARE(first->text(0), QStringLiteral("Техпроцесс"));
    QVERIFY(first->isExpanded());
    QCOMPARE(first->childCount(), 7);
    QCOMPARE(second->caption(), QStringLiteral("Сквозной ТП"));
    loaded.page.selectNode(route);
    loaded.action(QStringLiteral("Копировать"))->trigger();
    loaded.page.selectNode(second->ChildNodeExists(QStringLiteral("Маршруты")));
    loaded.action(QStringLiteral("Вставить"))->trigger();
    QCOMPARE(second->ChildNodeExists(QStringLiteral("Маршруты"))->childCount(), 1);

    // Delete asks; No keeps the node, Yes removes it and selects the process of its group.
    ConfigNode *copy = loaded.page.selectedNode();
    script.service.answer(MessageButton::No);
    loaded.action(QStringLiteral("Удалить"))->trigger();
    const MessageRequest question = script.service.messages().value(0);
    QCOMPARE(question.caption, QStringLiteral("Предупреждение"));
    QCOMPARE(question.text, QStringLiteral("Вы действительно хотите удалить \"Маршрут\"?"));
    QCOMPARE(question.defaultButton, MessageButton::No);
    QCOMPARE(loaded.page.selectedNode(), copy);
    script.service.answer(MessageButton::Yes);
    loaded.action(QStringLiteral("Удалить"))->trigger();
    QCOMPARE(loaded.page.selectedNode(), second);
    QCOMPARE(second->ChildNodeExists(QStringLiteral("Маршруты"))->childCount(), 0);
    QVERIFY(!loaded.action(QStringLiteral("Вставить"))->isEnabled());  // the buffer is empty
    QCOMPARE(changed.count(), 4);  // add, add, paste, delete; the answered No changes nothing

    script.service.answer(MessageButton::Ok);
    loaded.page.showHelp();
    QVERIFY(script.service.messages().last().text.startsWith(
        QStringLiteral("Зарезервированные имена атрибутов (свойства объектов и связей "
                       "ОРВАНТ):\r\n\n%PRODUCT%\t\t- ")));
    QCOMPARE(script.service.unscriptedCount(), 0);
    QCOMPARE(script.service.pendingAnswers(), 0);
}

namespace {

// Answers the Add-attribute dialog: picks or types the two names and presses "Добавить".
std::function<int(QDialog &)> addAttribute(const QString &attribute, const QString &gelvor,
                                           QStringList *offered = nullptr,
                                           QString *prompt = nullptr) {
    return [=](QDialog &dialog) {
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
        attributes->setEditText(attribute);
        form.findChild<QComboBox *>(QStringLiteral("GelvorComboBox"))->setEditText(gelvor);
        form.findChild<QPushButton *>(QStringLiteral("OKButton"))->click();
        return form.result();
    };
}

}  // namespace

void TestIntegrationPage::attributeGrids() {
    ScriptedScope script;
    LoadedPage loaded({"1|mar|Маршрут|||0"});
    loaded.proc.OrvantTypes[1].AttributeNames = {QStringLiteral("Обозначение"),
                                                 QStringLiteral("Код")};
    QSignalSpy changed(&loaded.page, &TIntegrationPage::settingsChanged);
    ConfigNode *route = loaded.node(QStringLiteral("Маршрут"));
    route->data()->ObjectAttributes = {QStringLiteral("%Type%=TIP")};
    loaded.page.selectNode(route);
    TAttributeGrid *grid = loaded.page.objectAttributes();
    QCOMPARE(grid->topLevelItemCount(), 1);
    QCOMPARE(grid->topLevelItem(0)->background(0).color(), QColor(240, 255, 240));  // reserved

    QStringList offered;
    QString prompt;
    script.service.answerDialog(
        addAttribute(QStringLiteral("  Код "), QStringLiteral(" KOD"), &offered, &prompt));
    loaded.page.addObjectAttribute();
    QCOMPARE(offered, (QStringList{"Код", "Обозначение"}));  // sorted
    QCOMPARE(prompt, QStringLiteral("Новый атрибут объекта ОРВАНТ:"));
    QCOMPARE(grid->topLevelItemCount(), 2);
    QCOMPARE(grid->currentItem()->text(0), QStringLiteral("Код"));
    QCOMPARE(grid->currentItem()->text(1), QStringLiteral("KOD"));
    QCOMPARE(grid->currentItem()->background(0).color(), QColor(240, 240, 240));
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
    loaded.page.addObjectAttribute();
    QCOMPARE(offered, QStringList{"Обозначение"});
    QCOMPARE(script.service.messages().value(0).caption, QStringLiteral("Проверка значений"));
    QCOMPARE(script.service.messages().value(0).text,
             QStringLiteral("Не указан атрибут класса ГЕЛЬВОР."));
    QCOMPARE(grid->topLevelItemCount(), 2);
    QCOMPARE(changed.count(), 1);

    script.service.answerDialog(addAttribute(QStringLiteral("Обозначение"), QStringLiteral("OB")));
    loaded.page.addObjectAttribute();
    script.service.answer(MessageButton::Ok);
    loaded.page.addObjectAttribute();  // nothing left to offer
    QCOMPARE(script.service.messages().value(1).text,
             QStringLiteral("Больше нет доступных атрибутов."));

    // Deleting the selected row; leaving the node writes the grid into the record.
    grid->setCurrentItem(grid->topLevelItem(0));
    loaded.page.deleteAttribute(grid);
    QCOMPARE(changed.count(), 3);
    loaded.page.selectNode(loaded.node(QStringLiteral("Техпроцесс")));
    QCOMPARE(route->data()->ObjectAttributes, (QStringList{"Код=KOD", "Обозначение=OB"}));
    QCOMPARE(script.service.unscriptedCount(), 0);
    QCOMPARE(script.service.pendingAnswers(), 0);
}

void TestIntegrationPage::stepsMapOntoTheirClassAttributes() {
    LoadedPage loaded({});
    TGelvorClassElement operation;
    operation.ClassName = QStringLiteral("Операция");
    operation.Attributes = {{QStringLiteral("Номер"), {}}};
    loaded.proc.GelvorClasses = {operation};
    loaded.proc.GelvorAttributeNames = {QStringLiteral("Номер"), QStringLiteral("Имя")};
    loaded.page.LoadPage(loaded.proc);
    QCOMPARE(loaded.page.objectAttributes()->pickList(), (QStringList{"Имя", "Номер"}));

    loaded.page.addObject(Per);
    ConfigNode *step = loaded.page.selectedNode();
    QCOMPARE(step->data()->Kind, qint32(Per));
    QCOMPARE(loaded.page.objectAttributes()->pickList(), QStringList());  // no class yet
    auto *gelvorClass =
        loaded.page.panels()->panel(Per)->findChild<QComboBox *>(QStringLiteral("Per_Combo6"));
    gelvorClass->setCurrentIndex(gelvorClass->findText(QStringLiteral("Операция")));
    QCOMPARE(loaded.page.objectAttributes()->pickList(), QStringList());  // until shown again
    loaded.page.selectNode(loaded.node(QStringLiteral("Техпроцесс")));
    loaded.page.selectNode(step);
    QCOMPARE(loaded.page.objectAttributes()->pickList(), QStringList{"Номер"});
    QCOMPARE(loaded.page.linkAttributes()->pickList(), (QStringList{"Имя", "Номер"}));
}

void TestIntegrationPage::showsTheSortedTreeWithItsImages() {
    TestDatabase database(QString::fromLatin1(TestDatabase::kSqlite));
    ORVANT_REQUIRE_DB(database);
    ORVANT_EXEC(database.db(),
                QStringLiteral("insert into ORVANTA1 (ID, OBJTYPENAME) values (?, ?)"), 1,
                QStringLiteral("Техпроцесс Б"));
    ORVANT_EXEC(database.db(),
                QStringLiteral("insert into ORVANTA1 (ID, OBJTYPENAME) values (?, ?)"), 2,
                QStringLiteral("Техпроцесс А"));
    ORVANT_EXEC(database.db(),
                QStringLiteral("insert into ORVANTA2 (ID, ID_1, FID, FILESTR, OBJTYPE, ITEM_CHILD) "
                               "values (?, ?, ?, ?, ?, ?)"),
                1, QStringLiteral("a2"), 2, QStringLiteral("dce"), QStringLiteral("Деталь"), 0);

    TCommonProc proc;
    proc.DBConnection = std::make_unique<TADOExistConnection>(database.db());
    // The image list as the metadata load leaves it: three default images, then type icons.
    proc.OrvantTypesImageList = {filled(Qt::white), filled(Qt::gray), filled(Qt::yellow),
                                 filled(Qt::red), filled(Qt::green)};
    for (const auto &[name, image] :
         {std::pair{"Техпроцесс А", 3}, std::pair{"Техпроцесс Б", -1}, std::pair{"Деталь", 4}}) {
        TOrvantElementType type;
        type.TypeName = QString::fromUtf8(name);
        type.ImageIndex = image;
        proc.OrvantTypes.append(type);
    }

    TIntegrationPage page;
    page.LoadPage(proc);
    QTreeWidget *view = page.treeView();
    QCOMPARE(view->topLevelItemCount(), 2);
    QTreeWidgetItem *first = view->topLevelItem(0);
    QCOMPARE(first->text(0), QStringLiteral("Техпроцесс А"));
    QCOMPARE(view->currentItem(), first);
    QCOMPARE(first->icon(0).pixmap(16, 16).toImage().pixelColor(8, 8), QColor(Qt::red));
    QVERIFY(view->topLevelItem(1)->icon(0).isNull());  // a type without an icon
    QStringList groups;
    for (int i = 0; i < first->childCount(); ++i) {
        groups.append(first->child(i)->text(0));
        QCOMPARE(first->child(i)->icon(0).pixmap(16, 16).toImage().pixelColor(8, 8),
                 QColor(Qt::yellow));
    }
    QCOMPARE(groups, (QStringList{"ДСЕ", "Заготовки", "Маршруты", "Операции", "Переходы/оснастка",
                                  "Рабочие центры", "Элементы маршрута"}));
    QTreeWidgetItem *dse = first->child(0)->child(0);
    QCOMPARE(dse->text(0), QStringLiteral("Деталь"));
    QCOMPARE(page.nodeOf(dse)->data()->Kind, qint32(DSE));
    QCOMPARE(dse->child(0)->text(0), QStringLiteral("Материалы"));

    // Freed: the items stay, pointing nowhere, until the next load.
    page.FreePageData();
    QCOMPARE(view->topLevelItemCount(), 2);
    QVERIFY(!page.nodeOf(dse));
    QVERIFY(page.settings().tree().isEmpty());
    page.LoadPage(proc);
    QCOMPARE(view->topLevelItemCount(), 2);
}

QTEST_MAIN(TestIntegrationPage)
#include "tst_integrationpage.moc"
