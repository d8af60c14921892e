#include "control/namemap/widgets/namemapdialog.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

// The name map's dialog: a row for each missing name with its suggestions first, the answers
// as a map, and no way to apply a name the database lacks.
class TestNameMapDialog : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void offersSuggestionsAndAnswersWithAMap();
};

void TestNameMapDialog::offersSuggestionsAndAnswersWithAMap() {
    TCommonProc proc;
    proc.CurrentDB = QStringLiteral("ПОСЛЕ");
    for (const char *name : {"Сборочная Единица", "Деталь", "Технологическая операция"}) {
        TOrvantElementType type;
        type.TypeName = QString::fromUtf8(name);
        proc.OrvantTypes.append(type);
    }
    TOrvantLinkType link;
    link.Name = QStringLiteral("Техпроцесс-ДСЕ");
    link.InverseName = QStringLiteral("ДСЕ-Техпроцесс");
    proc.OrvantLinks.append(link);
    const std::pair<MissingName::Kind, const char *> missing[] = {
        {MissingName::Kind::Type, "Сборочная единица"},
        {MissingName::Kind::Type, "Техоперация"},
        {MissingName::Kind::Link, "ДСЕ - Техпроцесс"},
    };
    for (const auto &[kind, name] : missing) {
        proc.MissingNames[{kind, QString::fromUtf8(name)}] =
            MissingName{kind, QString::fromUtf8(name), true, {{QStringLiteral("Страница"), 2, {}}}};
    }

    NameMapDialog dialog(proc);
    QCOMPARE(dialog.rowCount(), 3);
    auto *apply = dialog.findChild<QPushButton *>(QStringLiteral("ApplyButton"));
    QVERIFY(apply);
    QVERIFY(!apply->isEnabled());  // nothing answered yet

    // By order of the missing names: types first, then links; suggestions right after the
    // empty answer, then "удалить", then every name of the kind.
    QComboBox *assembly = dialog.replacementBox(0);
    QCOMPARE(assembly->itemText(0), QString());
    QCOMPARE(assembly->itemText(1), QStringLiteral("Сборочная Единица"));
    QComboBox *operation = dialog.replacementBox(1);
    QVERIFY(operation->findText(QStringLiteral("удалить")) > 0);
    QVERIFY(operation->findText(QStringLiteral("Технологическая операция")) > 0);
    QComboBox *processLink = dialog.replacementBox(2);
    QCOMPARE(processLink->itemText(1), QStringLiteral("ДСЕ-Техпроцесс"));
    QCOMPARE(processLink->findText(QStringLiteral("Деталь")), -1);  // links only

    assembly->setCurrentIndex(1);
    operation->setCurrentText(QStringLiteral("Нет такого типа"));
    QVERIFY(!apply->isEnabled());
    QVERIFY(dialog.findChild<QLabel *>(QStringLiteral("NameMapProblem"))
                ->text()
                .contains(QStringLiteral("Нет такого типа")));
    operation->setCurrentText(QStringLiteral("удалить"));
    QVERIFY(apply->isEnabled());

    const NameMap map = dialog.map();
    QCOMPARE(map.replacements.size(), 2);
    QCOMPARE(map.replacements.value({MissingName::Kind::Type, QStringLiteral("Сборочная единица")}),
             std::optional(QStringLiteral("Сборочная Единица")));
    QVERIFY(map.replacements.contains({MissingName::Kind::Type, QStringLiteral("Техоперация")}));
    QCOMPARE(map.replacements.value({MissingName::Kind::Type, QStringLiteral("Техоперация")}),
             std::nullopt);
}

QTEST_MAIN(TestNameMapDialog)
#include "tst_namemapdialog.moc"
