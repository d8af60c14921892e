/*
 * Tests WordStrUtils' word counting, word positions and word extraction on short delimited
 * strings. A data-driven table covers the counts, and one fixed string traces positions and
 * extraction through the same text.
 */
#include "platform/wordstrutils.h"

#include <QTest>

using namespace WordStrUtils;

class TestWordStrUtils : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void wordCount_data();
    void wordCount();
    void positionsOfTheNineCharacterExample();
};

void TestWordStrUtils::wordCount_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("delimiters");
    QTest::addColumn<int>("count");
    QTest::newRow("empty") << ""
                           << ";" << 0;
    QTest::newRow("delimiters_only") << ";;;"
                                     << ";" << 0;
    QTest::newRow("one_word") << "srv"
                              << ";" << 1;
    QTest::newRow("three_entries") << "a;b;c"
                                   << ";" << 3;
    // A run of delimiters separates like a single one, so "a;;b" counts two words and no empty
    // word between them.
    QTest::newRow("double_delimiter_is_one_separator") << "a;;b"
                                                       << ";" << 2;
    // Each character of the delimiter string separates on its own, so "a=b|c" splits at both '='
    // and '|'.
    QTest::newRow("several_delimiters") << "a=b|c"
                                        << "|=" << 3;
}

void TestWordStrUtils::wordCount() {
    QFETCH(QString, text);
    QFETCH(QString, delimiters);
    QFETCH(int, count);
    QCOMPARE(WordCount(text, delimiters), count);
}

// Positions are 1-based: in ";;ab;;cd;" "ab" starts at index 2, giving 3, and "cd" at index 6,
// giving 7. Word 3 is past the count, so it gives position 0 and an empty word, as word 0 does.
void TestWordStrUtils::positionsOfTheNineCharacterExample() {
    const QString text = QStringLiteral(";;ab;;cd;");
    const QString delimiters = QStringLiteral(";");
    QCOMPARE(WordCount(text, delimiters), 2);
    QCOMPARE(WordPosition(1, text, delimiters), 3);
    QCOMPARE(WordPosition(2, text, delimiters), 7);
    QCOMPARE(WordPosition(3, text, delimiters), 0);
    QCOMPARE(ExtractWord(2, text, delimiters), QStringLiteral("cd"));
    QCOMPARE(ExtractWord(3, text, delimiters), QString());
    QCOMPARE(ExtractWord(0, text, delimiters), QString());
}

QTEST_GUILESS_MAIN(TestWordStrUtils)
#include "tst_wordstrutils.moc"
