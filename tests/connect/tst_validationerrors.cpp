#include "control/connect/commonproc.h"

#include <QTest>

#include <utility>

// The lines of the validation report: each message once, compared without regard to case as
// QString::compare compares, in the order they came, whatever other code does to the list
// meanwhile.
class TestValidationErrors : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void eachMessageOnce_data();
    void eachMessageOnce();
    void thousandsOfMessages();
};

namespace {

// A step of a row: a message to add, or what other code does to the list.
const QString kClear = QStringLiteral("<clear>");                // ValidationErrors.clear()
const QString kSetAside = QStringLiteral("<set aside>");         // std::exchange(..., {})
const QString kPutBack = QStringLiteral("<put back>");           // the list set aside again
const QString kReplace = QStringLiteral("<replace by \"Б\">");    // ValidationErrors = {"Б"}

QString surrogates(char32_t character) {
    return QString::fromUcs4(&character, 1);
}

}  // namespace

void TestValidationErrors::eachMessageOnce_data() {
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("cyrillic_case") << QStringList{"Тип \"Узел\"", "ТИП \"УЗЕЛ\"", "тип \"узел\" "}
                                   << QStringList{"Тип \"Узел\"", "тип \"узел\" "};
    QTest::newRow("yo_is_not_ye") << QStringList{"Ёлка", "ёЛКА", "Елка"}
                                  << QStringList{"Ёлка", "Елка"};
    QTest::newRow("greek_sigmas") << QStringList{"ΣΑΣ", "σας", "σασ"} << QStringList{"ΣΑΣ"};
    QTest::newRow("kelvin_sign") << QStringList{"5 K", "5 k", "5 \u212A"} << QStringList{"5 K"};
    QTest::newRow("sharp_s_is_not_ss")
        << QStringList{"Straße", "STRASSE", "STRA\u1E9EE"} << QStringList{"Straße", "STRASSE"};
    QTest::newRow("outside_the_basic_plane")
        << QStringList{surrogates(0x10400), surrogates(0x10428), surrogates(0x1F600)}
        << QStringList{surrogates(0x10400), surrogates(0x1F600)};
    QTest::newRow("lone_surrogates")
        << QStringList{QString(QChar(0xD801)) + u'a', QString(QChar(0xD801)) + u'A',
                       QString(QChar(0xDC00))}
        << QStringList{QString(QChar(0xD801)) + u'a', QString(QChar(0xDC00))};
    QTest::newRow("cleared_between") << QStringList{"А", kClear, "а", "А"} << QStringList{"а"};
    QTest::newRow("replaced_between")
        << QStringList{"А", kReplace, "а", "б"} << QStringList{"Б", "а"};
    QTest::newRow("set_aside_and_put_back")
        << QStringList{"А", "Б", kSetAside, "а", "В", kPutBack, "б", "в"}
        << QStringList{"А", "Б", "в"};
    QTest::newRow("set_aside_and_left")
        << QStringList{"А", kSetAside, "а", "б", "А"} << QStringList{"а", "б"};
}

void TestValidationErrors::eachMessageOnce() {
    QFETCH(QStringList, steps);
    QFETCH(QStringList, expected);
    TCommonProc proc;
    QStringList asideList;
    for (const QString &step : std::as_const(steps)) {
        if (step == kClear) {
            proc.ValidationErrors.clear();
        } else if (step == kSetAside) {
            asideList = std::exchange(proc.ValidationErrors, {});
        } else if (step == kPutBack) {
            proc.ValidationErrors = asideList;
        } else if (step == kReplace) {
            proc.ValidationErrors = {QStringLiteral("Б")};
        } else {
            proc.addValidationError(step);
        }
    }
    QCOMPARE(proc.ValidationErrors, expected);
}

// Many messages, each added twice in another case, some of them many times: the list holds each
// once, in the order of first arrival, as a comparison of every pair says.
void TestValidationErrors::thousandsOfMessages() {
    TCommonProc proc;
    QStringList expected;
    for (int i = 0; i < 20000; ++i) {
        const QString message = QStringLiteral("Тип \"Нет такого %1\" не найден").arg(i);
        proc.addValidationError(message);
        proc.addValidationError(message.toUpper());
        proc.addValidationError(QStringLiteral("Тип \"ПОВТОР %1\"").arg(i % 7));
        expected.append(message);
        if (i < 7) {
            expected.append(QStringLiteral("Тип \"ПОВТОР %1\"").arg(i));
        }
    }
    QCOMPARE(proc.ValidationErrors.size(), expected.size());
    QCOMPARE(proc.ValidationErrors, expected);
}

QTEST_GUILESS_MAIN(TestValidationErrors)
#include "tst_validationerrors.moc"
