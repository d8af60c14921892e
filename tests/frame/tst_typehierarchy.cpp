#include "control/connect/icondecoder.h"
#include "control/frame/typehierarchy.h"
#include "platform/datapacket.h"

#include <QBuffer>
#include <QImage>
#include <QTest>

// The tree of types the Add-type dialog offers, from the rows of the PDM type hierarchy.
class TestTypeHierarchy : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void tree_data();
    void tree();
    void keptTreeFollowsAChangedAnswer();
    void pictures();
};

namespace {

// One row of the server's answer.
struct TypeHierarchyRow {
    qint32 TypeId = 0;
    qint32 ParentTypeId = 0;
    QString TypeName;
    bool IsAbstract = false;
    bool IsDocument = false;
    QByteArray Icon;
};

// Rows as "id:parent:name[:abstract][:document]".
std::vector<TypeHierarchyRow> rowsOf(const QStringList &lines) {
    std::vector<TypeHierarchyRow> rows;
    for (const QString &line : lines) {
        const QStringList fields = line.split(u':');
        rows.push_back({fields[0].toInt(), fields[1].toInt(), fields[2],
                        fields.contains(QStringLiteral("abstract")),
                        fields.contains(QStringLiteral("document")), QByteArray()});
    }
    return rows;
}

// The rows as the server answers them.
DataPacket answerOf(const std::vector<TypeHierarchyRow> &rows) {
    using Type = DataPacket::ColumnType;
    DataPacket answer({{"_ID_TYPE", Type::Integer},
                       {"_ID_PARENT_TYPE", Type::Integer},
                       {"_TYPENAME", Type::Text},
                       {"_IS_ABSTRACT", Type::Integer},
                       {"_DOCUMENT", Type::Integer},
                       {"_ICON", Type::Bytes}});
    for (const TypeHierarchyRow &row : rows) {
        answer.appendRow({row.TypeId, row.ParentTypeId, row.TypeName, int(row.IsAbstract),
                          int(row.IsDocument), row.Icon});
    }
    return answer;
}

// The tree as "name(child,child)" in order.
QString shape(const std::vector<std::unique_ptr<TypeTreeNode>> &nodes) {
    QStringList parts;
    for (const auto &node : nodes) {
        parts.append(node->name +
                     (node->children.empty() ? QString() : u'(' + shape(node->children) + u')'));
    }
    return parts.join(u',');
}

}  // namespace

void TestTypeHierarchy::tree_data() {
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QStringList>("inFilter");
    QTest::addColumn<QString>("tree");
    QTest::newRow("sorted_roots_and_children")
        << QStringList{"1:0:Изделие", "2:1:Сборка", "3:1:Деталь", "4:0:Документ ТП"}
        << QStringList{} << "Документ ТП,Изделие(Деталь,Сборка)";
    // A child listed before its parent, two levels deep, is attached in later passes.
    QTest::newRow("children_before_their_parents")
        << QStringList{"5:4:Винт", "4:3:Крепёж", "3:1:Деталь", "1:0:Изделие"} << QStringList{}
        << "Изделие(Деталь(Крепёж(Винт)))";
    // Types with parents attach in later passes also when there are documents among them.
    QTest::newRow("documents_do_not_end_the_passes_early")
        << QStringList{"9:8:Лист",   "8:7:Чертёж:document", "7:1:Документ:document",
                       "6:5:Прокат", "5:1:Материал",        "1:0:Изделие"}
        << QStringList{} << "Изделие(Документ(Чертёж(Лист)),Материал(Прокат))";
    QTest::newRow("document_without_parent_is_not_shown")
        << QStringList{"1:0:Изделие", "2:0:Паспорт:document", "3:2:Лист"} << QStringList{}
        << "Изделие";
    QTest::newRow("abstract_leaves_go_abstract_parents_stay")
        << QStringList{"1:0:Объект:abstract", "2:1:Абстракция:abstract", "3:1:Деталь",
                       "4:0:Пустой:abstract"}
        << QStringList{} << "Объект(Деталь)";
    QTest::newRow("present_types_hidden_unless_below_them_is_more")
        << QStringList{"1:0:Изделие", "2:1:Сборка", "3:2:Узел", "4:1:Деталь"}
        << QStringList{"Сборка", "Деталь", "Изделие"} << "Изделие(Сборка(Узел))";
    QTest::newRow("everything_present")
        << QStringList{"1:0:Изделие", "2:1:Сборка"} << QStringList{"Изделие", "Сборка"} << "";
    QTest::newRow("abstract_with_only_present_below_goes")
        << QStringList{"1:0:Объект:abstract", "2:1:Деталь"} << QStringList{"Деталь"} << "";
    QTest::newRow("parent_missing_from_the_answer")
        << QStringList{"1:0:Изделие", "3:2:Сирота"} << QStringList{} << "Изделие";
}

void TestTypeHierarchy::tree() {
    QFETCH(QStringList, rows);
    QFETCH(QStringList, inFilter);
    QFETCH(QString, tree);
    IconDecoder icons;
    QCOMPARE(shape(buildTypeTree(answerOf(rowsOf(rows)), inFilter, icons)), tree);
    // The dialog's later openings: the tree kept from an opening for a filter without types,
    // then the same answer for this filter, and the first filter again.
    TypeTreeCache kept;
    const DataPacket answer = answerOf(rowsOf(rows));
    const QString wholeTree = shape(buildTypeTree(answer, {}, icons));
    QCOMPARE(shape(kept.typesToOffer(answer, {}, icons)), wholeTree);
    QCOMPARE(shape(kept.typesToOffer(answer, inFilter, icons)), tree);
    QCOMPARE(shape(kept.typesToOffer(answer, {}, icons)), wholeTree);
}

void TestTypeHierarchy::keptTreeFollowsAChangedAnswer() {
    IconDecoder icons;
    TypeTreeCache kept;
    QCOMPARE(shape(kept.typesToOffer(answerOf(rowsOf({"1:0:Изделие", "2:1:Сборка"})), {}, icons)),
             QStringLiteral("Изделие(Сборка)"));
    const auto renamed =
        kept.typesToOffer(answerOf(rowsOf({"1:0:Изделие", "2:1:Узел", "3:1:Деталь"})), {}, icons);
    QCOMPARE(shape(renamed), QStringLiteral("Изделие(Деталь,Узел)"));
    // Parents and places are set for the tree view.
    QCOMPARE(renamed[0]->children[1]->parent, renamed[0].get());
    QCOMPARE(renamed[0]->children[1]->row, 1);
    QCOMPARE(renamed[0]->parent, nullptr);
}

void TestTypeHierarchy::pictures() {
    QImage picture(16, 16, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    std::vector<TypeHierarchyRow> rows =
        rowsOf({"1:0:С картинкой", "2:0:Без", "3:1:Тоже без", "4:0:Та же картинка"});
    rows[0].Icon = png;
    rows[1].Icon = "not a picture";
    rows[3].Icon = png;
    IconDecoder icons;
    const QImage loaded = icons.icon(png);  // as the metadata load decoded it
    const auto tree = buildTypeTree(answerOf(rows), {}, icons);
    QCOMPARE(shape(tree), QStringLiteral("Без,С картинкой(Тоже без),Та же картинка"));
    QVERIFY(tree[0]->icon.isNull() && !tree[0]->defaultIcon);  // a root without a picture
    QVERIFY(!tree[1]->icon.isNull());
    QVERIFY(tree[1]->children[0]->defaultIcon);  // a subtype gets the dialog's own
    QCOMPARE(tree[1]->info.TypeId, 1);
    // The same picture is decoded once and shared, also with the decoder's earlier pictures.
    QCOMPARE(tree[1]->icon.cacheKey(), loaded.cacheKey());
    QCOMPARE(tree[2]->icon.cacheKey(), loaded.cacheKey());
}

QTEST_GUILESS_MAIN(TestTypeHierarchy)
#include "tst_typehierarchy.moc"
