/*
 * Checks conversion between text and Windows-1251 bytes: one byte per character, a lossless round
 * trip for Cyrillic, and UTF-8 validation.
 */
#include "platform/codepage.h"

#include <QTest>

class TestCodePage : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void roundTripAndSubstitution();
};

void TestCodePage::roundTripAndSubstitution() {
    const QString text = QStringLiteral("Ёлка ёж АЯая");
    const QByteArray bytes = CodePage::toWindows1251(text);
    QCOMPARE(bytes.size(), text.size());
    QCOMPARE(quint8(bytes.at(0)), quint8(0xA8));  // Ё
    QCOMPARE(CodePage::fromWindows1251(bytes), text);
    // Each character the code page lacks becomes one '?' byte, so four characters still give four
    // bytes.
    QCOMPARE(CodePage::toWindows1251(QStringLiteral("a€中b")), QByteArray("a\x88?b"));
    QVERIFY(CodePage::isValidUtf8("Тест"));
    QVERIFY(!CodePage::isValidUtf8(bytes));
}

QTEST_GUILESS_MAIN(TestCodePage)
#include "tst_codepage.moc"
