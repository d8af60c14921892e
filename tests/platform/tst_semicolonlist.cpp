/*
 * Checks the reader and the writer for semicolon-separated lists that use double quotes. The read
 * cases fix the parsing rules: blanks around items are dropped, and an unquoted blank or a NUL
 * also ends an item. Every semicolon starts a new item, so leading, trailing and doubled
 * semicolons give empty items. Quotes group text, a doubled quote inside them stands for one
 * quote, an unclosed quote runs to the end, and a quote inside an unquoted item is kept as is. The
 * writer quotes only items that need it unless told to quote always, and roundTrip checks that
 * read undoes write in both modes.
 */
#include "platform/semicolonlist.h"

#include <QTest>

class TestSemicolonList : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void read_data();
    void read();
    void write_data();
    void write();
    void roundTrip_data();
    void roundTrip();
};

void TestSemicolonList::read_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("items");

    struct Case {
        const char *name;
        const char *text;
        QStringList items;
    };
    // Empty text gives no items but two quotes give one empty item; the writer depends on this
    // difference.
    const Case cases[] = {
        {"empty", "", {}},
        {"only_blanks", " \t\r\n", {}},
        {"one", "a", {"a"}},
        {"two", "a;b", {"a", "b"}},
        {"blanks_around", "  a ; b  ", {"a", "b"}},
        {"blank_separates_unquoted", "a b", {"a", "b"}},
        {"trailing_semicolon_adds_empty", "a;", {"a", ""}},
        {"trailing_semicolon_and_blanks", "a; ", {"a", ""}},
        {"leading_semicolon_gives_empty_first", ";a", {"", "a"}},
        {"double_semicolon_gives_empty_item", "a;;b", {"a", "", "b"}},
        {"quoted_with_blank", "\"Группа 1\";\"Группа 2\"", {"Группа 1", "Группа 2"}},
        {"doubled_quote", "\"say \"\"hi\"\"\"", {"say \"hi\""}},
        {"quoted_semicolon", "\"a;b\";c", {"a;b", "c"}},
        {"two_quotes_is_one_empty_item", "\"\"", {""}},
        {"unclosed_quote_runs_to_end", "\"abc;d", {"abc;d"}},
        {"quote_inside_unquoted", "ab\"c", {"ab\"c"}},
    };
    for (const Case &c : cases) {
        QTest::newRow(c.name) << QString::fromUtf8(c.text) << c.items;
    }
    // Built separately: a C string cannot hold the NUL.
    QTest::newRow("nul_between_items")
        << (QStringLiteral("a") + QChar(0) + QStringLiteral("b")) << QStringList{"a", "b"};
}

void TestSemicolonList::read() {
    QFETCH(QString, text);
    QFETCH(QStringList, items);
    QCOMPARE(SemicolonList::read(text), items);
}

void TestSemicolonList::write_data() {
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<bool>("always");
    QTest::addColumn<QString>("text");

    // An empty list writes as empty text and a list of one empty item writes as two quotes, which
    // the reader tells apart.
    QTest::newRow("empty_list") << QStringList{} << false << "";
    QTest::newRow("one_empty_item") << QStringList{""} << false << "\"\"";
    QTest::newRow("plain") << QStringList{"a", "b"} << false << "a;b";
    // The blank forces quotes because an unquoted blank would split the item in two when read.
    QTest::newRow("blank_needs_quotes") << QStringList{"a b", "c"} << false << "\"a b\";c";
    QTest::newRow("quote_doubled") << QStringList{"x\"y"} << false << "\"x\"\"y\"";
    QTest::newRow("semicolon_quoted") << QStringList{"a;b"} << false << "\"a;b\"";
    QTest::newRow("always_quoted")
        << QStringList{"Технологи", "Конструкторы"} << true << "\"Технологи\";\"Конструкторы\"";
    // The empty middle item needs no quotes, since the two semicolons around it already mark it.
    QTest::newRow("empty_item_among_others") << QStringList{"a", "", "b"} << false << "a;;b";
}

void TestSemicolonList::write() {
    QFETCH(QStringList, items);
    QFETCH(bool, always);
    QFETCH(QString, text);
    QCOMPARE(SemicolonList::write(
                 items, always ? SemicolonList::Quoting::Always : SemicolonList::Quoting::AsNeeded),
             text);
}

void TestSemicolonList::roundTrip_data() {
    QTest::addColumn<QStringList>("items");
    QTest::newRow("quotes") << QStringList{"\"", "a\"\"b", "\"x\""};
    // A lone tab must come back, so the writer has to quote it; unquoted, it would be dropped as a
    // blank.
    QTest::newRow("spaces") << QStringList{" lead", "trail ", "in side", "\t"};
    QTest::newRow("semicolons") << QStringList{";", "a;b;", ";;"};
    QTest::newRow("cyrillic") << QStringList{"Сборочная единица", "Деталь"};
    QTest::newRow("single_empty") << QStringList{""};
    QTest::newRow("empty_between") << QStringList{"a", "", "b"};
    QTest::newRow("empty_first") << QStringList{"", "b"};
}

void TestSemicolonList::roundTrip() {
    QFETCH(QStringList, items);
    // Both quoting modes must give text that reads back to the same list.
    for (const auto quoting : {SemicolonList::Quoting::AsNeeded, SemicolonList::Quoting::Always}) {
        QCOMPARE(SemicolonList::read(SemicolonList::write(items, quoting)), items);
    }
}

QTEST_GUILESS_MAIN(TestSemicolonList)
#include "tst_semicolonlist.moc"
