#include "control/connect/commonproc.h"
#include "control/integration/widgets/integrationpage.h"
#include "support/testdatabase.h"

#include <QTest>
#include <QTreeWidget>

// The page "Настройка интеграции" showing a loaded configuration.
class TestIntegrationPage : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void showsTheSortedTreeWithItsImages();
};

namespace {

QImage filled(Qt::GlobalColor colour) {
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

}  // namespace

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
