#include "control/pages/pagelist.h"
#include "control/textform/settingssearch.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

// The search of every page's names and values in the text form of the settings: what holds
// the text, by the rule of the search boxes, named by page, place and path, and by the caption
// the page's panels give the field.
class TestSettingsSearch : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void findsNamesAndFieldValues_data();
    void findsNamesAndFieldValues();
};

namespace {

// Two pages of settings: integration groups (a group has no fields of its own) and kit
// entries with their fields.
const char *const kSettings = R"({
  "integration": [
    {"caption": "Сборка", "children": [
      {"caption": "Маршруты", "children": [{"caption": "Маршрут ДСЕ"}]}]},
    {"caption": "Ёлка"}
  ],
  "kitList": [
    {"type": "Деталь", "packageClass": "Комплект сборки",
     "attributes": ["Обозначение=Шифр", "Масса=Вес"]},
    {"type": "Сборка", "packageClass": "", "attributes": []}
  ]
})";

// A hit as one line: page caption | rows | path | field caption | value.
QString lineOf(const SettingsHit &hit) {
    QStringList rows;
    for (const int row : hit.rows) {
        rows.append(QString::number(row));
    }
    return QStringList{QString::fromUtf8(pageList()[size_t(hit.page)].caption), rows.join(u'.'),
                       hit.path, hit.caption, hit.value}
        .join(QStringLiteral(" | "));
}

}  // namespace

void TestSettingsSearch::findsNamesAndFieldValues_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("found");
    QTest::newRow("names_on_two_pages_in_page_order")
        << QStringLiteral("СБОРК")
        << QStringList{"Настройка интеграции | 0 | Сборка | Название | Сборка",
                       "Комплектование | 0 | Деталь | Класс комплектования Гельвор | Комплект "
                       "сборки",
                       "Комплектование | 1 | Сборка | Название | Сборка"};
    QTest::newRow("deep_node_by_its_path")
        << QStringLiteral("дсе")
        << QStringList{
               "Настройка интеграции | 0.0.0 | Сборка / Маршруты / Маршрут ДСЕ | "
               "Название | Маршрут ДСЕ"};
    QTest::newRow("ye_finds_yo") << QStringLiteral("елк")
                                 << QStringList{
                                        "Настройка интеграции | 1 | Ёлка | Название | Ёлка"};
    QTest::newRow("one_item_of_a_list")
        << QStringLiteral("вес")
        << QStringList{"Комплектование | 0 | Деталь | Атрибут объекта/связи ОРВАНТ | Масса=Вес"};
    QTest::newRow("name_and_field_of_one_node")
        << QStringLiteral("дет") << QStringList{"Комплектование | 0 | Деталь | Название | Деталь"};
    QTest::newRow("nothing") << QStringLiteral("чертёж") << QStringList{};
    QTest::newRow("empty_text_finds_nothing") << QString() << QStringList{};
}

void TestSettingsSearch::findsNamesAndFieldValues() {
    QFETCH(QString, text);
    QFETCH(QStringList, found);
    const QJsonObject settings = QJsonDocument::fromJson(QByteArray(kSettings)).object();
    QVERIFY(!settings.isEmpty());
    QStringList lines;
    for (const SettingsHit &hit : findInSettings(settings, text)) {
        lines.append(lineOf(hit));
    }
    QCOMPARE(lines, found);
}

QTEST_GUILESS_MAIN(TestSettingsSearch)
#include "tst_settingssearch.moc"
